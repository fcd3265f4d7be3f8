#include "ui/appbmp.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "platform/system/system_launch.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr TColor32 kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000,
                   kBlue = 0xFF0000FF, kGreen = 0xFF00A000, kNone = 0;

TColor32 At(const TScanLines& s, int32_t x, int32_t y) { return FROMPIXELWORD(s.GETCOLOR(y)[x]); }

// The surface's pixels as the toolkit sees them; the rows stay open.
QImage Picture(TScanLines& s) {
  s.ENDUPDATE();
  QImage img = s.Bitmap->Image().copy();
  s.BEGINUPDATE();
  return img;
}

std::vector<TColor32> Pixels(const TScanLines& s) {
  std::vector<TColor32> v;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) v.push_back(At(s, x, y));
  return v;
}

std::string PngBytes(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes.toStdString();
}

std::string Golden(const std::string& name) { return "tests/ui/golden/" + name + ".png"; }

}  // namespace

// ------------------------------------------------------------ numbers and colours

TEST(AppBmp, MulDivRoundsHalvesAwayFromZero) {
  struct Case { int32_t a, b, c, want; };
  for (const Case& k : std::vector<Case>{{255, 128, 255, 128},
                                         {5, 1, 2, 3},
                                         {-5, 1, 2, -3},
                                         {5, -1, 2, -3},
                                         {7, 1, 3, 2},
                                         {127, 255, 255, 127},
                                         {128, 127, 255, 64},
                                         {123456789, 1000, 1000, 123456789},
                                         {2000000000, 2000000000, 2000000000, 2000000000},
                                         {100000, 100000, 7, 1428571429},
                                         {9, 9, 0, -1},
                                         {0, 5, 3, 0}})
    EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.want) << k.a << "*" << k.b << "/" << k.c;
}

TEST(AppBmp, ColourEntersPixelByteReversed) {
  const TColor32 c = 0x80FF2010;
  const uint32_t word = TOPIXELWORD(c);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&word);
  EXPECT_EQ(bytes[0], 0x80);  // alpha
  EXPECT_EQ(bytes[1], 0xFF);  // red
  EXPECT_EQ(bytes[2], 0x20);  // green
  EXPECT_EQ(bytes[3], 0x10);  // blue
  EXPECT_EQ(FROMPIXELWORD(word), c);
  EXPECT_EQ(TCOLOR322BGRAPIXEL(c), (TBGRAPixel{255, 32, 16, 128}));
}

// ------------------------------------------------------------ fills

TEST(AppBmp, HalfRedOverWhite) {
  TScanLines s(4, 4);
  s.ALLWHITE();
  s.FILLRECT(0x80FF0000);
  const uint8_t* line = s.GETLINE(2);
  EXPECT_EQ(std::vector<int>(line + 4, line + 8), (std::vector<int>{255, 255, 127, 127}));
  EXPECT_EQ(Picture(s).pixel(1, 1), qRgba(255, 127, 127, 255));
}

TEST(AppBmp, FillAlphaRules) {
  TScanLines s(3, 1);
  s.TRANSPARENT();
  s.FILLRECT(0x00FF0000);
  EXPECT_EQ(At(s, 0, 0), 0u);  // alpha 0 changes nothing
  s.FILLRECT(0, 0, 1, 1, 0x7F0000FF);
  EXPECT_EQ(At(s, 0, 0), 0xFF00007Fu);  // blended, made opaque
  s.FILLRECT(1, 0, 2, 1, 0xFF123456);
  EXPECT_EQ(At(s, 1, 0), 0xFF123456u);
  EXPECT_EQ(At(s, 2, 0), 0u);
}

TEST(AppBmp, FillSpansAreClippedAndOrderFree) {
  auto filled = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    TScanLines s(12, 12);
    s.TRANSPARENT();
    s.FILLRECT(x1, y1, x2, y2, kRed);
    return Pixels(s);
  };
  auto expected = [](int32_t l, int32_t t, int32_t r, int32_t b) {
    std::vector<TColor32> v;
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 12; ++x) v.push_back(x >= l && x < r && y >= t && y < b ? kRed : 0);
    return v;
  };
  EXPECT_EQ(filled(10, 10, 5, 5), expected(5, 5, 10, 10));
  EXPECT_EQ(filled(5, 10, 10, 5), expected(5, 5, 10, 10));
  EXPECT_EQ(filled(-3, 8, 4, 20), expected(0, 8, 4, 12));
  EXPECT_EQ(filled(12, 0, 20, 5), expected(0, 0, 0, 0));
  EXPECT_EQ(filled(3, 3, 3, 9), expected(0, 0, 0, 0));
}

