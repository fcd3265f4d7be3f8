// The canvas's drawing, the 32-bit BMP writer, the speed button's glyph and
// the image list's data form.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <string>

#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_imagelist.h"
#include "platform/gui/gui_screen.h"

namespace {

// Builds the number byte by byte, lowest first, so the host's byte order does not matter. The cast
// to uint8_t keeps a char of 0x80 or more from spreading its sign into the higher bytes. The
// caller makes sure that at + 3 lies inside s.
uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

QRgb At(TBitmap& b, int x, int y) { return b.Image().pixel(x, y); }

// Sets one pixel through the bitmap's rows.
void Put(TBitmap& b, int x, int y, QRgb p) {
  b.BeginUpdate();
  uint8_t* row = b.ScanLine(y) + 4 * x;
  // A row's bytes run alpha, red, green, blue in memory, whereas the BMP pixels checked below run
  // blue, green, red, alpha.
  row[0] = uint8_t(qAlpha(p));
  row[1] = uint8_t(qRed(p));
  row[2] = uint8_t(qGreen(p));
  row[3] = uint8_t(qBlue(p));
  b.EndUpdate();
}

}  // namespace

TEST(Canvas, FillRectPolygonAndPixelsAreExactAndOpaque) {
  TBitmap b;
  b.SetSize(20, 20);
  TCanvas& c = b.Canvas();
  c.Brush.Color = 0x0000FF;  // red
  c.FillRect(TRect{2, 3, 6, 5});
  EXPECT_EQ(At(b, 2, 3), qRgba(255, 0, 0, 255));
  EXPECT_EQ(At(b, 5, 4), qRgba(255, 0, 0, 255));
  EXPECT_EQ(At(b, 6, 4), 0u);  // right and bottom exclusive
  EXPECT_EQ(At(b, 5, 5), 0u);

  // The colour is set after the style on purpose: giving a clear brush a colour must not make it
  // fill.
  c.Brush.Style = bsClear;
  c.Brush.Color = 0x00FF00;
  c.FillRect(TRect{0, 0, 20, 20});
  EXPECT_EQ(At(b, 0, 0), 0u);

  // The green given while the brush was clear is still there once it is solid, so the polygon's
  // inside comes out green.
  c.Brush.Style = bsSolid;
  c.Pen.Color = 0xFF0000;  // blue outline
  c.Polygon({{10, 10}, {18, 10}, {18, 18}, {10, 18}});
  EXPECT_EQ(At(b, 10, 10), qRgba(0, 0, 255, 255));
  EXPECT_EQ(At(b, 18, 18), qRgba(0, 0, 255, 255));  // the outline includes its ends
  EXPECT_EQ(At(b, 14, 14), qRgba(0, 255, 0, 255));
  EXPECT_EQ(At(b, 19, 14), 0u);

  // Colours hold red in the low byte: 0x123456 is red 0x56, green 0x34, blue 0x12.
  c.SetPixel(1, 1, 0x123456);
  EXPECT_EQ(c.GetPixel(1, 1), 0x123456);
  EXPECT_EQ(At(b, 1, 1), qRgba(0x56, 0x34, 0x12, 255));
  // Column 20 is the first one past a width of 20. The answer is -1, which no 24-bit colour can
  // equal.
  EXPECT_EQ(c.GetPixel(20, 0), -1);
  c.SetPixel(-1, 0, 0);  // outside: nothing
}

