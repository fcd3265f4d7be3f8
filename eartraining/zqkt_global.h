// ZQKT_GLOBAL: the modes of the ear-training page and the page itself.
#pragma once

#include <cstdint>
#include <string>

class TCvnFrame;

// The page modes; the stored code of each is CZQKTMODULECODE[value].
enum TZqktModule : int32_t {
  ZQKT_None = 0,    // no mode stored yet
  ZQKT_Course = 1,  // the course pages
  ZQKT_Intv = 2,    // intervals (no trainer)
  ZQKT_Line = 3,    // melodic lines
  ZQKT_Scale = 4,   // scales (no trainer)
  ZQKT_Chord = 5,   // chords (no trainer)
  ZQKT_NOC = 6,     // notes over chords
  ZQKT_YesNo = 7,   // not used by any page
};
inline constexpr int32_t ZQKT_MODULECOUNT = 8;
inline constexpr const char* CZQKTMODULECODE[ZQKT_MODULECOUNT] = {
    "", "Course", "Intv", "Line", "Scale", "Chord", "NOC", "YesNo"};

// The one ear-training page, set by the page while it lives; the module's
// timer ticks it.
extern TCvnFrame* CVNZQKT;
