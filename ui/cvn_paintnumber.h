// CVN_PAINTNUMBER: a built-in 5 x 7 digit font for the tempo labels of the
// speed-curve editor, painted one canvas pixel at a time.
#pragma once

#include <cstdint>

#include "platform/gui/gui_screen.h"

// Paints n right-aligned: the last digit's rightmost column is x, the top
// row y. A negative n paints nothing.
void PAINTNUMBERTOPRIGHT(TCanvas& canvas, int32_t n, int32_t x, int32_t y, TColor colour);