TEST(Canvas, DottedAndDashedPensLeaveGaps) {
  for (TPenStyle style : {psDot, psDash}) {
    TBitmap b;
    b.SetSize(60, 10);
    TCanvas& c = b.Canvas();
    c.Pen = TPen{0x0000FF, 1, style};
    c.Polyline({{0, 5}, {59, 5}});
    int on = 0;
    // Counts fully opaque red only, so a blended pixel counts as a gap. The loose bounds leave the
    // dash pattern free, while an unbroken line of about 60 pixels would fail the upper one.
    for (int x = 0; x < 60; ++x) on += At(b, x, 5) == qRgba(255, 0, 0, 255);
    EXPECT_GT(on, 10) << style;
    EXPECT_LT(on, 55) << style;
    // An outline in the same pen.
    TBitmap r;
    r.SetSize(60, 10);
    r.Canvas().Pen = TPen{0x0000FF, 1, style};
    r.Canvas().Brush.Style = bsClear;
    r.Canvas().Rectangle(0, 0, 60, 10);
    int top = 0;
    for (int x = 0; x < 60; ++x) top += At(r, x, 0) == qRgba(255, 0, 0, 255);
    EXPECT_GT(top, 10) << style;
    EXPECT_LT(top, 55) << style;
  }
  TBitmap clear;
  clear.SetSize(10, 10);
  clear.Canvas().Pen = TPen{0x0000FF, 1, psClear};
  clear.Canvas().Polyline({{0, 5}, {9, 5}});
  EXPECT_EQ(At(clear, 5, 5), 0u);
}

TEST(Canvas, PolygonsOfOneColourFillTheirInsideAndOutline) {
  TBitmap b;
  b.SetSize(30, 30);
  TCanvas& c = b.Canvas();
  c.Brush = TBrush{0x0000FF, bsSolid};
  c.Pen = TPen{0x0000FF, 1, psSolid};
  // The triangle's slanted side is x + y = 14: (4, 4) sums to 8 and is inside, (12, 2) lies on the
  // side, and (10, 10) sums to 20 and stays empty.
  c.Polygons({{{2, 2}, {12, 2}, {2, 12}}, {{20, 20}, {28, 20}, {28, 28}, {20, 28}}});
  const QRgb red = qRgba(255, 0, 0, 255);
  EXPECT_EQ(At(b, 4, 4), red);
  EXPECT_EQ(At(b, 12, 2), red);  // a corner: the outline takes it
  EXPECT_EQ(At(b, 10, 10), 0u);  // beyond the slanted side
  EXPECT_EQ(At(b, 24, 24), red);
  EXPECT_EQ(At(b, 28, 28), red);
  EXPECT_EQ(At(b, 29, 24), 0u);
  // Rectangles straight into the pixels: outline and inside.
  TBitmap r;
  r.SetSize(10, 10);
  r.Canvas().Pen = TPen{0xFF0000, 1, psSolid};
  r.Canvas().Brush = TBrush{0x00FF00, bsSolid};
  // Right and bottom are exclusive here, so the outline runs from 1 to 5. Polygon differs: its
  // outline includes the corner points given.
  r.Canvas().Rectangle(1, 1, 6, 6);
  EXPECT_EQ(At(r, 1, 1), qRgba(0, 0, 255, 255));
  EXPECT_EQ(At(r, 5, 5), qRgba(0, 0, 255, 255));
  EXPECT_EQ(At(r, 3, 3), qRgba(0, 255, 0, 255));
  EXPECT_EQ(At(r, 6, 3), 0u);
}

TEST(Canvas, TextOutFillsItsBoxUnlessTheBrushIsClear) {
  TBitmap b;
  b.SetSize(80, 30);
  TCanvas& c = b.Canvas();
  c.Font = TFont{"DejaVu Sans", 10, 0};
  c.Brush.Color = 0xFFFFFF;
  c.TextOut(5, 5, "Ab");
  EXPECT_EQ(At(b, 5, 5), qRgba(255, 255, 255, 255));  // the box's corner: brush
  EXPECT_EQ(At(b, 4, 5), 0u);
  // One pure black pixel is enough, as smoothed glyph edges may be grey. The box is measured on
  // the same canvas, so with the same font.
  bool ink = false;
  for (int y = 5; y < 5 + c.TextHeight("Ab"); ++y)
    for (int x = 5; x < 5 + c.TextWidth("Ab"); ++x) ink |= At(b, x, y) == qRgba(0, 0, 0, 255);
  EXPECT_TRUE(ink);

  TBitmap clear;
  clear.SetSize(80, 30);
  clear.Canvas().Brush.Style = bsClear;
  clear.Canvas().TextOut(5, 5, "Ab");
  EXPECT_EQ(At(clear, 5, 5), 0u);
}

