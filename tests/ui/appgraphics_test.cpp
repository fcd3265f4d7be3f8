// Canvas routines, the digit painter and the compressed image lists.
#include "ui/appgraphics.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/appdebug.h"
#include "foundation/appstreams.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"
#include "ui/compressedimagelist.h"
#include "ui/cvn_paintnumber.h"

namespace {

using cvntest::TempDirTest;

// Every text measures w x h while the fixture lives.
struct FixedTextSize {
  // Replaces the program-wide text measurers, so the expected boxes do not depend on the fonts of
  // the machine. Only one such object should live at a time, because the destructor removes the
  // measurers altogether.
  FixedTextSize(int32_t w, int32_t h) {
    platform::SetTextWidthMeasurerForTests(
        [w](const std::string&, int32_t, const std::string&) { return w; });
    platform::SetTextMeasurerForTests(
        [h](const std::string&, int32_t, const std::string&) { return h; });
  }
  ~FixedTextSize() {
    platform::SetTextWidthMeasurerForTests(nullptr);
    platform::SetTextMeasurerForTests(nullptr);
  }
};

std::string Golden(const std::string& name) { return "tests/ui/golden/" + name + ".png"; }

}  // namespace

TEST(AppGraphics, TextOutWPlacesTheBoxByTheClockCode) {
  FixedTextSize size(30, 12);
  TBitmap b;
  b.SetSize(60, 40);
  TCanvas& c = b.Canvas();
  EXPECT_EQ(TEXTSIZEW(c, "tempo"), (TPoint{30, 12}));
  // The code tells which point of the box is given, as on a clock face. For 4 it is the top left
  // corner; the box is one pixel wider than the text, 10 + 30 + 1 = 41.
  EXPECT_EQ(TEXTOUTW(c, 10, 20, "tempo", 4), (TRect{10, 20, 41, 32}));
  EXPECT_EQ(c.GetPixel(10, 20), 0xFFFFFF);  // the brush behind the text
  // Code 0 centres the box on the point: 10 - 30 / 2 = -5 and 20 - 12 / 2 = 14.
  EXPECT_EQ(TEXTOUTW(c, 10, 20, "tempo", 0), (TRect{-5, 14, 26, 26}));
  EXPECT_EQ(TEXTOUTW(c, 10, 20, "tempo", 13), (TRect{-5, 14, 26, 26}));  // outside: centred
  // For 9 the text ends at the point, so the box starts at 10 - 30 = -20 and stays centred
  // vertically.
  EXPECT_EQ(TEXTOUTW(c, 10, 20, "tempo", 9), (TRect{-20, 14, 11, 26}));
  // Empty text gives a box without width or height at the point, also without the extra pixel.
  EXPECT_EQ(TEXTOUTW(c, 7, 8, "", 4), (TRect{7, 8, 7, 8}));
}

