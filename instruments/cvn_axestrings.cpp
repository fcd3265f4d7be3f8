/*
 * Works out where the strings of a fretboard view run, which string and fret lie under a point,
 * and how strings look. CALCMETRICS lays out lanes and centres, builds a binary tree of segments
 * per string, splits the trees at the recorded bends and then gives the leaves their pixel ranges
 * and offsets; GETYATX and XY2SF read the result. Recorded bends sit in BendTable and take effect
 * at the next CALCMETRICS. Segments are recycled through a shared pool that exists between
 * CVN_AXESTRINGS_INIT and CVN_AXESTRINGS_DONE, and INIT also fills the skin table that the layout
 * and the sample painting need.
 */
#include "instruments/cvn_axestrings.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/apputils.h"
#include "instruments/cvn_axe.h"
#include "platform/gui/gui_graphics.h"
#include "ui/appbmp.h"

// Indexed by skin number: fillSkins puts steel at 1 to 6, nylon at 8 to 10 and wound at 12 to 21.
// The slots between stay zero, with thickness and period 0.
std::array<TStringSkinRec, STRINGSKINCOUNT> SSD{};

namespace {

// Owns the segments lying in it. While it is null, before INIT and after DONE, segments are
// allocated and deleted one by one.
std::vector<TStringSegment*>* Pool = nullptr;

// Returns a whole subtree, children first, and sets the caller's pointer to null. By the time a
// segment is cleared or deleted its child pointers are null, so nothing is lost or freed twice.
void giveBack(TStringSegment*& segment) {
  if (!segment) return;
  giveBack(segment->LeftChild);
  giveBack(segment->RightChild);
  if (Pool) {
    segment->CLEAR();
    Pool->push_back(segment);
  } else {
    delete segment;
  }
  segment = nullptr;
}

// n is the number of pixel rows in use, from the top of the string to its bottom; the rest of the
// arrays is unused.
struct PlainSkin {
  int n;
  uint8_t opacity[8], shadow[8], grey[8];
};

constexpr PlainSkin STEEL[6] = {
    {3, {35, 255, 35}, {30, 80, 30}, {40, 140, 50}},
    {4, {35, 255, 255, 35}, {30, 60, 80, 30}, {40, 150, 110, 50}},
    {5, {35, 255, 255, 255, 35}, {10, 70, 80, 60, 20}, {50, 140, 170, 110, 50}},
    {6, {15, 255, 255, 255, 255, 15}, {10, 70, 80, 80, 60, 20}, {20, 160, 180, 140, 110, 20}},
    {7,
     {15, 255, 255, 255, 255, 255, 15},
     {10, 70, 80, 80, 80, 60, 20},
     {20, 150, 170, 190, 160, 120, 20}},
    {8,
     {15, 255, 255, 255, 255, 255, 255, 15},
     {10, 70, 80, 80, 80, 80, 60, 20},
     {20, 150, 170, 190, 170, 140, 120, 20}},
};

struct NylonSkin {
  int n;
  uint8_t opacity[6], shadow[6];
  // Row r of the string takes entry r - 1, so n - 2 entries are used.
  uint8_t rgb[4][3];  // the inner rows
};

constexpr NylonSkin NYLON[3] = {
    {4, {10, 240, 240, 10}, {0, 55, 75, 0}, {{243, 244, 238}, {210, 205, 200}}},
    {5,
     {10, 240, 245, 240, 10},
     {0, 55, 100, 75, 0},
     {{243, 244, 238}, {225, 217, 206}, {210, 200, 190}}},
    {6,
     {10, 240, 245, 245, 240, 10},
     {0, 55, 100, 100, 75, 0},
     {{243, 244, 238}, {210, 200, 195}, {215, 200, 185}, {205, 185, 170}}},
};

// Stored blue first, the order in which PAINTSTRINGSAMPLE reads the three bytes.
void setColor(TStringSkinRec& rec, int row, int phase, uint8_t r, uint8_t g, uint8_t b) {
  rec.Colors[row][phase] = {b, g, r};
}

void fillSkins() {
  SSD = {};
  for (int k = 0; k < 6; ++k) {
    TStringSkinRec& rec = SSD[1 + k];
    const PlainSkin& s = STEEL[k];
    rec.Period = 1;
    rec.Thickness = static_cast<uint8_t>(s.n);
    for (int r = 0; r < s.n; ++r) {
      rec.Opacity[r] = s.opacity[r];
      rec.Shadow[r] = s.shadow[r];
      setColor(rec, r, 0, s.grey[r], s.grey[r], s.grey[r]);
    }
  }
  for (int k = 0; k < 3; ++k) {
    TStringSkinRec& rec = SSD[8 + k];
    const NylonSkin& s = NYLON[k];
    rec.Period = 1;
    rec.Thickness = static_cast<uint8_t>(s.n);
    for (int r = 0; r < s.n; ++r) {
      rec.Opacity[r] = s.opacity[r];
      rec.Shadow[r] = s.shadow[r];
      // The two outer rows have no entry in the table and keep the zero colour at their low
      // opacity.
      if (r > 0 && r < s.n - 1) setColor(rec, r, 0, s.rgb[r - 1][0], s.rgb[r - 1][1], s.rgb[r - 1][2]);
    }
  }
  // Skin 11 + k has k + 2 rows, so the thickness runs from 3 to 12. Period 2 makes light and dark
  // columns alternate along the string, which gives the look of a winding.
  for (int k = 1; k <= 10; ++k) {
    TStringSkinRec& rec = SSD[11 + k];
    const int n = k + 2;
    rec.Period = 2;
    rec.Thickness = static_cast<uint8_t>(n);
    for (int r = 0; r < n; ++r) {
      rec.Opacity[r] = r == 0 || r == n - 1 ? 50 : 255;
      rec.Shadow[r] = r == 0 ? 50 : r == n - 1 ? 30 : 100;
      const float f = static_cast<float>(r) * 0.5f / static_cast<float>(n);
      for (int p = 0; p < 2; ++p) {
        // f is single precision; the product is not rounded to it.
        const double base = p == 0 ? 150.0 : 220.0;
        // The grey falls from the top row down to nearly half. With 4 rows, row 2 has f = 0.25:
        // the dark column gets 112.5, rounded to 112, and the light one 165.
        const double v = std::nearbyint(base * (1.0 - static_cast<double>(f)));  // ties to even
        const auto grey = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        setColor(rec, r, p, grey, grey, grey);
      }
    }
  }
}

// Only the text is folded to capitals, so the prefix must be given in capitals.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= text.size() ||
        std::toupper(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i]))
      return false;
  return true;
}

}  // namespace

