// The spin edit: a whole number between MinValue and MaxValue in an edit
// box with up and down arrows.
#pragma once

#include <cstdint>

#include "platform/gui/gui_winctrls.h"

class QSpinBox;

class TSpinEdit : public TWinControl {
public:
  explicit TSpinEdit(TComponent* owner = nullptr);
  ~TSpinEdit() override;

  // The range, 0 to 100 at first. A bound past the other moves that one
  // too; a value outside the new range is brought into it.
  int32_t MinValue() const;
  void SetMinValue(int32_t value);
  int32_t MaxValue() const;
  void SetMaxValue(int32_t value);
  // Always within the range: a value outside it is clamped.
  int32_t Value() const;
  void SetValue(int32_t value);
  // Follows every change of the value, the user's and the program's.
  TNotifyEvent OnChange;

private:
  TSpinEdit(TComponent* owner, QSpinBox* spin);
  QSpinBox* spin_;
};
