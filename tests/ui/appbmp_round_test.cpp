// Round shapes on the pixel surface: discs, rings, the two-circle hull and
// the rounded rectangle.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/image_compare.h"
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

// ------------------------------------------------------------ two-circle hull

namespace {

std::vector<TColor32> Ovaloid(int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t r1, int32_t x2,
                              int32_t y2, int32_t r2, uint8_t border, uint8_t stripes,
                              TColor32 fill = kRed) {
  TScanLines s(w, h);
  s.ALLWHITE();
  s.OVALOID(x1, y1, r1, x2, y2, r2, kBlack, fill, border, stripes);
  return Pixels(s);
}

bool RowUntouched(const std::vector<TColor32>& px, int32_t w, int32_t y) {
  for (int32_t x = 0; x < w; ++x)
    if (px[y * w + x] != kWhite) return false;
  return true;
}

}  // namespace

TEST(RoundShapes, OvaloidOfEqualCirclesIsOneDisc) {
  const auto both = Ovaloid(40, 40, 20, 20, 8, 20, 20, 8, 1, 0);
  const auto at = [&](int32_t x, int32_t y) { return both[y * 40 + x]; };
  // No tangents: the rows mirror about the centre row.
  for (int32_t k = 1; k < 20; ++k)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(at(x, 20 - k), at(x, 20 + k)) << x << "," << k;
  // The middle row spans 4 x 12 to 4 x 28 quarter pixels: the left edge pixel
  // at full coverage in the border colour, the fill (with no quarter left,
  // the left border pixel takes the fill), the right border pixel at 28.
  EXPECT_EQ(at(11, 20), kWhite);
  EXPECT_EQ(at(12, 20), kBlack);
  EXPECT_EQ(at(13, 20), kRed);
  EXPECT_EQ(at(20, 20), kRed);
  EXPECT_EQ(at(28, 20), kBlack);
  EXPECT_EQ(at(29, 20), kWhite);
  EXPECT_TRUE(RowUntouched(both, 40, 10));
  EXPECT_FALSE(RowUntouched(both, 40, 12));  // the fade row above the first drawn row
  EXPECT_TRUE(RowUntouched(both, 40, 11));
}

TEST(RoundShapes, OvaloidIsTheSameWhicheverCircleComesFirst) {
  EXPECT_EQ(Ovaloid(50, 50, 20, 10, 6, 30, 35, 9, 2, 0), Ovaloid(50, 50, 30, 35, 9, 20, 10, 6, 2, 0));
  EXPECT_EQ(Ovaloid(50, 50, 20, 10, 6, 30, 35, 9, 0, 0, 0x80FF0000),
            Ovaloid(50, 50, 30, 35, 9, 20, 10, 6, 0, 0, 0x80FF0000));
}

TEST(RoundShapes, OvaloidStripesLeaveOddRowsEmpty) {
  const auto px = Ovaloid(50, 60, 25, 12, 8, 25, 40, 8, 1, 1);
  int32_t first = -1, last = -1;
  for (int32_t y = 0; y < 60; ++y)
    if (!RowUntouched(px, 50, y)) {
      if (first < 0) first = y;
      last = y;
    }
  ASSERT_GT(last - first, 30);
  // Between the fade rows above and below, every odd row stays empty.
  for (int32_t y = first + 1; y < last; ++y)
    EXPECT_EQ(RowUntouched(px, 50, y), y % 2 == 1) << y;
}

TEST(RoundShapes, OvaloidEndsThreeHundredRowsBelowTheUpperCentre) {
  // Down to row 320 exactly: drawn whole, with the lower fade row.
  const auto whole = Ovaloid(60, 400, 30, 20, 10, 30, 310, 10, 1, 0);
  EXPECT_FALSE(RowUntouched(whole, 60, 320));  // the fade row below the last drawn row
  // One row further: drawing stops at row 320 and no lower fade is drawn.
  const auto cut = Ovaloid(60, 400, 30, 20, 10, 30, 311, 10, 1, 0);
  EXPECT_FALSE(RowUntouched(cut, 60, 320));
  for (int32_t y = 321; y < 400; ++y) ASSERT_TRUE(RowUntouched(cut, 60, y)) << y;
  EXPECT_FALSE(RowUntouched(whole, 60, 10));  // the upper fade row...
  EXPECT_TRUE(RowUntouched(cut, 60, 10));     // ...is not drawn either
  // A large upper circle and a lower one far down: reads and writes stay in
  // the table.
  const auto far = Ovaloid(100, 500, 50, 70, 60, 50, 470, 10, 1, 0);
  EXPECT_FALSE(RowUntouched(far, 100, 40));
  EXPECT_TRUE(RowUntouched(far, 100, 29));   // more than 40 rows above the centre
  EXPECT_TRUE(RowUntouched(far, 100, 371));  // past row 300 below it
}

