/*
 * Models four fretting fingers on a fretted instrument, fills them from a text code or from mouse
 * clicks and works out figures for drawing them. The fingers form a chain, and moving one through
 * its setters pushes its neighbours, which may push on in turn, so a single change can travel
 * along the hand. A code is read by clearing everything first and then setting the fingers one by
 * one through those same setters. Layout is separate: positions are spread or drawn together
 * first, and selection boxes are then taken from them for hit tests.
 */
#include "instruments/cvn_axefingers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <vector>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"

namespace {

// Takes 64 bits so that the sum of two 32-bit numbers can be formed before it is cut to range:
// 2147483647 + 5 stays at 2147483647 instead of wrapping.
int32_t clampInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Folds only A to Z and leaves other bytes alone, so the result does not depend on the locale.
std::string lowerAscii(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// ------------------------------------------------------------ TFingerInfo

TFingerInfo::TFingerInfo(TAxeFingers* owner, int32_t number) : FingerNumber(number), Owner(owner) {}

// Writes the fields directly instead of using the setters, so no neighbour is pushed and Changed
// stays false. The result tells whether the finger had changed since the last clear.
bool TFingerInfo::CLEAR(int32_t fret) {
  const bool was = Changed;
  Changed = false;
  Fret = fret;
  Strg = 1;
  Span = 0;
  Label.clear();
  Alpha = 0;
  Bend = 0;
  return was;
}

// Clamping happens once into 1 .. max(1, count): a layout with no frets or
// no strings would otherwise bounce between 0 and 1 for ever.
void TFingerInfo::SETSTRG(int32_t s) {
  s = std::clamp(s, 1, std::max(1, Owner->StringCount));
  Strg = s;
  Changed = true;
  // Unlike SETFRET, this pushes even when the string stays the same, so a caller that sets the
  // string last gets the neighbours checked in any case.
  PUSHNEXT();
  PUSHPREV();
}

// The comparison is made twice because clamping can bring the value back to the current one: with
// 22 frets and the finger on 22, a request for 30 changes nothing. Returning early also ends the
// mutual pushing between neighbours.
void TFingerInfo::SETFRET(int32_t f) {
  if (f == Fret) return;
  f = std::clamp(f, 1, std::max(1, Owner->FretCount));
  if (f == Fret) return;
  Fret = f;
  Changed = true;
  PUSHNEXT();
  PUSHPREV();
}

// A span counts strings from Strg down towards string 1, so it can't exceed Strg. Set the string
// first, or the old one limits the span.
void TFingerInfo::SETSPAN(int32_t n) {
  Span = std::min(n, Strg);
  Changed = true;
}

// Values outside 0 to 5 are ignored, not clamped. Setting a bend above 0 removes it from the other
// three fingers, while setting 0 leaves theirs alone.
void TFingerInfo::SETBEND(int32_t b) {
  if (b < 0 || b > 5) return;
  Bend = b;
  Changed = true;
  if (b == 0) return;
  for (int32_t i = 1; i <= 4; ++i) {
    TFingerInfo* other = Owner->Fingers[i];
    if (other != this) other->Bend = 0;
  }
}

void TFingerInfo::SETALPHA(int32_t a) {
  Alpha = std::clamp(a, 0, 255);
  Changed = true;
}

// A finger with no neighbour on this side yields false, so "all" is never true of an empty side.
bool TFingerInfo::GETALLHOVERINGLEFT() const {
  if (!Prev) return false;
  for (const TFingerInfo* f = Prev; f; f = f->Prev)
    if (!f->GETHOVERING()) return false;
  return true;
}

bool TFingerInfo::GETALLHOVERINGRAIT() const {
  if (!Next) return false;
  for (const TFingerInfo* f = Next; f; f = f->Next)
    if (!f->GETHOVERING()) return false;
  return true;
}

// Keeps the next finger at this fret or higher, at most 3 frets away, and on a lower string number
// when both share a fret. With this finger on string 3, fret 5 and the next on string 4, fret 5,
// the next goes to string 2. From string 1 there is no lower string, so it goes to fret 6 instead.
// A pushed finger loses its span.
void TFingerInfo::PUSHNEXT() {
  TFingerInfo* q = Next;
  if (!q) return;
  if (!GETALLHOVERINGRAIT()) {
    if (q->Fret < Fret) {
      q->SETSPAN(0);
      q->SETFRET(Fret);
    }
    if (q->Fret == Fret && q->Strg >= Strg) {
      q->SETSPAN(0);
      if (Strg == 1)
        q->SETFRET(Fret + 1);
      else
        q->SETSTRG(Strg - 1);
    }
    if (q->Fret > Fret + 3) {
      q->SETSPAN(0);
      q->SETFRET(Fret + 1);
    }
    return;
  }
  // The left side is the fret finger 4 would reach with one finger per fret: finger 1 on fret 5
  // gives 5 - 1 + 4 = 8, and fingers 2 to 4 go to 6, 7 and 8.
  if (Fret - FingerNumber + 4 < Owner->FretCount) {
    for (TFingerInfo* f = q; f; f = f->Next) f->SETFRET(f->Prev->Fret + 1);
  } else {
    q->SETFRET(Fret + 1);
  }
}

// Mirror of PUSHNEXT: the previous finger stays at this fret or lower, and on a higher string
// number when the fret is shared. If this finger is already on the highest string, the previous
// one moves a fret back.
void TFingerInfo::PUSHPREV() {
  TFingerInfo* q = Prev;
  if (!q) return;
  if (!GETALLHOVERINGLEFT()) {
    if (q->Fret > Fret) {
      q->SETSPAN(0);
      q->SETFRET(Fret);
    }
    if (q->Fret == Fret && Strg >= q->Strg) {
      q->SETSPAN(0);
      if (Strg < Owner->StringCount)
        q->SETSTRG(Strg + 1);
      else
        q->SETFRET(Fret - 1);
    }
    if (q->Fret < Fret - 3) {
      q->SETSPAN(0);
      q->SETFRET(Fret - 1);
    }
    return;
  }
  q->SETFRET(Fret - 1);
}

int32_t TFingerInfo::SLICES() const { return GETHOVERING() && Owner->SS ? 1 : 0; }

// Reads BaseX, so it has to run after ADJUSTPOSITIONS has moved the fingers. The half width is
// capped at 9.
void TFingerInfo::CALCSELECTRECT() {
  const int32_t w = BaseWidth > 8 ? 9 : BaseWidth;
  SelectRect = TRect{BaseX - w, BaseY - 9, BaseX + w, BaseY + 9};
}

// ------------------------------------------------------------ TFingersInfo

TFingersInfo::TFingersInfo(TAxeFingers* owner) : Owner(owner) {
  for (int32_t i = 0; i < 4; ++i) fingers_[static_cast<size_t>(i)] = std::make_unique<TFingerInfo>(owner, i + 1);
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0) fingers_[i]->Prev = fingers_[i - 1].get();
    if (i < 3) fingers_[i]->Next = fingers_[i + 1].get();
  }
}