// ------------------------------------------------------------ surface life

TEST(AppBmp, RowCacheOpensOnceAndKeepsItsSize) {
  TBitmap bmp;
  bmp.SetSize(6, 4);
  TScanLines s(&bmp);
  const std::vector<uint8_t*> rows = s.Rows;
  s.BEGINUPDATE();
  EXPECT_EQ(s.Rows, rows);
  bmp.SetSize(10, 10);
  s.BEGINUPDATE();
  EXPECT_EQ(s.Bounds, (TRect{0, 0, 6, 4}));
  EXPECT_EQ(s.GETLINE(4), nullptr);
  EXPECT_EQ(s.GETLINE(-1), nullptr);
  s.ENDUPDATE();
  s.ENDUPDATE();  // closed: nothing
  EXPECT_EQ(s.GETLINE(0), nullptr);
  s.BEGINUPDATE();
  EXPECT_EQ(s.Bounds, (TRect{0, 0, 10, 10}));
  EXPECT_EQ(s.Clip, s.Bounds);
  EXPECT_EQ(At(s, 9, 9), 0u);  // new bitmaps are zero-filled
}

TEST(AppBmp, EndUpdateShowsPixelsToTheWrappedBitmap) {
  TBitmap bmp;
  bmp.SetSize(2, 1);
  {
    TScanLines s(&bmp);
    s.FILLRECT(1, 0, 2, 1, 0x80102030);
  }
  EXPECT_EQ(bmp.Image().pixel(0, 0), qRgba(0, 0, 0, 0));
  EXPECT_EQ(bmp.Image().pixel(1, 0), qRgba(8, 16, 24, 255));
}

class AppBmpLeaks : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    SETEXEFILE(tmp.Path() + "cvn3");
    platform::SetLauncher([this](const std::vector<std::string>& args) {
      opened.push_back(args);
      return true;
    });
    APPBMP_INIT();
  }
  void TearDown() override {
    APPBMP_DONE();
    platform::SetLauncher(nullptr);
    SETEXEFILE("");
  }
  std::vector<std::vector<std::string>> opened;
};

TEST_F(AppBmpLeaks, WrappedSurfaceIsListedUntilDestroyed) {
  TBitmap bmp;
  bmp.SetSize(120, 40);
  auto s = std::make_unique<TScanLines>(&bmp);
  TScanLines owned(5, 5);  // never listed
  ASSERT_EQ(LeakList->size(), 1u);
  EXPECT_EQ((*LeakList)[0].Name, "X-BMP.120x40");
  s.reset();
  EXPECT_TRUE(LeakList->empty());
  APPBMP_DONE();
  EXPECT_FALSE(FILEEXISTS_W(tmp.Path() + "_leaks.txt"));
  EXPECT_TRUE(opened.empty());
}

TEST_F(AppBmpLeaks, ReportAtShutdownIsWrittenAndOpened) {
  TBitmap bmp;
  bmp.SetSize(120, 40);
  TScanLines s(&bmp);
  APPBMP_DONE();
  EXPECT_EQ(cvntest::ReadBytes(tmp.Path() + "_leaks.txt"), "X-BMP.120x40\n");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", tmp.Path() + "_leaks.txt"}));
}

TEST_F(AppBmpLeaks, UnwritableReportOpensNothing) {
  SETEXEFILE(tmp.Write("blocked", "a file, not a folder") + "/cvn3");
  TBitmap bmp;
  bmp.SetSize(3, 3);
  TScanLines s(&bmp);
  APPBMP_DONE();
  EXPECT_TRUE(opened.empty());
}

// ------------------------------------------------------------ pictures

