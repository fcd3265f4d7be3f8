// The clip's presets, positions, fade points, beat marks and view settings.
#include <algorithm>

#include "audio/appbassaudioclip.h"
#include "foundation/apputils.h"

// Keeps a clip's section, fade, loop and beat positions as named values in its active preset and
// derives from them the points that playback and display use. A numeric id is turned into a node
// name; GETTX reads that node and limits the value, while SETTX limits, stores, saves and
// announces it. Audio positions count single 16-bit values across all channels, so they are kept
// on whole frames; video positions are milliseconds. Ids above 100 and the SAMPLEP methods follow
// the display mode, where 4 means the loop and anything else the section. Reading a position may
// itself create or activate a preset, because everything goes through CURRENTPRESET.
std::string CLIPPOSITIONNAME(int32_t id) {
  switch (id) {
    case 73: return "bn";
    case 74: return "bb";
    case 75: return "bl";
    default: break;
  }
  // The tens digit picks the letter and the units digit follows it: 31 gives "t1", 62 gives "d2"
  // and 71 gives "b1".
  const int32_t tens = id / 10;
  const int32_t units = id % 10;
  static constexpr char letters[] = {'t', 'f', 'l', 'd', 'b'};
  // Must stand before the lookup, whose index tens - 3 is valid only for tens from 3 to 7.
  if (id < 30 || tens > 7) return std::string();
  return std::string(1, letters[tens - 3]) + char('0' + units);
}

// ------------------------------------------------------------ conversions

namespace {

// How far a position lies past the start of its frame (all channels of one
// instant; a stereo frame is two positions).
int64_t PastFrame(int64_t p, int32_t channels) {
  // Also keeps a channel count of 0 away from the division below.
  if (channels < 2) return 0;
  // The second step makes a negative remainder positive: for -3 in stereo, -1 becomes 1, the
  // distance from the frame start at -4.
  return ((p % channels) + channels) % channels;
}

}  // namespace

// Rounds down to a whole frame: 5 ms of stereo at 44100 Hz are 441 values, which become 440. With
// a loaded video the milliseconds are the position and come back unchanged.
int64_t TAudioClip::MSEC2SAMPLE(int64_t ms) const {
  TMacVideo* player = VIDEOPLAYER();
  if (player && player->ISLOADED()) return ms;
  int64_t s = ms * ChannelInfo.Chans * ChannelInfo.Freq / 1000;
  return s - PastFrame(s, ChannelInfo.Chans);
}

// Not an exact inverse of MSEC2SAMPLE, as both round down: 5 ms become 440 values, and these give
// 4 ms. Without a known format the result is 0.
int64_t TAudioClip::SAMPLE2MSEC(int64_t s) const {
  const int64_t perSecond = int64_t(ChannelInfo.Chans) * ChannelInfo.Freq;
  if (perSecond < 1) return 0;
  return s * 1000 / perSecond;
}

// ------------------------------------------------------------ presets

TXMLNode* TAudioClip::PRESETS() { return FOCN("presets"); }

// Returns the preset named by "active". If none matches, the first one is made active, after a
// default "p0" has been created where there is no preset at all; that path saves the file and
// announces a change.
TPreset* TAudioClip::CURRENTPRESET() {
  TXMLNode* presets = PRESETS();
  const std::string active = presets->GETATTRIBUTE("active");
  TPreset* first = nullptr;
  for (TXMLNode* child : presets->Children()) {
    auto* preset = dynamic_cast<TPreset*>(child);
    if (!preset) continue;
    if (!first) first = preset;
    if (!active.empty() && preset->Name == active) return preset;
  }
  if (!first) {
    first = dynamic_cast<TPreset*>(presets->ADDNEWNODE("p0"));
    if (!first) return nullptr;
    first->FOCN("title")->SETVALUE("Default");
  }
  LOADPRESET(first->Name);
  return first;
}

void TAudioClip::LOADPRESET(const std::string& name) {
  TXMLNode* presets = PRESETS();
  TXMLNode* preset = presets->FINDNODE(name, false);
  if (!dynamic_cast<TPreset*>(preset)) return;
  // Set before changed(), so that whoever reads positions in answer to it already gets this
  // preset.
  presets->SETATTRIBUTE("active", name);
  saveFile();
  changed();
}

// ------------------------------------------------------------ positions

int64_t TAudioClip::positionLength() {
  if (ISVIDEO()) return LengthMsec;
  return SampleCount;
}

