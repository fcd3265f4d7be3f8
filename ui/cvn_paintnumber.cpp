#include "ui/cvn_paintnumber.h"

#include <cstdio>

namespace {

// Each row's five pixels from the left are the decimal digits of the number
// written with five places (1 = set).
constexpr uint16_t kDigits[10][7] = {
    {110, 1001, 1001, 1001, 1001, 1001, 110},  {10, 110, 10, 10, 10, 10, 111},
    {110, 1001, 1, 10, 100, 1000, 1111},       {110, 1001, 1, 110, 1, 1001, 110},
    {10, 110, 1010, 10010, 11111, 10, 10},     {1111, 1000, 1110, 1, 1, 1, 1110},
    {110, 1001, 1000, 1110, 1001, 1001, 110},  {1111, 1, 1, 10, 10, 100, 100},
    {110, 1001, 1001, 110, 1001, 1001, 110},   {110, 1001, 1001, 111, 1, 1001, 110},
};

}  // namespace

void PAINTNUMBERTOPRIGHT(TCanvas& canvas, int32_t n, int32_t x, int32_t y, TColor colour) {
  if (n < 0) return;
  do {
    const int32_t d = n % 10;
    for (int32_t i = 0; i < 7; ++i) {
      char row[8];
      std::snprintf(row, sizeof row, "%.5d", kDigits[d][i]);
      for (int32_t j = 0; j < 5; ++j)
        if (row[j] == '1') canvas.SetPixel(x + j - 4, y + i, colour);
    }
    n /= 10;
    x -= 5;
  } while (n != 0);
}
