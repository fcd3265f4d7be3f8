// SVG icons, recoloured image-list glyphs and the shared image lists.
#include "ui/appsvg.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "data/appresources.h"
#include "foundation/appdebug.h"
#include "platform/gui/gui_colors.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/packed_files.h"
#include "ui/appgraphics.h"
#include "ui/cvn_image_lists.h"

namespace {

std::string Golden(const std::string& name) { return "tests/ui/golden/" + name + ".png"; }

// Twice as wide as high, so that it is centred vertically in a square; its
// fills become the fill colour, the stroke stays.
const char* kFixture =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 12">)"
    R"(<rect x="1" y="1" width="10" height="10" fill="#123456"/>)"
    R"(<circle cx="18" cy="6" r="5" fill="none" stroke="#000000" stroke-width="1.5"/>)"
    R"(<circle cx="18" cy="6" r="2.5" fill="#654321"/></svg>)";

// A canvas half green, half transparent.
void TwoHalves(TBitmap& b) {
  // Only the left 24 columns are filled, so a test can tell whether drawing covers the ground,
  // keeps a colour or keeps transparency.
  b.SetSize(48, 48);
  // The low byte of a TColor is red: 0x00A000 reads back as qRgba(0, 160, 0, 255), and 0x0000FF
  // below is red.
  b.Canvas().Brush.Color = 0x00A000;
  b.Canvas().FillRect(TRect{0, 0, 24, 48});
}

// The pixels of glyph i that carry ink; -1 when one of them is not black
// (the glyphs are black, shaded in their alpha only).
int32_t InkedBlack(TImageList& list, int32_t i) {
  TBitmap b;
  // A glyph that cannot be fetched gives -1 as well, so the callers' ASSERT_GE(inked, 0) covers
  // both cases.
  if (!list.GetBitmap(i, b)) return -1;
  int32_t inked = 0;
  for (int32_t y = 0; y < b.Image().height(); ++y)
    for (int32_t x = 0; x < b.Image().width(); ++x) {
      const QRgb p = b.Image().pixel(x, y);
      if (qAlpha(p) == 0) continue;
      if ((p & 0xFFFFFF) != 0) return -1;
      ++inked;
    }
  return inked;
}

// For tests that point RESOURCES at a pack of their own. That pack is local to the test body and
// already destroyed when TearDown runs; ending the shared lists here makes the next test build
// them from its own pack instead of finding these.
class PackedResources : public cvntest::TempDirTest {
protected:
  void TearDown() override {
    CVN_IMAGE_LISTS_DONE();
    RESOURCES = nullptr;
  }
};

}  // namespace

TEST(AppSvg, DrawsTheIconScaledCentredAndFilled) {
  TBitmap over;
  TwoHalves(over);
  // The 24 by 12 view box doubles to 48 by 24 and lies in rows 12 to 35, so (2, 2) is above it and
  // (10, 24) inside the left square. clDefault leaves the ground as it was; the result is the
  // rectangle passed in.
  EXPECT_EQ(DRAWSVG(kFixture, over.Canvas(), TRect{0, 0, 48, 48}, clDefault, 0x0000FF),
            (TRect{0, 0, 48, 48}));
  EXPECT_EQ(over.Image().pixel(2, 2), qRgba(0, 160, 0, 255));    // above the icon: the canvas
  EXPECT_EQ(over.Image().pixel(10, 24), qRgba(255, 0, 0, 255));  // the patched fill
  EXPECT_EQ(qAlpha(over.Image().pixel(45, 2)), 0);
  EXPECT_TRUE(cvntest::MatchesGolden(over.Image(), Golden("svg_over_canvas")));

  TBitmap white;
  TwoHalves(white);
  // With a real background colour the whole rectangle is filled first, so the green above the icon
  // turns white.
  DRAWSVG(kFixture, white.Canvas(), TRect{0, 0, 48, 48}, 0xFFFFFF, 0x0000FF);
  EXPECT_EQ(white.Image().pixel(2, 2), qRgba(255, 255, 255, 255));
  EXPECT_TRUE(cvntest::MatchesGolden(white.Image(), Golden("svg_over_white")));
}

TEST(AppSvg, TextsThatAreNoSvgDrawNothing) {
  cvntest::TempDir tmp;
  INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
  TBitmap b, empty;
  b.SetSize(16, 16);
  empty.SetSize(16, 16);
  const TRect r{2, 3, 14, 15};
  // Four different texts stand here but the log below gets two lines: two of them are turned down
  // silently, and the repeated one is warned about once.
  for (const char* text : {"x", "", "<not an svg", "<not an svg", "<svg"})
    EXPECT_EQ(DRAWSVG(text, b.Canvas(), r, 0xFFFFFF, 0), r) << text;
  // Comparing with an untouched bitmap also shows that the white background is not filled in when
  // the text cannot be drawn.
  EXPECT_EQ(b.Image(), empty.Image());
  delete DebugMonitor;
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;  // one warning per text
  EXPECT_NE(log.find("WARNING: DRAWSVG: unreadable SVG: <not an svg"), std::string::npos) << log;
}