// The prefix picks the family, and the digits found behind it are joined to a number counted from
// 1 within that family. "Wound 3" gives 12 + 3 - 1 = 14, and "s9" is held at 6. Without a number,
// or with 0, the family's first skin is taken; text matching no prefix gives skin 2.
TStringSkin GETSTRINGSKINFROMDESCRIPTION(const std::string& text) {
  struct Rule {
    const char* prefix;
    int low, high;
  };
  static constexpr Rule RULES[] = {{"STEEL", 1, 6}, {"NYLON", 8, 10}, {"WOUND", 12, 21},
                                   {"S", 1, 6},     {"N", 8, 10},     {"W", 12, 21}};
  for (const Rule& rule : RULES) {
    if (!startsWithNoCase(text, rule.prefix)) continue;
    std::string digits;
    for (size_t i = std::char_traits<char>::length(rule.prefix); i < text.size(); ++i)
      if (text[i] >= '0' && text[i] <= '9') digits += text[i];
    // Too many digits to read: the low value.
    int32_t d = 0;
    if (digits.empty() || !TRYSTRTOINT32(digits, d) || d == 0) return static_cast<TStringSkin>(rule.low);
    // Added in 64 bits, since a number near the int32 limit would overflow before the cap applies.
    return static_cast<TStringSkin>(std::min<int64_t>(int64_t(rule.low) + d - 1, rule.high));
  }
  return 2;
}

