// TBGRABitmap: row access, pictures put in, resampling and SVG documents.
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "platform/gui/gui_bitmap.h"

uint32_t* TBGRABitmap::ScanLine(int32_t y) {
  if (y < 0 || y >= image_->height()) return nullptr;
  return reinterpret_cast<uint32_t*>(image_->scanLine(y));
}

void TBGRABitmap::PutImage(int32_t x, int32_t y, const TGraphic& picture, bool blend) {
  if (!picture.Empty()) PutImage(x, y, picture.Image(), blend);
}

void TBGRABitmap::PutImage(int32_t x, int32_t y, const QImage& picture, bool blend) {
  if (picture.isNull() || image_->isNull()) return;
  QPainter painter(image_.get());
  if (!blend) painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(x, y), picture);
}

void TBGRABitmap::CopyToCanvas(TCanvas& canvas, int32_t x, int32_t y) const {
  if (!canvas.Target || canvas.Target->isNull() || image_->isNull()) return;
  QPainter painter(canvas.Target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(x, y), *image_);
}

std::unique_ptr<TBGRABitmap> TBGRABitmap::Resample(int32_t width, int32_t height) const {
  auto out = std::make_unique<TBGRABitmap>(width, height);
  if (width <= 0 || height <= 0 || image_->isNull()) return out;
  if (width == image_->width() && height == image_->height())
    *out->image_ = image_->copy();
  else
    *out->image_ = image_->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
  return out;
}

bool TBGRABitmap::DrawSvg(std::string_view svg, double x1, double y1, double x2, double y2) {
  if (svg.empty() || image_->isNull()) return false;
  QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
  if (!renderer.isValid()) return false;
  QRectF box(x1, y1, x2 - x1, y2 - y1);
  QSizeF size = renderer.viewBoxF().size();
  if (size.isEmpty()) size = renderer.defaultSize();
  if (!size.isEmpty() && !box.isEmpty()) {
    size.scale(box.size(), Qt::KeepAspectRatio);
    box = QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                 size.width(), size.height());
  }
  QPainter painter(image_.get());
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  renderer.render(&painter, box);
  return true;
}