TEST(AppBmp, ImportKeepsAlphaOnlyWhereThePictureHasIt) {
  QImage rgb(2, 1, QImage::Format_RGB888);
  rgb.setPixel(0, 0, qRgb(10, 20, 30));
  rgb.setPixel(1, 0, qRgb(200, 100, 50));
  QImage argb(2, 1, QImage::Format_ARGB32);
  argb.setPixel(0, 0, qRgba(10, 20, 30, 40));
  argb.setPixel(1, 0, qRgba(200, 100, 50, 0));
  TMemoryStream a, b;
  a.WriteString(PngBytes(rgb));
  b.WriteString(PngBytes(argb));
  auto s24 = TScanLines::CREATEFROMSTREAM(a, ".png");
  auto s32 = TScanLines::CREATEFROMSTREAM(b, ".PNG");
  ASSERT_TRUE(s24 && s32);
  EXPECT_TRUE(s24->OwnsBitmap);
  EXPECT_EQ(s24->Bounds, (TRect{0, 0, 2, 1}));
  EXPECT_EQ(At(*s24, 0, 0), 0xFF0A141Eu);
  EXPECT_EQ(At(*s24, 1, 0), 0xFFC86432u);
  EXPECT_EQ(At(*s32, 0, 0), 0x280A141Eu);
  EXPECT_EQ(At(*s32, 1, 0) >> 24, 0u);
}

using AppBmpFiles = cvntest::TempDirTest;

TEST_F(AppBmpFiles, ByNameAndUnreadablePictures) {
  QImage img(3, 2, QImage::Format_ARGB32);
  img.fill(qRgba(1, 2, 3, 4));
  const std::string bmp = tmp.Path() + "pic.BMP", png = tmp.Path() + "pic.png";
  ASSERT_TRUE(img.save(QString::fromStdString(bmp), "BMP"));
  ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
  // The toolkit writes BMP files without alpha.
  for (const auto& [name, want] : {std::pair{bmp, 0xFF010203u}, std::pair{png, 0x04010203u}}) {
    auto s = TScanLines::CREATEFROMFILE(name);
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(s->Bounds, (TRect{0, 0, 3, 2})) << name;
    EXPECT_EQ(At(*s, 2, 1), want) << name;
  }
  EXPECT_EQ(TScanLines::CREATEFROMFILE(tmp.Path() + "none.png"), nullptr);
  EXPECT_EQ(TScanLines::CREATEFROMFILE(tmp.Write("bad.bmp", "not a picture")), nullptr);
  TMemoryStream junk;
  junk.WriteString("junk");
  EXPECT_EQ(TScanLines::CREATEFROMSTREAM(junk, ".png"), nullptr);
  TScanLines s(1, 1);
  EXPECT_FALSE(s.IMPORTSTREAM(junk, ".jpg"));
}

TEST(AppBmp, CopyToCanvasTakesBytesUnchanged) {
  TScanLines s(2, 2);
  s.TRANSPARENT();
  s.FILLRECT(0, 0, 1, 1, kRed);
  s.GETCOLOR(1)[1] = TOPIXELWORD(0x40102030);
  s.ENDUPDATE();
  TBitmap target;
  target.SetSize(4, 4);
  {
    TScanLines t(&target);
    t.ALLWHITE();
  }
  s.COPYTOCANVAS(target.Canvas());
  EXPECT_EQ(target.Image().pixel(0, 0), qRgba(255, 0, 0, 255));
  EXPECT_EQ(target.Image().pixel(1, 0), qRgba(0, 0, 0, 0));
  EXPECT_EQ(target.Image().pixel(1, 1), qRgba(0x10, 0x20, 0x30, 0x40));
  EXPECT_EQ(target.Image().pixel(2, 2), qRgba(255, 255, 255, 255));
  s.COPYTOCANVAS(target.Canvas(), TRect{2, 2, 4, 4}, TRect{0, 0, 1, 1});
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 4; ++x) EXPECT_EQ(target.Image().pixel(x, y), qRgba(255, 0, 0, 255));
}

// ------------------------------------------------------------ lines