// With more than five strings these are steel skins that grow with the string number up to 6. With
// five or fewer they are wound skins, 17 to 20 for strings 1 to 4, and other string numbers get 18
// like string 2.
TStringSkin DEFAULTSTRINGSKIN(int32_t s, int32_t c) {
  if (c > 5) return static_cast<TStringSkin>(s >= 1 && s <= 5 ? s : 6);
  switch (s) {
    case 1: return 17;
    case 3: return 19;
    case 4: return 20;
    default: return 18;
  }
}

void PAINTSTRINGSAMPLE(TCanvas& canvas, const TRect& rect, const std::string& text) {
  const int32_t w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  if (w <= 0 || h <= 0) return;
  TBitmap bitmap;
  bitmap.SetSize(w, h);
  TScanLines lines(&bitmap);
  lines.FILLRECT(0xFFF0D0D0u);
  const TStringSkinRec& skin = SSD[GETSTRINGSKINFROMDESCRIPTION(text)];
  const int32_t n = skin.Thickness;
  lines.BEGINUPDATE();
  // The test on Period skips skin slots that were never filled and keeps the remainder below from
  // dividing by zero.
  for (int32_t r = 0; r < n && skin.Period > 0; ++r) {
    // Centres the string: 5 rows in a height of 20 start at row 7. Rows that fall outside a
    // rectangle lower than the string are skipped.
    const int32_t row = r + (h - n) / 2;
    if (row < 0 || row >= h) continue;
    PPixelArray pixels = lines.GETPIXELS(row);
    const int32_t opacity = skin.Opacity[r];
    for (int32_t x = 0; x < w; ++x) {
      const auto& bgr = skin.Colors[r][x % skin.Period];
      TPixel& p = pixels[x];
      // Copied directly, because the mix divides by 256 and would darken an opaque pixel, turning
      // 255 into 254.
      if (opacity == 255) {
        p.b = bgr[0];
        p.g = bgr[1];
        p.r = bgr[2];
      } else {
        auto mix = [opacity](uint8_t colour, uint8_t old) {
          // Opacity 35 with colour 40 over 208 gives 5 + 178 = 183. The two weights add up to 255,
          // so the sum cannot leave the byte range.
          return static_cast<uint8_t>((opacity * colour) / 256 + ((255 - opacity) * old) / 256);
        };
        p.b = mix(bgr[0], p.b);
        p.g = mix(bgr[1], p.g);
        p.r = mix(bgr[2], p.r);
      }
    }
  }
  lines.ENDUPDATE();
  lines.COPYTOCANVAS(canvas, TRect{rect.Left, rect.Top, rect.Right, rect.Bottom},
                     TRect{0, 0, w, h});
}

// A second call keeps the existing pool and only fills the skins again.
void CVN_AXESTRINGS_INIT() {
  if (!Pool) Pool = new std::vector<TStringSegment*>();
  fillSkins();
}

void CVN_AXESTRINGS_DONE() {
  if (!Pool) return;
  // Pooled segments were cleared by giveBack and have no children, so each delete frees one
  // segment. Trees still held by strings are deleted directly when they are given back later.
  for (TStringSegment* s : *Pool) delete s;
  delete Pool;
  Pool = nullptr;
}

// ============================================================ TStringSegment

TStringSegment::~TStringSegment() {
  // Null when giveBack deletes a segment, as it has taken the children before; otherwise the
  // subtree goes along.
  delete LeftChild;
  delete RightChild;
}

// Drops the child pointers without freeing them, so the children must have been given back first.
void TStringSegment::CLEAR() {
  Parent = Prev = Next = nullptr;
  LeftChild = RightChild = nullptr;
  LeftYOffset = RightYOffset = XFrom = XTo = 0;
  LeftShadow = RightShadow = 0;
  Start = End = SplitOffset = 0;
}