// Ids above 100 stand for the section or the loop, whichever is displayed: 101 is 51 in the loop
// display and 31 otherwise. An unknown one gives 0, which has no name, so GETTX returns 0 and
// SETTX does nothing.
int32_t TAudioClip::mapId(int32_t id) {
  if (id <= 100) return id;
  const bool loop = GETDISPLAYMODE() == 4;
  switch (id) {
    case 101: case 1001: return loop ? 51 : 31;
    case 102: case 1002: return loop ? 52 : 32;
    case 201: case 2001: return loop ? 61 : 41;
    case 202: case 2002: return loop ? 62 : 42;
    default: return 0;
  }
}

// The limits apply to the returned value only; what the preset holds stays as it is.
int64_t TAudioClip::GETTX(int32_t id) {
  id = mapId(id);
  const std::string name = CLIPPOSITIONNAME(id);
  if (name.empty()) return 0;
  TPreset* preset = CURRENTPRESET();
  if (!preset) return 0;
  int64_t v = preset->I64VAL(name, 0);
  // Nothing loaded (audio): no upper clamp.
  const int64_t length = positionLength();
  const bool loaded = ISLOADED();
  const auto clampLength = [&](int64_t x) {
    x = std::max<int64_t>(0, x);
    return loaded ? std::min(length, x) : x;
  };
  switch (id) {
    case 31: case 32: case 51: case 52: case 71: case 72: return clampLength(v);
    case 61: return std::min<int64_t>(0, v);
    case 62: return std::max<int64_t>(0, v);
    // BEATS divides by the values of 74 and 75, so they must not be 0.
    case 73: case 74: case 75: return std::max<int64_t>(1, v);
    default: return v;
  }
}

void TAudioClip::SETTX(int32_t id, int64_t v) {
  if (id > 100) {
    const int32_t mapped = mapId(id);
    if (mapped) SETTX(mapped, v);
    return;
  }
  const std::string name = CLIPPOSITIONNAME(id);
  if (name.empty()) return;
  const int64_t m = ISVIDEO() ? MinSectionMsec : MSEC2SAMPLE(MinSectionMsec);
  const int64_t length = positionLength();
  switch (id) {
    case 31: case 32: case 51: case 52: case 71: case 72:
      v = std::max<int64_t>(0, v);
      // The limits at the clip's end apply only if the clip is longer than the shortest section.
      // They leave room for that section after t1 and before t2.
      if (m < length) {
        v = std::min(length, v);
        if (id == 31) v = std::min(length - m, v);
        if (id == 32) v = std::max(m, v);
      }
      break;
    case 61: v = std::min<int64_t>(0, v); break;
    case 62: v = std::max<int64_t>(0, v); break;
    default: break;
  }
  if (id == 51 || id == 52 || (id >= 70 && id <= 75)) BEATS(true, false);
  // Rounds up to the next whole frame, whereas VALIDATEPOSITION rounds down: in stereo 1001
  // becomes 1002 and -3 becomes -2.
  if (id >= 31 && id <= 69 && PastFrame(v, ChannelInfo.Chans) != 0)
    v += ChannelInfo.Chans - PastFrame(v, ChannelInfo.Chans);
  TPreset* preset = CURRENTPRESET();
  if (!preset) return;
  preset->FOCN(name)->SETI64VALUE(v);
  if ((id == 31 || id == 32) && length > 0) {
    const int64_t t1 = preset->I64VAL("t1", 0);
    const int64_t t2 = preset->I64VAL("t2", 0);
    // When the new end comes too close to the other or passes it, the other one gives way: t2 goes
    // to the clip's end, or t1 back to 4.
    if (t1 + m >= t2) {
      if (id == 31)
        preset->FOCN("t2")->SETI64VALUE(length);
      else
        preset->FOCN("t1")->SETI64VALUE(4);
    }
  }
  if (id == 31 || id == 32 || id == 41 || id == 42) UPDATEDISPSAMPLES(false);
  saveFile();
  changed();
}

// Without a usable position, the mark is set where the clip is playing now. Numbers up to 9 are
// short forms, so 1 means id 71.
void TAudioClip::SETBEAT(int32_t n, int64_t position) {
  if (position <= 0 && GETPLAYING()) {
    position = SAMPLENOW();
    if (position <= 0) return;
  }
  SETTX(n > 9 ? n : 70 + n, position);
}

// Unset ends both read as 0, so the strict comparison also tells whether a section has been set.
bool TAudioClip::HAST1T2() {
  const int64_t t1 = GETTX(31);
  return t1 >= 0 && t1 < GETTX(32);
}