TEST(AppBmp, StraightLinesAreFillsWithoutTheHigherEnd) {
  struct Case { TRect line; std::vector<TPoint> coloured; TPoint excluded; };
  for (const Case& c : std::vector<Case>{
           {{5, 0, 5, 10}, {{5, 0}, {5, 9}}, {5, 10}},
           {{0, 5, 10, 5}, {{0, 5}, {9, 5}}, {10, 5}},
           {{5, 10, 5, 0}, {{5, 0}, {5, 9}}, {5, 10}},
       }) {
    TScanLines s(12, 12);
    s.TRANSPARENT();
    EXPECT_EQ(s.LINE(c.line.Left, c.line.Top, c.line.Right, c.line.Bottom, kRed), c.line);
    int count = 0;
    for (TColor32 p : Pixels(s)) count += p == kRed;
    EXPECT_EQ(count, 10);
    for (const TPoint& p : c.coloured) EXPECT_EQ(At(s, p.X, p.Y), kRed);
    EXPECT_EQ(At(s, c.excluded.X, c.excluded.Y), 0u);
  }
}

TEST(AppBmp, AntiAliasedDiagonal) {
  TScanLines s(12, 12);
  s.ALLWHITE();
  s.LINE1(0, 0, 10, 10, kBlack);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(At(s, i, i), kBlack) << i;
  EXPECT_EQ(At(s, 0, 0), 0xFF7F7F7Fu);  // end gap 0.5
  EXPECT_EQ(At(s, 10, 10), 0xFF7F7F7Fu);
  EXPECT_EQ(At(s, 1, 0), kWhite);

  TScanLines t(12, 12);
  t.FILLRECT(0x00000000);
  for (int32_t y = 0; y < 12; ++y) std::memset(t.GETLINE(y), 0x40, 48);  // alpha 0x40, grey
  t.LINE1(0, 0, 10, 10, 0x80000000);
  EXPECT_EQ(At(t, 5, 5) >> 24, 0x40u);  // alpha kept
  EXPECT_NE(At(t, 5, 5), 0x40404040u);
}

// ------------------------------------------------------------ text

namespace {
// A text surface of three pixels: coverage 0, 128 and 255.
std::unique_ptr<TScanLines> HandMadeText() {
  auto t = std::make_unique<TScanLines>(3, 1);
  t->TRANSPARENT();
  t->GETPIXELS(0)[1].g = 128;
  t->GETPIXELS(0)[2].g = 255;
  return t;
}
}  // namespace

TEST(AppBmp, TextOutBlendsByCoverage) {
  struct Case { TColor32 colour; TColor32 mid, full; };
  for (const Case& c : std::vector<Case>{
           {0xFF0000FF, 0xFF7F7FFF, 0xFF0000FF},          // k = 128, then 255
           {0x800000FF, 0xFFBFBFFF, 0xFF7F7FFF}}) {       // k = 64, then 128
    TScanLines s(5, 3);
    s.ALLWHITE();
    s.TextCache = std::make_unique<std::vector<TTextCacheEntry>>();
    s.TextCache->push_back({"abc", HandMadeText()});
    EXPECT_EQ(s.TEXTOUT({1, 1}, 4, "abc", c.colour, true, false), (TRect{1, 1, 4, 2}));
    EXPECT_EQ(At(s, 1, 1), kWhite);
    EXPECT_EQ(At(s, 2, 1), c.mid);
    EXPECT_EQ(At(s, 3, 1), c.full);
    EXPECT_EQ(At(s, 4, 1), kWhite);
    EXPECT_EQ(At(s, 2, 0), kWhite);
  }
}

