/*
 * Checks the theme palette, the colour arithmetic and the conversions between colour formats. The
 * palette is a set of globals that CLTHEMEINIT rewrites, so the theme tests pick a theme first,
 * read the globals afterwards, and go back to "bright" when they end. Expected values are mostly
 * written as RRGGBB and turned into TColor, which keeps red in its lowest byte; the 32-bit colours
 * have alpha on top and blue lowest. The last test parses colour texts and reads the debug log to
 * tell which faults are reported.
 */
#include "ui/appcolors.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_colors.h"
#include "tests/support/temp_dir.h"

using namespace cvntest;

namespace {

// Swaps the outer bytes: Rgb(0x102030) is 0x302010.
constexpr TColor Rgb(uint32_t rrggbb) {
  return static_cast<TColor>((rrggbb >> 16 & 0xFF) | (rrggbb & 0xFF00) | (rrggbb & 0xFF) << 16);
}
constexpr TColor Grey(int v) { return v | v << 8 | v << 16; }

class ThemeTest : public ::testing::Test {
protected:
  void TearDown() override {
    // The hook goes first, because CLTHEMEINIT calls it and it may refer to locals of a test body
    // that has already ended.
    ONTHEMEINIT = nullptr;
    CLTHEMEINIT("bright");
  }
};

// Copies the globals at the time of the call, in the order of the level lists below, so it has to
// be called after CLTHEMEINIT.
std::vector<TColor> Ramp() {
  return {CLTHEMEGRAY10, CLTHEMEGRAY20, CLTHEMEGRAY30, CLTHEMEGRAY40, CLTHEMEGRAY50,
          CLTHEMEGRAY60, CLTHEMEGRAY70, CLTHEMEGRAY80, CLTHEMEGRAY90, CLTHEMEGRAYA0,
          CLTHEMEGRAYB0, CLTHEMEGRAYC0, CLTHEMEGRAYD0, CLTHEMEGRAYE0, CLTHEMEGRAYE8,
          CLTHEMEGRAYF0, CLTHEMEGRAYF8};
}

std::vector<TColor> Palette() {
  std::vector<TColor> v = Ramp();
  for (TColor c : {CLTHEMEBG, CLTHEMEFG, CLTHEMEBTNBG, CLTHEMEBTNFG, CLTHEMEBLACK, CLTHEMEWHITE,
                   CLTHEMESILVER, CLTHEMEGRAY, CLTHEMELINK, CLTHEMELINKOVER, CLTHEMELISTBG,
                   CLTHEMELISTFG, CLTHEMELISTOVERBG, CLTHEMELISTOVERFG, CLTHEMELISTSELBG,
                   CLTHEMELISTSELFG})
    v.push_back(c);
  return v;
}

TEST_F(ThemeTest, StartsAsTheBrightPalette) {
  // Taken before any CLTHEMEINIT in this test, so when it runs first it sees the values the
  // globals start with.
  const std::vector<TColor> atStart = Palette();
  EXPECT_EQ(CLTHEMENAME, "bright");
  CLTHEMEINIT("bright");
  EXPECT_EQ(Palette(), atStart);
}

TEST_F(ThemeTest, GreyRampsOfBothThemes) {
  // Bright levels are 0xFF less the number in the name: GRAY10 gives 0xEF. Dark ones rise from
  // 0x3F by three quarters of it: 63 + 12 = 75 = 0x4B.
  const std::vector<int> bright = {0xEF, 0xDF, 0xCF, 0xBF, 0xAF, 0x9F, 0x8F, 0x7F, 0x6F,
                                   0x5F, 0x4F, 0x3F, 0x2F, 0x1F, 0x17, 0x0F, 0x07};
  const std::vector<int> dark = {0x4B, 0x57, 0x63, 0x6F, 0x7B, 0x87, 0x93, 0x9F, 0xAB,
                                 0xB7, 0xC3, 0xCF, 0xDB, 0xE7, 0xED, 0xF3, 0xF9};
  for (const auto& [name, levels] : {std::pair{"bright", bright}, {"dark", dark}}) {
    CLTHEMEINIT(name);
    std::vector<TColor> expected;
    for (int v : levels) expected.push_back(Grey(v));
    EXPECT_EQ(Ramp(), expected) << name;
    EXPECT_EQ(CLTHEMESILVER, CLTHEMEGRAYC0);
    EXPECT_EQ(CLTHEMEGRAY, CLTHEMEGRAY80);
  }
}

TEST_F(ThemeTest, BrightAndDarkPalettes) {
  CLTHEMEINIT("dark");
  EXPECT_EQ(CLTHEMENAME, "dark");
  EXPECT_TRUE(CLTHEMEDARK());
  EXPECT_EQ(CLTHEMEGRAY255(16), Rgb(0x4B4B4B));
  EXPECT_EQ(CLTHEMEBG, Rgb(0x404040));
  EXPECT_EQ(CLTHEMEFG, Rgb(0xFFFFFF));
  EXPECT_EQ(CLTHEMEBTNBG, Rgb(0xB3B3B3));
  // Links at 4.5 : 1 on the dark ground, hovered ones too.
  EXPECT_EQ(CLTHEMELINK, Rgb(0xFF8888));
  EXPECT_EQ(CLTHEMELINKOVER, Rgb(0xFFAAAA));
  EXPECT_EQ(CLTHEMELISTOVERBG, Rgb(0x0000D0));

  CLTHEMEINIT("Dark");  // the name is matched exactly
  // A name that does not match "dark" brings the bright colours.
  EXPECT_FALSE(CLTHEMEDARK());
  EXPECT_EQ(CLTHEMEGRAY255(0), Rgb(0xFFFFFF));
  EXPECT_EQ(CLTHEMEGRAY255(255), Rgb(0x000000));
  EXPECT_EQ(CLTHEMEGRAY255(-100), Rgb(0xFFFFFF));  // clamped
  EXPECT_EQ(CLTHEMEBTNBG, Rgb(0xCCCCCC));
  EXPECT_EQ(CLTHEMELINK, Rgb(0x0000FF));
  EXPECT_EQ(CLTHEMELINKOVER, Rgb(0xEE0000));
  EXPECT_EQ(CLTHEMELISTOVERBG, Rgb(0xE8E8FF));
  EXPECT_EQ(CLTHEMELISTSELBG, Rgb(0x0000FF));
}

TEST_F(ThemeTest, NotifiesAfterwards) {
  TColor seen = 0;
  // Reading the palette inside the hook proves the order: the bright value 0xCCCCCC would show up
  // if the hook ran before the colours were set.
  ONTHEMEINIT = [&] { seen = CLTHEMEBTNBG; };
  CLTHEMEINIT("dark");
  EXPECT_EQ(seen, Rgb(0xB3B3B3));

}

TEST(ColourArithmetic, MixDarkenLightenHueDown) {
  // The top bit marks a system colour, an index and not a colour value.
  const TColor system = static_cast<TColor>(0x8000000F);
  EXPECT_EQ(MIXCOLORS(Rgb(0x000000), Rgb(0xFFFFFF), 0.5), Rgb(0x808080));
  // The fraction is the share of the first colour and is clamped to 0 to 1. At either end the
  // chosen colour comes back as it is, with a system colour left unresolved.
  EXPECT_EQ(MIXCOLORS(system, Rgb(0x123456), 1.5), system);
  EXPECT_EQ(MIXCOLORS(Rgb(0x123456), system, 0), system);
  // Red is 255 × 0.25 = 63.75, rounded to 0x40, and blue 255 × 0.75 = 191.25, rounded to 0xBF.
  EXPECT_EQ(MIXCOLORS(Rgb(0xFF0000), Rgb(0x0000FF), 0.25), Rgb(0x4000BF));
  EXPECT_EQ(DARKEN(Rgb(0xFFFFFF), 20), Rgb(0xCCCCCC));
  EXPECT_EQ(DARKEN(Rgb(0x123456), 150), 0);
  // The percentage is clamped to 0, yet the system colour is still resolved, unlike in MIXCOLORS.
  EXPECT_EQ(DARKEN(system, -5), ColorToRGB(system));
  // Each channel moves 60 % of the way to white: 64 + 191 × 0.6 = 178.6, so 179 = 0xB3.
  EXPECT_EQ(LIGHTEN(Rgb(0x404040), 60), Rgb(0xB3B3B3));
  EXPECT_EQ(HUEDOWN(0xFF123456u, 2), 0u);
  // A factor clamped to 0 leaves the channels alone but still clears the top byte.
  EXPECT_EQ(HUEDOWN(0xFF123456u, -1), 0x123456u);
  EXPECT_EQ(HUEDOWN(0x00050301u, 0.5), 0x00020200u);  // 2.5, 1.5, 0.5 to even
  // Alpha stays at 0x80 while 100 drops to 90 and 50 to 45.
  EXPECT_EQ(DARKEN32(0x80FF6432u, 10), 0x80E55A2Du);
  EXPECT_EQ(DARKEN32(0x80FF6432u, 200), 0x80000000u);
}

TEST(ColourArithmetic, SystemColoursResolveThroughThePalette) {
  EXPECT_EQ(ColorToRGB(static_cast<TColor>(0x800000FE)), 0);  // unknown index
  EXPECT_EQ(ColorToRGB(0x01123456), 0x123456);
  int32_t r = 0, g = 0, b = 0;
  EXPECT_EQ(TCOLOR2RGB(Rgb(0x102030), r, g, b), Rgb(0x102030));
  EXPECT_EQ((std::array{r, g, b}), (std::array{0x10, 0x20, 0x30}));
  // Only the length is checked, "#" and six digits, since the colour itself depends on the system
  // palette.
  EXPECT_EQ(COLOR2HTML(clDefault, true).size(), 7u);
}

TEST(ColourConversions, ToHtmlAndColor32) {
  EXPECT_EQ(COLOR2HTML(0x0000FF, false), "FF0000");
  EXPECT_EQ(COLOR2HTML(Rgb(0xA1B2C3), true), "#A1B2C3");
  EXPECT_EQ(TCOLOR2COLOR32(Rgb(0xA1B2C3)), 0xFFA1B2C3u);
  // The top byte is replaced by full alpha here, while APPCOLORTOCOLOR32 keeps all 32 bits.
  EXPECT_EQ(RGBTOCOLOR32(0x7FA1B2C3), 0xFFA1B2C3u);
  EXPECT_EQ(APPCOLORTOCOLOR32(0x12345678u), 0x12345678u);
  EXPECT_EQ(COLOR32ALPHA(0xFFA1B2C3u, 0x40), 0x40A1B2C3u);
  EXPECT_TRUE(SAMECOLOR32(C32GRAYB8, 0xFFB8B8B8u));
  EXPECT_FALSE(SAMECOLOR32(C32GRAYB8, 0xFEB8B8B8u));
}

class StringToColourTest : public TempDirTest {};

TEST_F(StringToColourTest, HexPairsNamesAndFaults) {
  auto owner = std::make_unique<TComponent>();
  const std::string logFile = tmp.Path() + "logs.txt";
  INITDEBUG(owner.get(), logFile, tmp.Path() + "watches.txt", nullptr);
  // Eight digits are read as pairs from back to front, so 1A ends up lowest. Names match in any
  // case, and unknown texts give white.
  const std::pair<const char*, TColor32> cases[] = {
      {"#1A2B3C4D", 0x4D3C2B1Au}, {"lime", C32LIME},   {"Yellow", C32YELLOW},
      {"BLACK", C32BLACK},        {"#FFF", C32WHITE},  {"purple", C32WHITE},
      {"", C32WHITE},
  };
  for (const auto& [text, colour] : cases) EXPECT_EQ(STRINGTOCOLOR32(text), colour) << text;
  // Falling back to white for an unknown text is not logged; only the bad digit G below is.
  EXPECT_FALSE(std::filesystem::exists(logFile));
  EXPECT_EQ(STRINGTOCOLOR32("#1A2B3C4G"), C32WHITE);
  const std::string log = ReadBytes(logFile);
  EXPECT_TRUE(log.ends_with(" EXCEPTION: StringToColor32 #1A2B3C4G[/EX]\r\n")) << log;
  owner.reset();
}

}  // namespace
