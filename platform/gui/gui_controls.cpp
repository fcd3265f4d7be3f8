#include "platform/gui/gui_controls.h"

#include <QWidget>

#include "platform/gui/gui_winctrls.h"

TControl::TControl(TComponent* owner) : TComponent(owner) {}
TControl::~TControl() {
  for (TControl* c : plainChildren_) c->parent_ = nullptr;
  plainChildren_.clear();
  SetParent(nullptr);
}

void TControl::SetParent(TControl* parent) {
  if (parent == parent_) return;
  if (auto* old = dynamic_cast<TWinControl*>(parent_))
    old->removeControl(this);
  else if (parent_)
    std::erase(parent_->plainChildren_, this);
  parent_ = parent;
  if (auto* now = dynamic_cast<TWinControl*>(parent_))
    now->insertControl(this);
  else if (parent_)
    parent_->plainChildren_.push_back(this);
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void TControl::BringToFront() {
  if (auto* win = dynamic_cast<TWinControl*>(parent_)) win->moveControl(this, true);
}

void TControl::SendToBack() {
  if (auto* win = dynamic_cast<TWinControl*>(parent_)) win->moveControl(this, false);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::KeyDown(uint16_t& key, TShiftState shift) {
  if (key != 0 && parent_) parent_->KeyDown(key, shift);
}

TRect TControl::BoundsRect() const {
  return TRect{Left(), Top(), Left() + Width(), Top() + Height()};
}

struct TForm::Impl {
  std::unique_ptr<QWidget> widget;
};

TForm::TForm(TComponent* owner) : TControl(owner), d(std::make_unique<Impl>()) {
  d->widget = std::make_unique<QWidget>(nullptr, Qt::Window);
  d->widget->setAttribute(Qt::WA_DontShowOnScreen, false);
}

TForm::~TForm() = default;

int32_t TForm::Left() const { return d->widget->geometry().x(); }
int32_t TForm::Top() const { return d->widget->geometry().y(); }
int32_t TForm::Width() const { return d->widget->geometry().width(); }
int32_t TForm::Height() const { return d->widget->geometry().height(); }

void TForm::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  d->widget->setGeometry(left, top, width, height);
}

TWindowState TForm::WindowState() const {
  const Qt::WindowStates s = d->widget->windowState();
  if (s & Qt::WindowFullScreen) return wsFullScreen;
  if (s & Qt::WindowMinimized) return wsMinimized;
  if (s & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  switch (state) {
    case wsNormal: d->widget->setWindowState(Qt::WindowNoState); break;
    case wsMinimized: d->widget->setWindowState(Qt::WindowMinimized); break;
    case wsMaximized: d->widget->setWindowState(Qt::WindowMaximized); break;
    case wsFullScreen: d->widget->setWindowState(Qt::WindowFullScreen); break;
  }
}

void TForm::SetFormStyle(TFormStyle style) {
  formStyle_ = style;
  const bool onTop = style == fsStayOnTop || style == fsSystemStayOnTop;
  d->widget->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void TForm::SetConstraints(const TSizeConstraints& c) {
  constraints_ = c;
  d->widget->setMinimumSize(c.MinWidth, c.MinHeight);
  d->widget->setMaximumSize(c.MaxWidth > 0 ? c.MaxWidth : QWIDGETSIZE_MAX,
                            c.MaxHeight > 0 ? c.MaxHeight : QWIDGETSIZE_MAX);
}

std::string TForm::Caption() const { return d->widget->windowTitle().toStdString(); }
void TForm::SetCaption(const std::string& caption) {
  d->widget->setWindowTitle(QString::fromStdString(caption));
}
void TForm::Show() { d->widget->show(); }
void TForm::Hide() { d->widget->hide(); }
bool TForm::Visible() const { return d->widget->isVisible(); }
void TForm::SetVisible(bool visible) { visible ? Show() : Hide(); }
bool TForm::Enabled() const { return d->widget->isEnabled(); }
void TForm::SetEnabled(bool enabled) { d->widget->setEnabled(enabled); }
QWidget* TForm::Widget() const { return d->widget.get(); }