bool TFingersInfo::CLEAR() {
  bool any = false;
  // CLEAR stands left of the || on purpose: the other way round, the first true result would leave
  // the remaining fingers uncleared.
  for (int32_t i = 1; i <= 4; ++i) any = (*this)[i]->CLEAR(i) || any;
  return any;
}

// ------------------------------------------------------------ TAxeFingers

TAxeFingers::TAxeFingers(int32_t stringCount, int32_t fretCount, const std::string& name)
    : Name(name), Fingers(this), FretCount(fretCount), StringCount(stringCount) {}

bool TAxeFingers::CLEAR() {
  Visible = false;
  FH = false;
  NP = false;
  return Fingers.CLEAR();
}

// An empty code leaves the cleared, invisible state. The first character alone picks the form, and
// its case matters: a lower-case f goes to the compact reader.
void TAxeFingers::SETCODESTR(std::string_view code) {
  CLEAR();
  if (code.empty()) return;
  if (code[0] == 'F' || code[0] == ',' || code[0] == ':')
    setKeyForm(code);
  else
    setCompactForm(code);
}

void TAxeFingers::setKeyForm(std::string_view code) {
  // The first item of a key counts; keys compare without regard to case.
  std::map<std::string, std::string> values;
  bool malformed = false;
  for (const std::string& item : SPLITCOMMATEXT(code)) {
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    // One item without a key or an equals sign rejects the whole code; nothing has been applied
    // yet at this point.
    if (eq == std::string::npos || eq == 0) {
      malformed = true;
      break;
    }
    values.emplace(lowerAscii(std::string_view(item).substr(0, eq)), item.substr(eq + 1));
  }
  if (malformed) {
    CLEAR();
    _LOG("Fingering code not read: " + std::string(code));
    VALIDATE();
    return;
  }
  auto text = [&](const std::string& key) -> const std::string* {
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  };
  auto flag = [&](const std::string& key) {
    const std::string* v = text(key);
    return v && *v == "1";
  };
  auto integer = [&](const std::string& key, int32_t def) -> int64_t {
    const std::string* v = text(key);
    int32_t n = def;
    // A number that can't be read counts as missing and gives the default.
    if (!v || !TRYSTRTOINT32(*v, n)) return def;
    return n;
  };
  Visible = flag("e");
  FH = flag("fh");
  SS = flag("ss");
  NP = flag("np");
  const int64_t ds = integer("ds", 0), df = integer("df", 0);
  OverlayAlpha = static_cast<int32_t>(integer("alpha", 255));
  // ds and df shift all fingers alike: ds=2 with f1s=3 puts finger 1 on string 5. Since each
  // setter pushes, a later finger can still move an earlier one.
  for (int32_t n = 1; n <= 4; ++n) {
    const std::string f = "f" + std::to_string(n);
    TFingerInfo* finger = Fingers[n];
    finger->SETSTRG(clampInt32(integer(f + "s", 1) + ds));
    finger->SETFRET(clampInt32(integer(f + "f", 0) + df));
    finger->SETSPAN(static_cast<int32_t>(integer(f + "p", 0)));
    finger->SETBEND(static_cast<int32_t>(integer(f + "b", 0)));
    finger->SETALPHA(static_cast<int32_t>(integer(f + "a", 0)));
    const std::string* label = text(f + "y");
    finger->Label = label ? *label : std::string();
  }
  VALIDATE();
}

