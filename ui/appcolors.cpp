/*
 * Keeps the palette as plain globals and recalculates it whenever CLTHEMEINIT is given a theme
 * name. The background and text colours come first, their grey levels next, then the grey ramp
 * between them, and last the link, button and list colours, after which the ONTHEMEINIT hook runs.
 * The mixing, darkening, lightening and contrast helpers resolve system colours before they work
 * channel by channel. A TColor keeps red in its low byte, while a TColor32 keeps blue there and
 * alpha on top, so the conversions must reorder the bytes.
 */
#include "ui/appcolors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_colors.h"

namespace {

// The level must lie in 0..255, since a larger one would spill into the next channel: 0x40 gives
// 0x404040.
constexpr TColor Grey(int32_t v) { return v | v << 8 | v << 16; }

// The grey levels of the bright palette's background and text colour.
constexpr int32_t kBrightBg = 255, kBrightFg = 0;
// The compile-time twin of CLTHEMEGRAY255 for the bright theme, so the globals below are right
// before CLTHEMEINIT has run. Level 0x80 gives 255 + 128 * (0 - 255) / 255 = 127, a grey of
// 0x7F7F7F.
constexpr TColor BrightRamp(int32_t level) {
  return Grey(kBrightBg + level * (kBrightFg - kBrightBg) / 255);
}

// These three describe the current background and text colour for CLTHEMEGRAY255 and CLTHEMEDARK,
// and must change together with CLTHEMEBG and CLTHEMEFG.
int32_t bgLevel = kBrightBg;
int32_t fgLevel = kBrightFg;
int32_t levelDiff = kBrightFg - kBrightBg;

int32_t Channel(TColor c, int32_t shift) { return (static_cast<uint32_t>(c) >> shift) & 0xFF; }
int32_t GreyLevel(TColor c) { return (Channel(c, 0) + Channel(c, 8) + Channel(c, 16)) / 3; }
TColor FromChannels(int32_t r, int32_t g, int32_t b) { return r | g << 8 | b << 16; }

// Nearest integer, halves to the even neighbour.
int32_t Round(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

}  // namespace

// With red in the low byte, 0xFF0000 is blue and 0x0000EE is red. The starting values repeat what
// the bright branch of CLTHEMEINIT calculates, so a change there belongs here too; the button
// ground 0xCC, for one, is 255 darkened by 20%.
TColor CLTHEMEBG = Grey(255), CLTHEMEFG = Grey(0), CLTHEMEBTNBG = Grey(0xCC),
       CLTHEMEBTNFG = Grey(0), CLTHEMEBLACK = Grey(0), CLTHEMEWHITE = Grey(255),
       CLTHEMESILVER = BrightRamp(0xC0), CLTHEMEGRAY = BrightRamp(0x80),
       CLTHEMELINK = 0xFF0000, CLTHEMELINKOVER = 0x0000EE;
TColor CLTHEMEGRAY10 = BrightRamp(0x10), CLTHEMEGRAY20 = BrightRamp(0x20),
       CLTHEMEGRAY30 = BrightRamp(0x30), CLTHEMEGRAY40 = BrightRamp(0x40),
       CLTHEMEGRAY50 = BrightRamp(0x50), CLTHEMEGRAY60 = BrightRamp(0x60),
       CLTHEMEGRAY70 = BrightRamp(0x70), CLTHEMEGRAY80 = BrightRamp(0x80),
       CLTHEMEGRAY90 = BrightRamp(0x90), CLTHEMEGRAYA0 = BrightRamp(0xA0),
       CLTHEMEGRAYB0 = BrightRamp(0xB0), CLTHEMEGRAYC0 = BrightRamp(0xC0),
       CLTHEMEGRAYD0 = BrightRamp(0xD0), CLTHEMEGRAYE0 = BrightRamp(0xE0),
       CLTHEMEGRAYE8 = BrightRamp(0xE8), CLTHEMEGRAYF0 = BrightRamp(0xF0),
       CLTHEMEGRAYF8 = BrightRamp(0xF8);
TColor CLTHEMELISTBG = Grey(255), CLTHEMELISTFG = Grey(0), CLTHEMELISTOVERBG = 0xFFE8E8,
       CLTHEMELISTOVERFG = Grey(0), CLTHEMELISTSELBG = 0xFF0000, CLTHEMELISTSELFG = Grey(255);

std::string CLTHEMENAME = "bright";
std::function<void()> ONTHEMEINIT;

// The order of the steps matters: the ramp reads the levels, the levels read CLTHEMEBG and
// CLTHEMEFG, and the button ground is derived from CLTHEMEBG.
void CLTHEMEINIT(const std::string& name) {
  if (APPCLOSING(false)) return;
  CLTHEMENAME = name;
  const bool dark = name == "dark";
  CLTHEMEBG = dark ? Grey(0x40) : Grey(0xFF);
  CLTHEMEFG = dark ? Grey(0xFF) : Grey(0x00);
  // Black and white stand for text and background here, so in the dark theme CLTHEMEBLACK is
  // really white.
  CLTHEMEBLACK = CLTHEMEFG;
  CLTHEMEWHITE = CLTHEMEBG;
  bgLevel = GreyLevel(CLTHEMEBG);
  fgLevel = GreyLevel(CLTHEMEFG);
  levelDiff = fgLevel - bgLevel;

  struct Step {
    TColor* colour;
    int32_t level;
  };
  const Step ramp[] = {
      {&CLTHEMEGRAY10, 0x10}, {&CLTHEMEGRAY20, 0x20}, {&CLTHEMEGRAY30, 0x30},
      {&CLTHEMEGRAY40, 0x40}, {&CLTHEMEGRAY50, 0x50}, {&CLTHEMEGRAY60, 0x60},
      {&CLTHEMEGRAY70, 0x70}, {&CLTHEMEGRAY80, 0x80}, {&CLTHEMEGRAY90, 0x90},
      {&CLTHEMEGRAYA0, 0xA0}, {&CLTHEMEGRAYB0, 0xB0}, {&CLTHEMEGRAYC0, 0xC0},
      {&CLTHEMEGRAYD0, 0xD0}, {&CLTHEMEGRAYE0, 0xE0}, {&CLTHEMEGRAYE8, 0xE8},
      {&CLTHEMEGRAYF0, 0xF0}, {&CLTHEMEGRAYF8, 0xF8},
  };
  // In the dark theme the ramp runs from 64 up to 255: level 0x80 gives 128 * 191 / 255 + 64 = 95
  // + 64 = 159.
  for (const Step& s : ramp) *s.colour = CLTHEMEGRAY255(s.level);
  CLTHEMESILVER = CLTHEMEGRAYC0;
  CLTHEMEGRAY = CLTHEMEGRAY80;

  // Links and hovered links read at 4.5 : 1 on their ground: a light red on
  // the dark ground (a lighter one under the mouse), a pure blue and a
  // slightly dark red on the bright one.
  if (dark) {
    CLTHEMELINK = FromChannels(0xFF, 0x88, 0x88);
    CLTHEMELINKOVER = FromChannels(0xFF, 0xAA, 0xAA);
    CLTHEMELISTOVERBG = FromChannels(0, 0, 0xD0);
    CLTHEMEBTNBG = LIGHTEN(CLTHEMEBG, 60);
  } else {
    CLTHEMELINK = FromChannels(0, 0, 0xFF);
    CLTHEMELINKOVER = FromChannels(0xEE, 0, 0);
    CLTHEMELISTOVERBG = FromChannels(0xE8, 0xE8, 0xFF);
    CLTHEMEBTNBG = DARKEN(CLTHEMEBG, 20);
  }
  CLTHEMEBTNFG = CLTHEMEFG;
  CLTHEMELISTBG = CLTHEMEBG;
  CLTHEMELISTFG = CLTHEMEFG;
  CLTHEMELISTSELBG = FromChannels(0, 0, 0xFF);
  CLTHEMELISTSELFG = Grey(0xFF);
  CLTHEMELISTOVERFG = CLTHEMEFG;
  // Called last, so that the hook finds the whole new palette in place.
  if (ONTHEMEINIT) ONTHEMEINIT();
}

bool CLTHEMEDARK() { return bgLevel < 128; }

TColor CLTHEMEGRAY255(int32_t level) {
  const int64_t v = static_cast<int64_t>(level) * levelDiff / 255 + bgLevel;
  return Grey(static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)));
}