TEST(RoundShapes, OvaloidFarOutsideFinishesAtOnce) {
  TScanLines s(20, 20);
  s.ALLWHITE();
  s.OVALOID(10, 10, 2000000000, 10, 2000000000, 2000000000, kBlack, kRed, 1, 0);
  s.OVALOID(-2000000000, -2000000000, 5, 2000000000, 2000000000, 5, kBlack, kRed, 1, 0);
  EXPECT_EQ(At(s, 10, 10), kRed);
}

// ------------------------------------------------------------ rounded rectangle

namespace {

std::vector<TColor32> Rectoid(TRect r, int32_t radius, int32_t w, int32_t shadow, TColor32 back) {
  TScanLines s(40, 40);
  s.FILLRECT(back);
  s.RECTOID(r, radius, w, shadow, kBlack, kWhite);
  return Pixels(s);
}

}  // namespace

TEST(RoundShapes, RectoidByDistance) {
  TScanLines s(30, 30);
  s.FILLRECT(0xFF808080);
  s.RECTOID({0, 0, 20, 20}, 4, 1, 0, kBlack, kWhite);
  EXPECT_EQ(At(s, 8, 8), kWhite);
  EXPECT_EQ(At(s, 8, 1), kBlack);
  EXPECT_EQ(At(s, 19, 8), kBlack);
  EXPECT_EQ(At(s, 2, 2), 0xFF2C2C2Cu);  // 44: from the fill into the border
  EXPECT_EQ(At(s, 18, 18), 0xFF2C2C2Cu);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{1, 1}, {8, 0}, {20, 8}, {0, 8}})
    EXPECT_EQ(At(s, x, y), 0xFF808080u) << x << "," << y;
}

TEST(RoundShapes, RectoidShadow) {
  const TRect r{10, 10, 30, 30};
  EXPECT_EQ(Rectoid(r, 4, 1, 0, kWhite), Rectoid(r, 4, 1, 1, kWhite));  // no shadow below 2
  const auto px = Rectoid(r, 4, 1, 4, kWhite);
  EXPECT_NE(px, Rectoid(r, 4, 1, 0, kWhite));
  auto grey = [&](int32_t x, int32_t y) { return static_cast<int>(px[y * 40 + x] & 255); };
  EXPECT_EQ(grey(20, 10), 203);  // f = 0.2: g = 6
  EXPECT_EQ(grey(20, 9), 217);   // f = 0.4: g = 20
  EXPECT_EQ(grey(20, 7), 249);   // f = 0.8: g = 52
  EXPECT_EQ(grey(20, 6), 255);   // past the shadow
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x)
      if (x < 10 || x > 30 || y < 10 || y > 30) {
        ASSERT_GE(grey(x, y), 197) << x << "," << y;
      }
}

TEST(RoundShapes, RectoidRadiusIsAtLeastTheBorder) {
  const TRect r{5, 5, 35, 30};
  EXPECT_EQ(Rectoid(r, 2, 5, 3, 0xFF406080), Rectoid(r, 5, 5, 3, 0xFF406080));
}

TEST(RoundShapes, RectoidHalfTransparentFillKeepsAlpha) {
  TScanLines s(20, 20);
  s.TRANSPARENT();
  s.RECTOID({0, 0, 20, 20}, 4, 1, 0, kBlack, 0x80FFFFFF);
  EXPECT_EQ(At(s, 10, 10), 0x00808080u);  // mixed, alpha byte untouched
}

TEST(RoundShapes, RectoidFarOutsideFinishesAtOnce) {
  TScanLines s(20, 20);
  s.ALLWHITE();
  s.RECTOID({-2000000000, -2000000000, 2000000000, 2000000000}, 5, 1, 2000000000, kBlack, kRed);
  EXPECT_EQ(At(s, 10, 10), kRed);
}

// ------------------------------------------------------------ pictures

TEST(RoundShapes, GoldenRoundShapes) {
  TScanLines s(120, 80);
  s.FILLRECT(0xFFE0E0E0);
  s.CIRCLE({12, 12}, 9.5, kRed);
  s.CIRCLE({36, 12}, 9.5, 0x800000FF);
  s.CIRCLE({60, 12}, 2, 10, 0xFF202020, 0xFFFFD000);
  s.CIRCLE({84, 12}, 0.5, 10, kWhite, 0xFF0060C0);
  s.CIRCLE({108, 12}, 1, 10.3, 0x80000000, kWhite);
  s.OVALOID(14, 34, 8, 30, 60, 8, kBlack, 0xFF00A000, 2, 0);
  s.OVALOID(50, 34, 10, 50, 64, 6, kBlack, 0xFFC00000, 0, 1);
  s.RECTOID({66, 30, 116, 54}, 8, 2, 4, kBlack, kWhite);
  s.RECTOID({66, 58, 116, 76}, 2, 1, 0, 0xFF0000C0, 0x80FFFF00);
  s.ENDUPDATE();
  const QImage picture = s.Bitmap->Image().copy();
  s.BEGINUPDATE();
  EXPECT_TRUE(cvntest::MatchesGolden(picture, "tests/ui/golden/roundshapes.png"));
}
