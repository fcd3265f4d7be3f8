/*
 * Wraps a QSpinBox that itself holds the range and value, so no copy here can go stale.
 */
#include "platform/gui/gui_spinedit.h"

#include <QSpinBox>

#include "platform/gui/gui_connections.h"

TSpinEdit::TSpinEdit(TComponent* owner) : TSpinEdit(owner, new QSpinBox) {}

TSpinEdit::TSpinEdit(TComponent* owner, QSpinBox* spin)
    : TWinControl(owner, spin, false), spin_(spin) {
  spin_->setRange(0, 100);
  QObject::connect(spin_, &QSpinBox::valueChanged, [this](int) {
    if (OnChange) OnChange(this);
  });
}

// The lambda captures this, so no signal may reach it after destruction.
TSpinEdit::~TSpinEdit() { platform::DropOwnConnections(spin_); }

int32_t TSpinEdit::MinValue() const { return spin_->minimum(); }
// From 0 to 100, a minimum of 150 lifts maximum and value to 150, which fires OnChange.
void TSpinEdit::SetMinValue(int32_t value) { spin_->setMinimum(value); }
int32_t TSpinEdit::MaxValue() const { return spin_->maximum(); }
void TSpinEdit::SetMaxValue(int32_t value) { spin_->setMaximum(value); }
int32_t TSpinEdit::Value() const { return spin_->value(); }
void TSpinEdit::SetValue(int32_t value) { spin_->setValue(value); }
