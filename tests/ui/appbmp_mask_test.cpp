// Mask strings painted on the pixel surface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/appbmp.h"

namespace {

constexpr TColor32 kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// The grey level of each pixel of row y (the surface starts white).
std::string Row(const TScanLines& s, int32_t y) {
  std::string r;
  for (int32_t x = 0; x < s.Width(); ++x) {
    const uint32_t c = FROMPIXELWORD(s.GETCOLOR(y)[x]);
    r += c == kWhite ? '.' : c == kBlack ? '#' : '?';
  }
  return r;
}

int32_t Grey(const TScanLines& s, int32_t x, int32_t y) { return FROMPIXELWORD(s.GETCOLOR(y)[x]) & 255; }

bool SameRect(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

}  // namespace

TEST(MaskStrings, RunsRowsAndRepeats) {
  struct Case {
    std::string mask;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"T=3x2:CCC", {"###..", "....."}},
      {"T=3x2:CCCfC", {"###..", ".#..."}},  // the repeat after the row end only advances
      {"T=4x1:e", {"####."}},
      {"T=4x1:B", {"....."}},
      {"T=4x1:!C", {"..#.."}},              // "!" is a transparent run of 2
      {"T=4x1:Cg", {"###.."}},              // a repeat lengthens the opaque run
      {"T=4x1:Ce", {"####."}},              // "e" continues a run of its own kind
      {"T=4x1:\"e", {"...#."}},             // ...and first ends one of another kind
      {"T=2x2:dC", {"##...", "#...."}},     // past the row end is dropped
      {"T=3x3:ByC", {".....", ".....", "#...."}},  // "y" on a run of no kind: an empty row
      {"T=3x2:\n C\r\nz!D", {".#...", "##..."}},  // control bytes and "z" are ignored
  };
  for (const Case& c : cases) {
    TScanLines s(5, static_cast<int32_t>(c.rows.size()));
    s.ALLWHITE();
    s.PAINTMASKSTRING(c.mask, kBlack, {0, 0}, 4, 255);
    for (size_t y = 0; y < c.rows.size(); ++y)
      EXPECT_EQ(Row(s, static_cast<int32_t>(y)), c.rows[y]) << c.mask << " row " << y;
  }
}

TEST(MaskStrings, PartialBytesMixByTheirCoverage) {
  TScanLines s(4, 1);
  s.ALLWHITE();
  s.PAINTMASKSTRING("T=4x1:\x80\xFE\xFE\x80", kBlack, {0, 0}, 4, 255);
  EXPECT_EQ(Grey(s, 0, 0), 253);  // weight 2
  EXPECT_EQ(Grey(s, 1, 0), 1);    // weight 254
  EXPECT_EQ(Grey(s, 2, 0), 1);
  EXPECT_EQ(Grey(s, 3, 0), 253);
  EXPECT_EQ(FROMPIXELWORD(s.GETCOLOR(0)[0]) >> 24, 255u);
  // At alpha 128 the weights scale; the alpha byte is kept.
  TScanLines t(2, 1);
  t.TRANSPARENT();
  t.PAINTMASKSTRING("T=2x1:C\xFE", 0xFFFFFFFF, {0, 0}, 4, 128);
  EXPECT_EQ(FROMPIXELWORD(t.GETCOLOR(0)[0]), 0x00808080u);
  EXPECT_EQ(FROMPIXELWORD(t.GETCOLOR(0)[1]), 0x007F7F7Fu);  // MulDiv(254, 128, 255) = 127
}

TEST(MaskStrings, OpaqueRunsAtFullAlphaWriteTheColourWithItsAlpha) {
  TScanLines s(2, 1);
  s.ALLWHITE();
  s.PAINTMASKSTRING("T=2x1:D", 0x7F102030, {0, 0}, 4, 255);
  EXPECT_EQ(FROMPIXELWORD(s.GETCOLOR(0)[0]), 0x7F102030u);
}

TEST(MaskStrings, AnchorsAndAnswers) {
  struct Case {
    std::string mask;
    int32_t anchor, alpha;
    TRect want;
  };
  const std::string mark = "Mask=31x31@15x15:e";
  const std::vector<Case> cases = {
      {mark, -1, 255, {35, 35, 66, 66}},  // the hot-spot on P
      {mark, 0, 255, {35, 35, 66, 66}},   // centred: 31 div 2 = 15
      {mark, 4, 255, {50, 50, 81, 81}},   // top-left corner on P
      {mark, 99, 255, {50, 50, 81, 81}},  // any other value too
      {mark, 10, 255, {19, 19, 50, 50}},
      {"M=10x4:e", -1, 255, {45, 48, 55, 52}},  // no hot-spot: the centre
      {"M=10x4,3.1:e", -1, 255, {47, 49, 57, 53}},
      {"T=3x2:CCC", 6, 0, {49, 50, 52, 52}},    // alpha 0 still answers the box
      {"T=0x5:e", 4, 255, {0, 0, 0, 0}},        // no width
      {"", 4, 255, {0, 0, 0, 0}},
      {"T=3x2", 0, 255, {50, 50, 53, 52}},      // the header never ends: unanchored
      {"T=7", 0, 255, {50, 50, 57, 50}},
      {"no header", 0, 255, {50, 50, 50, 50}},
      {"T=1q2x1:e", 4, 255, {50, 50, 62, 51}},  // a stray character: its digits only
      {"T=x4xx2:e", 4, 255, {50, 50, 54, 52}},  // a separator without digits is passed over
  };
  for (const Case& c : cases) {
    TScanLines s(100, 100);
    s.ALLWHITE();
    EXPECT_TRUE(SameRect(s.PAINTMASKSTRING(c.mask, kBlack, {50, 50}, c.anchor, c.alpha), c.want))
        << c.mask << " anchor " << c.anchor;
  }
}

TEST(MaskStrings, NothingIsPaintedWithoutAlphaOrHeader) {
  for (const std::string& m : {std::string("T=3x2:e"), std::string("T=3x2e"), std::string("T=0x5:e")}) {
    TScanLines s(5, 5);
    s.ALLWHITE();
    s.PAINTMASKSTRING(m, kBlack, {1, 1}, 4, m == "T=3x2:e" ? 0 : 255);
    for (int32_t y = 0; y < 5; ++y) EXPECT_EQ(Row(s, y), ".....") << m;
  }
}

TEST(MaskStrings, ClippedAtTheSurfaceEdges) {
  TScanLines s(5, 3);
  s.ALLWHITE();
  const TRect r = s.PAINTMASKSTRING("T=4x4:eeee", kBlack, {-2, -2}, 4, 255);
  EXPECT_TRUE(SameRect(r, TRect{-2, -2, 2, 2}));
  EXPECT_EQ(Row(s, 0), "##...");
  EXPECT_EQ(Row(s, 1), "##...");
  EXPECT_EQ(Row(s, 2), ".....");
  s.PAINTMASKSTRING("T=1000000000x1:e", kBlack, {3, 2}, 4, 255);  // a huge width costs nothing
  EXPECT_EQ(Row(s, 2), "...##");
}