TColor CLTHEMECOLOR(TColor c) { return c; }

// The ratio is the share of c1: black into white at 0.25 gives 0.75 * 255 = 191.25, so 191 in each
// channel. At the two ends the argument comes back unresolved, so a system colour stays one.
TColor MIXCOLORS(TColor c1, TColor c2, double ratio) {
  if (ratio <= 0) return c2;
  if (ratio >= 1) return c1;
  const TColor a = ColorToRGB(c1), b = ColorToRGB(c2);
  auto mix = [&](int32_t shift) {
    return Round((1 - ratio) * Channel(b, shift) + ratio * Channel(a, shift));
  };
  return FromChannels(mix(0), mix(8), mix(16));
}

namespace {
// Undoes the sRGB gamma of one channel, because luminance has to be summed from linear light.
double linearChannel(int32_t v) {
  const double c = v / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double relativeLuminance(TColor c) {
  return 0.2126 * linearChannel(Channel(c, 0)) + 0.7152 * linearChannel(Channel(c, 8)) +
         0.0722 * linearChannel(Channel(c, 16));
}
}  // namespace

// The lighter colour always goes on top, so the order of the arguments does not matter: white and
// black give 1.05 / 0.05 = 21, equal colours give 1.
double CONTRASTRATIO(TColor a, TColor b) {
  double la = relativeLuminance(ColorToRGB(a)), lb = relativeLuminance(ColorToRGB(b));
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

TColor READABLECOLOR(TColor ink, TColor ground, double ratio) {
  if (CONTRASTRATIO(ink, ground) >= ratio) return ink;
  const TColor towards = CONTRASTRATIO(0x000000, ground) >= CONTRASTRATIO(0xFFFFFF, ground) ? 0x000000 : 0xFFFFFF;
  // Steps run from the smallest change up, so the first hit is the one closest to ink. Step 64 is
  // the plain black or white, which is also the answer when the ratio cannot be reached at all.
  for (int32_t step = 1; step <= 64; ++step) {
    const TColor moved = MIXCOLORS(towards, ink, step / 64.0);
    if (CONTRASTRATIO(moved, ground) >= ratio) return moved;
  }
  return towards;
}

TColor DARKEN(TColor c, int32_t percent) {
  const int32_t p = std::clamp(percent, 0, 100);
  const TColor v = ColorToRGB(c);
  auto ch = [&](int32_t shift) { return MulDiv(Channel(v, shift), 100 - p, 100); };
  return FromChannels(ch(0), ch(8), ch(16));
}

// Moves each channel by a share of its distance to 255, so it cannot overflow: 55 lightened by 50%
// is 55 + 100 = 155.
TColor LIGHTEN(TColor c, int32_t percent) {
  const int32_t p = std::clamp(percent, 0, 100);
  const TColor v = ColorToRGB(c);
  auto ch = [&](int32_t shift) {
    const int32_t x = Channel(v, shift);
    return x + MulDiv(255 - x, p, 100);
  };
  return FromChannels(ch(0), ch(8), ch(16));
}

// Works on the raw bytes without resolving system colours: a byte of 200 with factor 0.25 becomes
// 150.
uint32_t HUEDOWN(uint32_t c, double factor) {
  const double f = std::clamp(factor, 0.0, 1.0);
  auto ch = [&](int32_t shift) {
    return static_cast<uint32_t>(Round((1 - f) * ((c >> shift) & 0xFF)));
  };
  return ch(0) | ch(8) << 8 | ch(16) << 16;
}

TColor TCOLOR2RGB(TColor c, int32_t& r, int32_t& g, int32_t& b) {
  const TColor v = ColorToRGB(c);
  r = Channel(v, 0);
  g = Channel(v, 8);
  b = Channel(v, 16);
  return v;
}

std::string COLOR2HTML(int32_t c, bool withHash) {
  int32_t r = 0, g = 0, b = 0;
  TCOLOR2RGB(c, r, g, b);
  // Six digits and the terminating zero fit, because TCOLOR2RGB gives channels of at most 255.
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", r, g, b);
  return (withHash ? "#" : "") + std::string(text);
}

TColor32 APPCOLORTOCOLOR32(uint32_t v) { return v; }

// The bytes keep their places here, whereas TCOLOR2COLOR32 swaps red and blue: 0xFF0000 becomes
// opaque red here and opaque blue there.
TColor32 RGBTOCOLOR32(int32_t v) { return 0xFF000000u | (static_cast<uint32_t>(v) & 0xFFFFFFu); }

TColor32 TCOLOR2COLOR32(TColor c) {
  int32_t r = 0, g = 0, b = 0;
  TCOLOR2RGB(c, r, g, b);
  return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

TColor32 COLOR32ALPHA(TColor32 c, uint8_t alpha) {
  return (c & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
}

TColor32 DARKEN32(TColor32 c, int32_t amount) {
  // A negative amount is cut to factor 100 and so never brightens; an amount over 100 gives black.
  // With amount 30 a channel of 200 becomes 200 * 70 / 100 = 140.
  const uint32_t factor = static_cast<uint32_t>(std::clamp(100 - amount, 0, 100));
  auto ch = [&](int32_t shift) { return ((c >> shift) & 0xFF) * factor / 100 << shift; };
  return (c & 0xFF000000u) | ch(0) | ch(8) | ch(16);
}

bool SAMECOLOR32(TColor32 a, TColor32 b) { return a == b; }

TColor32 STRINGTOCOLOR32(const std::string& s) {
  if (s.size() == 9 && s[0] == '#') {
    auto hex = [](char ch) {
      if (ch >= '0' && ch <= '9') return ch - '0';
      if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
      if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
      return -1;
    };
    TColor32 result = 0;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t hi = hex(s[1 + 2 * i]), lo = hex(s[2 + 2 * i]);
      if (hi < 0 || lo < 0) {
        _EXCEPT("StringToColor32 " + s);
        return C32WHITE;
      }
      // Pair i lands in byte i, so the text reads blue, green, red, alpha: "#0000FFFF" gives
      // 0xFFFF0000, opaque red.
      result |= static_cast<uint32_t>(hi * 16 + lo) << (8 * i);
    }
    return result;
  }
  std::string name = s;
  for (char& ch : name)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  struct Named {
    const char* name;
    TColor32 colour;
  };
  static constexpr Named names[] = {{"WHITE", C32WHITE}, {"RED", C32RED},
                                    {"GREEN", C32GREEN}, {"LIME", C32LIME},
                                    {"YELLOW", C32YELLOW}, {"BLACK", C32BLACK},
                                    {"BLUE", C32BLUE}};
  for (const Named& n : names)
    if (name == n.name) return n.colour;
  return C32WHITE;
}