TEST(Canvas, DrawBlendsAndReadRectCopies) {
  TBitmap back;
  back.SetSize(10, 10);
  back.Canvas().Brush.Color = 0xFFFFFF;
  back.Canvas().FillRect(TRect{0, 0, 10, 10});
  TBitmap half;
  half.SetSize(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) Put(half, x, y, qRgba(0, 0, 0, 128));
  // Black at alpha 128 over white leaves 255 - 128 = 127, give or take rounding. The picture
  // covers columns and rows 4 and 5 only.
  back.Canvas().Draw(4, 4, half);
  EXPECT_NEAR(qRed(At(back, 4, 4)), 127, 1);
  EXPECT_EQ(At(back, 6, 6), qRgba(255, 255, 255, 255));

  TBitmap copy;
  // The copy is 12 - 3 = 9 wide although the source ends at column 9, so copy columns 7 and 8 have
  // no source pixels. Copy pixel (1, 1) is source pixel (4, 4), the blended one.
  back.Canvas().ReadRect(TRect{3, 3, 12, 5}, copy);
  ASSERT_EQ(copy.Width(), 9);
  EXPECT_EQ(At(copy, 0, 0), qRgba(255, 255, 255, 255));
  EXPECT_NEAR(qRed(At(copy, 1, 1)), 127, 1);
  EXPECT_EQ(At(copy, 8, 0), 0u);  // beyond the picture: transparent
}

TEST(Bmp32, HeaderNamesAlphaAndRowsRunBottomUp) {
  TBitmap b;
  b.SetSize(3, 2);
  Put(b, 0, 0, qRgba(10, 20, 30, 40));  // top left
  const std::string bmp = b.SaveToBytes("BMP32");
  // A 14-byte file header, a 124-byte info header and six pixels of four bytes: 162 bytes, with
  // the pixels starting at 138.
  ASSERT_EQ(bmp.size(), 14u + 124u + 3u * 2u * 4u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Le32(bmp, 2), bmp.size());
  EXPECT_EQ(Le32(bmp, 10), 138u);
  EXPECT_EQ(Le32(bmp, 14), 124u);
  EXPECT_EQ(Le32(bmp, 18), 3u);
  // A positive height means that the rows are stored bottom up.
  EXPECT_EQ(Le32(bmp, 22), 2u);
  // The bit count is only 16 bits wide; the mask drops the half of the compression field that Le32
  // reads along with it.
  EXPECT_EQ(Le32(bmp, 28) & 0xFFFF, 32u);
  EXPECT_EQ(Le32(bmp, 30), 0u);  // BI_RGB
  // The alpha mask, at offset 52 of the info header, names the top byte of each pixel.
  EXPECT_EQ(Le32(bmp, 66), 0xFF000000u);
  // The top row is stored last: blue, green, red, alpha.
  const size_t top = 138 + 3 * 4;
  EXPECT_EQ(bmp.substr(top, 4), std::string("\x1E\x14\x0A\x28", 4));
  EXPECT_EQ(bmp.substr(138, 4), std::string(4, '\0'));
}

TEST(SpeedButton, GlyphIsABitmapOfItsOwn) {
  TComponent owner;
  auto* button = new TSpeedButton(&owner);
  button->SetName("btnPlay");
  EXPECT_TRUE(button->Glyph().Empty());
  // Sizing the glyph through one call and reading it through the next shows that Glyph() hands out
  // the button's own bitmap, not a copy.
  button->Glyph().SetSize(4, 3);
  EXPECT_EQ(button->Glyph().Width(), 4);
  EXPECT_EQ(owner.FindComponent("btnPlay"), button);
}

