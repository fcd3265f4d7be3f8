#include "platform/gui/gui_controlwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"

namespace platform {

TShiftState ShiftStateOf(const QMouseEvent& event) {
  TShiftState s = 0;
  const Qt::KeyboardModifiers m = event.modifiers();
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::MetaModifier) s |= ssMeta;
  const Qt::MouseButtons b = event.buttons();
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// The buttons beyond the third count as the left one.
TMouseButton MouseButtonOf(const QMouseEvent& event) {
  switch (event.button()) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}

}  // namespace platform

TControlWidget::TControlWidget(TControl* control, TCanvas* canvas, std::function<void()> paint)
    : control_(control), canvas_(canvas), paint_(std::move(paint)) {
  setMouseTracking(true);
}

void TControlWidget::paintEvent(QPaintEvent*) {
  if (!paint_ || width() <= 0 || height() <= 0) return;
  if (buffer_.size() != size()) buffer_ = QImage(size(), QImage::Format_ARGB32);
  buffer_.fill(Qt::transparent);
  canvas_->Target = &buffer_;
  // The control may go during its own paint handler: the widget with it.
  QPointer<QWidget> alive(this);
  paint_();
  if (!alive) return;
  canvas_->Target = nullptr;
  QPainter painter(this);
  painter.drawImage(0, 0, buffer_);
}

void TControlWidget::mousePressEvent(QMouseEvent* event) {
  if (!control_) return;
  const QPoint p = event->position().toPoint();
  control_->MouseDown(platform::MouseButtonOf(*event), platform::ShiftStateOf(*event), p.x(), p.y());
}

void TControlWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!control_) return;
  // The second press of a double click is a press of its own.
  const QPoint p = event->position().toPoint();
  control_->MouseDown(platform::MouseButtonOf(*event),
                      platform::ShiftStateOf(*event) | ssDouble, p.x(), p.y());
}

void TControlWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!control_) return;
  const QPoint p = event->position().toPoint();
  control_->MouseMove(platform::ShiftStateOf(*event), p.x(), p.y());
}

void TControlWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!control_) return;
  const QPoint p = event->position().toPoint();
  control_->MouseUp(platform::MouseButtonOf(*event), platform::ShiftStateOf(*event), p.x(), p.y());
}

void TControlWidget::leaveEvent(QEvent*) {
  if (control_) control_->MouseLeave();
}
