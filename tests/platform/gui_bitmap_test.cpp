#include "platform/gui/gui_bitmap.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/gui/gui_pngwrite.h"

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

TEST(BGRABitmap, PieIsClosedThroughTheCentre) {
  TBGRABitmap b(40, 40);
  // The quarter from 12 o'clock to 3 o'clock.
  b.FillPieAntialias(20, 20, 15, 15, 0, M_PI / 2, kRed);
  EXPECT_EQ(b.GetPixel(26, 14), kRed);   // inside the quarter, near the centre
  EXPECT_EQ(b.GetPixel(14, 14), kNone);  // the quarter to its left
  EXPECT_EQ(b.GetPixel(26, 26), kNone);  // below
  // A chord of the same angles leaves the triangle at the centre empty.
  TBGRABitmap c(40, 40);
  c.FillChordAntialias(20, 20, 15, 15, 0, M_PI / 2, kRed);
  EXPECT_EQ(c.GetPixel(23, 17), kNone);
  EXPECT_EQ(b.GetPixel(23, 17), kRed);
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

namespace {
// A picture holding the image, loaded from the toolkit's own PNG of it.
void loadImage(TGraphic& graphic, const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  ASSERT_TRUE(graphic.LoadFromBytes(std::string_view(bytes.constData(), size_t(bytes.size()))));
}
QImage decodePng(const std::string& png) {
  return QImage::fromData(QByteArray(png.data(), qsizetype(png.size())), "PNG");
}
}  // namespace

// The PNG writer: what it writes decodes back to the same pixels, alpha
// included, at every quality; opaque pictures stay opaque.
TEST(PngWriter, DecodesBackToTheSamePixels) {
  QImage img(37, 23, QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // Flat runs, a gradient and half-transparent pixels side by side.
      const int a = x < 10 ? 0 : x < 20 ? 255 : (x * 7 + y * 3) & 0xFF;
      img.setPixel(x, y, qRgba((x * 13) & 0xFF, y < 11 ? 200 : (y * 11) & 0xFF, 90, a));
    }
  TGraphic picture;
  loadImage(picture, img);
  for (const int quality : {-1, 0, 50, 80, 100}) {
    const std::string png = picture.SaveToBytes("PNG", quality);
    ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << quality;
    EXPECT_EQ(png[25], 6) << "many colours: RGBA";
    const QImage back = decodePng(png);
    ASSERT_FALSE(back.isNull()) << quality;
    EXPECT_TRUE(back.hasAlphaChannel());
    const QImage decoded = back.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(decoded.size(), img.size());
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        ASSERT_EQ(decoded.pixel(x, y), img.pixel(x, y)) << quality << " at " << x << "," << y;
  }
  // Few colours: a palette with the alpha of each entry, exact as well
  // (transparent pixels of different colours stay apart).
  QImage few(300, 7, QImage::Format_ARGB32);
  for (int y = 0; y < few.height(); ++y)
    for (int x = 0; x < few.width(); ++x)
      few.setPixel(x, y, x < 100 ? qRgba(0, 0, 0, 0) : x < 120 ? qRgba(9, 8, 7, 0)
                         : x < 200 ? qRgba(x % 30, 100, y, 128) : qRgba(20, 40, 60, 255));
  for (const int level : {-1, 1}) {
    const std::string png = platform::EncodePng(few, level);
    EXPECT_EQ(png[25], 3);
    EXPECT_EQ(decodePng(png).convertToFormat(QImage::Format_ARGB32), few) << level;
  }
  // A premultiplied picture is written unpremultiplied.
  const QImage pre = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage fromPre = decodePng(platform::EncodePng(pre, 1)).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(fromPre, pre.convertToFormat(QImage::Format_ARGB32));
  // Flat colour compresses well at the quick setting.
  TBitmap flat;
  flat.SetSize(200, 200);
  EXPECT_LT(flat.SaveToBytes("PNG", 80).size(), 2000u);
}

TEST(PngWriter, OpaquePicturesAndEmptyOnes) {
  QImage rgb(5, 4, QImage::Format_RGB32);
  rgb.fill(qRgb(10, 20, 30));
  rgb.setPixel(4, 3, qRgb(250, 1, 2));
  const QImage back = decodePng(platform::EncodePng(rgb, 1));
  EXPECT_FALSE(back.hasAlphaChannel());
  EXPECT_EQ(back.pixel(4, 3), qRgb(250, 1, 2));
  EXPECT_EQ(back.pixel(0, 0), qRgb(10, 20, 30));
  EXPECT_EQ(decodePng(platform::EncodePng(rgb, -1)).pixel(4, 3), qRgb(250, 1, 2));
  EXPECT_TRUE(TBitmap().SaveToBytes("PNG").empty());
  EXPECT_TRUE(platform::EncodePng(QImage(), 1).empty());
}