void TStringSegment::SPLITSEGMENT(int32_t position, int32_t offset) {
  // A position on an existing border changes nothing, so the first split at a fret keeps its
  // offset.
  if (!(Start < position && position < End)) return;
  // An inner node passes the split down to the child that strictly contains the position; only
  // leaves are divided.
  if (LeftChild || RightChild) {
    if (LeftChild && LeftChild->Start < position && position < LeftChild->End)
      LeftChild->SPLITSEGMENT(position, offset);
    else if (RightChild && RightChild->Start < position && position < RightChild->End)
      RightChild->SPLITSEGMENT(position, offset);
    return;
  }
  TStringSegment* left = TStringMetrics::GETNEWSTRINGSEGMENT(this);
  TStringSegment* right = TStringMetrics::GETNEWSTRINGSEGMENT(this);
  left->Start = Start;
  left->End = position;
  right->Start = position;
  right->End = End;
  // Prev and Next link the leaves from the nut side to the bridge side. The two new leaves take
  // this segment's place in that list, and the segment itself, now an inner node, leaves it.
  left->Prev = Prev;
  if (Prev) Prev->Next = left;
  right->Next = Next;
  if (Next) Next->Prev = right;
  left->Next = right;
  right->Prev = left;
  Prev = Next = nullptr;
  LeftChild = left;
  RightChild = right;
  SplitOffset = offset;
}

// Sets the screen range and end offsets of a leaf; a and b are the sideways amounts at Start and
// End. Start and End count from the nut to the bridge, while the X and Left/Right values follow
// the screen, so each case has a mirrored form for a nut on the right. The Y offsets are relative
// to the string's Centre, which GETYATX adds.
void TStringSegment::FINALIZEMETRICS(TAxe& view, TStringMetrics& string, int32_t a, int32_t b) {
  LeftYOffset = RightYOffset = 0;
  LeftShadow = RightShadow = 2;
  const bool nutLeft = view.ISNUTLEFT();
  const int32_t nutX = view.NUTX(), bridgeX = view.BRIDGEX(), w = view.Width();
  const auto& h = view.StringHeights;  // H1..H5 = h[0]..h[4]
  if (Start == -2) {
    if (nutLeft) {
      XFrom = 0;
      XTo = nutX - 6;
      LeftYOffset = h[3];
      RightShadow = h[1];
    } else {
      XFrom = nutX + 6;
      XTo = w - 1;
      RightYOffset = h[3];
      LeftShadow = h[1];
    }
    return;
  }
  if (Start == -1) {
    XFrom = nutX - 5;
    XTo = nutX + 5;
    return;
  }
  if (Start == 100) {
    if (nutLeft) {
      XFrom = bridgeX;
      XTo = w - 1;
      RightYOffset = h[4];
      LeftShadow = h[0];
    } else {
      XFrom = 0;
      XTo = bridgeX - 1;
      LeftYOffset = h[4];
      RightShadow = h[0];
    }
    return;
  }
  // The nut end.
  if (Start == 0) {
    if (nutLeft) {
      XFrom = nutX + 6;
      LeftShadow = h[1];
    } else {
      XTo = nutX - 6;
      RightShadow = h[1];
    }
  } else {
    // A sideways shift at this end decides its height; without one the end gets the height of the
    // string's action at the fret.
    const int32_t y = a != 0 ? string.GETPIXELOFFSETFROMBENDOFFSET(a) : view.GETPIXACTIONFRETX(Start);
    if (nutLeft) {
      XFrom = view.NOTEX(Start);
      LeftYOffset = y;
    } else {
      XTo = view.NOTEX(Start) - 1;
      RightYOffset = y;
    }
  }
  // The bridge end.
  if (End == 100) {
    if (nutLeft) {
      XTo = bridgeX - 1;
      RightShadow = view.GETPIXACTIONBRIDGE();
    } else {
      XFrom = bridgeX;
      LeftShadow = view.GETPIXACTIONBRIDGE();
    }
  } else {
    const int32_t y = b != 0 ? string.GETPIXELOFFSETFROMBENDOFFSET(b) : view.GETPIXACTIONFRETX(End);
    if (nutLeft) {
      // Stops one pixel short of the fret's note position, where the neighbouring segment begins,
      // so the two share no column.
      XTo = view.NOTEX(End) - 1;
      RightYOffset = y;
    } else {
      XFrom = view.NOTEX(End);
      LeftYOffset = y;
    }
  }
}

