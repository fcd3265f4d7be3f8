/*
 * Translates the toolkit's events into the terms of gui_input.h and drives a TControl with them.
 * Mouse, leave, focus and key handlers convert codes and coordinates, then call the control
 * directly, so its handlers run inside the event. Painting either runs the paint callback into the
 * back buffer or copies the buffer as it stands, depending on flags left by earlier paints and
 * drawings. Beside the widget, an application-wide event filter tracks the Tab key for
 * FocusByTabKey, which answers false until WatchTabKey has installed it.
 */
#include "platform/gui/gui_controlwidget.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_winctrls.h"

namespace platform {

TShiftState ModifiersOf(Qt::KeyboardModifiers m) {
  TShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::MetaModifier) s |= ssMeta;
  return s;
}

// Reads the buttons still held, so at a release the released button is already missing;
// MouseButtonOf supplies it.
TShiftState ShiftStateOf(const QMouseEvent& event) {
  TShiftState s = ModifiersOf(event.modifiers());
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

namespace {

// Notes whether a plain Tab or Shift+Tab is held down: from its press to
// its release (or the next mouse press).
class TabKeyWatch : public QObject {
public:
  // Answering false lets each event continue to its receiver.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift is masked out because Shift+Tab counts too. Ctrl+Tab leaves ControlModifier in
        // mods, so it does not count.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        // Assigned rather than only set: pressing another key while Tab is held ends the state.
        down = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && mods == Qt::NoModifier;
        break;
      }
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) down = false;
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: down = false; break;
      default: break;
    }
    return false;
  }
  bool down = false;
};

// Gone with the application that owns it.
QPointer<TabKeyWatch> tabKeyWatch;

}  // namespace

void WatchTabKey() {
  // Repeated calls keep the one filter. A call before the application exists installs nothing, so
  // a later call can still do it.
  if (tabKeyWatch || !QCoreApplication::instance()) return;
  tabKeyWatch = new TabKeyWatch;
  tabKeyWatch->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(tabKeyWatch);
}

bool FocusByTabKey(const QFocusEvent& event) {
  const bool reason = event.reason() == Qt::TabFocusReason || event.reason() == Qt::BacktabFocusReason;
  return reason && tabKeyWatch && tabKeyWatch->down;
}

}  // namespace platform

uint16_t VirtualKeyOf(int k) {
  // Offsets within a run carry over: Key_C is Key_A + 2 and gives 'A' + 2, which is 'C'.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<uint16_t>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<uint16_t>('0' + (k - Qt::Key_0));
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return static_cast<uint16_t>(VK_F1 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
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

TControlWidget::TControlWidget(TControl* control, TCanvas* canvas, std::function<void()> paint)
    : control_(control), canvas_(canvas), paint_(std::move(paint)) {
  // Without tracking the toolkit reports moves only while a button is held.
  setMouseTracking(true);
}

void TControlWidget::paintEvent(QPaintEvent*) {
  if (!paint_ || width() <= 0 || height() <= 0) return;
  // A resize since the drawing makes the sizes differ, and the control is painted anew instead.
  if (keep_ && buffer_.size() == size()) {
    // Only a drawing outside a paint is waiting: show it as it is.
    keep_ = false;
    QPainter painter(this);
    painter.drawImage(0, 0, buffer_);
    return;
  }
  keep_ = false;
  if (buffer_.size() != size()) buffer_ = QImage(size(), QImage::Format_ARGB32);
  // Needed even when the buffer is reused, since it still holds the previous paint.
  buffer_.fill(Qt::transparent);
  canvas_->Target = &buffer_;
  canvas_->StartShownTexts();
  // The control may go during its own paint handler: the widget with it.
  QPointer<QWidget> alive(this);
  paint_();
  // Once the widget is gone no member may be touched, not even to reset the canvas.
  if (!alive) return;
  canvas_->Target = nullptr;
  // Set only after a complete paint, since ShowDrawn relies on it to decide whether the buffer can
  // be shown without painting.
  painted_ = true;
  QPainter painter(this);
  painter.drawImage(0, 0, buffer_);
}

void TControlWidget::press(QMouseEvent* event, TShiftState extra) {
  if (!control_ || !control_->Enabled()) return;
  // The focus comes with the click for a widget that takes it so.
  if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
  // Set before MouseDown, so a handler already sees the capture and can give it up.
  control_->SetMouseCapture(true);
  const QPoint p = event->position().toPoint();
  control_->MouseDown(platform::MouseButtonOf(*event), platform::ShiftStateOf(*event) | extra,
                      p.x(), p.y());
}

void TControlWidget::mousePressEvent(QMouseEvent* event) { press(event, 0); }

// The second press of a double click is a press of its own.
void TControlWidget::mouseDoubleClickEvent(QMouseEvent* event) { press(event, ssDouble); }

void TControlWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!control_ || !control_->Enabled()) return;
  const QPoint p = event->position().toPoint();
  control_->MouseMove(platform::ShiftStateOf(*event), p.x(), p.y());
}

void TControlWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!control_) return;
  // Cleared before the Enabled test, so a control disabled during the press does not keep the
  // capture.
  control_->SetMouseCapture(false);
  if (!control_->Enabled()) return;
  const QPoint p = event->position().toPoint();
  control_->MouseUp(platform::MouseButtonOf(*event), platform::ShiftStateOf(*event), p.x(), p.y());
}

void TControlWidget::leaveEvent(QEvent*) {
  // Disabled controls are told as well, unlike with moves and presses.
  if (control_) control_->MouseLeave();
}

void TControlWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // The cast yields null both for a detached widget and for a control that is no TWinControl;
  // neither has a DoExit to run.
  if (auto* w = dynamic_cast<TWinControl*>(control_)) w->DoExit();
}

void TControlWidget::keyPressEvent(QKeyEvent* event) {
  uint16_t key = VirtualKeyOf(event->key());
  if (!control_ || key == 0 || !control_->Enabled()) {
    // The toolkit's default handling ignores the key, which lets it travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
    return;
  }
  // The event stays accepted whatever KeyDown leaves in key, so the parent widgets do not see it a
  // second time.
  control_->KeyDown(key, platform::ModifiersOf(event->modifiers()));
}
