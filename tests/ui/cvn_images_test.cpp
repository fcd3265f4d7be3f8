/*
 * Checks the ten built-in mask strings by their headers, by the area they paint and by a reference
 * picture. The last two paint each string on a TScanLines canvas and rely on the rectangle that
 * PAINTMASKSTRING returns.
 */
#include "ui/cvn_images.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "tests/support/image_compare.h"
#include "ui/appbmp.h"

TEST(BuiltInMasks, SlotsCarryTheirNamesAndSizes) {
  const char* headers[10] = {"Flat18x47=18x47:",       "DoubleFlat33x47=33x47:", "Sharp26x43=26x43:",
                             "DoubleSharp23x22=23x22:", "Star12x12=12x12:",       "Sharp9x21=9x21:",
                             "Flat8x19=8x19:",          "BlackBb=37x37:",         "BlackEb=37x37:",
                             "QuarterRest=7x16:"};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(BITMAPSMASKS[i].substr(0, std::string(headers[i]).size()), headers[i]) << i;
    // Strictly longer than the header, so some mask data must follow it.
    EXPECT_GT(BITMAPSMASKS[i].size(), std::string(headers[i]).size()) << i;
  }
}

TEST(BuiltInMasks, PaintWithinTheirBoxAndCoverSomething) {
  for (std::string_view m : BITMAPSMASKS) {
    // Painting at 5, 5 leaves white canvas above and to the left, where ink outside the returned
    // rectangle would show.
    TScanLines s(60, 60);
    s.ALLWHITE();
    const TRect r = s.PAINTMASKSTRING(m, 0xFF000000, {5, 5}, 4, 255);
    int32_t inked = 0;
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 60; ++x) {
        const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        const bool white = FROMPIXELWORD(s.GETCOLOR(y)[x]) == 0xFFFFFFFFu;
        if (!white) ++inked;
        EXPECT_TRUE(inside || white) << m.substr(0, 20) << " at " << x << "," << y;
      }
    EXPECT_GT(inked, 10) << m.substr(0, 20);
  }
}

TEST(BuiltInMasks, Golden) {
  // The ten masks side by side, black at full alpha on the top row and
  // coloured at half alpha below, over a light background.
  TScanLines s(240, 110);
  s.FILLRECT(0xFFF0F0E0);
  int32_t x = 2;
  for (std::string_view m : BITMAPSMASKS) {
    const TRect r = s.PAINTMASKSTRING(m, 0xFF000000, {x, 2}, 4, 255);
    s.PAINTMASKSTRING(m, 0xFFC00000, {x, 56}, 4, 128);
    // Masks differ in width, so the next one starts 2 px after the rectangle just painted.
    x = r.Right + 2;
  }
  s.ENDUPDATE();
  const QImage picture = s.Bitmap->Image().copy();
  EXPECT_TRUE(cvntest::MatchesGolden(picture, "tests/ui/golden/masks.png"));
}
