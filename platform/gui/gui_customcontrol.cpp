#include <QWidget>

#include "platform/gui/gui_controlwidget.h"
#include "platform/gui/gui_winctrls.h"

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner, new TControlWidget(nullptr, nullptr, {}), false) {
  static_cast<TControlWidget*>(Widget())->Attach(this, &canvas_, [this] { Paint(); });
}

TCustomControl::~TCustomControl() {
  // The widget outlives this part of the object a little: it must neither
  // paint nor hand on the mouse any more.
  static_cast<TControlWidget*>(Widget())->Attach(nullptr, nullptr, {});
}

void TCustomControl::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  TWinControl::SetEnabled(enabled);
  Invalidate();
}

void TCustomControl::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomControl::Repaint() { Widget()->repaint(); }
