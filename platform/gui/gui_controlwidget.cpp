#include "platform/gui/gui_controlwidget.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/gui/gui_controls.h"

namespace {

TShiftState modifiersOf(Qt::KeyboardModifiers m) {
  TShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::MetaModifier) s |= ssMeta;
  return s;
}

TShiftState shiftOf(const QMouseEvent* e) {
  TShiftState s = modifiersOf(e->modifiers());
  if (e->buttons() & Qt::LeftButton) s |= ssLeft;
  if (e->buttons() & Qt::RightButton) s |= ssRight;
  if (e->buttons() & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

bool buttonOf(Qt::MouseButton b, TMouseButton& out) {
  switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
  }
}

}  // namespace

uint16_t VirtualKeyOf(int k) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<uint16_t>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<uint16_t>('0' + (k - Qt::Key_0));
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return static_cast<uint16_t>(VK_F1 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

TControlWidget::TControlWidget(TControl* control) : control_(control) {
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

void TControlWidget::paintEvent(QPaintEvent*) {
  if (!OnPaintPicture || width() <= 0 || height() <= 0) return;
  QImage picture(width(), height(), QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  OnPaintPicture(picture);
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), picture);
}

void TControlWidget::press(QMouseEvent* e, bool twice) {
  TMouseButton b;
  if (!control_->Enabled() || !buttonOf(e->button(), b)) return;
  // The focus comes with the click, as with the framework's controls.
  if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
  control_->SetMouseCapture(true);
  const QPoint p = e->position().toPoint();
  control_->MouseDown(b, shiftOf(e) | (twice ? ssDouble : 0u), p.x(), p.y());
}

void TControlWidget::mousePressEvent(QMouseEvent* e) { press(e, false); }
void TControlWidget::mouseDoubleClickEvent(QMouseEvent* e) { press(e, true); }

void TControlWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!control_->Enabled()) return;
  const QPoint p = e->position().toPoint();
  control_->MouseMove(shiftOf(e), p.x(), p.y());
}

void TControlWidget::mouseReleaseEvent(QMouseEvent* e) {
  TMouseButton b;
  if (!buttonOf(e->button(), b)) return;
  control_->SetMouseCapture(false);
  if (!control_->Enabled()) return;
  const QPoint p = e->position().toPoint();
  control_->MouseUp(b, shiftOf(e), p.x(), p.y());
}

void TControlWidget::keyPressEvent(QKeyEvent* e) {
  uint16_t key = VirtualKeyOf(e->key());
  if (key == 0 || !control_->Enabled()) {
    QWidget::keyPressEvent(e);
    return;
  }
  // A key left over goes on through the control's parents, not the widgets'.
  control_->KeyDown(key, modifiersOf(e->modifiers()));
}
