#include "platform/gui/gui_bitmap.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cctype>
#include <cstring>
#include <vector>

namespace {

int32_t bitsOf(const QImage& img) {
  if (img.isNull()) return 0;
  if (img.hasAlphaChannel()) return 32;
  return img.depth() >= 24 ? 24 : img.depth();
}

QRect qrect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

}  // namespace

// ------------------------------------------------------------ TBitmap

struct TBitmap::Impl {
  std::vector<uint8_t> rows;  // the open rows, four bytes a pixel
  int32_t rowsWidth = 0;
  int32_t rowsHeight = 0;
  int32_t updates = 0;
  int32_t bits = -1;  // -1: as the picture is
  TCanvas canvas;
};

TBitmap::TBitmap() : d(std::make_unique<Impl>()) { d->canvas.Target = &MutableImage(); }
TBitmap::~TBitmap() = default;

int32_t TBitmap::PixelFormatBits() const {
  if (Empty()) return 0;
  return d->bits < 0 ? 32 : d->bits;
}

void TBitmap::SetSize(int32_t width, int32_t height) {
  QImage img(width > 0 ? width : 0, height > 0 ? height : 0, QImage::Format_ARGB32);
  img.fill(0);
  MutableImage() = img;
  d->bits = 32;
}

// Takes a decoded picture (or, when decoding failed, becomes empty).
bool TBitmap::adopt(const QImage& img, bool decoded) {
  if (!decoded) {
    MutableImage() = QImage();
    d->bits = 0;
    return false;
  }
  d->bits = bitsOf(img);
  MutableImage() = img.convertToFormat(QImage::Format_ARGB32);
  return true;
}

bool TBitmap::LoadFromFile(const std::string& fileName) {
  QImage img;
  return adopt(img, !fileName.empty() && img.load(QString::fromStdString(fileName)));
}

bool TBitmap::LoadFromBytesAs(std::string_view bytes, const std::string& extension) {
  std::string format = extension;
  if (!format.empty() && format[0] == '.') format.erase(0, 1);
  for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  QImage img;
  return adopt(img, !bytes.empty() && img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                                       static_cast<int>(bytes.size()),
                                                       format.empty() ? nullptr : format.c_str()));
}

void TBitmap::BeginUpdate() {
  if (d->updates++ > 0) return;
  QImage& img = MutableImage();
  if (!img.isNull() && img.format() != QImage::Format_ARGB32)
    img = img.convertToFormat(QImage::Format_ARGB32);
  d->rowsWidth = img.width();
  d->rowsHeight = img.height();
  d->rows.assign(static_cast<size_t>(d->rowsWidth) * d->rowsHeight * 4, 0);
  for (int32_t y = 0; y < d->rowsHeight; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    uint8_t* dst = d->rows.data() + static_cast<size_t>(y) * d->rowsWidth * 4;
    for (int32_t x = 0; x < d->rowsWidth; ++x) {
      const QRgb p = src[x];
      dst[4 * x] = static_cast<uint8_t>(qAlpha(p));
      dst[4 * x + 1] = static_cast<uint8_t>(qRed(p));
      dst[4 * x + 2] = static_cast<uint8_t>(qGreen(p));
      dst[4 * x + 3] = static_cast<uint8_t>(qBlue(p));
    }
  }
}

void TBitmap::EndUpdate() {
  if (d->updates == 0 || --d->updates > 0) return;
  QImage& img = MutableImage();
  // A bitmap resized meanwhile keeps its new pixels.
  if (img.width() == d->rowsWidth && img.height() == d->rowsHeight) {
    for (int32_t y = 0; y < d->rowsHeight; ++y) {
      QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
      const uint8_t* src = d->rows.data() + static_cast<size_t>(y) * d->rowsWidth * 4;
      for (int32_t x = 0; x < d->rowsWidth; ++x)
        dst[x] = qRgba(src[4 * x + 1], src[4 * x + 2], src[4 * x + 3], src[4 * x]);
    }
  }
  d->rows.clear();
  d->rows.shrink_to_fit();
  d->rowsWidth = d->rowsHeight = 0;
}

uint8_t* TBitmap::ScanLine(int32_t row) {
  if (d->updates == 0 || row < 0 || row >= d->rowsHeight || d->rowsWidth == 0) return nullptr;
  return d->rows.data() + static_cast<size_t>(row) * d->rowsWidth * 4;
}

TCanvas& TBitmap::Canvas() { return d->canvas; }

// ------------------------------------------------------------ pixels and pictures

TBGRAPixel TBGRAPixel::FROMTCOLOR32(const uint8_t bytes[4]) {
  TBGRAPixel p;
  p.red = bytes[2];
  p.green = bytes[1];
  p.blue = bytes[0];
  p.alpha = bytes[3];
  return p;
}

bool TPicture::LoadFromFile(const std::string& fileName) { return Bitmap.LoadFromFile(fileName); }

bool TPicture::LoadFromBytes(std::string_view bytes, const std::string& extension) {
  return Bitmap.LoadFromBytesAs(bytes, extension);
}

namespace platform {

void RenderText(TBitmap& bitmap, const std::string& text, const TFont& font) {
  QFont f(QString::fromStdString(font.Name));
  f.setPointSize(font.Size > 0 ? font.Size : 1);
  f.setBold(font.Style & fsBold);
  f.setItalic(font.Style & fsItalic);
  f.setUnderline(font.Style & fsUnderline);
  f.setStrikeOut(font.Style & fsStrikeOut);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  const QString s = QString::fromStdString(text);
  const QFontMetrics fm(f);
  bitmap.SetSize(fm.horizontalAdvance(s), fm.height());
  if (bitmap.Empty()) return;
  QImage& img = *bitmap.Canvas().Target;
  img.fill(qRgba(0, 0, 0, 255));
  QPainter painter(&img);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setFont(f);
  painter.setPen(QColor(255, 255, 255));
  painter.drawText(0, fm.ascent(), s);
}

void CopyToCanvas(TCanvas& canvas, const TBitmap& bitmap, const TRect& destination,
                  const TRect& source) {
  if (!canvas.Target || canvas.Target->isNull() || bitmap.Empty()) return;
  QPainter painter(canvas.Target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(qrect(destination), bitmap.Image(), qrect(source));
}

}  // namespace platform
