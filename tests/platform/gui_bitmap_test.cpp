#include "platform/gui/gui_bitmap.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace {

constexpr TBGRAPixel kRed{240, 0, 0, 255}, kWhite{255, 255, 255, 255}, kNone{};

bool Near(TBGRAPixel a, TBGRAPixel b) {
  return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 &&
         std::abs(a.blue - b.blue) <= 2 && std::abs(a.alpha - b.alpha) <= 2;
}

}  // namespace

TEST(BGRABitmap, StartsTransparentAndFills) {
  TBGRABitmap b(4, 3);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_EQ(b.GetPixel(2, 1), kNone);
  b.Fill({1, 2, 3, 4});
  EXPECT_EQ(b.GetPixel(3, 2), (TBGRAPixel{1, 2, 3, 4}));
  EXPECT_EQ(b.GetPixel(4, 0), kNone);  // outside
  EXPECT_EQ(b.GetPixel(-1, 0), kNone);
}

TEST(BGRABitmap, CoordinatesArePixelCentres) {
  // From the centre of pixel 2 to the centre of pixel 6: pixels 3 to 5 whole,
  // 2 and 6 half covered, 1 and 7 untouched.
  TBGRABitmap b(10, 10);
  b.FillRectAntialias(2, 2, 6, 6, kRed);
  EXPECT_EQ(b.GetPixel(4, 4), kRed);
  EXPECT_EQ(b.GetPixel(1, 4), kNone);
  EXPECT_EQ(b.GetPixel(7, 4), kNone);
  EXPECT_NEAR(b.GetPixel(2, 4).alpha, 128, 2);
  EXPECT_NEAR(b.GetPixel(6, 4).alpha, 128, 2);
}

TEST(BGRABitmap, OutlinedShapesStrokeTheirEdge) {
  TBGRABitmap b(40, 40);
  b.EllipseAntialias(20, 20, 10, 10, kRed, 4, kWhite);
  EXPECT_EQ(b.GetPixel(20, 20), kWhite);
  EXPECT_EQ(b.GetPixel(20, 10), kRed);   // on the ring
  EXPECT_EQ(b.GetPixel(20, 7), kNone);   // outside the pen's half width
  TBGRABitmap r(40, 40);
  r.RoundRectAntialias(5, 5, 35, 35, 6, 6, kRed, 4, kWhite);
  EXPECT_EQ(r.GetPixel(20, 20), kWhite);
  EXPECT_EQ(r.GetPixel(20, 5), kRed);
  EXPECT_EQ(r.GetPixel(5, 20), kRed);
  EXPECT_EQ(r.GetPixel(4, 4), kNone);  // the rounded corner
}

TEST(BGRABitmap, ChordPolygonAndLine) {
  TBGRABitmap b(40, 40);
  b.FillChordAntialias(20, 20, 10, 8, -M_PI / 2, M_PI / 2, kRed);  // right half
  EXPECT_EQ(b.GetPixel(25, 20), kRed);
  EXPECT_EQ(b.GetPixel(15, 20), kNone);
  TBGRABitmap p(40, 40);
  p.FillPolyAntialias({{0, 0}, {30, 0}, {0, 30}}, kRed);
  EXPECT_EQ(p.GetPixel(5, 5), kRed);
  EXPECT_EQ(p.GetPixel(25, 25), kNone);
  TBGRABitmap l(40, 40);
  l.DrawLineAntialias(10, 20, 30, 20, kRed, 6);
  EXPECT_EQ(l.GetPixel(20, 20), kRed);
  EXPECT_EQ(l.GetPixel(8, 20), kRed);   // the round end reaches past the end point
  EXPECT_EQ(l.GetPixel(10, 18), kRed);
  EXPECT_EQ(l.GetPixel(7, 17), kNone);  // ...but is round, not square
}

TEST(BGRABitmap, DrawBlendsOntoACanvas) {
  QImage target(8, 8, QImage::Format_ARGB32);
  target.fill(qRgba(0, 0, 255, 255));
  TCanvas canvas;
  canvas.Target = &target;
  TBGRABitmap b(2, 2);
  b.Fill({255, 0, 0, 128});
  b.Draw(canvas, 3, 4);
  const QRgb p = target.pixel(3, 4);
  EXPECT_NEAR(qRed(p), 128, 2);
  EXPECT_NEAR(qBlue(p), 127, 2);
  EXPECT_EQ(qAlpha(p), 255);
  EXPECT_EQ(target.pixel(2, 4), qRgba(0, 0, 255, 255));
  EXPECT_TRUE(Near(b.GetPixel(0, 0), TBGRAPixel{255, 0, 0, 128}));
}