// Descends to the leaf that holds x and interpolates between its ends: offsets 0 and 10 over 100
// to 200 give 5 at 150. An x in neither child goes to the right one and is extrapolated from
// there. The ranges exist only after FINALIZESEGMENTS.
int32_t TStringSegment::GETDYATX(int32_t x) const {
  const TStringSegment* s = this;
  while (s->LeftChild && s->RightChild)
    s = x >= s->LeftChild->XFrom && x <= s->LeftChild->XTo ? s->LeftChild : s->RightChild;
  return s->LeftYOffset + MulDiv(x - s->XFrom, s->RightYOffset - s->LeftYOffset, s->XTo - s->XFrom);
}

// ============================================================ TStringMetrics

TStringMetrics::~TStringMetrics() { giveBack(Root); }

// With the tree gone GETYATX answers Centre until INITSEGMENTS builds a new one.
void TStringMetrics::CLEAR() { giveBack(Root); }

void TStringMetrics::CLEARBENDS() { giveBack(Root); }

void TStringMetrics::CALCY_TOPBTM() {
  const int32_t r1 = SSD[Skin1].Thickness, r2 = SSD[Skin2].Thickness;
  // A second skin means a pair of strings with a gap of 2 rows. Thicknesses 5 and 3 make 10 rows:
  // around Centre 50 the first string takes 45 to 49 and the second 52 to 54, so SecondTop is 52.
  const int32_t total = Skin2 == 0 ? r1 : r1 + 2 + r2;
  Top = Centre - total / 2;
  Bottom = Top + total - 1;
  SecondTop = Skin2 == 0 ? 0 : Bottom - r2 + 1;
}

TStringSegment* TStringMetrics::GETNEWSTRINGSEGMENT(TStringSegment* parent) {
  TStringSegment* s = nullptr;
  if (Pool && !Pool->empty()) {
    s = Pool->back();
    Pool->pop_back();
    s->CLEAR();
    // CLEAR leaves the shadows at 0, so the starting value is set here for a reused segment.
    s->LeftShadow = s->RightShadow = 2;
    s->Parent = parent;
  } else {
    s = new TStringSegment(parent);
  }
  return s;
}

// The root spans -2 to 101. The usual cuts leave four leaves: -2 to -1 before the nut, -1 to 0
// over it, 0 to 100 for the playing length and 100 to 101 behind the bridge. FINALIZEMETRICS
// recognises the special parts by these start values. The fifth string of a five-string banjo is
// cut at fret 5 instead of at the nut.
void TStringMetrics::INITSEGMENTS() {
  giveBack(Root);
  Root = GETNEWSTRINGSEGMENT(nullptr);
  Root->Start = -2;
  Root->End = 101;
  Root->SplitOffset = 0;
  if (Owner->GETBANJO5() && Number == 5) {
    SPLITX(5, 2, true);
  } else {
    SPLITX(-1, 0, false);
    SPLITX(0, 0, false);
  }
  SPLITX(100, 0, false);
}

// Splits the string at a fret, where an offset of 100 takes it across the free space to its
// neighbour. checkRange keeps bends off the nut and bridge borders that INITSEGMENTS cuts itself.
void TStringMetrics::SPLITX(int32_t position, int32_t offset, bool checkRange) {
  if (checkRange && (position <= 0 || position >= 100)) return;
  // 12 marks a string that is pressed but not pushed aside.
  if (offset == 12) offset = 0;
  if (offset > 100) {
    // The neighbour is pushed along by what exceeds 100: 250 on string 2 of 6 gives string 3 an
    // offset of 150 and string 4 one of 50. The limit makes the chain end at the last string.
    offset = std::min(offset, GETBENDOFFSETMAX());
    if (NextString) NextString->SPLITX(position, offset - 100, false);
  } else if (offset < -100) {
    offset = std::max(offset, GETBENDOFFSETMIN());
    if (PrevString) PrevString->SPLITX(position, offset + 100, false);
  }
  if (Root) Root->SPLITSEGMENT(position, offset);
}