TEST(AppBmp, TextBoxByClockCodeAndClipping) {
  TScanLines s(6, 6);
  s.ALLWHITE();
  s.TextCache = std::make_unique<std::vector<TTextCacheEntry>>();
  auto t = std::make_unique<TScanLines>(4, 2);
  t->FILLRECT(kWhite);  // full coverage everywhere
  s.TextCache->push_back({"t", std::move(t)});
  struct Case { int32_t code; TRect box; };
  for (const Case& c : std::vector<Case>{{4, {3, 3, 7, 5}}, {0, {1, 2, 5, 4}}, {13, {1, 2, 5, 4}},
                                         {1, {3, 1, 7, 3}}, {9, {-1, 2, 3, 4}}, {12, {1, 1, 5, 3}},
                                         {6, {1, 3, 5, 5}}, {7, {-1, 3, 3, 5}}, {10, {-1, 1, 3, 3}}})
    EXPECT_EQ(s.TEXTOUT({3, 3}, c.code, "t", kRed, true, true), c.box) << c.code;
  EXPECT_EQ(Pixels(s), std::vector<TColor32>(36, kWhite));  // measure only
  s.TEXTOUT({-2, -1}, 4, "t", kRed, true, false);  // rows above 0 and columns left of 0 skipped
  EXPECT_EQ(At(s, 0, 0), kRed);
  EXPECT_EQ(At(s, 1, 0), kRed);
  EXPECT_EQ(At(s, 2, 0), kWhite);
  EXPECT_EQ(At(s, 0, 1), kWhite);
  s.TEXTOUT({4, 5}, 4, "t", kBlue, true, false);  // stops at the height
  EXPECT_EQ(At(s, 5, 5), kBlue);
}

TEST(AppBmp, RenderedTextIsCachedByText) {
  TScanLines s(60, 30);
  s.Bitmap->Canvas().Font = TFont{"DejaVu Sans", 12, 0};
  const TRect first = s.TEXTOUT({0, 0}, 4, "Ab", kBlack, true, true);
  EXPECT_GT(first.Right, 0);
  ASSERT_TRUE(s.TextCache);
  ASSERT_EQ(s.TextCache->size(), 1u);
  const TScanLines* rendered = (*s.TextCache)[0].Surface.get();
  EXPECT_EQ(rendered->Text, "Ab");
  s.SETFONTSIZE(30);
  EXPECT_EQ(s.TEXTOUT({0, 0}, 4, "Ab", kBlack, true, false), first);
  ASSERT_EQ(s.TextCache->size(), 1u);
  EXPECT_EQ((*s.TextCache)[0].Surface.get(), rendered);
  const TRect bigger = s.TEXTOUT({0, 0}, 4, "ab", kBlack, true, true);  // case counts
  EXPECT_EQ(s.TextCache->size(), 2u);
  EXPECT_GT(bigger.Bottom, first.Bottom);
  s.TEXTOUT({0, 0}, 4, "x", kBlack, false, true);  // not kept
  EXPECT_EQ(s.TextCache->size(), 2u);
  s.CLEARCACHE();
  EXPECT_FALSE(s.TextCache);
}

TEST(AppBmp, TextGolden) {
  TScanLines s(90, 40);
  s.ALLWHITE();
  s.Bitmap->Canvas().Font = TFont{"DejaVu Sans", 11, 0};
  s.TEXTOUT({45, 12}, 0, "Corvalen", 0xFF202080, true, false);
  s.SETFONTSIZE(9);
  s.TEXTOUT({2, 38}, 1, "gAj 3", 0x80C00000, false, false);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(s), Golden("text"), {48, 0.03}));
}

// ------------------------------------------------------------ shapes

TEST(AppBmp, DegenerateShapesDrawNothing) {
  TScanLines s(10, 10);
  s.ALLWHITE();
  EXPECT_EQ(s.POLY({{1, 1}, {8, 8}}, kRed, kRed), (TRect{}));
  const TRect below = s.POLY({{1, 20}, {8, 20}, {4, 30}}, kRed, kRed);
  EXPECT_GE(below.Top, below.Bottom);
  s.CORNER({5, 5}, 25, 4, kRed, kRed);
  s.CORNER({5, 5}, -1, 4, kRed, kRed);
  s.TRIANGLE({0, 0, 9, 9}, -3, kRed, kRed);
  s.RECTANGLE({0, 0, 9, 9}, 2, kNone, kNone);
  s.GRAYSCALE({0, 0, 10, 10}, -1, 0, 0);
  s.GRAYSCALE({10, 0, 20, 10}, 100, 0, 0);
  TScanLines empty(0, 0);
  s.TILE({0, 0, 10, 10}, empty);  // a source without an area
  EXPECT_EQ(Pixels(s), std::vector<TColor32>(100, kWhite));
}