TEST(ImageList, DataRoundTripKeepsEveryByte) {
  TImageList list;
  list.SetSize(3, 2);
  for (int i = 0; i < 3; ++i) {
    TBitmap b;
    b.SetSize(3, 2);
    // Red tells the images apart, and alpha runs from 1 to 122, so every pixel is partly
    // transparent and a lost or altered alpha would show.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        Put(b, x, y, qRgba(40 * i + x, 7 * y, 200, 1 + 60 * x + y));
    list.Add(b);
  }
  const std::string data = list.SaveData();
  EXPECT_EQ(Le32(data, 0), 3u);
  EXPECT_EQ(Le32(data, 4), 2u);
  EXPECT_EQ(Le32(data, 8), 3u);
  TImageList back;
  ASSERT_TRUE(back.LoadData(data));
  ASSERT_EQ(back.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    TBitmap a, b;
    list.GetBitmap(i, a);
    back.GetBitmap(i, b);
    EXPECT_EQ(a.Image(), b.Image()) << i;
  }
  // A failed load also empties the list: the three images loaded above are gone.
  EXPECT_FALSE(back.LoadData(data.substr(0, data.size() - 5)));
  EXPECT_EQ(back.Count(), 0);
  // A bare header with a huge first number and no pixels must be refused. The length is given
  // because the string holds zero bytes.
  EXPECT_FALSE(back.LoadData(std::string("\xFF\xFF\xFF\x7F\x01\0\0\0\0\0\0\0", 12)));
}

// Wrapped text keeps every word, each line within the width; English breaks
// at blanks, Japanese between its characters but never before "。", and a
// word wider than the width stays whole on its line.
TEST(Canvas, WrapTextBreaksWhereALineMayBreak) {
  TCanvas c;
  c.Font.Size = 10;
  const auto joined = [](const std::vector<std::string>& lines, const char* between) {
    std::string all;
    for (size_t i = 0; i < lines.size(); ++i) all += (i ? between : "") + lines[i];
    return all;
  };
  const std::string english = "Mouse over the progress history above to view old profiles.";
  const std::string japanese =
      "\u4e0a\u306e\u9032\u6357\u5c65\u6b74\u306b\u30de\u30a6\u30b9\u3092\u5408\u308f\u305b\u308b\u3068"
      "\u3001\u904e\u53bb\u306e\u30d7\u30ed\u30d5\u30a1\u30a4\u30eb\u3092\u8868\u793a\u3067\u304d\u307e"
      "\u3059\u3002";
  // With a third of the English text's width, no fewer than three lines can hold it.
  const int width = c.TextWidth(english) / 3;
  for (const auto& [text, between] : {std::pair{english, " "}, std::pair{japanese, ""}}) {
    const std::vector<std::string> lines = c.WrapText(text, width);
    EXPECT_GE(lines.size(), 3u) << text;
    // The blank at an English break belongs to neither line, so joining puts it back; Japanese
    // lines join with nothing between.
    EXPECT_EQ(joined(lines, between), text);
    for (const std::string& line : lines) {
      EXPECT_LE(c.TextWidth(line), width) << line;
      // Searching backwards from position 0 can only match at the start, so 0 means the line
      // begins with the full stop.
      EXPECT_NE(line.rfind("\u3002", 0), 0u) << "a line starts with a full stop";
    }
  }
  const std::string longWord = "Fortschrittsdiagrammeinstellungen";
  // The width would hold both short words together, yet each stands alone, because the long word
  // between them fits beside neither.
  EXPECT_EQ(c.WrapText("ab " + longWord + " cd", c.TextWidth("ab cd")),
            (std::vector<std::string>{"ab", longWord, "cd"}));
  // Empty text gives one empty line, not an empty list.
  EXPECT_EQ(c.WrapText("", 100), (std::vector<std::string>{""}));
}