namespace {
// Hands the split offsets down to the leaves. A single bend of 50 at fret 5 reaches the leaf
// before the fret as b and the leaf behind it as a, so both meet there at the same height.
void finalizeWalk(TStringSegment* s, TAxe& view, TStringMetrics& string, int32_t a, int32_t b) {
  if (s->LeftChild && s->RightChild) {
    finalizeWalk(s->LeftChild, view, string, a, b + s->SplitOffset);
    finalizeWalk(s->RightChild, view, string, a + s->SplitOffset, b);
    // With the nut on the right the left child lies to the right on the screen, hence the minimum
    // and maximum. GETDYATX needs these joined ranges to find its way down.
    s->XFrom = std::min(s->LeftChild->XFrom, s->RightChild->XFrom);
    s->XTo = std::max(s->LeftChild->XTo, s->RightChild->XTo);
    return;
  }
  s->FINALIZEMETRICS(view, string, a, b);
}
}  // namespace

void TStringMetrics::FINALIZESEGMENTS() {
  if (Root) finalizeWalk(Root, *Owner, *this, 0, 0);
}

int32_t TStringMetrics::GETYATX(int32_t x) const {
  return Root ? Centre + Root->GETDYATX(x) : Centre;
}

int32_t TStringMetrics::GETBENDOFFSETMAX() const {
  // The last string still has 100, enough to be pushed as far as the board's edge.
  return (Owner->GETSTRINGCOUNT() - Number + 1) * 100;
}

int32_t TStringMetrics::GETBENDOFFSETMIN() const { return -Number * 100; }

int32_t TStringMetrics::GETPIXELRANGEDN() const {
  // The free rows down to the next string, or to the board's edge for the lowest one. With Bottom
  // 50 and the next Top at 60 it is 8, which leaves one row between them.
  return Below ? Below->Top - Bottom - 2 : Owner->BoardRect.Bottom - Bottom;
}

int32_t TStringMetrics::GETPIXELRANGEUP() const {
  return Above ? Top - Above->Bottom - 2 : Top - Owner->BoardRect.Top;
}

// Positive offsets lead towards higher string numbers, and ISFIRSTSTRINGUP decides whether that is
// down or up on the screen. Whole hundreds add the full range of one string after another, and the
// rest takes its share of the next. With the first string up and ranges of 20 and 18, an offset of
// 150 gives 20 + 9 = 29.
int32_t TStringMetrics::GETPIXELOFFSETFROMBENDOFFSET(int32_t offset) const {
  if (offset == 0) return 0;
  offset = std::clamp(offset, GETBENDOFFSETMIN(), GETBENDOFFSETMAX());
  const bool up = Owner->ISFIRSTSTRINGUP();
  int32_t result = 0;
  const TStringMetrics* s = this;
  if (offset > 0) {
    while (offset >= 100 && s) {
      result += up ? s->GETPIXELRANGEDN() : -s->GETPIXELRANGEUP();
      offset -= 100;
      s = s->NextString;
    }
    if (s && offset > 0)
      result += up ? MulDiv(s->GETPIXELRANGEDN(), offset, 100)
                   : -MulDiv(s->GETPIXELRANGEUP(), offset, 100);
  } else {
    while (offset <= -100 && s) {
      result += up ? -s->GETPIXELRANGEUP() : s->GETPIXELRANGEDN();
      offset += 100;
      s = s->PrevString;
    }
    // The offset is still negative here, so the products carry its sign, and the minus belongs to
    // the branch that moves down.
    if (s && offset < 0)
      result += up ? MulDiv(s->GETPIXELRANGEUP(), offset, 100)
                   : -MulDiv(s->GETPIXELRANGEDN(), offset, 100);
  }
  return result;
}

// ============================================================ TStringsMetrics

TStringMetrics* TStringsMetrics::GETSTRINGMETRICS(int32_t i) const {
  // The null answer also ends the neighbour links that CALCMETRICS sets for the outermost strings.
  if (i < 1 || i > GETCOUNT()) return nullptr;
  return Strings[static_cast<size_t>(i - 1)].get();
}

void TStringsMetrics::SETCOUNT(int32_t n) {
  n = std::max(n, 0);
  while (GETCOUNT() > n) Strings.pop_back();
  while (GETCOUNT() < n) Strings.push_back(std::make_unique<TStringMetrics>(Owner, GETCOUNT() + 1));
  for (int32_t i = 1; i <= n; ++i) Strings[static_cast<size_t>(i - 1)]->Number = i;
}