TEST(AppGraphics, PatchSvgFillOnlyTouchesDoubleQuotedFillValues) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Whether a value is replaced depends on its length as well: "red" and "none" are, while an
  // empty value, the two characters of "ab" and the 30 of the url are not. Single quotes, style
  // attributes and a value without a closing quote stay as they are.
  const std::vector<Case> cases = {
      {R"(<path fill="#123456"/>)", R"(<path fill="#FF0000"/>)"},
      {R"(<path fill="none"/><rect fill="red"/>)", R"(<path fill="#FF0000"/><rect fill="#FF0000"/>)"},
      {R"(<path fill=""/>)", R"(<path fill=""/>)"},
      {R"(<path fill="ab"/>)", R"(<path fill="ab"/>)"},
      {R"x(<path fill="url(#a-very-long-gradient-id1)"/>)x",
       R"x(<path fill="url(#a-very-long-gradient-id1)"/>)x"},
      {R"(<path fill='#123456'/>)", R"(<path fill='#123456'/>)"},
      {R"(<path style="fill:#123456"/>)", R"(<path style="fill:#123456"/>)"},
      {R"(<path fill="#000"/>)", R"(<path fill="#FF0000"/>)"},
      {R"(<g fill="#abcdef"><path fill="currentColor"/></g>)",
       R"(<g fill="#FF0000"><path fill="#FF0000"/></g>)"},
      {R"(<path fill="unclosed)", R"(<path fill="unclosed)"},
  };
  // The colour is a TColor with red in the lowest byte, so 0x0000FF appears as #FF0000 in the SVG
  // text.
  for (const Case& k : cases) EXPECT_EQ(PATCHSVGFILL(k.in, 0x0000FF), k.out) << k.in;
  // Guards the test data: the long url case means something only while it has exactly 30
  // characters.
  ASSERT_EQ(std::string("url(#a-very-long-gradient-id1)").size(), 30u);
}

TEST(AppGraphics, LineToPolyRunsRoundTheBand) {
  struct Case {
    TPoint a, b;
    int32_t width;
    TPoint p1, p2, p3, p4;
  };
  // p1 and p2 lie on either side of the start, p3 and p4 on either side of the end, in an order
  // that does not cross itself. In the third case the offset (1, 2) turns the end (8, 6) into (9,
  // 4) and (7, 8). An odd width of 5 gives 2 on each side, so the band runs from 3 to 7.
  const std::vector<Case> cases = {
      {{0, 0}, {10, 0}, 4, {0, -2}, {0, 2}, {10, 2}, {10, -2}},
      {{5, 0}, {5, 10}, 5, {3, 0}, {7, 0}, {7, 10}, {3, 10}},
      // Down to the right: the offset (round(2 * 6 / 10), round(2 * 8 / 10)) = (1, 2).
      {{0, 0}, {8, 6}, 4, {-1, 2}, {1, -2}, {9, 4}, {7, 8}},
      // Up to the right.
      {{0, 6}, {8, 0}, 4, {-1, 4}, {1, 8}, {9, 2}, {7, -2}},
  };
  for (const Case& k : cases) {
    TPoint p1, p2, p3, p4;
    LINETOPOLY(k.a, k.b, k.width, p1, p2, p3, p4);
    EXPECT_EQ(p1, k.p1) << k.b.X << "," << k.b.Y;
    EXPECT_EQ(p2, k.p2);
    EXPECT_EQ(p3, k.p3);
    EXPECT_EQ(p4, k.p4);
  }
}

TEST(AppGraphics, FourTriangles) {
  TBitmap b;
  b.SetSize(64, 24);
  TCanvas& c = b.Canvas();
  c.Brush.Color = 0xFFFFFF;
  // A new bitmap is transparent, so the background is filled first to give the golden picture a
  // defined colour.
  c.FillRect(TRect{0, 0, 64, 24});
  c.Pen.Color = 0x800000;
  c.Brush.Color = 0x00C0FF;
  DRAWTRIANGLE(c, TRect{2, 2, 12, 12}, 0, 0);
  DRAWTRIANGLE(c, TRect{2, 2, 12, 12}, 3, 14);
  DRAWTRIANGLE(c, TRect{2, 2, 12, 12}, 6, 28);
  DRAWTRIANGLE(c, TRect{2, 2, 12, 12}, 9, 42);
  // Twelve counts as a direction too. The call after it, with 5, must leave its place in the
  // picture blank.
  DRAWTRIANGLE(c, TRect{2, 14, 12, 22}, 12, 0);
  DRAWTRIANGLE(c, TRect{2, 14, 12, 22}, 5, 14);  // not a direction: nothing
  EXPECT_TRUE(cvntest::MatchesGolden(b.Image(), Golden("canvas_triangles")));
}

TEST(PaintNumber, SetsExactlyThePixelsOfTheDigits) {
  // "120" right-aligned at column 50, top row 10.
  const std::vector<std::string> picture = {
      "...#...##...##.",  //
      "..##..#..#.#..#",  //
      "...#.....#.#..#",  //
      "...#....#..#..#",  //
      "...#...#...#..#",  //
      "...#..#....#..#",  //
      "..###.####..##.",
  };
  TBitmap b;
  b.SetSize(60, 30);
  PAINTNUMBERTOPRIGHT(b.Canvas(), 120, 50, 10, 0x0000FF);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 60; ++x) {
      // Three digits of five columns each take 15 columns, and the given column 50 is the last of
      // them, so the picture covers 36 to 50 and the rows 10 to 16.
      const bool inside = y >= 10 && y < 17 && x >= 36 && x <= 50;
      // The picture is read only for points inside it; for the others the indexes would be out of
      // range.
      const bool set = inside && picture[y - 10][x - 36] == '#';
      // Pixels that belong to no digit must stay fully transparent, so the painter may not fill a
      // background.
      EXPECT_EQ(b.Image().pixel(x, y), set ? qRgba(255, 0, 0, 255) : 0u) << x << "," << y;
    }
}

TEST(PaintNumber, ZeroPaintsOneDigitAndNegativeNone) {
  TBitmap b;
  b.SetSize(20, 10);
  // Zero still needs one digit, so a loop that stops as soon as the value is 0 would paint nothing
  // here.
  PAINTNUMBERTOPRIGHT(b.Canvas(), 0, 10, 0, 0);
  EXPECT_EQ(b.Canvas().GetPixel(8, 0), 0);  // the top of the 0
  EXPECT_EQ(b.Image().pixel(4, 1), 0u);     // no second digit
  TBitmap n, empty;
  n.SetSize(20, 10);
  empty.SetSize(20, 10);
  PAINTNUMBERTOPRIGHT(n.Canvas(), -5, 10, 0, 0);
  // The negative number is compared with a bitmap of equal size that was never painted on.
  EXPECT_EQ(n.Image(), empty.Image());
}

class AppGraphicsFiles : public TempDirTest {};

TEST_F(AppGraphicsFiles, Bmp2PngWritesAPictureOrAnswersFalse) {
  TBitmap b;
  b.SetSize(3, 2);
  b.Canvas().SetPixel(1, 1, 0x00FF00);
  ASSERT_TRUE(BMP2PNG(b, tmp.Path() + "shot.png"));
  // Reads the file back with Qt, so the check covers the written PNG and not just the return
  // value.
  QImage back(QString::fromStdString(tmp.Path() + "shot.png"));
  EXPECT_EQ(back.pixel(1, 1), qRgba(0, 255, 0, 255));

  INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
  // A plain file in the place of the folder makes the write fail without depending on access
  // rights.
  tmp.Write("blocker", "a file where a folder should be");
  EXPECT_FALSE(BMP2PNG(b, tmp.Path() + "blocker/shot.png"));
  TBitmap empty;
  // A bitmap without a size has nothing to write; the failure is logged with a message of its own.
  EXPECT_FALSE(BMP2PNG(empty, tmp.Path() + "empty.png"));
  // The log is read only after its monitor has been deleted.
  delete DebugMonitor;
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  EXPECT_NE(log.find("ERROR: BMP2PNG: cannot write"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR: BMP2PNG: the picture cannot be written"), std::string::npos) << log;
}

TEST_F(AppGraphicsFiles, CompressedImageListRoundTripAndCorruptData) {
  TCompressedImageList list;
  list.SetName("png_test");
  list.SetSize(4, 3);
  for (int32_t i = 0; i < 5; ++i) {
    TBitmap b;
    b.SetSize(4, 3);
    // The rows are written directly through ScanLine, so the writes stand between BeginUpdate and
    // EndUpdate, and the picture is added only after that.
    b.BeginUpdate();
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        uint8_t* p = b.ScanLine(y) + 4 * x;
        p[0] = uint8_t(17 * x + 5 * y + i);  // partly transparent
        p[1] = uint8_t(50 * i);
        p[2] = uint8_t(60 * x);
        // Alpha grows by row, 0, 80 and 160, so fully and partly transparent pixels both have to
        // survive the round trip.
        p[3] = uint8_t(80 * y);
      }
    b.EndUpdate();
    list.Add(b);
  }
  TMemoryStream stream;
  // Four bytes ahead of the data show that the list writes at the current position of the stream
  // and does not start over at 0.
  stream.WriteString("head");
  ASSERT_TRUE(list.WRITEDATA(stream));
  // The zlib header follows "head" directly, with no count or size in front of it.
  EXPECT_EQ(static_cast<uint8_t>(stream.Bytes()[4]), 0x78);
  EXPECT_EQ(static_cast<uint8_t>(stream.Bytes()[5]), 0xDA);  // the highest level

  TCompressedImageList back;
  // Writing has left the position at the end, so it is set back to where the compressed data
  // begins.
  stream.SetPosition(4);
  ASSERT_TRUE(back.READDATA(stream));
  ASSERT_EQ(back.Count(), 5);
  EXPECT_EQ(back.Width(), 4);
  for (int32_t i = 0; i < 5; ++i) {
    TBitmap a, b;
    list.GetBitmap(i, a);
    back.GetBitmap(i, b);
    EXPECT_EQ(a.Image(), b.Image()) << i;
  }

  INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
  // Half of the compressed bytes, taken after "head", so the header is valid but the data ends too
  // early.
  TMemoryStream truncated(stream.Bytes().substr(4, (stream.Bytes().size() - 4) / 2));
  back.SetName("png_128");
  EXPECT_FALSE(back.READDATA(truncated));
  // The list still held the five pictures from the first read, so 0 shows that a failed read
  // empties it.
  EXPECT_EQ(back.Count(), 0);
  delete DebugMonitor;
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  EXPECT_NE(log.find("ERROR: Image list png_128: the compressed data cannot be read"),
            std::string::npos)
      << log;
  // One failed read has to leave exactly one line in the log.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}