// Reads one character at a time, with cur as the current finger and slot as the number being
// filled. In "a3x5b2x5", a selects finger 1, 3 is its string, x switches to the fret and 5 fills
// it; b then starts finger 2 on string 2, fret 5. Characters that are not recognised are skipped.
void TAxeFingers::setCompactForm(std::string_view code) {
  if (code.size() < 5) return;
  Visible = true;
  // The slots of one finger record: string, string offset, fret, fret
  // offset, the number after "/" and the number after a capital letter.
  enum Slot { slNone = -1, slStrg, slStrgOfs, slFret, slFretOfs, slFurther, slCapital, slCount };
  // Most digits kept per slot; surplus ones are dropped, so "a1234x5" gives string 123, which
  // PLACEFINGER then refuses if the instrument has fewer strings.
  static constexpr int32_t limits[slCount] = {3, 6, 4, 6, 6, std::numeric_limits<int32_t>::max()};
  struct Rec {
    int32_t kind = 0;
    int64_t value[slCount] = {};
    int32_t digits[slCount] = {};
    bool negative[slCount] = {};
  };
  Rec recs[5];  // a, b, c, d and the thumb
  int32_t cur = -1;
  Slot slot = slNone;
  bool minus = false;
  for (const char c : code) {
    if ((c >= 'a' && c <= 'd') || c == 't') {
      cur = c == 't' ? 4 : c - 'a';
      if (recs[cur].kind == 0) recs[cur].kind = 1;
      slot = slStrg;
    } else if (c >= 'A' && c <= 'D') {
      cur = c - 'A';
      slot = slCapital;
    } else if (c == 'x') {
      if (slot == slStrg || slot == slStrgOfs) slot = slFret;
      minus = false;
    } else if (c == '+' || c == '-') {
      minus = c == '-';
      // A sign after at least one digit starts the offset; before the first digit it belongs to
      // the number itself.
      if (cur >= 0 && slot == slStrg && recs[cur].digits[slStrg] > 0) slot = slStrgOfs;
      if (cur >= 0 && slot == slFret && recs[cur].digits[slFret] > 0) slot = slFretOfs;
    } else if (c == '/') {
      if (slot == slFret || slot == slFretOfs) slot = slFurther;
      minus = false;
    } else if (c == 'H' || c == 'h' || c == 'R' || c == 'r') {
      if (cur >= 0) recs[cur].kind = (c == 'H' || c == 'h') ? 2 : 5;
      minus = false;
    } else if (c >= '0' && c <= '9') {
      if (cur >= 0 && slot != slNone) {
        Rec& r = recs[cur];
        if (r.digits[slot] < limits[slot]) {
          if (r.digits[slot] == 0 && minus) r.negative[slot] = true;
          // Numbers beyond 32 bits stay at the largest value.
          r.value[slot] = std::min<int64_t>(r.value[slot] * 10 + (c - '0'),
                                            std::numeric_limits<int32_t>::max());
          ++r.digits[slot];
        }
      }
      minus = false;
    }
  }
  for (int32_t i = 0; i < 4; ++i) {
    const Rec& r = recs[i];
    const int32_t strg = static_cast<int32_t>(r.negative[slStrg] ? -r.value[slStrg] : r.value[slStrg]);
    const int32_t fret = static_cast<int32_t>(r.negative[slFret] ? -r.value[slFret] : r.value[slFret]);
    // The kind sets the span: 1 for a plain letter, 0 after H, and the whole way down to string 1
    // after R. Kind 0 means the finger's small letter, H or R never came, and it is not placed.
    switch (r.kind) {
      case 1: PLACEFINGER(i + 1, strg, fret, 1); break;
      case 2: PLACEFINGER(i + 1, strg, fret, 0); break;
      case 5: PLACEFINGER(i + 1, strg, fret, strg); break;
      default: break;
    }
  }
}