void TStringsMetrics::CLEAR() { Strings.clear(); }

// Drops the segment trees only; the bends recorded in BendTable stay and are used by the next
// CALCMETRICS.
void TStringsMetrics::CLEARBENDS() {
  for (auto& s : Strings) s->CLEARBENDS();
}

void TStringsMetrics::CALCMETRICS(bool guitarAsBass) {
  SETCOUNT(Owner->GETSTRINGCOUNT());
  const int32_t n = GETCOUNT();
  if (n == 0) return;
  CLEARBENDS();
  int32_t top = Owner->BoardRect.Top, bottom = Owner->BoardRect.Bottom;
  // When both borders are higher than 5 the strings are spread over 4 more pixels on each side.
  if (Owner->TopBorder.Height > 5 && Owner->BottomBorder.Height > 5) {
    top -= 4;
    bottom += 4;
  }
  const int32_t h = bottom - top;
  const bool up = Owner->ISFIRSTSTRINGUP();
  for (int32_t i = 1; i <= n; ++i) {
    TStringMetrics* s = GETSTRINGMETRICS(i);
    s->PrevString = GETSTRINGMETRICS(i - 1);
    s->NextString = GETSTRINGMETRICS(i + 1);
    s->Below = up ? GETSTRINGMETRICS(i + 1) : GETSTRINGMETRICS(i - 1);
    s->Above = up ? GETSTRINGMETRICS(i - 1) : GETSTRINGMETRICS(i + 1);
  }
  for (int32_t i = 1; i <= n; ++i) {
    // i counts lanes from the top and v is the string in that lane. With a height of 120 and six
    // strings the first lane covers rows 0 to 19 with its centre at 10, measured from top.
    const int32_t v = up ? i : n + 1 - i;
    TStringMetrics* s = GETSTRINGMETRICS(v);
    s->LaneTop = top + MulDiv(h, 2 * i - 2, 2 * n);
    s->Centre = top + MulDiv(h, 2 * i - 1, 2 * n);
    s->LaneBottom = top + MulDiv(h, 2 * i, 2 * n) - 1;
    const auto& skins = Owner->Params.Skins[static_cast<size_t>(v - 1)];
    s->Skin1 = skins[0] != 0 ? skins[0] : DEFAULTSTRINGSKIN(v, n);
    s->Skin2 = skins[1];
    s->CALCY_TOPBTM();
  }
  // Shows strings 3 to 6 of a guitar as a bass with four wider lanes and the skins of a
  // four-string instrument. Strings 1 and 2 keep their numbers but are moved off the view.
  if (guitarAsBass && n == 6) {
    for (int32_t v = 1; v <= 6; ++v) {
      TStringMetrics* s = GETSTRINGMETRICS(v);
      if (v <= 2) {
        s->LaneTop = s->Centre = s->LaneBottom = -100;
      } else {
        const int32_t j = up ? v - 3 : 6 - v;
        s->LaneTop = top + MulDiv(h, 2 * j, 8);
        s->Centre = top + MulDiv(h, 2 * j + 1, 8);
        s->LaneBottom = top + MulDiv(h, 2 * j + 2, 8) - 1;
        s->Skin1 = DEFAULTSTRINGSKIN(v - 2, 4);
      }
      s->CALCY_TOPBTM();
    }
  }
  // Each string needs its tree before the first bend is applied, because SPLITX can pass a push on
  // to neighbouring strings.
  for (auto& s : Strings) s->INITSEGMENTS();
  for (int32_t s = 1; s <= n && s <= 12; ++s) {
    const TStringBends& b = BendTable[static_cast<size_t>(s - 1)];
    for (int32_t k = 0; k < b.Count; ++k)
      GETSTRINGMETRICS(s)->SPLITX(b.Bends[k].Fret, b.Bends[k].Amount, true);
  }
  // Runs after the last split, since a bend on one string may also have cut another. It also
  // relies on the tops and bottoms set above, from which the push distances are taken.
  for (auto& s : Strings) s->FINALIZESEGMENTS();
}

