/*
 * Reads two numbers out of a speed-profile text and holds the score's theme values, which start as
 * the light ones and are set together by INITTHEME.
 */
#include "speedtraining/kxv_global.h"

#include "ui/appcolors.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits from pos on (saturating), moving pos past them.
int32_t readDigits(std::string_view text, size_t& pos) {
  int64_t value = 0;
  while (pos < text.size() && isDigit(text[pos])) {
    // Once value reaches 100000000 further digits are passed over, so the result is at most
    // 999999999 and fits an int32_t.
    if (value < 100000000) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return int32_t(value);
}

}  // namespace

void ANALYZEPROFILE(std::string_view text, int32_t& first, int32_t& second) {
  first = 0;
  second = 0;
  size_t pos = 0;
  while (pos < text.size() && !isDigit(text[pos])) ++pos;
  first = readDigits(text, pos);
  // With two separators, as in "M120, 140", the reading stops at the blank and second is 0.
  if (pos < text.size()) ++pos;  // exactly one separator
  second = readDigits(text, pos);
}

uint32_t CLSTAFFBLACK = 0;
uint32_t CLSTAFFWHITE = 0xFFFFFF;
uint32_t CLSTAFFSILVER = 0xC0C0C0;
uint32_t CLSTAFFGRAY = 0x808080;
int32_t BARPADDINGWIDTH = 0;
std::string BARPADDINGTD;

void INITTHEME() {
  const bool dark = CLTHEMEDARK();
  CLSTAFFBLACK = 0;
  CLSTAFFWHITE = dark ? 0xE0E0E0 : 0xFFFFFF;
  CLSTAFFSILVER = dark ? 0xA0A0A0 : 0xC0C0C0;
  CLSTAFFGRAY = dark ? 0x707070 : 0x808080;
  BARPADDINGWIDTH = dark ? 24 : 0;
  BARPADDINGTD.clear();
  if (dark)
    BARPADDINGTD = "<td width=24 bgcolor=\"#E0E0E0\"><img src=\"TCOLOR_24x4:" +
                   std::to_string(CLSTAFFWHITE) + "\" width=24 height=4 trans-p></td>";
}