bool TAudioClip::HASL1L2() {
  const int64_t l1 = GETTX(51);
  return l1 >= 0 && l1 < GETTX(52);
}

// Clamped first, so the value is not negative and rounding down cannot take it below 0.
int64_t TAudioClip::VALIDATEPOSITION(int64_t p) const {
  p = std::clamp<int64_t>(p, 0, SampleCount);
  return p - PastFrame(p, ChannelInfo.Chans);
}

// P1 to P4 are the corners of the section's volume shape: the fade-in starts at P1 and is complete
// at P2, the fade-out starts at P3 and ends at P4. With t1 at 1000, an f1 of -400 gives 600 and
// 1000, an f1 of 400 gives 1000 and 1400.
int64_t TAudioClip::SAMPLECLIPP1() {
  const int64_t f1 = GETTX(41);
  return VALIDATEPOSITION(GETTX(31) + (f1 < 0 ? f1 : 0));
}
int64_t TAudioClip::SAMPLECLIPP2() {
  const int64_t f1 = GETTX(41);
  return VALIDATEPOSITION(GETTX(31) + (f1 > 0 ? f1 : 0));
}
int64_t TAudioClip::SAMPLECLIPP3() {
  const int64_t f2 = GETTX(42);
  return VALIDATEPOSITION(GETTX(32) + (f2 < 0 ? f2 : 0));
}
int64_t TAudioClip::SAMPLECLIPP4() {
  const int64_t f2 = GETTX(42);
  return VALIDATEPOSITION(GETTX(32) + (f2 > 0 ? f2 : 0));
}
// For the loop, P1 and P4 are the outer limits of what the cross-fade in EXPORTSAMPLES reads
// around the seam.
int64_t TAudioClip::SAMPLELOOPP1() {
  const int64_t d1 = GETTX(61);
  return VALIDATEPOSITION(GETTX(51) + (d1 < 0 ? d1 : 0));
}
int64_t TAudioClip::SAMPLELOOPP2() { return VALIDATEPOSITION(GETTX(51)); }
int64_t TAudioClip::SAMPLELOOPP3() { return VALIDATEPOSITION(GETTX(52)); }
int64_t TAudioClip::SAMPLELOOPP4() {
  const int64_t d2 = GETTX(62);
  return VALIDATEPOSITION(GETTX(52) + (d2 > 0 ? d2 : 0));
}
int64_t TAudioClip::SAMPLEP1() { return GETDISPLAYMODE() == 4 ? SAMPLELOOPP1() : SAMPLECLIPP1(); }
int64_t TAudioClip::SAMPLEP2() { return GETDISPLAYMODE() == 4 ? SAMPLELOOPP2() : SAMPLECLIPP2(); }
int64_t TAudioClip::SAMPLEP3() { return GETDISPLAYMODE() == 4 ? SAMPLELOOPP3() : SAMPLECLIPP3(); }
int64_t TAudioClip::SAMPLEP4() { return GETDISPLAYMODE() == 4 ? SAMPLELOOPP4() : SAMPLECLIPP4(); }

// With neither section nor loop, this and SAMPLEMAXP both give 0, so the work area has no width.
int64_t TAudioClip::SAMPLEMINP() {
  const bool section = HAST1T2();
  const bool loop = HASL1L2();
  if (section && loop) return std::min(SAMPLECLIPP1(), SAMPLELOOPP1());
  if (section) return SAMPLECLIPP1();
  if (loop) return SAMPLELOOPP1();
  return 0;
}

int64_t TAudioClip::SAMPLEMAXP() {
  const bool section = HAST1T2();
  const bool loop = HASL1L2();
  if (section && loop) return std::max(SAMPLECLIPP4(), SAMPLELOOPP4());
  if (section) return SAMPLECLIPP4();
  if (loop) return SAMPLELOOPP4();
  return 0;
}

// Includes the fades that lie outside t1..t2; the video branch of MSECCLIPLEN does not.
int64_t TAudioClip::SAMPLECLIPLEN() { return std::max<int64_t>(0, SAMPLECLIPP4() - SAMPLECLIPP1()); }

int64_t TAudioClip::MSECCLIPLEN() {
  if (ISVIDEO()) return HAST1T2() ? GETTX(32) - GETTX(31) : 0;
  return SAMPLE2MSEC(SAMPLECLIPLEN());
}

// ------------------------------------------------------------ beats