// Positions off the fretboard are ignored, not clamped, and the finger stays as it was.
void TAxeFingers::PLACEFINGER(int32_t finger, int32_t string, int32_t fret, int32_t span) {
  if (finger < 1 || finger > 4 || string < 1 || string > StringCount || fret < 1 || fret > FretCount) return;
  TFingerInfo* f = Fingers[finger];
  // Capped by the new string and written directly, since SETSPAN would use the old one: a finger
  // going from string 1 to 5 with span 5 would be cut to 1.
  f->Span = std::min(span, string);
  f->Changed = true;
  f->SETFRET(fret);
  f->SETSTRG(string);
  f->SETBEND(0);
}

// Starts from both ends; a finger that has to move passes the push on through its setters.
void TAxeFingers::VALIDATE() {
  Fingers[1]->PUSHNEXT();
  Fingers[4]->PUSHPREV();
}

void TAxeFingers::ADJUSTPOSITIONS(int32_t direction, bool fretless) {
  for (int32_t c = 4; c >= 2; --c) {
    TFingerInfo* fc = Fingers[c];
    TFingerInfo* fe = Fingers[c - 1];
    const int32_t h = MulDiv(fc->BaseWidth + fe->BaseWidth, 120, 100);
    // Minimum distance, working down from finger 4: with base widths of 10 each, h is 24, so bases
    // at 100 and 90 with direction 1 become 100 and 76.
    if (std::abs(fe->BaseX - fc->BaseX) < h) fe->BaseX = fc->BaseX - direction * h;
  }
  for (int32_t i = 1; i <= 3; ++i) {
    TFingerInfo* fi = Fingers[i];
    TFingerInfo* fe = Fingers[i + 1];
    const int32_t o = std::max(MulDiv(fi->BaseWidth + fe->BaseWidth, 170, 100), MulDiv(fe->CellWidth, 130, 100));
    // Maximum distance, working up from finger 1, so each pair is measured from the position just
    // corrected. Widths of 10 and a cell of 40 give max(34, 52) = 52.
    if (std::abs(fe->BaseX - fi->BaseX) > o) fe->BaseX = fi->BaseX + direction * o;
  }
  if (fretless) return;
  static constexpr int32_t shifts[5][4] = {{}, {}, {-10, 10}, {-20, 0, 20}, {-30, -10, 10, 30}};
  int32_t first = 1, group = 0;
  while (first <= 4) {
    int32_t last = first;
    // Groups neighbouring fingers on one fret whose strings fall by exactly one, such as strings
    // 3, 2 and 1.
    while (last < 4 && Fingers[last]->Fret == Fingers[last + 1]->Fret &&
           Fingers[last]->Strg == Fingers[last + 1]->Strg + 1)
      ++last;
    const int32_t g = last - first + 1;
    ++group;
    for (int32_t n = first; n <= last; ++n) {
      TFingerInfo* f = Fingers[n];
      f->GroupCode = g > 1 ? group : 0;
      // Adds to TipX, so the tips must be set afresh before each call or the shifts pile up. Three
      // fingers with a cell width of 40 move by -8, 0 and 8.
      if (g > 1) f->TipX += MulDiv(f->CellWidth, shifts[g][n - first], 100);
    }
    first = last + 1;
  }
}

