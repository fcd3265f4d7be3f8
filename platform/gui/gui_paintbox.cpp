#include "platform/gui/gui_paintbox.h"

TPaintBox::TPaintBox(TComponent* owner) : TControl(owner) {}

void TPaintBox::SetAlign(TAlign align) {
  align_ = align;
  SetBounds(Left(), Top(), Width(), Height());
}

void TPaintBox::SetParent(TControl* parent) {
  TControl::SetParent(parent);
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
  TControl::SetBounds(left, top, width, height);
}

bool TPaintBox::Showing() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible()) return false;
  return true;
}
