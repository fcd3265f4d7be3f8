/*
 * Gives a graphic control a Qt widget of its own, so that it can be shown, painted and clicked.
 * The setters store the new state in TControl first and then mirror it to the widget, if there is
 * one. Painting starts at the widget: Invalidate queues a paint event, which makes a picture, and
 * PaintTo runs Paint on it through canvas_. Mouse events are translated and handed to the
 * control's mouse methods in widget coordinates.
 */
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_winctrls.h"

namespace {

TShiftState ShiftOf(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (keys & Qt::ShiftModifier) s |= ssShift;
  if (keys & Qt::AltModifier) s |= ssAlt;
  if (keys & Qt::ControlModifier) s |= ssCtrl;
  if (keys & Qt::MetaModifier) s |= ssMeta;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// A button other than right and middle, such as a back button, counts as left.
TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}

// The widget of a graphic control: hands its paint, mouse and leave events
// to the control.
class ControlWidget : public QWidget {
public:
  explicit ControlWidget(TGraphicControl* control) : control_(control) {
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (width() <= 0 || height() <= 0) return;
    // The picture keeps its alpha, so the parent shows through wherever Paint draws nothing.
    QImage picture(width(), height(), QImage::Format_ARGB32);
    control_->PaintTo(picture);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture);
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    control_->MouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    // Qt sends the second press of a double click as this event in place of a press, so the
    // control gets it as a MouseDown with ssDouble added.
    control_->MouseDown(ButtonOf(e->button()),
                        ShiftOf(e->modifiers(), e->buttons()) | ssDouble, p.x(), p.y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    control_->MouseMove(ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    // Qt has already taken the released button out of buttons(): letting go of left alone gives
    // mbLeft without ssLeft.
    control_->MouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y());
  }
  void leaveEvent(QEvent*) override { control_->MouseLeave(); }

private:
  TGraphicControl* control_;
};

QWidget* ParentWidget(TControl* parent) {
  if (auto* win = dynamic_cast<TWinControl*>(parent)) return win->Widget();
  if (auto* form = dynamic_cast<TForm*>(parent)) return form->Widget();
  return nullptr;
}

}  // namespace

struct TGraphicControl::Impl {
  // A parent widget that goes first frees ours with it.
  QPointer<QWidget> widget;
};

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), d(std::make_unique<Impl>()) {
  // Widgets need a QApplication; without one the pointer stays null and the setters change only
  // TControl's state.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    d->widget = new ControlWidget(this);
    d->widget->hide();
  }
}

TGraphicControl::~TGraphicControl() {
  // Leaves the parent while the widget and Impl still exist, since SetParent uses both. The
  // QPointer is null if the widget went earlier, and deleting null does nothing.
  SetParent(nullptr);
  delete d->widget.data();
}

QWidget* TGraphicControl::Widget() const { return d->widget.data(); }

void TGraphicControl::SetParent(TControl* parent) {
  TControl::SetParent(parent);
  QWidget* w = d->widget.data();
  if (!w) return;
  QWidget* pw = ParentWidget(Parent());
  if (w->parentWidget() != pw) w->setParent(pw);
  // QWidget::setParent hides the widget, so geometry and visibility are applied again after it.
  w->setGeometry(Left(), Top(), Width(), Height());
  // A widget without a parent would be a window of its own: it stays hidden.
  w->setVisible(pw && Visible());
}

void TGraphicControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TControl::SetBounds(left, top, width, height);
  if (QWidget* w = d->widget.data()) w->setGeometry(left, top, width, height);
}

void TGraphicControl::SetVisible(bool visible) {
  TControl::SetVisible(visible);
  if (QWidget* w = d->widget.data()) w->setVisible(w->parentWidget() && visible);
}

void TGraphicControl::SetEnabled(bool enabled) {
  TControl::SetEnabled(enabled);
  if (QWidget* w = d->widget.data()) w->setEnabled(enabled);
}

void TGraphicControl::SetCursor(TCursor cursor) {
  TControl::SetCursor(cursor);
  if (QWidget* w = d->widget.data())
    w->setCursor(QCursor(static_cast<Qt::CursorShape>(platform::CursorShapeOf(cursor))));
}

void TGraphicControl::Invalidate() {
  if (QWidget* w = d->widget.data()) w->update();
}

void TGraphicControl::PaintTo(QImage& picture) {
  picture.fill(Qt::transparent);
  // The canvas has a target only while Paint runs; the picture belongs to the caller and may be
  // gone afterwards.
  canvas_.Target = &picture;
  Paint();
  canvas_.Target = nullptr;
}