TEST(AppBmp, ShapeCodesThatStandForOthers) {
  auto draw = [](auto f) {
    TScanLines s(40, 40);
    s.ALLWHITE();
    f(s);
    return Pixels(s);
  };
  EXPECT_EQ(draw([](TScanLines& s) { s.CORNER({20, 20}, 13, 10, kBlack, kRed); }),
            draw([](TScanLines& s) { s.CORNER({20, 20}, 1, 14, kBlack, kRed); }));
  EXPECT_EQ(draw([](TScanLines& s) { s.CORNER({20, 20}, 15, 10, kBlack, kRed); }),
            draw([](TScanLines& s) { s.CORNER({20, 20}, 3, 10, kBlack, kRed); }));
  EXPECT_EQ(draw([](TScanLines& s) { s.TRIANGLE({5, 5, 30, 25}, 12, kBlack, kRed); }),
            draw([](TScanLines& s) { s.TRIANGLE({5, 5, 30, 25}, 0, kBlack, kRed); }));
  EXPECT_EQ(draw([](TScanLines& s) { s.TRIANGLE({5, 5, 30, 25}, 15, kBlack, kRed); }),
            draw([](TScanLines& s) { s.TRIANGLE({5, 5, 30, 25}, 3, kBlack, kRed); }));
}

TEST(AppBmp, MinusWithoutBorderIsTheBarOnly) {
  TScanLines s(30, 30);
  s.ALLWHITE();
  const TRect bar = s.PLUSMINUS(false, {15, 15}, 0, 10, 0x00FF0000, kBlue);
  EXPECT_EQ(bar, (TRect{5, 12, 25, 18}));
  TScanLines t(30, 30);
  t.ALLWHITE();
  t.FILLRECT(bar, kBlue);
  EXPECT_EQ(Pixels(s), Pixels(t));
}

TEST(AppBmp, GreyVeil) {
  struct Case { int32_t percent; TColor32 red, black, white; };
  for (const Case& c : std::vector<Case>{{80, 0x80604C4C, 0x80323232, 0x80969696},
                                         {150, 0x80535353, 0x80323232, 0x80969696},
                                         {100, 0x80535353, 0x80323232, 0x80969696},
                                         {0, 0x80963232, 0x80323232, 0x80969696}}) {
    TScanLines s(3, 1);
    s.GETCOLOR(0)[0] = TOPIXELWORD(0x80FF0000);
    s.GETCOLOR(0)[1] = TOPIXELWORD(0x80000000);
    s.GETCOLOR(0)[2] = TOPIXELWORD(0x80FFFFFF);
    s.GRAYSCALE({-5, -5, 10, 10}, c.percent, 50, 150);
    EXPECT_EQ(At(s, 0, 0), c.red) << c.percent;
    EXPECT_EQ(At(s, 1, 0), c.black) << c.percent;
    EXPECT_EQ(At(s, 2, 0), c.white) << c.percent;
  }
}

TEST(AppBmp, PolygonFillIsEvenOdd) {
  TScanLines s(20, 20);
  s.TRANSPARENT();
  // A star whose middle crosses twice.
  s.POLY({{10, 1}, {15, 18}, {1, 7}, {19, 7}, {5, 18}}, kNone, kRed);
  EXPECT_EQ(At(s, 10, 11), 0u);   // the middle: even
  EXPECT_EQ(At(s, 10, 4), kRed);  // a point
}

// ------------------------------------------------------------ pictures of the shapes

TEST(AppBmp, GoldenFillsAndRectangles) {
  TScanLines s(40, 30);
  s.ALLWHITE();
  s.FILLRECT(2, 2, 20, 14, kBlue);
  s.FILLRECT(12, 8, 30, 24, 0x80FF0000);
  s.RECTANGLE({22, 2, 38, 14}, 2, kBlack, 0xFFFFD000);
  s.RECTANGLE({2, 18, 10, 28}, 3, 0x8000A000, kNone);
  s.RECTANGLE({32, 18, 38, 28}, 0, kBlack, kGreen);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(s), Golden("fills")));
}

TEST(AppBmp, GoldenLines) {
  TScanLines s(40, 40);
  s.ALLWHITE();
  s.LINE(2, 2, 2, 30, kBlack);
  s.LINE(4, 36, 36, 36, kRed);
  s.LINE(5, 5, 35, 20, kBlue);
  s.LINE(30, 3, 10, 33, kBlack);
  s.LINE1(4.5, 30.25, 20.75, 8.5, 0xFF00A000);
  s.LINE1(20, 30, 38, 24, 0x80000000);
  s.LINE(-10, -10, 50, 50, 0xFFC000C0);  // clipped
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(s), Golden("lines")));
}

