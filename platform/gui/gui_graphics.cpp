#include "platform/gui/gui_graphics.h"

#include <QImage>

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
