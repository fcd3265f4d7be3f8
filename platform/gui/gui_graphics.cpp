#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_fontface.h"
#include "platform/gui/gui_textdirection_qt.h"
#include "platform/gui/gui_pngwrite.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

TGraphic::TGraphic() : image_(std::make_unique<QImage>()) {}
TGraphic::~TGraphic() = default;

bool TGraphic::LoadFromBytes(std::string_view bytes) {
  QImage img;
  if (bytes.empty() ||
      !img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
    *image_ = QImage();
    return false;
  }
  *image_ = img.convertToFormat(QImage::Format_ARGB32);
  return true;
}

bool TGraphic::Empty() const { return image_->isNull(); }
int32_t TGraphic::Width() const { return image_->width(); }
int32_t TGraphic::Height() const { return image_->height(); }
const QImage& TGraphic::Image() const { return *image_; }

namespace {
QColor fromTColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
QFont plainFont(const std::string& name, int32_t size) {
  QFont f(QString::fromStdString(platform::InstalledFontFamily(name)));
  f.setPointSize(size > 0 ? size : 1);
  return f;
}
}  // namespace

void TGraphic::Crop(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right <= left || bottom <= top || image_->isNull()) return;
  *image_ = image_->copy(left, top, right - left, bottom - top);
}

void TGraphic::DrawDisc(int32_t x, int32_t y, int32_t radius, int32_t fill, int32_t outline) {
  if (image_->isNull()) return;
  QPainter p(image_.get());
  p.setPen(QPen(fromTColor(outline), 1, Qt::SolidLine));
  p.setBrush(fromTColor(fill));
  // The box of the disc, right and bottom exclusive as the program counts.
  p.drawEllipse(QRect(x - radius, y - radius, 2 * radius - 1, 2 * radius - 1));
}

void TGraphic::TextExtent(const std::string& text, const std::string& fontName, int32_t size,
                          int32_t& width, int32_t& height) {
  const QFontMetrics fm(plainFont(fontName, size));
  width = fm.horizontalAdvance(QString::fromStdString(text));
  height = fm.height();
}

void TGraphic::DrawText(int32_t x, int32_t y, const std::string& text, const std::string& fontName,
                        int32_t size, int32_t color) {
  if (image_->isNull()) return;
  QPainter p(image_.get());
  p.setFont(plainFont(fontName, size));
  p.setPen(fromTColor(color));
  const QFontMetrics fm(p.font());
  const QString s = QString::fromStdString(text);
  p.setLayoutDirection(platform::TextDirectionOf(s));
  p.drawText(QPoint(x, y + fm.ascent()), platform::WithDirectionMarks(s));
}

namespace {
void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A BMP with a BITMAPV5 header, BI_RGB, 32 bits a pixel as blue, green, red
// and alpha, rows from the bottom up. The header's channel masks name the
// fourth byte as alpha, so that a reader keeps it even where every alpha
// byte is 0 (a fully transparent picture).
std::string bmp32(const QImage& source) {
  const QImage img = source.convertToFormat(QImage::Format_ARGB32);
  const uint32_t w = static_cast<uint32_t>(img.width()), h = static_cast<uint32_t>(img.height());
  constexpr uint32_t kHeader = 124, kOffset = 14 + kHeader;
  const uint32_t dataSize = w * h * 4;
  std::string out;
  out.reserve(kOffset + dataSize);
  out += "BM";
  put32(out, kOffset + dataSize);
  put32(out, 0);
  put32(out, kOffset);
  put32(out, kHeader);
  put32(out, w);
  put32(out, h);  // positive: bottom-up
  put16(out, 1);   // planes
  put16(out, 32);  // bits a pixel
  put32(out, 0);   // BI_RGB
  put32(out, dataSize);
  put32(out, 2835);  // 72 dots an inch
  put32(out, 2835);
  put32(out, 0);  // colours used
  put32(out, 0);  // important colours
  put32(out, 0x00FF0000u);  // red mask
  put32(out, 0x0000FF00u);  // green mask
  put32(out, 0x000000FFu);  // blue mask
  put32(out, 0xFF000000u);  // alpha mask
  put32(out, 0x73524742u);  // colour space "sRGB"
  out.append(36, '\0');     // end points
  put32(out, 0);            // gamma red, green, blue
  put32(out, 0);
  put32(out, 0);
  put32(out, 4);  // intent: LCS_GM_IMAGES
  put32(out, 0);  // profile data
  put32(out, 0);  // profile size
  put32(out, 0);  // reserved
  for (int y = static_cast<int>(h) - 1; y >= 0; --y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (uint32_t x = 0; x < w; ++x) {
      const QRgb p = row[x];
      out.push_back(static_cast<char>(qBlue(p)));
      out.push_back(static_cast<char>(qGreen(p)));
      out.push_back(static_cast<char>(qRed(p)));
      out.push_back(static_cast<char>(qAlpha(p)));
    }
  }
  return out;
}
}  // namespace

std::string TGraphic::SaveToBytes(const char* format) const { return SaveToBytes(format, -1); }

std::string TGraphic::SaveToBytes(const char* format, int32_t quality) const {
  if (image_->isNull() || !format) return std::string();
  if (std::string_view(format) == "BMP32") return bmp32(*image_);
  if (QByteArray(format).toUpper() == "PNG")
    return platform::EncodePng(*image_, quality < 0 ? -1 : (100 - (quality > 100 ? 100 : quality)) * 9 / 100);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image_->save(&buffer, format, quality)) return std::string();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
