#include "platform/gui/gui_paintbox.h"

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {}

void TPaintBox::Paint() {
  invalidations_ = 0;
  // A copy: the handler may replace the event.
  if (const auto handler = OnPaint) handler(this);
}

void TPaintBox::SetAlign(TAlign align) {
  align_ = align;
  SetBounds(Left(), Top(), Width(), Height());
}

void TPaintBox::SetParent(TControl* parent) {
  TGraphicControl::SetParent(parent);
  SetBounds(Left(), Top(), Width(), Height());
}

void TPaintBox::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (TControl* p = Parent()) {
    if (align_ == alTop) {
      left = 0;
      top = 0;
      width = p->Width();
    } else if (align_ == alClient) {
      left = 0;
      top = 0;
      width = p->Width();
      height = p->Height();
    }
  }
  TGraphicControl::SetBounds(left, top, width, height);
}

bool TPaintBox::Showing() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible()) return false;
  return true;
}
