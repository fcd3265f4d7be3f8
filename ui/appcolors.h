// The program's palette: CLTHEMEINIT turns a theme name into the global
// colours that painted controls, the list grid, the style sheet and the HTML
// views read; plus the colour arithmetic and conversions they use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/apptypes.h"
#include "ui/appbmp.h"

// ------------------------------------------------------------ the palette
// Each starts as the bright palette (what CLTHEMEINIT("bright") leaves).

extern TColor CLTHEMEBG, CLTHEMEFG, CLTHEMEBTNBG, CLTHEMEBTNFG, CLTHEMEBLACK, CLTHEMEWHITE,
    CLTHEMESILVER, CLTHEMEGRAY, CLTHEMELINK, CLTHEMELINKOVER;
extern TColor CLTHEMEGRAY10, CLTHEMEGRAY20, CLTHEMEGRAY30, CLTHEMEGRAY40, CLTHEMEGRAY50,
    CLTHEMEGRAY60, CLTHEMEGRAY70, CLTHEMEGRAY80, CLTHEMEGRAY90, CLTHEMEGRAYA0, CLTHEMEGRAYB0,
    CLTHEMEGRAYC0, CLTHEMEGRAYD0, CLTHEMEGRAYE0, CLTHEMEGRAYE8, CLTHEMEGRAYF0, CLTHEMEGRAYF8;
extern TColor CLTHEMELISTBG, CLTHEMELISTFG, CLTHEMELISTOVERBG, CLTHEMELISTOVERFG,
    CLTHEMELISTSELBG, CLTHEMELISTSELFG;

// The name last passed to CLTHEMEINIT.
extern std::string CLTHEMENAME;

// Called at the end of every CLTHEMEINIT when set.
extern std::function<void()> ONTHEMEINIT;

// ------------------------------------------------------------ named colours

inline constexpr TColor32 C32NONE = 0x00000000, C32BLACK = 0xFF000000, C32BLACK8 = 0xFF080808,
                          C32RED = 0xFFFF0000, C32BLUE = 0xFF0000FF, C32WHITE = 0xFFFFFFFF,
                          C32STRAW = 0xFFE4D96F, C32ANTIQUEWHITE = 0xFFFAEBD7,
                          C32AQUA = 0xFF00FFFF, C32AZURE = 0xFFF0FFFF, C32BROWN = 0xFFA52A2A,
                          C32DARKRED = 0xFF8B0000, C32DARKSLATEGRAY = 0xFF2F4F4F,
                          C32GRAY = 0xFF808080, C32GREEN = 0xFF008000,
                          C32INDIANRED = 0xFFCD5C5C, C32LIME = 0xFF00FF00,
                          C32MAROON = 0xFF800000, C32NAVY = 0xFF000080, C32ORANGE = 0xFFFFA500,
                          C32SANDYBROWN = 0xFFF4A460, C32SILVER = 0xFFC0C0C0,
                          C32YELLOW = 0xFFFFFF00;
inline constexpr TColor32 C32GRAY20 = 0xFF202020, C32GRAY40 = 0xFF404040,
                          C32GRAY60 = 0xFF606060, C32GRAY70 = 0xFF707070,
                          C32GRAY80 = 0xFF808080, C32GRAYA0 = 0xFFA0A0A0,
                          C32GRAYB0 = 0xFFB0B0B0, C32GRAYB8 = 0xFFB8B8B8,
                          C32GRAYC0 = 0xFFC0C0C0, C32GRAYD0 = 0xFFD0D0D0,
                          C32GRAYE0 = 0xFFE0E0E0, C32GRAYF0 = 0xFFF0F0F0,
                          C32GRAYF8 = 0xFFF8F8F8;

// ------------------------------------------------------------ the theme

// "dark" (exactly) gives the dark palette, any other name the bright one.
// Does nothing while the program is closing.
void CLTHEMEINIT(const std::string& name);
// The background's grey level is below 128.
bool CLTHEMEDARK();
// The grey at level 0 (background) to 255 (text colour).
TColor CLTHEMEGRAY255(int32_t level);
// c itself: the hook through which controls pass fixed colours.
TColor CLTHEMECOLOR(TColor c);

// ------------------------------------------------------------ arithmetic
// "Resolved" colours have system colours replaced by their RGB value.

// ratio <= 0 answers c2 and ratio >= 1 answers c1 as they are; between, the
// resolved colours mixed channel by channel.
TColor MIXCOLORS(TColor c1, TColor c2, double ratio);
TColor DARKEN(TColor c, int32_t percent);
TColor LIGHTEN(TColor c, int32_t percent);
// The three low bytes scaled by 1 - factor (factor clamped to 0..1); top byte 0.
uint32_t HUEDOWN(uint32_t c, double factor);
// The contrast of two resolved colours as WCAG counts it, 1 to 21.
double CONTRASTRATIO(TColor a, TColor b);
// ink as it is when it reads at ratio (4.5 : 1 for text) on ground;
// otherwise ink moved towards black or white, whichever stands further from
// ground, by the least step that reaches the ratio (or as far as it goes).
TColor READABLECOLOR(TColor ink, TColor ground, double ratio = 4.5);
// Splits the resolved colour into its channels and answers it.
TColor TCOLOR2RGB(TColor c, int32_t& r, int32_t& g, int32_t& b);
// "RRGGBB" of the resolved colour, upper case, with "#" in front on request.
std::string COLOR2HTML(int32_t c, bool withHash);

// ------------------------------------------------------------ TColor32

TColor32 APPCOLORTOCOLOR32(uint32_t v);
// v as $RRGGBB, opaque.
TColor32 RGBTOCOLOR32(int32_t v);
// The resolved colour, opaque.
TColor32 TCOLOR2COLOR32(TColor c);
TColor32 COLOR32ALPHA(TColor32 c, uint8_t alpha);
// Red, green and blue scaled by (100 - amount)%, alpha kept.
TColor32 DARKEN32(TColor32 c, int32_t amount);
bool SAMECOLOR32(TColor32 a, TColor32 b);
// "#" and four hex pairs (the first pair is byte 0, blue; the last alpha), or
// one of the names white, red, green, lime, yellow, black, blue; anything
// else gives white, and bad hex digits also log an exception line.
TColor32 STRINGTOCOLOR32(const std::string& s);
