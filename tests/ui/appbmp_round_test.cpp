// Round shapes on the pixel surface: discs, rings, the two-circle hull and
// the rounded rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/appbmp.h"

namespace {

constexpr TColor32 kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000;

TColor32 At(const TScanLines& s, int32_t x, int32_t y) { return FROMPIXELWORD(s.GETCOLOR(y)[x]); }

std::vector<TColor32> Pixels(const TScanLines& s) {
  std::vector<TColor32> v;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) v.push_back(At(s, x, y));
  return v;
}

int Red(TColor32 c) { return (c >> 16) & 255; }

}  // namespace

TEST(RoundShapes, RingOfADotOnATransparentSurface) {
  TScanLines s(30, 30);
  s.TRANSPARENT();
  s.CIRCLE({15, 15}, 1, 30 * 0.47, kWhite, kRed);
  EXPECT_EQ(At(s, 15, 15), kRed);
  EXPECT_EQ(At(s, 15, 1), kWhite);  // the outer edge takes the border unmixed, alpha a
  EXPECT_EQ(At(s, 15, 0), 0u);
  EXPECT_EQ(At(s, 0, 0), 0u);
  // The ring is round.
  EXPECT_EQ(At(s, 1, 15), At(s, 15, 1));
  EXPECT_EQ(At(s, 29, 15), At(s, 15, 1));
  EXPECT_EQ(At(s, 29, 14), At(s, 15, 1));
}

TEST(RoundShapes, RingEdgeOnAnOpaqueBackgroundIsAntialiased) {
  TScanLines s(30, 30);
  s.FILLRECT(kBlack);
  s.CIRCLE({15, 15}, 1, 14.1, kWhite, kRed);
  // (15, 1): t = 14.1 - 14, just below 0.1, k = 25: the border mixed at 25.
  EXPECT_EQ(At(s, 15, 1), 0xFF191919u);
  // (15, 2): t just above 1.1, the band from border to fill: per channel
  // trunc(border x 0.9) + trunc(fill x 0.1).
  EXPECT_EQ(At(s, 15, 2), 0xFFFEE5E5u);
  EXPECT_EQ(At(s, 15, 4), kRed);
}

TEST(RoundShapes, ThinBorderIsTheDisc) {
  TScanLines ring(20, 20), disc(20, 20);
  for (TScanLines* s : {&ring, &disc}) s->FILLRECT(0xFF336699);
  ring.CIRCLE({9, 10}, 0.05, 5, kWhite, 0x80FF0000);
  disc.CIRCLE({9, 10}, 5, 0x80FF0000);
  EXPECT_EQ(Pixels(ring), Pixels(disc));
}

TEST(RoundShapes, ThinBorderBlendsBorderIntoFillAtTheEdge) {
  TScanLines s(30, 30);
  s.TRANSPARENT();
  s.CIRCLE({15, 15}, 0.5, 10, kWhite, kBlack);
  // Edge pixels of a transparent background carry the blended colour, never
  // a wrapped-round channel.
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 30; ++x) {
      const TColor32 c = At(s, x, y);
      if ((c >> 24) == 0) continue;
      EXPECT_LE(Red(c), 255 * 99 / 100 + 1) << x << "," << y;
    }
  EXPECT_EQ(At(s, 15, 15), kBlack);
}

TEST(RoundShapes, DiscAtTheCornerDrawsItsInsideQuarter) {
  TScanLines s(10, 10);
  s.ALLWHITE();
  s.CIRCLE({0, 0}, 3, kBlack);
  EXPECT_EQ(At(s, 0, 0), kBlack);
  EXPECT_EQ(At(s, 1, 1), kBlack);
  EXPECT_EQ(At(s, 3, 3), kWhite);
  EXPECT_EQ(At(s, 3, 0), kWhite);  // t = 0: weight 0
  EXPECT_EQ(At(s, 2, 2), 0xFFD3D3D3u);  // t = 3 - sqrt(8), weight 44
  EXPECT_EQ(At(s, 4, 0), kWhite);
}

TEST(RoundShapes, HalfTransparentDiscKeepsAlphaAndMixes) {
  TScanLines s(10, 10);
  s.TRANSPARENT();
  s.CIRCLE({5, 5}, 3, 0x80FF0000);
  EXPECT_EQ(At(s, 5, 5), 0x00800000u);  // red mixed at 128 into black, alpha kept
}

TEST(RoundShapes, HugeRadiusFillsTheSurfaceAtOnce) {
  TScanLines s(50, 50);
  s.ALLWHITE();
  s.CIRCLE({25, 25}, 1e6, kRed);
  for (TColor32 c : Pixels(s)) ASSERT_EQ(c, kRed);
  s.ALLWHITE();
  s.CIRCLE({-1000000, 25}, 1, 1e9, kBlack, kRed);
  for (TColor32 c : Pixels(s)) ASSERT_EQ(c, kRed);
  // Non-finite sizes draw nothing.
  s.ALLWHITE();
  s.CIRCLE({25, 25}, std::numeric_limits<double>::infinity(), kRed);
  s.CIRCLE({25, 25}, std::nan(""), kRed);
  s.CIRCLE({25, 25}, 1, std::numeric_limits<double>::infinity(), kRed, kRed);
  for (TColor32 c : Pixels(s)) ASSERT_EQ(c, kWhite);
}
