/*
 * Checks the mask writer in two ways: exact strings for tiny coverages, and round trips in which a
 * string from ENCODE is painted by TScanLines and compared with the quantised coverage. The
 * pictures in kSources go through LOADCOVERAGE for the round trip and are also encoded for
 * comparison with the built-in masks. Random coverages add sizes and run lengths that the pictures
 * may lack.
 */
#include "tools/mask_encode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ui/appbmp.h"
#include "ui/cvn_images.h"

namespace {

// Each entry is a name, then width and height. The order matters, since entry i is compared with
// BITMAPSMASKS[i], and the sizes must fit the pictures or LOADCOVERAGE refuses them.
const std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>> kSources = {
    {"Flat18x47", {18, 47}},  {"DoubleFlat33x47", {33, 47}}, {"Sharp26x43", {26, 43}},
    {"DoubleSharp23x22", {23, 22}}, {"Star12x12", {12, 12}}, {"Sharp9x21", {9, 21}},
    {"Flat8x19", {8, 19}},    {"BlackBb", {37, 37}},         {"BlackEb", {37, 37}},
    {"QuarterRest", {7, 16}}};

std::string Source(const std::string& name) {
  return std::string(CVN_SOURCE_DIR) + "/resources/masks/" + name + ".png";
}

// Paints the mask black at alpha 255 on white, one row and column more than
// the mask, and checks every pixel: 255 minus the quantised coverage inside,
// white outside (so the string holds exactly its rows).
::testing::AssertionResult PaintsBack(const std::string& mask, int32_t w, int32_t h,
                                      const std::vector<uint8_t>& coverage) {
  TScanLines s(w + 1, h + 1);
  s.ALLWHITE();
  s.PAINTMASKSTRING(mask, 0xFF000000, {0, 0}, 4, 255);
  for (int32_t y = 0; y <= h; ++y)
    for (int32_t x = 0; x <= w; ++x) {
      const uint32_t c = FROMPIXELWORD(s.GETCOLOR(y)[x]);
      // Black over white leaves 255 minus the coverage: a coverage of 1 is quantised to 2, so the
      // grey wanted is 253.
      const uint32_t want =
          x < w && y < h ? 255 - cvnmask::QUANTISE(coverage[static_cast<size_t>(y) * w + x]) : 255;
      if ((c & 255) != want || ((c >> 8) & 255) != want || (c >> 24) != 255)
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << std::hex << c << ", want grey " << std::dec
               << want;
    }
  return ::testing::AssertionSuccess();
}

}  // namespace

// Odd values go up to the next even one, except 255, which stays so that full coverage remains
// opaque.
TEST(MaskWriter, QuantisesToEvenCoverage) {
  EXPECT_EQ(cvnmask::QUANTISE(0), 0);
  EXPECT_EQ(cvnmask::QUANTISE(1), 2);
  EXPECT_EQ(cvnmask::QUANTISE(2), 2);
  EXPECT_EQ(cvnmask::QUANTISE(253), 254);
  EXPECT_EQ(cvnmask::QUANTISE(254), 254);
  EXPECT_EQ(cvnmask::QUANTISE(255), 255);
}

TEST(MaskWriter, FollowsTheWritersRules) {
  // A 100-pixel transparent run of fixed lengths, row ends as "B"/"e"/"y",
  // partial runs lengthened by repeats.
  std::vector<uint8_t> c(130, 0);
  // The first 101 values make one row: 100 transparent pixels and an opaque one.
  c[100] = 255;
  EXPECT_EQ(cvnmask::ENCODE("M", 101, 1, std::vector<uint8_t>(c.begin(), c.begin() + 101)), "M=101x1:@?#e");
  // The first row is wholly transparent and the second wholly opaque, so one character is enough
  // for each.
  EXPECT_EQ(cvnmask::ENCODE("M", 3, 2, {0, 0, 0, 255, 255, 255}), "M=3x2:Be");
  EXPECT_EQ(cvnmask::ENCODE("M", 4, 1, {8, 8, 8, 8}), "M=4x1:\x83y");
  // Three equal partial pixels take the value's byte and a repeat; the transparent last pixel then
  // needs its own row end.
  EXPECT_EQ(cvnmask::ENCODE("M", 4, 1, {8, 8, 8, 0}), "M=4x1:\x83gB");
  // The 7 is quantised to 8, hence the same byte as for the 8s above.
  EXPECT_EQ(cvnmask::ENCODE("M", 2, 1, {0, 7}), "M=2x1: \x83");  // a lone byte ends the row itself
  // A name containing "=", which separates name and size in the string, answers an empty string,
  // as do a zero width and too few values.
  EXPECT_EQ(cvnmask::ENCODE("A=B", 1, 1, {0}), "");
  EXPECT_EQ(cvnmask::ENCODE("M", 0, 1, {}), "");
  EXPECT_EQ(cvnmask::ENCODE("M", 2, 2, {0, 0, 0}), "");
}

