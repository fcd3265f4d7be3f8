// KXV_GLOBAL: the speed trainer's shared constants: the open strings of the
// guitar it plays, the reading of a speed-profile value and the score's
// theme values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The MIDI notes of the open strings 1..6, highest string first (E4 B3 G3
// D3 A2 E2): string s is TUNING[s - 1].
inline constexpr std::array<int32_t, 6> TUNING = {64, 59, 55, 50, 45, 40};
// The open string's note, 0 outside 1..6.
inline int32_t TUNINGNOTE(int32_t string) {
  return string >= 1 && string <= 6 ? TUNING[size_t(string - 1)] : 0;
}
// The capo fret shown on bar pictures; never added to the notes.
inline constexpr int32_t CAPO = 0;

// Reads a speed-profile value such as "M120,140": skips leading non-digits,
// reads the first run of digits into first, skips one non-digit and reads
// the next run of digits into second; a missing number is 0.
void ANALYZEPROFILE(std::string_view text, int32_t& first, int32_t& second);

// ------------------------------------------------------------ theme values
// The score's colours and the padding cell beside its rows, set by
// INITTHEME from the current theme (call it at start and after each theme
// change). Colours are BGR values. In dark themes the score keeps a light
// paper and the padding cell continues it to the page edge.
extern uint32_t CLSTAFFBLACK;   // ink
extern uint32_t CLSTAFFWHITE;   // paper
extern uint32_t CLSTAFFSILVER;  // disabled bars
extern uint32_t CLSTAFFGRAY;    // lines
extern int32_t BARPADDINGWIDTH;
extern std::string BARPADDINGTD;  // the padding cell's HTML, empty in light themes
void INITTHEME();
