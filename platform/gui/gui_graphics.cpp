#include "platform/gui/gui_graphics.h"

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
  QFont f(QString::fromStdString(name));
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
  p.drawText(QPoint(x, y + fm.ascent()), QString::fromStdString(text));
}

std::string TGraphic::SaveToBytes(const char* format) const {
  if (image_->isNull()) return std::string();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image_->save(&buffer, format)) return std::string();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
