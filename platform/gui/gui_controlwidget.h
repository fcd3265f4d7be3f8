// The widget under the painted controls (TGraphicControl, TCustomControl,
// TPanel, TSpeedButton): it paints through a back buffer on which the
// control's canvas draws, and hands the mouse and the keys to the control.
// Inside platform/gui only.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

#include "platform/gui/gui_input.h"

class QKeyEvent;
class QMouseEvent;
class QFocusEvent;
class TCanvas;
class TControl;

class TControlWidget : public QWidget {
public:
  // paint draws the control; during it the canvas targets the back buffer.
  TControlWidget(TControl* control, TCanvas* canvas, std::function<void()> paint);
  // For a control that makes its widget before it is itself made, and for
  // its destructor (all none: the widget neither paints nor hands on input).
  void Attach(TControl* control, TCanvas* canvas, std::function<void()> paint) {
    control_ = control;
    canvas_ = canvas;
    paint_ = std::move(paint);
  }

  // The back buffer, made anew (transparent) when its size is not the
  // widget's; drawing on it outside a paint shows at the next paint event.
  QImage& Buffer() {
    if (buffer_.size() != size()) {
      buffer_ = QImage(size(), QImage::Format_ARGB32);
      buffer_.fill(Qt::transparent);
      painted_ = false;
    }
    return buffer_;
  }
  // After a drawing outside a paint: the next paint event shows the buffer
  // as it is instead of painting, when the buffer holds a whole paint;
  // otherwise it paints. The rectangle is the part to show.
  void ShowDrawn(const QRect& r) {
    keep_ = painted_;
    update(r);
  }
  // A request to paint the whole control anew.
  void Repaint() {
    keep_ = false;
    update();
  }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // The focus leaving a windowed control reaches its DoExit.
  void focusOutEvent(QFocusEvent* event) override;
  // A key the program knows (gui_input.h) goes to the control's KeyDown; a
  // key left over goes on through the control's parents, not the widgets'.
  void keyPressEvent(QKeyEvent* event) override;

private:
  void press(QMouseEvent* event, TShiftState extra);
  TControl* control_;
  TCanvas* canvas_;
  std::function<void()> paint_;
  QImage buffer_;
  bool keep_ = false;
  bool painted_ = false;  // the buffer holds a whole paint
};

namespace platform {
// The modifier keys as a shift state.
TShiftState ModifiersOf(Qt::KeyboardModifiers modifiers);
// The shift state of a mouse event: its modifier keys and the buttons held
// (for a press, the pressed one included).
TShiftState ShiftStateOf(const QMouseEvent& event);
TMouseButton MouseButtonOf(const QMouseEvent& event);
// Whether the focus that comes with this event was moved by the user's Tab
// or Shift+Tab (the toolkit also moves it with that reason when the focused
// widget is hidden, say at a change of tabs: that does not count). Controls
// that call it watch the keyboard from their creation on.
bool FocusByTabKey(const QFocusEvent& event);
void WatchTabKey();
}  // namespace platform

// The key code of gui_input.h for a toolkit key, 0 for the keys the program
// does not know.
uint16_t VirtualKeyOf(int qtKey);
