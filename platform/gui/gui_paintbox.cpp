/*
 * Paints the box by pointing the canvas at a private transparent picture, running the handler, and
 * then laying the result over the picture the canvas had before.
 */
#include "platform/gui/gui_paintbox.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {}
TPaintBox::~TPaintBox() = default;

void TPaintBox::Paint() {
  // Cleared first, so that a request made while the handler paints still counts afterwards.
  invalidations_ = 0;
  const int32_t w = std::max(Width(), 0), h = std::max(Height(), 0);
  if (!picture_ || picture_->width() != w || picture_->height() != h)
    picture_ = std::make_unique<QImage>(w, h, QImage::Format_ARGB32);
  picture_->fill(Qt::transparent);
  QImage* shown = Canvas().Target;
  Canvas().Target = picture_.get();
  Canvas().StartShownTexts();
  // A copy: the handler may replace the event; it may also free the box.
  const uint64_t self = Handle();
  if (const auto handler = OnPaint) handler(this);
  // No member may be touched once the handler has freed the box.
  if (!TObject::FromHandle(self)) return;
  Canvas().Target = shown;
  if (shown && shown != picture_.get() && !shown->isNull()) {
    QPainter painter(shown);
    painter.drawImage(0, 0, *picture_);
  }
}