TStrgFret TStringsMetrics::XY2SF(int32_t x, int32_t y) const {
  TStrgFret result;
  const int32_t n = GETCOUNT();
  const int32_t f = std::clamp(Owner->GETFRETCOUNT(), 0, 24);
  const bool nutLeft = Owner->ISNUTLEFT();
  const bool fretless = Owner->ISFRETLESS();
  int32_t fret = -1;
  for (int32_t k = 0; k <= f && fret < 0; ++k) {
    // A fretted cell reaches up to its own fret line. Without frets the border lies in the middle
    // of the next cell, so a point goes to the nearer note position.
    const int32_t limit = !fretless ? Owner->FRETLINE(k)
                          : k < 24  ? Owner->CELLMIDDLE(k + 1)
                                    : Owner->FRETLINE(24);
    if (!fretless ? (nutLeft ? x <= limit : x >= limit) : (nutLeft ? x < limit : x > limit))
      fret = k;
  }
  // A point beyond the last border gives the default result.
  if (fret < 0 || n == 0) return result;
  result.Fret = fret;
  int32_t string = -1;
  // String heights are taken at the fret's note position, not at x, so a bent string is found
  // where it is pushed to.
  const int32_t nx = Owner->NOTEX(fret);
  if (n == 1) {
    const TStringMetrics* s = GETSTRINGMETRICS(1);
    if (y >= s->LaneTop && y <= s->LaneBottom) string = 1;
  } else {
    std::array<int32_t, 14> ys{};
    std::array<int32_t, 14> m{};
    for (int32_t s = 1; s <= n; ++s) ys[s] = GETSTRINGMETRICS(s)->GETYATX(nx);
    // Invented outer neighbours at half the spacing give the outermost strings a border. With
    // strings at 10, 30 and 50 the borders are 5, 20, 40 and 55. A point exactly on a border goes
    // to the lower string number.
    ys[0] = ys[1] - (ys[2] - ys[1]) / 2;
    ys[n + 1] = ys[n] + (ys[n] - ys[n - 1]) / 2;
    for (int32_t s = 1; s <= n + 1; ++s) m[s] = ys[s] - (ys[s] - ys[s - 1]) / 2;
    const bool up = Owner->ISFIRSTSTRINGUP();
    for (int32_t s = 1; s <= n && string < 0; ++s)
      if (up ? (m[s] <= y && y <= m[s + 1]) : (m[s + 1] <= y && y <= m[s])) string = s;
  }
  // The fret is already set, so a point off the strings, or before the string's first fret, still
  // reports its fret.
  if (string >= 1 && fret >= Owner->FirstFret[static_cast<size_t>(string - 1)]) result.Strg = string;
  return result;
}

void TStringsMetrics::CLEARSTRINGBENDS() { BendTable = {}; }

void TStringsMetrics::ADDSTRINGBENDINFO(int32_t string, int32_t fret, int32_t amount) {
  if (string < 1 || string > 12) return;
  TStringBends& b = BendTable[static_cast<size_t>(string - 1)];
  for (int32_t k = 0; k < b.Count; ++k)
    if (b.Bends[k].Fret == fret) {
      // The larger amount wins, so a plain press of 12 does not cancel a stronger bend at the same
      // fret.
      b.Bends[k].Amount = std::max(b.Bends[k].Amount, amount);
      return;
    }
  // A string holds three bent frets; a further one is dropped.
  if (b.Count < 3) b.Bends[b.Count++] = {fret, amount};
}

// Writes string, fret and amount for each entry, as in "2.5.12;3.5.12;". The cut at 255 bytes may
// fall inside an entry.
std::string TStringsMetrics::GETSTRINGSBENDSSTRING() const {
  std::string text;
  for (int32_t s = 1; s <= GETCOUNT() && s <= 12; ++s) {
    const TStringBends& b = BendTable[static_cast<size_t>(s - 1)];
    for (int32_t k = 0; k < b.Count; ++k)
      text += std::to_string(s) + "." + std::to_string(b.Bends[k].Fret) + "." +
              std::to_string(b.Bends[k].Amount) + ";";
  }
  if (text.size() > 255) text.resize(255);
  return text;
}
