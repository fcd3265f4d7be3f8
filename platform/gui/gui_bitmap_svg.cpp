// TBGRABitmap: row access, pictures put in, resampling and SVG documents.
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstring>

#include "platform/gui/gui_bitmap.h"

uint32_t* TBGRABitmap::ScanLine(int32_t y) {
  if (y < 0 || y >= image_->height()) return nullptr;
  // The pointer leads straight into the image, with no begin or end of an update as TBitmap needs.
  // scanLine first detaches shared pixels, so writing does not change a QImage copied earlier from
  // Image().
  return reinterpret_cast<uint32_t*>(image_->scanLine(y));
}

void TBGRABitmap::PutImage(int32_t x, int32_t y, const TGraphic& picture, bool blend) {
  if (!picture.Empty()) PutImage(x, y, picture.Image(), blend);
}

// Row by row, without a painter (this runs for every glyph that a button
// paints): copied, or blended source-over with straight (not premultiplied)
// alpha; a pixel over a transparent one is copied as it is.
void TBGRABitmap::PutImage(int32_t x, int32_t y, const QImage& picture, bool blend) {
  if (picture.isNull() || image_->isNull()) return;
  // src shares or owns its pixels, and scanLine below detaches the bitmap from shared ones, so
  // even the bitmap's own image can be put into it at an offset.
  const QImage src = picture.format() == QImage::Format_ARGB32
                         ? picture
                         : picture.convertToFormat(QImage::Format_ARGB32);
  // Clips to the bitmap: a picture 10 wide put at x -3 into a bitmap 8 wide gives x0 0 and x1 7,
  // so seven pixels are taken, starting at source column 3.
  const int32_t x0 = std::max(0, x), x1 = std::min(image_->width(), x + src.width());
  const int32_t y0 = std::max(0, y), y1 = std::min(image_->height(), y + src.height());
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t row = y0; row < y1; ++row) {
    const QRgb* from = reinterpret_cast<const QRgb*>(src.constScanLine(row - y)) + (x0 - x);
    QRgb* to = reinterpret_cast<QRgb*>(image_->scanLine(row)) + x0;
    if (!blend) {
      std::memcpy(to, from, size_t(x1 - x0) * 4);
      continue;
    }
    for (int32_t i = 0; i < x1 - x0; ++i) {
      const QRgb s = from[i], d = to[i];
      const uint32_t sa = qAlpha(s), da = qAlpha(d);
      // The result equals the source pixel in both cases, and the division below is spared.
      if (sa == 255 || da == 0) {
        to[i] = s;
      } else if (sa != 0) {
        // White with alpha 128 over opaque black gives dw 127 and a 255, so each colour byte
        // becomes 255 * 128 / 255 = 128. The divisor a is at least sa, which is not 0 here.
        const uint32_t dw = da * (255 - sa) / 255;  // what shows of the pixel under it
        const uint32_t a = sa + dw;
        to[i] = qRgba((qRed(s) * sa + qRed(d) * dw) / a, (qGreen(s) * sa + qGreen(d) * dw) / a,
                      (qBlue(s) * sa + qBlue(d) * dw) / a, a);
      }
    }
  }
}

void TBGRABitmap::CopyToCanvas(TCanvas& canvas, int32_t x, int32_t y) const {
  if (!canvas.Target || canvas.Target->isNull() || image_->isNull()) return;
  QPainter painter(canvas.Target);
  // Transparent pixels overwrite the target too in this mode.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(x, y), *image_);
}

std::unique_ptr<TBGRABitmap> TBGRABitmap::Resample(int32_t width, int32_t height) const {
  auto out = std::make_unique<TBGRABitmap>(width, height);
  // For an unusable size or source the caller still gets an object, never nullptr.
  if (width <= 0 || height <= 0 || image_->isNull()) return out;
  // An equal size is copied unchanged, free of rounding. Smooth scaling may return a premultiplied
  // format, so its result is converted back to the straight ARGB32 that the row code relies on.
  if (width == image_->width() && height == image_->height())
    *out->image_ = image_->copy();
  else
    *out->image_ = image_->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
  return out;
}

bool TBGRABitmap::DrawSvg(std::string_view svg, double x1, double y1, double x2, double y2) {
  if (svg.empty() || image_->isNull()) return false;
  // The byte array copies the text with its length, so the view needs no terminating zero.
  QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
  if (!renderer.isValid()) return false;
  QRectF box(x1, y1, x2 - x1, y2 - y1);
  QSizeF size = renderer.viewBoxF().size();
  // A document without a view box falls back on its default size; if that is empty too, it is
  // drawn over the whole rectangle.
  if (size.isEmpty()) size = renderer.defaultSize();
  if (!size.isEmpty() && !box.isEmpty()) {
    // A 100 by 50 document in a 40 by 40 box becomes 40 by 20 and is then centred, 10 below the
    // top.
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
