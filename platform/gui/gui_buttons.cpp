#include "platform/gui/gui_buttons.h"

TSpeedButton::TSpeedButton(TComponent* owner) : TControl(owner) {}
TSpeedButton::~TSpeedButton() = default;