TEST(MaskWriter, SourcesRoundTrip) {
  for (const auto& [name, size] : kSources) {
    std::vector<uint8_t> coverage;
    std::string error;
    ASSERT_TRUE(cvnmask::LOADCOVERAGE(Source(name), size.first, size.second, coverage, error)) << error;
    const std::string mask = cvnmask::ENCODE(name, size.first, size.second, coverage);
    EXPECT_TRUE(PaintsBack(mask, size.first, size.second, coverage)) << name;
  }
}

TEST(MaskWriter, BuiltInMasksAreTheirSources) {
  // The table order of the built-in masks is the order of the sources.
  for (size_t i = 0; i < kSources.size(); ++i) {
    const auto& [name, size] = kSources[i];
    std::vector<uint8_t> coverage;
    std::string error;
    ASSERT_TRUE(cvnmask::LOADCOVERAGE(Source(name), size.first, size.second, coverage, error)) << error;
    EXPECT_EQ(BITMAPSMASKS[i], cvnmask::ENCODE(name, size.first, size.second, coverage)) << name;
  }
}

TEST(MaskWriter, RandomCoverageRoundTrips) {
  // The fixed seed repeats the same sequence in each run, so a failing round can be reproduced.
  std::mt19937 random(20261215);
  auto between = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  for (int32_t round = 0; round < 300; ++round) {
    // Round 0 is fixed at the smallest mask, a single pixel.
    const int32_t w = round == 0 ? 1 : between(1, 200), h = round == 0 ? 1 : between(1, 50);
    std::vector<uint8_t> coverage;
    // Runs of one value, long and short, so that every run length occurs.
    while (coverage.size() < static_cast<size_t>(w) * h) {
      // Kind 0 is transparent, 1 opaque, 2 and 3 any value. Kind 3 runs for 1 to 3 pixels, the
      // others for up to 300, which is more than the widest row, so runs also cross row ends.
      const int32_t kind = between(0, 3);
      const uint8_t v = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(between(0, 255));
      coverage.insert(coverage.end(), between(1, kind == 3 ? 3 : 300), v);
    }
    // The last run may overshoot, so the surplus is cut to exactly w * h values.
    coverage.resize(static_cast<size_t>(w) * h);
    const std::string mask = cvnmask::ENCODE("R", w, h, coverage);
    ASSERT_TRUE(PaintsBack(mask, w, h, coverage)) << w << "x" << h << " round " << round;
  }
}

TEST(MaskWriter, PictureOfTheWrongSizeOrMissingIsRefused) {
  std::vector<uint8_t> coverage;
  std::string error;
  // The picture is listed as 12 wide, so asking for 13 must fail, with the file named in the
  // error.
  EXPECT_FALSE(cvnmask::LOADCOVERAGE(Source("Star12x12"), 13, 12, coverage, error));
  EXPECT_NE(error.find("Star12x12.png"), std::string::npos) << error;
  EXPECT_FALSE(cvnmask::LOADCOVERAGE(Source("NoSuchMask"), 1, 1, coverage, error));
  EXPECT_NE(error.find("NoSuchMask.png"), std::string::npos) << error;
}

TEST(MaskWriter, EscapedLiteralKeepsEveryByte) {
  // The length 7 is the literal's count of bytes. Escapes have three octal digits, the most C++
  // reads, so a digit that follows could not be drawn into one: the quote, 34, becomes 042.
  EXPECT_EQ(cvnmask::ESCAPED(std::string("a\"\\\x80\xfe\n?", 7)), "\"a\\042\\134\\200\\376\\012?\"");
}