TEST(AppBmp, GoldenPolygons) {
  TScanLines s(40, 30);
  s.ALLWHITE();
  s.POLY({{10, 1}, {15, 18}, {1, 7}, {19, 7}, {5, 18}}, kBlack, kRed);
  s.POLY({{22, 2}, {38, 6}, {34, 26}, {24, 20}}, kBlue, 0x80FFD000);
  s.POLY({{2, 22}, {18, 28}, {-5, 35}}, kNone, kGreen);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(s), Golden("polygons")));
}

TEST(AppBmp, GoldenCorners) {
  TScanLines s(5 * 30, 5 * 30);
  s.ALLWHITE();
  for (int32_t code = 0; code <= 24; ++code)
    s.CORNER({15 + 30 * (code % 5), 15 + 30 * (code / 5)}, code, 8, kBlack, code % 2 ? kRed : kBlue);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(s), Golden("corners")));
}

TEST(AppBmp, GoldenTriangles) {
  TScanLines s(4 * 24, 3 * 20);
  s.ALLWHITE();
  for (int32_t code = 0; code < 12; ++code) {
    const int32_t x = 24 * (code % 4) + 2, y = 20 * (code / 4) + 2;
    s.TRIANGLE({x, y, x + 18, y + 14}, code, kBlack, code % 2 ? kRed : kBlue);
  }
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(s), Golden("triangles")));
}

TEST(AppBmp, GoldenCrosses) {
  TScanLines s(90, 30);
  s.ALLWHITE();
  EXPECT_EQ(s.CROSS({15, 15}, 0, 10, kBlack, kRed), (TRect{5, 5, 25, 25}));
  s.CROSS({45, 15}, 1, 10, kBlack, kBlue);
  s.CROSS({75, 15}, 2, 12, kBlack, 0xFFFFD000);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(s), Golden("crosses")));
}

TEST(AppBmp, GoldenPlusAndMinus) {
  TScanLines s(100, 30);
  s.ALLWHITE();
  EXPECT_EQ(s.PLUSMINUS(true, {15, 15}, 0, 10, kBlack, kRed), (TRect{5, 12, 25, 18}));
  s.PLUSMINUS(true, {45, 15}, 2, 12, kBlack, kBlue);
  s.PLUSMINUS(false, {80, 15}, 1, 12, kBlack, kGreen);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(s), Golden("plusminus")));
}

TEST(AppBmp, GoldenTiles) {
  TScanLines tile(5, 3);
  tile.FILLRECT(kWhite);
  tile.FILLRECT(0, 0, 2, 2, kRed);
  tile.FILLRECT(3, 1, 5, 3, 0x800000FF);
  TScanLines s(40, 30);
  s.TRANSPARENT();
  s.TILE({2, 2, 37, 20}, tile);
  tile.Clip = TRect{1, 0, 4, 2};  // part of the source
  s.TILE({-3, 22, 50, 40}, tile);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(s), Golden("tiles")));
}

TEST(AppBmp, GoldenVeils) {
  TScanLines s(40, 20);
  s.ALLWHITE();
  for (int32_t i = 0; i < 8; ++i)
    s.FILLRECT(5 * i, 0, 5 * i + 5, 20, 0xFF000000 | (0x240000u * i) | (0x1F * (7 - i)) | 0x8000);
  s.GRAYSCALE({0, 0, 40, 7}, 80, 50, 150);
  s.GRAYSCALE({0, 7, 40, 14}, 50, 40, 215);
  s.GRAYSCALE({0, 14, 40, 20}, 0, 40, 160);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(s), Golden("veils")));
}

// ------------------------------------------------------------ bounds

