// Standard controls whose state the configuration files keep.
#include "platform/gui/gui_stdctrls.h"

TCheckBox::TCheckBox(TComponent* owner) : TControl(owner) {}
TCheckBox::~TCheckBox() = default;

TEdit::TEdit(TComponent* owner) : TControl(owner) {}
TEdit::~TEdit() = default;

TMemo::TMemo(TComponent* owner) : TControl(owner) {}
TMemo::~TMemo() = default;
