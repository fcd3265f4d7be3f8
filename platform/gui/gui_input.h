// The state of the modifier keys and mouse buttons that comes with a mouse
// event.
#pragma once

#include <cstdint>

#include "platform/system/system_types.h"

using TShiftState = uint32_t;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
inline constexpr TShiftState ssLeft = 8;
inline constexpr TShiftState ssRight = 16;
inline constexpr TShiftState ssMiddle = 32;
inline constexpr TShiftState ssDouble = 64;  // the second press of a double click
inline constexpr TShiftState ssMeta = 128;