TEST(AppBmp, LinesFarOutsideTheSurfaceFinishAtOnce) {
  TScanLines s(10, 10);
  s.ALLWHITE();
  s.LINE1(0, 0, 1e17, 1, kBlack);  // runs along row 0
  EXPECT_NE(At(s, 5, 0), kWhite);
  s.ALLWHITE();
  s.LINE(-100000000, 0, 100000000, 3, kBlack);
  EXPECT_NE(At(s, 5, 1), kWhite);
  s.LINE1(-1e300, 5, 1e300, 5, kBlack);
  s.LINE1(5, -1e300, 5, 1e300, kBlack);
  // Non-finite coordinates draw nothing.
  s.ALLWHITE();
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  s.LINE1(0, 0, inf, 1, kBlack);
  s.LINE1(nan, 0, 5, 5, kBlack);
  s.LINE1(0, 0, 5, -inf, kBlack);
  for (TColor32 c : Pixels(s)) ASSERT_EQ(c, kWhite);
}

TEST(AppBmp, ClippedLineIsTheSameLine) {
  // The part of a long line on a narrow surface equals the same columns of
  // the line drawn whole on a wider one (within the rounding of the slope).
  TScanLines narrow(10, 10), wide(130, 10);
  narrow.ALLWHITE();
  wide.ALLWHITE();
  narrow.LINE1(-60, 0.25, 60, 8.75, kBlack);
  wide.LINE1(0, 0.25, 120, 8.75, kBlack);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x)
      EXPECT_NEAR(At(narrow, x, y) & 255, At(wide, x + 60, y) & 255, 1) << x << "," << y;
}

TEST(AppBmp, TileReadsOnlyInsideTheSource) {
  TScanLines src(4, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) src.GETCOLOR(y)[x] = TOPIXELWORD(0xFF000000u | (x * 40 << 8) | y * 80);
  TScanLines want(12, 9), got(12, 9);
  want.TRANSPARENT();
  got.TRANSPARENT();
  want.TILE({0, 0, 12, 9}, src);
  src.Clip = TRect{-2, -1, 10, 8};  // wider than the source, left and top outside it
  got.TILE({0, 0, 12, 9}, src);
  EXPECT_EQ(Pixels(got), Pixels(want));
  src.Clip = TRect{5, 0, 9, 3};  // wholly right of the source: nothing
  got.TRANSPARENT();
  got.TILE({0, 0, 12, 9}, src);
  for (TColor32 c : Pixels(got)) ASSERT_EQ(c, 0u);
}

TEST(AppBmp, VeilOverAHugeRectangleFinishesAtOnce) {
  TScanLines s(10, 10);
  s.FILLRECT(0xFF102030);
  s.GRAYSCALE({-2000000000, -2000000000, 2000000000, 2000000000}, 100, 0, 255);
  EXPECT_EQ(At(s, 9, 9), 0xFF202020u);
}

TEST(AppBmp, HugeShapesCostNoMoreThanTheSurface) {
  // A corner far larger than the surface paints what one just larger paints.
  for (int32_t code : {0, 1, 3, 4, 6, 7, 9, 10, 13, 15}) {
    TScanLines huge(12, 10), big(12, 10);
    huge.ALLWHITE();
    big.ALLWHITE();
    const TRect r = huge.CORNER({5, 4}, code, 1000000000, kBlack, kRed);
    big.CORNER({5, 4}, code, 60, kBlack, kRed);
    EXPECT_EQ(Pixels(huge), Pixels(big)) << code;
    if (code == 0) {
      EXPECT_TRUE(r.Left == 5 - 999999999 && r.Bottom == 4 + 999999999);
    }
  }
  TScanLines s(10, 10);
  s.ALLWHITE();
  s.TRIANGLE({-2000000000, -2000000000, 2000000000, 2000000000}, 0, kBlack, kRed);
  s.TRIANGLE({3, -2000000000, 7, 2000000000}, 3, kBlack, kRed);
  const TRect c = s.CROSS({200000000, 5}, 1, 2000000000, kBlack, kRed);
  EXPECT_EQ(c.Right, INT32_MAX);  // beyond 32 bits: the largest value
  s.CROSS({-2000000000, 2000000000}, 2, 1000000000, kBlack, kRed);
  s.CORNER({2000000000, -2000000000}, 6, 2000000000, kBlack, kRed);
  s.GRAYSCALE({0, -2000000000, 10, 2000000000}, 50, 0, 255);
  EXPECT_NE(At(s, 5, 5), kWhite);
}