TXMLNode* TAudioClip::BEATS(bool rebuild, bool create) {
  TPreset* preset = CURRENTPRESET();
  TXMLNode* beats = preset->FOCN("~beats");
  if (rebuild) beats->CLEARDATA(true);
  if ((rebuild || create) && beats->Count() == 0 && GETDISPLAYMODE() == 4) {
    const int64_t l1 = GETTX(51);
    const int64_t len = GETTX(52) - l1;
    const int64_t bl = GETTX(75);
    const int64_t bb = GETTX(74);
    if (len > 99) {
      // Spreads bl beats evenly over the loop. With l1 10000, l2 50000, bl 4, bb 4, the first beat
      // at 30000 and label 1, the marks are 30000, 40000, 10000 and 20000, labelled 1 to 4, and
      // are then sorted by position.
      const int64_t step = len / std::max<int64_t>(1, bl);
      if (step > 100) {
        int64_t pos = GETTX(71);
        int64_t label = GETTX(73);
        for (int64_t i = 0; i < bl; ++i) {
          // Into l1..l2-1 (the same as adding or subtracting len repeatedly).
          int64_t at = (pos - l1) % len;
          // The remainder is negative when the beat lies before l1: 5000 with l1 10000 and len
          // 40000 gives -5000, then 35000, so the mark goes to 45000.
          if (at < 0) at += len;
          TXMLNode* b = beats->ADDNEWNODE("b", std::to_string(label));
          b->Tag = l1 + at;
          pos += step;
          // Runs from 1 to bb and starts again: with bb 4, label 4 is followed by 1.
          label = label % bb + 1;
        }
        beats->SORTBYTAG();
      }
    }
  }
  return beats;
}

// ------------------------------------------------------------ view settings

int32_t TAudioClip::GETDISPLAYMODE() {
  TPreset* preset = CURRENTPRESET();
  return preset && preset->IVAL("display_mode", 0) == 4 ? 4 : 2;
}

void TAudioClip::SETDISPLAYMODE(int32_t m) {
  TPreset* preset = CURRENTPRESET();
  if (!preset || preset->IVAL("display_mode", 0) == m) return;
  preset->FOCN("display_mode")->SETIVALUE(m);
  preset->SORTBYNAME(false, false, false);
  saveFile();
  UPDATEDISPSAMPLES(false);
}

// The upper limit of 16 is applied only when the zoom is set.
int32_t TAudioClip::GETZOOM() { return std::max(1, IVAL("zoom", 3)); }

void TAudioClip::SETZOOM(int32_t z) {
  FOCN("zoom")->SETIVALUE(std::clamp(z, 1, 16));
  saveFile();
}

bool TAudioClip::GETUSEWORKAREA() {
  TPreset* preset = CURRENTPRESET();
  return preset && preset->BVAL("auto_zoom", false) && HASWORKAREA();
}

void TAudioClip::SETUSEWORKAREA(bool b) {
  TPreset* preset = CURRENTPRESET();
  // Compared with the stored flag, not with GETUSEWORKAREA, which is also false when there is no
  // work area.
  if (!preset || preset->BVAL("auto_zoom", false) == b) return;
  preset->FOCN("auto_zoom")->SETBVALUE(b);
  saveFile();
  UPDATEDISPSAMPLES(false);
}

bool TAudioClip::HASWORKAREA() { return GETWORKAREA(0) > 0 && LengthSec > 1.0; }

int64_t TAudioClip::GETWORKAREA(int32_t kind) {
  const int64_t a = SAMPLEMINP();
  const int64_t b = SAMPLEMAXP();
  // A fifth of the width, which counts as at least 100000, so the margin is never under 20000. An
  // area from 500000 to 900000 gets 80000 on each side: kind 1 gives 420000 and kind 2 gives
  // 980000, if the clip is that long.
  const int64_t margin = std::max<int64_t>(b - a, 100000) / 5;
  if (kind == 1) return std::max<int64_t>(0, a - margin);
  if (kind == 2) return std::min(SampleCount, b + margin);
  return b - a;
}

TXMLNode* TAudioClip::SPEEDCURVENODE() {
  TPreset* preset = CURRENTPRESET();
  return preset ? preset->FOCN("speed_curve") : nullptr;
}

TFingerSyncer* TAudioClip::FINGERSYNCER() {
  TPreset* preset = CURRENTPRESET();
  return preset ? dynamic_cast<TFingerSyncer*>(preset->FINDNODE("finger_syncer", false)) : nullptr;
}
