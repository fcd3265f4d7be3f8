// Mouse input of the controls: the buttons and the shift state, which holds
// the modifier keys together with the mouse buttons held down.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/system/system_types.h"  // TMouseButton

class TObject;

// The fourth mouse button value (3), which no device sends: controls report
// with it what they do for the user without a click (a key played by
// resting the pointer on it).
inline constexpr TMouseButton mbExtra1 = static_cast<TMouseButton>(3);

enum TShiftStateFlag : uint32_t {
  ssShift = 1 << 0,
  ssAlt = 1 << 1,
  ssCtrl = 1 << 2,
  ssMeta = 1 << 3,  // the Super key
  ssLeft = 1 << 4,
  ssRight = 1 << 5,
  ssMiddle = 1 << 6,
  ssDouble = 1 << 7,  // the press is the second of a double click
};
using TShiftState = uint32_t;

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift,
                                       int32_t x, int32_t y)>;
using TMouseMoveEvent =
    std::function<void(TObject* sender, TShiftState shift, int32_t x, int32_t y)>;
