#include "ui/cvn_logo.h"

#include <gtest/gtest.h>

#include <QImage>

#include "tests/support/image_compare.h"

namespace {

constexpr TBGRAPixel kRed{240, 0, 0, 255}, kWhite{255, 255, 255, 255}, kNone{};

std::unique_ptr<TBGRABitmap> Make(int32_t kind, int32_t w, int32_t h, int32_t back = -1) {
  TLogoMaker maker;
  return maker.MAKEBGRA(kind, w, h, back);
}

}  // namespace

TEST(LogoMaker, ParametersByName) {
  EXPECT_EQ(LOGOPARAMS.size(), 24u);
  EXPECT_EQ(LOGOPARAMS.front(), "y0,540");
  EXPECT_EQ(LOGOPARAMS.back(), "legs_h,90");
  EXPECT_EQ(LOGOPARAM("y0"), 540);
  EXPECT_EQ(LOGOPARAM("head_t"), 83);
  EXPECT_EQ(LOGOPARAM("baton_y"), 0);
  EXPECT_EQ(LOGOPARAM("baton"), 0);   // a name must be followed by the comma
  EXPECT_EQ(LOGOPARAM("head"), 0);
  EXPECT_EQ(LOGOPARAM("nose"), 0);
  EXPECT_EQ(LOGOPARAM(""), 0);
}

TEST(LogoMaker, FigureAtAThousandPixels) {
  const auto b = Make(3, 1000, 1000);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Width(), 1000);
  EXPECT_EQ(b->GetPixel(300, 300), kRed);    // the head's outline
  EXPECT_EQ(b->GetPixel(500, 300), kWhite);  // its face
  EXPECT_EQ(b->GetPixel(500, 700), kRed);    // the body
  EXPECT_EQ(b->GetPixel(500, 68), kWhite);   // the knob's ring round (500, 68), radius 32
  EXPECT_EQ(b->GetPixel(500, 36), kRed);
  EXPECT_EQ(b->GetPixel(500, 100), kRed);
  // The head spans x 290 to 710 and y 130 to 510.
  EXPECT_EQ(b->GetPixel(292, 240), kRed);
  EXPECT_EQ(b->GetPixel(287, 240), kNone);
  EXPECT_EQ(b->GetPixel(708, 240), kRed);
  EXPECT_EQ(b->GetPixel(713, 240), kNone);
  EXPECT_EQ(b->GetPixel(400, 132), kRed);
  EXPECT_EQ(b->GetPixel(400, 127), kNone);
  EXPECT_EQ(b->GetPixel(400, 508), kRed);
  EXPECT_EQ(b->GetPixel(400, 513), kNone);
  // The ears stand out at the head's middle height; the body spans 315 to 685.
  EXPECT_EQ(b->GetPixel(240, 320), kRed);
  EXPECT_EQ(b->GetPixel(317, 800), kRed);
  EXPECT_EQ(b->GetPixel(312, 800), kNone);
  EXPECT_EQ(b->GetPixel(10, 990), kNone);  // no background colour: transparent
}

TEST(LogoMaker, BackgroundColourIsOpaque) {
  const auto b = Make(3, 100, 100, 0x00336699);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetPixel(1, 99), (TBGRAPixel{0x99, 0x66, 0x33, 255}));
}

TEST(LogoMaker, StretchedToTheBitmap) {
  const auto b = Make(3, 400, 200);
  ASSERT_TRUE(b);
  // The head spans x 116 to 284 and y 26 to 102.
  EXPECT_EQ(b->GetPixel(118, 48), kRed);
  EXPECT_EQ(b->GetPixel(113, 48), kNone);
  EXPECT_EQ(b->GetPixel(282, 48), kRed);
  EXPECT_EQ(b->GetPixel(287, 48), kNone);
  EXPECT_EQ(b->GetPixel(150, 28), kRed);
  EXPECT_EQ(b->GetPixel(150, 23), kNone);
  EXPECT_EQ(b->GetPixel(150, 100), kRed);
  EXPECT_EQ(b->GetPixel(150, 105), kNone);
}

TEST(LogoMaker, OnlyKindsTwoAndThreeAndRealSizes) {
  EXPECT_FALSE(Make(1, 100, 100));
  EXPECT_FALSE(Make(4, 100, 100));
  EXPECT_FALSE(Make(3, 0, 100));
  EXPECT_FALSE(Make(2, 100, -5));
  EXPECT_TRUE(Make(2, 1, 1));
}

TEST(LogoMaker, EmblemAtSixtyFour) {
  const auto b = Make(2, 64, 64, 0x00FFFFFF);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetPixel(12, 32), (TBGRAPixel{240, 0, 0, 255}));
  EXPECT_EQ(b->GetPixel(52, 32), (TBGRAPixel{0, 240, 0, 255}));
  EXPECT_EQ(b->GetPixel(32, 52), (TBGRAPixel{240, 240, 0, 255}));
  EXPECT_EQ(b->GetPixel(32, 12), kWhite);  // the top triangle stays background
  EXPECT_EQ(b->GetPixel(5, 32), (TBGRAPixel{10, 10, 10, 255}));   // the left side's line
  EXPECT_EQ(b->GetPixel(32, 32), (TBGRAPixel{10, 10, 10, 255}));  // where the diagonals cross
}

// Anti-aliased edges of the toolkit's rasteriser may move by a few levels.
TEST(LogoMaker, Goldens) {
  const cvntest::ImageTolerance tolerance{8, 0.01};
  const auto figure = Make(3, 200, 200, 0x00F0F0F0);
  const auto emblem = Make(2, 200, 200);
  ASSERT_TRUE(figure && emblem);
  EXPECT_TRUE(cvntest::MatchesGolden(figure->Image(), "tests/ui/golden/logo_figure.png", tolerance));
  EXPECT_TRUE(cvntest::MatchesGolden(emblem->Image(), "tests/ui/golden/logo_emblem.png", tolerance));
}