void TAxeFingers::CALCSELECTRECTS() {
  for (int32_t i = 1; i <= 4; ++i) Fingers[i]->CALCSELECTRECT();
}

// True means the click was taken, even if PLACEFINGER ignored an off-board position.
bool TAxeFingers::PROCESSAXECLICK(int32_t string, int32_t fret, TMouseButton button) {
  if (SelectedFinger < 1 || SelectedFinger > 4) return false;
  TFingerInfo* f = Fingers[SelectedFinger];
  const bool modifier = SHIFTPRESSED() || CTRLPRESSED();
  if (modifier && button == mbLeft && f->Bend == 0 && fret == f->Fret && string < f->Strg) {
    // Both ends count: from string 5, a click on string 2 gives a span of 4.
    f->SETSPAN(f->Strg - string + 1);
    return true;
  }
  if (!modifier && button == mbLeft) {
    PLACEFINGER(SelectedFinger, string, fret, 1);
    return true;
  }
  if (!modifier && button == mbRight) {
    PLACEFINGER(SelectedFinger, string, fret, 0);
    return true;
  }
  // The distance in frets becomes the bend: a finger on fret 7 and a click on fret 9 give 2.
  if (modifier && button == mbLeft && f->Span == 1 && string == f->Strg && fret - f->Fret >= 1 &&
      fret - f->Fret <= 5) {
    f->SETBEND(fret - f->Fret);
    return true;
  }
  return false;
}

// Needs CALCSELECTRECTS first. Where boxes overlap the lowest finger number wins; right and bottom
// edges lie outside.
int32_t TAxeFingers::FINGERNUMBERCLICKED(TPoint point) const {
  for (int32_t i = 1; i <= 4; ++i) {
    const TRect& r = Fingers[i]->SelectRect;
    if (point.X >= r.Left && point.X < r.Right && point.Y >= r.Top && point.Y < r.Bottom) return i;
  }
  return -1;
}

// The result grows with the bend and, from fret 1 to 12, with the fret in steps. Bend 2 on fret 5
// gives base 150 and factor 75 + 5 * 1 = 80, so 120. The integer division makes frets 2 and 3
// share a factor, then 4 and 5, and so on.
int32_t CALCSIDEWAYSBEND(int32_t /*count*/, int32_t /*string*/, int32_t fret, int32_t bend) {
  if (bend <= 0 || fret <= 0) return 0;
  static constexpr int32_t bases[5] = {80, 150, 200, 240, 275};
  const int32_t base = bend >= 6 ? 300 : bases[bend - 1];
  int32_t factor = 100;
  if (fret == 1)
    factor = 70;
  else if (fret < 12)
    factor = 75 + 5 * ((fret - 2) / 2);
  return base * factor / 100;
}
