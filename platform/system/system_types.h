// Small value types shared by the whole program and its platform layers.
#pragma once

#include <cstdint>

// A date-time: days since 1899-12-30 with the time of day as the fraction.
using TDateTime = double;

// The platform colour, $00BBGGRR (red in the lowest byte); system colours
// carry a marker in the top byte.
using TColor = int32_t;

// A mouse button.
enum TMouseButton : int32_t { mbLeft, mbRight, mbMiddle };

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};