TEST_F(PackedResources, Png128HoldsTheGlyphsOfThePack) {
  TResources pack(nullptr, std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/common.dbx");
  ASSERT_TRUE(pack.Loaded());
  // This must be set before the first GETIMAGELIST, because the lists are built from the pack it
  // points at.
  RESOURCES = &pack;
  TImageList* list = GETIMAGELIST("PNG_128");
  ASSERT_NE(list, nullptr);
  // Names are found whatever their case, and both calls return the same list object.
  EXPECT_EQ(list, GETIMAGELIST("png_128"));
  EXPECT_EQ(list->Name(), "png_128");
  EXPECT_EQ(GETIMAGELIST("png_64"), nullptr);
  ASSERT_EQ(list->Count(), 27);
  EXPECT_EQ(list->Width(), 128);
  EXPECT_EQ(list->Height(), 128);
  // The glyphs are black, shaded in their alpha only; the empty ones clear.
  for (int32_t i = 0; i < 27; ++i) {
    const int32_t inked = InkedBlack(*list, i);
    ASSERT_GE(inked, 0) << i;
    const bool drawn =
        i == 0 || i == 4 || i == 8 || i == 11 || (i >= 12 && i <= 16) || i == 19 || i == 26;
    // A drawn glyph must ink more than 500 of its 128 * 128 = 16384 pixels; the bound only
    // separates real drawings from stray pixels, while the other glyphs must have none at all.
    EXPECT_EQ(inked > 500, drawn) << i;
    if (!drawn) {
      EXPECT_EQ(inked, 0) << i;
    }
  }

  // Glyph 19 (play) recoloured red, untinted and tinted half-way to white.
  for (int32_t tint : {0, 128}) {
    TBitmap canvas;
    canvas.SetSize(40, 40);
    canvas.Canvas().Brush.Color = 0xFFFFFF;
    canvas.Canvas().FillRect(TRect{0, 0, 40, 40});
    // The glyph is scaled from 128 to 32 pixels here, its black replaced by red; a tint of 0 keeps
    // the red, 128 mixes it with the white given after it.
    DRAWBGRA(canvas.Canvas(), TRect{4, 4, 36, 36}, 0x000000, 0x0000FF, tint, 0xFFFFFF, *list, 19);
    EXPECT_TRUE(
        cvntest::MatchesGolden(canvas.Image(), Golden("glyph19_red_tint" + std::to_string(tint))));
  }
}

TEST_F(PackedResources, TrainerGlyphsAreBlackAndOnlyTheTwoTrainersDrawn) {
  TResources pack(nullptr, std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/common.dbx");
  ASSERT_TRUE(pack.Loaded());
  RESOURCES = &pack;
  TImageList* list = GETIMAGELIST("img_trainers2");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 5);
  EXPECT_EQ(list->Width(), 480);
  EXPECT_EQ(list->Height(), 460);
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t inked = InkedBlack(*list, i);
    ASSERT_GE(inked, 0) << i;
    // Glyphs 0, 2 and 3 still take up their places, so the indices 1 and 4 stay valid.
    if (i == 1 || i == 4)
      EXPECT_GT(inked, 8000) << i;
    else
      EXPECT_EQ(inked, 0) << i;
  }
}

TEST_F(PackedResources, MissingOrUnreadableGlyphsStayClear) {
  // The pack holds one good and one broken glyph; numbers 02 to 26 are left out on purpose.
  tmp.Write("src/imagelists/png_128/00.svg",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128">)"
            R"(<rect width="128" height="128" fill="#000000"/></svg>)");
  tmp.Write("src/imagelists/png_128/01.svg", "<svg oops");
  const std::string index = cvntest::PackSources(tmp);
  ASSERT_FALSE(index.empty());
  TResources pack(nullptr, index);
  ASSERT_TRUE(pack.Loaded());
  RESOURCES = &pack;
  INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
  // Asking for one list builds the others too, which is why the log also has lines about
  // img_trainers2. The debug monitor must therefore exist before this call.
  TImageList* list = GETIMAGELIST("png_128");
  delete DebugMonitor;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 27);
  TBitmap full, broken;
  list->GetBitmap(0, full);
  list->GetBitmap(1, broken);
  EXPECT_EQ(full.Image().pixel(64, 64), qRgba(0, 0, 0, 255));
  // A glyph that fails to load is added as a clear picture rather than skipped, so the count stays
  // 27 and later glyphs keep their numbers.
  EXPECT_EQ(broken.Image().pixel(64, 64), 0u);
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  EXPECT_NE(log.find("ERROR: Image list png_128: unreadable imagelists/png_128/01.svg"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR: Image list png_128: missing imagelists/png_128/26.svg"),
            std::string::npos)
      << log;
  // 26 of png_128 and four of img_trainers2, which this pack lacks: its 00
  // and 01 are found by their bare names (png_128's).
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 26 + 4) << log;
  // The 26 lines are one unreadable glyph (01) and 25 missing ones (02 to 26). The four are 01,
  // unreadable here as well, and the missing 02, 03 and 04.
  EXPECT_NE(log.find("ERROR: Image list img_trainers2: missing imagelists/img_trainers2/04.svg"),
            std::string::npos)
      << log;
}
