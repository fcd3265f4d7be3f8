/*
 * Paints the speed trainer's pictures on request and delivers them as PNG data. PAINTER,
 * registered under the name "kxv", cuts the request at "#", picks a painter by the prefix and
 * writes the encoded bitmap to the stream; a request that yields no picture writes nothing. Bars
 * come from THETUNE, and PAINTBAR stores their picture sizes back in it, while the profile columns
 * need just the numbers in the request. The progress chart reads its data from an XML node and
 * leaves a "~metrics" child there. HOVERPROGRESSCHART looks points up in that child, so a chart
 * has to be painted before hovering finds anything.
 */
#include "speedtraining/kxv_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/appdebug.h"
#include "foundation/appstreams.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_screen.h"
#include "speedtraining/kxv_global.h"
#include "speedtraining/kxv_tune.h"
#include "ui/appcolors.h"
#include "ui/appimages.h"

namespace kxv_images {
namespace {

// The largest side of a picture. Sizes that could grow beyond it are worked out in 64 bits and
// clamped to kMaxSide + 1 before they are narrowed, so a size that is too large is still seen and
// refused by sideOk.
constexpr int32_t kMaxSide = 4096;

// A static inside a function is made on first use, so SETCHARTNODECHECK may be called before this
// file's own globals are set up. Until it is called the check is empty and PAINTER paints no
// progress chart.
std::function<bool(TXMLNode*)>& chartCheck() {
  static std::function<bool(TXMLNode*)> check;
  return check;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The decimal integer at the start of text (an optional sign, then digits);
// 0 when there is none.
int32_t leadingInt(std::string_view text) {
  size_t p = 0;
  bool negative = false;
  if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
  int64_t v = 0;
  bool any = false;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    // Further digits are passed over once v reaches 100000000, which keeps the result within an
    // int32_t.
    if (v < 100000000) v = v * 10 + (text[p] - '0');
    ++p;
    any = true;
  }
  if (!any) return 0;
  return int32_t(negative ? -v : v);
}

// A whole item that is an integer (blanks around it allowed).
bool readInt(std::string_view item, int32_t& value) {
  while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  size_t p = 0;
  if (p < item.size() && (item[p] == '-' || item[p] == '+')) ++p;
  if (p == item.size()) return false;
  for (size_t k = p; k < item.size(); ++k)
    if (item[k] < '0' || item[k] > '9' || k - p > 9) return false;
  value = leadingInt(item);
  return true;
}

std::vector<std::string> splitCommas(std::string_view text) {
  // Empty items are kept, so positions hold: "a,,b" gives three items and an empty text gives one.
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    items.emplace_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

// The integer after the key in the flags (at most 5 characters), 0 when absent.
int32_t flagValue(std::string_view flags, std::string_view key) {
  // At most five characters after the key are looked at, and reading ends at the first non-digit:
  // "Bar:12;Staff;" reads "12;St" and gives 12.
  const size_t p = flags.find(key);
  if (p == std::string_view::npos) return 0;
  return leadingInt(flags.substr(p + key.size(), 5));
}

bool sideOk(int32_t w, int32_t h, const std::string& what) {
  if (w >= 1 && w <= kMaxSide && h >= 1 && h <= kMaxSide) return true;
  _WARNING("kxv picture " + what + ": size " + std::to_string(w) + " x " + std::to_string(h) +
           " outside 1..4096, not painted");
  return false;
}

TColor32 c32(uint32_t bgr) { return TCOLOR2COLOR32(TColor(bgr)); }

// A bitmap of the size with a surface over it; the surface writes its rows
// back into the bitmap when it goes.
struct TCanvasPair {
  // Bitmap is declared before Surface, so the surface is destroyed first, while the bitmap it
  // writes into still exists.
  std::unique_ptr<TBitmap> Bitmap;
  std::unique_ptr<TScanLines> Surface;
  TCanvasPair(int32_t w, int32_t h) : Bitmap(std::make_unique<TBitmap>()) {
    Bitmap->SetSize(w, h);
    Surface = std::make_unique<TScanLines>(Bitmap.get());
  }
  std::unique_ptr<TBitmap> Finish() {
    // The surface has to go before the bitmap is handed out, or the painted rows would not be in
    // it yet.
    Surface.reset();
    return std::move(Bitmap);
  }
};

// The font belongs to the canvas and stays until the next call. That is why PAINTBAR sets it again
// for each fret number, after a finger number has changed it.
void setFont(TScanLines& s, int32_t size, bool bold) {
  TFont& f = s.Bitmap->Canvas().Font;
  f.Name = "Arial";
  f.Size = size;
  f.Style = bold ? fsBold : 0;
}

// LINE leaves out its end point, as the + 1 in vline shows, so x2 is the first column not drawn:
// from x - 3 to x + 4 covers seven pixels.
void hline(TScanLines& s, int32_t x1, int32_t x2, int32_t y, TColor32 c) { s.LINE(x1, y, x2, y, c); }
// A vertical line including both ends.
void vline(TScanLines& s, int32_t x, int32_t y1, int32_t y2, TColor32 c) {
  s.LINE(x, std::min(y1, y2), x, std::max(y1, y2) + 1, c);
}
void pixel(TScanLines& s, int32_t x, int32_t y, TColor32 c) { s.FILLRECT(x, y, x + 1, y + 1, c); }

// ------------------------------------------------------------ glyphs
// Small drawings from rows of text, "#" a pixel, placed by their top-left.

void glyph(TScanLines& s, int32_t x, int32_t y, std::initializer_list<const char*> rows, TColor32 c) {
  int32_t dy = 0;
  for (const char* row : rows) {
    for (int32_t dx = 0; row[dx]; ++dx)
      if (row[dx] == '#') pixel(s, x + dx, y + dy, c);
    ++dy;
  }
}

// Both heads are seven pixels wide and five high, with cy as their middle row.
void noteHead(TScanLines& s, int32_t left, int32_t cy, bool open, TColor32 c) {
  if (open)
    glyph(s, left, cy - 2, {"..###..", ".#...#.", "#.....#", ".#...#.", "..###.."}, c);
  else
    glyph(s, left, cy - 2, {"..####.", ".######", "#######", "######.", ".####.."}, c);
}

// The sign's right edge at right, centred on the head's row.
void accidental(TScanLines& s, int32_t acc, int32_t right, int32_t cy, TColor32 c) {
  // The signs are five columns wide, so right - 4 is their first column. Other values of acc draw
  // nothing.
  const int32_t x = right - 4;
  if (acc == 7)  // flat
    glyph(s, x, cy - 6, {"#....", "#....", "#....", "#....", "#.##.", "##..#", "#..#.", "#.#..", "##..."}, c);
  else if (acc == 9)  // sharp
    glyph(s, x, cy - 4, {".#.#.", ".#.#.", "#####", ".#.#.", ".#.#.", "#####", ".#.#.", ".#.#.", ".#.#."}, c);
  else if (acc == 16)  // natural
    glyph(s, x, cy - 5, {"#....", "#....", "#...#", "#####", "#...#", "#...#", "#####", "#...#", "....#", "....#"}, c);
}

// The stroke mark of a note at column x over the string line ys.
void strokeMark(TScanLines& s, int32_t ud, int32_t x, int32_t ys, TColor32 c) {
  // 1 and 2 are small marks above and below the string line. 3 and 5 draw an H, 4 and 6 a P, 7 and
  // 8 a T; the first of each pair stands above the line and the second below it. Other values draw
  // nothing.
  switch (ud) {
    case 1:
      glyph(s, x - 1, ys - 10, {"###", ".#."}, c);
      break;
    case 2:
      glyph(s, x - 1, ys + 9, {".#.", "###"}, c);
      break;
    case 3:
    case 5: {
      const int32_t top = ud == 3 ? ys - 23 : ys + 15;
      vline(s, x - 3, top, top + 6, c);
      vline(s, x + 3, top, top + 6, c);
      hline(s, x - 3, x + 4, top + 3, c);
      break;
    }
    case 4:
    case 6: {
      const int32_t top = ud == 4 ? ys - 24 : ys + 15;
      vline(s, x - 2, top, top + 7, c);
      hline(s, x - 2, x + 2, top, c);
      vline(s, x + 2, top + 1, top + 2, c);
      hline(s, x - 2, x + 2, top + 3, c);
      break;
    }
    case 7:
    case 8: {
      const int32_t top = ud == 7 ? ys - 24 : ys + 15;
      hline(s, x - 3, x + 4, top, c);
      vline(s, x, top + 1, top + 8, c);
      break;
    }
    default:
      break;
  }
}

// ------------------------------------------------------------ bars

constexpr int32_t kStaffTop = 50, kStaffBottom = 82;
// The lines run from bottom to top, 8 pixels apart, so one step of Note7 moves a head by 4 pixels.
// By the formula in PAINTBAR, Note7 30 sits on the bottom line at 82 and 38 on the top line at 50.
constexpr std::array<int32_t, 5> kStaffLines = {82, 74, 66, 58, 50};

// Horizontal room for one note: 16 pixels when the first monitor is narrower than 1000, otherwise
// 20, also when no monitor is reported. BARWIDTH and PAINTBAR both take it from here, so that
// their widths agree.
int32_t noteSpacing() {
  const std::vector<TMonitor> monitors = platform::Monitors();
  if (!monitors.empty() && monitors.front().BoundsRect.Right - monitors.front().BoundsRect.Left < 1000)
    return 16;
  return 20;
}

// Checks the index as well, so callers may ask about positions before the first note or after the
// last one and get silence. Note values 0 and 1 count as silent.
bool sounds(const TKxvTune& tune, int32_t index) {
  return index >= 0 && index < tune.NoteCount && tune.Notes[size_t(index)].Note > 1;
}

// The notes of a bar: their count, and the index of the bar's first note
// (a bar past the exercise's notes is empty, and its number does not
// overflow the note index).
int32_t notesPerBar(const TKxvTune& tune) {
  // A negative BarSize counts as 0 and a BeatDiv below 1 as 1, so the result is not negative and
  // the later remainders by the beat division do not divide by zero.
  return std::max<int32_t>(tune.BarSize, 0) * std::max<int32_t>(tune.BeatDiv, 1);
}
int32_t firstNoteOf(const TKxvTune& tune, int32_t bar) {
  const int32_t n = notesPerBar(tune);
  // With 16 notes to a bar, bar 2 starts at 32. A bar of -5 is held at -16, so its positions run
  // from -16 to -1, and sounds reports silence for them. A bar far past the end starts at
  // NoteCount and is silent as well.
  return int32_t(std::clamp<int64_t>(int64_t(bar) * n, -int64_t(n), int64_t(tune.NoteCount)));
}

}  // namespace

int32_t BARWIDTH(const TKxvTune& tune, int32_t bar) {
  const int32_t beatDiv = std::max<int32_t>(tune.BeatDiv, 1);
  const int32_t n = notesPerBar(tune), firstNote = firstNoteOf(tune, bar);
  const int32_t sp = noteSpacing();
  // One space at the left, half a space before each beat and one for each note. A silent position
  // takes no room unless BeatDiv is 4, where the places stay evenly spread. With a spacing of 20,
  // four beats of four give 20 + 4 * 10 + 16 * 20 = 380. PAINTBAR adds up the same steps, so a
  // change here is needed there too. The loop ends as soon as the limit is passed, however long
  // the bar is.
  int64_t x = sp;
  for (int32_t i = 0; i < n && x <= kMaxSide; ++i) {
    if (i % beatDiv == 0) x += sp / 2;
    if (sounds(tune, firstNote + i) || beatDiv == 4) x += sp;
  }
  // At most kMaxSide + 1, which sideOk refuses.
  return int32_t(std::min<int64_t>(x, kMaxSide + 1));
}

int32_t SCORETABLEWIDTH(const TKxvTune& tune, int32_t rowBars) {
  rowBars = std::max<int32_t>(rowBars, 1);
  // Bars in the same column of the table share its width, so the widest one counts: with rowBars
  // 4, bars 0 and 4 both fall into column 0. There are no more columns than bars, and bar %
  // rowBars still stays inside the vector, because with fewer bars than rowBars it is the bar
  // number itself.
  std::vector<int32_t> columns(size_t(std::min<int32_t>(rowBars, std::max<int32_t>(tune.BarCount, 1))), 0);
  for (int32_t bar = 0; bar < tune.BarCount; ++bar) {
    int32_t& column = columns[size_t(bar % rowBars)];
    column = std::max(column, BARWIDTH(tune, bar));
  }
  // Starts with the padding cell on both sides, which is 0 wide in light themes.
  int64_t width = 2 * int64_t(std::max<int32_t>(BARPADDINGWIDTH, 0));
  for (int32_t c : columns) width += c;
  return int32_t(std::min<int64_t>(width, INT32_MAX));
}

std::unique_ptr<TBitmap> PAINTBAR(const std::string& request) {
  TKxvTune* tune = THETUNE;
  if (!tune) return nullptr;
  const std::string_view text(request);
  // The flags are looked up anywhere in the request, together with their semicolon, so their order
  // does not matter.
  const bool enabled = contains(text, "Enabled;"), hang = contains(text, "Hang;"),
             first = contains(text, "First;"), last = contains(text, "Last;"),
             staff = contains(text, "Staff;"), tab = contains(text, "Tab;"),
             eol = contains(text, "EOL;"), bol = contains(text, "BOL;");
  const int32_t bar = flagValue(text, "Bar:");
  const int32_t transpOffset = flagValue(text, "TranspOffset:");
  const int32_t capo = flagValue(text, "Capo:");
  const int32_t beatDiv = std::max<int32_t>(tune->BeatDiv, 1);
  const int32_t n = notesPerBar(*tune);
  const int32_t firstNote = firstNoteOf(*tune, bar);

  // The staff takes 114 pixels above the tablature, and 111 + 114 = 225. so moves everything that
  // belongs to the tablature down by that amount.
  const int32_t height = staff ? 225 : 111;
  const int32_t so = staff ? 114 : 0;
  tune->SETBARIMGH(height);
  const int32_t sp = noteSpacing();
  // The width first: a bar wider than a picture may be is not painted.
  if (!sideOk(BARWIDTH(*tune, bar), height, "Bar:" + std::to_string(bar))) return nullptr;
  // The horizontal centre of each position, or -1 for a silent one that takes no room. The drawing
  // below skips positions with -1.
  std::vector<int32_t> column(size_t(n), -1);
  int64_t x = sp;
  for (int32_t i = 0; i < n; ++i) {
    if (i % beatDiv == 0) x += sp / 2;
    if (sounds(*tune, firstNote + i) || beatDiv == 4) {
      column[size_t(i)] = int32_t(x);
      x += sp;
    }
  }
  const int32_t width = int32_t(x);
  tune->SETBARIMGW(bar, width);

  TCanvasPair pair(width, height);
  TScanLines& s = *pair.Surface;
  const TColor32 paper = c32(CLSTAFFWHITE), ink = c32(CLSTAFFBLACK), silver = c32(CLSTAFFSILVER),
                 gray = c32(CLSTAFFGRAY);
  s.FILLRECT(paper);
  const TColor32 lineColour = enabled ? gray : silver;
  // The strings lie 13 pixels apart, string 1 on top; string 6 is at 78 + so, which is also
  // tabBottom.
  for (int32_t str = 1; str <= 6; ++str) hline(s, 0, width, 13 * str + so, lineColour);
  if (staff)
    for (int32_t y : kStaffLines) hline(s, 0, width, y, lineColour);
  // Bar lines and marks.
  const int32_t tabTop = 13 + so, tabBottom = 78 + so;
  const TColor32 barLine = enabled || (hang && bar % 4 != 0) ? ink : silver;
  vline(s, 0, tabTop, tabBottom, barLine);
  if (staff) {
    // At the start of a row, and with Hang or First, the left line runs on from the staff down to
    // the tablature when both are shown. Otherwise it ends at the bottom of the staff and leaves
    // the gap open.
    const bool through = (bol || hang || first) && tab;
    vline(s, 0, kStaffTop, through ? tabBottom : kStaffBottom, barLine);
  }
  const int32_t markTop = staff ? kStaffTop : tabTop;
  if (first)
    for (int32_t mx : {1, 3}) vline(s, mx, markTop, tabBottom, ink);
  if (last) {
    // The closing mark is a line two pixels thick with a thin one before it. Without EOL e equals
    // width, so the outermost column falls outside this picture, where a bar placed to the right
    // has its own line at x = 0.
    const int32_t e = eol ? width - 1 : width;
    for (int32_t mx : {e, e - 1, e - 3}) vline(s, mx, markTop, tabBottom, ink);
  } else if (eol) {
    vline(s, width - 1, tabTop, tabBottom, barLine);
    if (staff) vline(s, width - 1, kStaffTop, kStaffBottom, barLine);
  }
  // The bar number in its box below string 6.
  {
    // Bars are counted from 0 but shown from 1. The box is three pixels wider than the digits, so
    // number 12 gets 10 + 3 = 13, and its 11 rows leave two above and two below the seven rows of
    // a digit.
    const int32_t number = bar + 1;
    const int32_t boxTop = 78 + 2 + so;
    const int32_t boxW = PAINTNUMBERWIDTH(number) + 3;
    s.FILLRECT(0, boxTop, boxW, boxTop + 11, enabled ? gray : silver);
    PAINTNUMBERTOPLEFT(s, number, 0, boxTop + 2, paper);
  }
  // The notes.
  const TColor32 noteColour = enabled ? ink : silver;
  const TColor32 markColour = enabled ? gray : silver;
  // The bar's first note gets an open head when the five positions after it are silent, also where
  // they reach into the next bar. It has a stem of its own and is left out of the beams below.
  int32_t openNote = -1;
  if (staff && sounds(*tune, firstNote)) {
    bool rest = true;
    for (int32_t k = 1; k <= 5; ++k) rest = rest && !sounds(*tune, firstNote + k);
    if (rest) openNote = 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t index = firstNote + i;
    if (!sounds(*tune, index) || column[size_t(i)] < 0) continue;
    const TNoteRec& note = tune->Notes[size_t(index)];
    const int32_t cx = column[size_t(i)];
    const int32_t ys = 13 * note.String + so;
    setFont(s, 11, true);
    // The shift and the capo change the number shown and not the tune's notes.
    const std::string fret = std::to_string(note.Fret + transpOffset + capo);
    // The first call is used for the box of the number. The string line is wiped there with the
    // paper colour, and the second call writes the number into the gap.
    const TRect box = s.TEXTOUT({cx, ys}, 0, fret, noteColour, true, true);
    hline(s, box.Left - 2, box.Right + 1, ys, paper);
    s.TEXTOUT({cx, ys}, 0, fret, noteColour, true, false);
    if (note.Finger > 0) {
      setFont(s, 9, false);
      // Finger 5 is shown as "T". The finger numbers share one row below the strings, whichever
      // string the note is on.
      s.TEXTOUT({cx, 91 + so}, 0, note.Finger == 5 ? "T" : std::to_string(note.Finger), noteColour,
                false, false);
    }
    strokeMark(s, note.UD, cx, ys, markColour);
    if (staff) {
      const int32_t j = note.Note7;
      const int32_t hp = cx - 3;
      // Note7 34 gives 90 - 4 * 6 = 66, the middle line of the staff.
      const int32_t hy = 90 - 4 * (j - 28);
      // Ledger lines continue the staff at the same distance of 8 pixels. Note7 43 has its head at
      // 30 and gets the lines at 42 and 34; 27 has its head at 94 and gets just the one at 90.
      auto ledger = [&](int32_t y) { hline(s, hp - 2, hp + 11, y, noteColour); };
      if (j >= 40) ledger(42);
      if (j > 41) ledger(34);
      if (j > 43) ledger(26);
      if (j > 45) ledger(18);
      if (j >= 48) ledger(10);
      if (j < 29) ledger(90);
      if (j < 27) ledger(98);
      if (j < 25) ledger(106);
      noteHead(s, hp + 1, hy, i == openNote, noteColour);
      if (i == openNote) vline(s, hp + 8, hy - 31, hy, noteColour);
      accidental(s, note.Acc, hp - 1, hy, noteColour);
    }
  }
  // Stems and beams, one beat at a time.
  if (staff) {
    for (int32_t beat = 0; beat * beatDiv < n; ++beat) {
      std::vector<int32_t> members;  // sounding notes of the beat, bar positions
      for (int32_t i = beat * beatDiv; i < std::min(n, (beat + 1) * beatDiv); ++i)
        if (sounds(*tune, firstNote + i) && column[size_t(i)] >= 0 && i != openNote) members.push_back(i);
      if (members.empty()) continue;
      // The last sounding note of the beat decides the stem direction for the whole group. A value
      // other than 1 or 2 leaves the beat without stems and beams.
      const int32_t shaft = tune->Notes[size_t(firstNote + members.back())].Shaft;
      if (shaft != 1 && shaft != 2) continue;
      const bool up = shaft == 1;
      auto headY = [&](int32_t i) { return 90 - 4 * (tune->Notes[size_t(firstNote + i)].Note7 - 28); };
      // The head covers the columns from centre - 2 to centre + 4, so an upward stem at centre + 5
      // stands just right of it and a downward one at centre - 3 just left.
      auto stemX = [&](int32_t i) { return column[size_t(i)] - 3 + (up ? 8 : 0); };
      // The head nearest the beam sets its height: the highest one for upward stems, the lowest
      // for downward ones. The beam lies 26 pixels beyond it, so no stem of the group is shorter
      // than that.
      int32_t extreme = headY(members.front());
      for (int32_t i : members) extreme = up ? std::min(extreme, headY(i)) : std::max(extreme, headY(i));
      const int32_t beamY = up ? extreme - 26 : extreme + 26;
      for (int32_t i : members) vline(s, stemX(i), headY(i), beamY, noteColour);
      const int32_t bx1 = stemX(members.front()), bx2 = stemX(members.back()) + 1;
      const int32_t b1 = up ? beamY : beamY - 2;
      // With a single note both ends are the same stem, so the beam is one pixel wide and vanishes
      // in it.
      s.FILLRECT(bx1, b1, bx2, b1 + 3, noteColour);
      // The second beam lies 7 pixels nearer to the heads than the first.
      const int32_t b2 = up ? b1 + 7 : b1 - 7;
      for (size_t k = 0; k + 1 < members.size(); ++k) {
        const int32_t a = members[k], b = members[k + 1];
        if (sounds(*tune, firstNote + a + 1) && sounds(*tune, firstNote + b + 1) && b == a + 1)
          s.FILLRECT(stemX(a), b2, stemX(b) + 1, b2 + 3, noteColour);
      }
    }
  }
  return pair.Finish();
}

// ------------------------------------------------------------ digits

namespace {
// Each number is one row of a digit, and its decimal places are the pixels, so 110 sets the second
// and third pixel from the right. The numbers are plain decimals: a zero written in front to fill
// up a row would make the literal octal and change the picture.
constexpr std::array<std::array<int32_t, 7>, 10> kDigits = {{
    {110, 1001, 1001, 1001, 1001, 1001, 110},
    {10, 110, 10, 10, 10, 10, 10},
    {110, 1001, 1, 10, 100, 1000, 1111},
    {110, 1001, 1, 110, 1, 1001, 110},
    {10, 110, 1010, 10010, 11111, 10, 10},
    {1111, 1000, 1110, 1, 1, 1, 1110},
    {110, 1001, 1000, 1110, 1001, 1001, 110},
    {1111, 1, 1, 10, 10, 100, 100},
    {110, 1001, 1001, 110, 1001, 1001, 110},
    {110, 1001, 1001, 111, 1, 1001, 110},
}};
}  // namespace

int32_t PAINTNUMBERWIDTH(int32_t number) {
  // Widened before the sign is changed, because the smallest int32_t has no positive counterpart
  // in 32 bits. A minus sign is not drawn and gets no width.
  int64_t v = number < 0 ? -int64_t(number) : number;
  int32_t digits = 1;
  while (v >= 10) {
    v /= 10;
    ++digits;
  }
  return 5 * digits;
}

void PAINTNUMBERTOPRIGHT(TScanLines& canvas, int32_t number, int32_t x, int32_t y, TColor32 colour) {
  int64_t v = number < 0 ? -int64_t(number) : number;
  int32_t right = x;
  // The digits are drawn from the last to the first, five columns each, with x as the rightmost
  // column. The test comes at the end, so 0 still draws one digit.
  do {
    const auto& rows = kDigits[size_t(v % 10)];
    for (int32_t r = 0; r < 7; ++r) {
      int32_t bits = rows[size_t(r)];
      for (int32_t c = 0; c < 5; ++c, bits /= 10)  // the last decimal place is the rightmost pixel
        if (bits % 10 == 1) pixel(canvas, right - c, y + r, colour);
    }
    right -= 5;
    v /= 10;
  } while (v > 0);
}

void PAINTNUMBERTOPLEFT(TScanLines& canvas, int32_t number, int32_t x, int32_t y, TColor32 colour) {
  // The digits end in column x + width, so column x itself stays empty: a single digit at x = 0
  // covers columns 1 to 5.
  PAINTNUMBERTOPRIGHT(canvas, number, x + PAINTNUMBERWIDTH(number), y, colour);
}

// ------------------------------------------------------------ profiles

std::unique_ptr<TBitmap> PAINTPROFILE5(const std::string& valuesText) {
  // The text holds twelve integers: a first and a second speed for each of five columns, then the
  // column width and the height. The letters H and V may stand among them as switches and are
  // taken out before the split, since readInt would refuse an item that still holds one. An item
  // that is missing or no integer counts as 0.
  std::string text = valuesText.substr(0, 1000);
  const bool grid = text.find('H') != std::string::npos;
  if (grid) text.erase(text.find('H'), 1);
  const bool separators = text.find('V') != std::string::npos;
  if (separators) text.erase(text.find('V'), 1);
  const std::vector<std::string> items = splitCommas(text);
  auto value = [&](size_t k) {
    int32_t v = 0;
    return k < items.size() && readInt(items[k], v) ? v : 0;
  };
  std::array<int32_t, 5> first{}, second{};
  for (size_t i = 0; i < 5; ++i) {
    first[i] = value(2 * i);
    second[i] = value(2 * i + 1);
  }
  const int32_t w = value(10), height = value(11);
  // The scale from 30 to 200 has 34 steps of 5, so the height is rounded down to a multiple of 34.
  // A height of 120 gives r = 3 and hh = 102, and a speed of 115 then stands 85 * 102 / 170 = 51
  // pixels high.
  const int32_t r = height / 34, hh = 34 * r;
  const int64_t bw = 5 * int64_t(w) + 4, bh = int64_t(hh) + 4;
  if (!sideOk(int32_t(std::clamp<int64_t>(bw, -1, kMaxSide + 1)),
              int32_t(std::clamp<int64_t>(bh, -1, kMaxSide + 1)), "profile5_img"))
    return nullptr;
  TCanvasPair pair{int32_t(bw), int32_t(bh)};
  TScanLines& s = *pair.Surface;
  const TColor32 background = TCOLOR2COLOR32(CLTHEMEBG), lightGrey = TCOLOR2COLOR32(CLTHEMEGRAY40),
                 foreground = TCOLOR2COLOR32(CLTHEMEFG);
  const TColor32 green = TCOLOR2COLOR32(0x008000), yellow = TCOLOR2COLOR32(0x00FFFF);
  s.FILLRECT(background);
  const int32_t bottom = 2 + hh;
  auto scaled = [&](int32_t v) { return (v - 30) * hh / 170; };
  // Below a height of 34 r is 0, and the loop would then not move on from its first line. The grid
  // further down has the same guard.
  if (r > 0)
    for (int32_t y = bottom; y >= 2; y -= 2 * r) hline(s, 0, int32_t(bw), y, lightGrey);
  std::array<int32_t, 5> tops{};
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t x1 = 2 + i * w, x2 = 2 + (i + 1) * w;
    int32_t top = bottom;
    if (first[size_t(i)] > 0) {
      top = bottom - scaled(first[size_t(i)]);
      s.FILLRECT(x1, top, x2, bottom, green);
    }
    // The second speed adds a yellow part on top of the green one, from the first speed up to the
    // second, and nothing when it is not higher. A speed of 0 draws no part. top ends as the
    // higher of the two and becomes the outline of the column.
    if (second[size_t(i)] > 0) {
      const int32_t y2 = bottom - scaled(second[size_t(i)]);
      if (y2 < top) s.FILLRECT(x1, y2, x2, top, yellow);
      if (first[size_t(i)] > 0) hline(s, x1, x2, top, foreground);
      top = std::min(top, y2);
    }
    tops[size_t(i)] = top;
    if (grid && r > 0)
      for (int32_t y = bottom; y >= top; y -= r) hline(s, x1, x2, y, lightGrey);
    if (separators && i > 0) vline(s, x1, top, bottom, foreground);
  }
  // The outline: up the left side, along the column tops, down and back.
  std::vector<TPoint> outline{{2, bottom}};
  for (int32_t i = 0; i < 5; ++i) {
    outline.push_back({2 + i * w, tops[size_t(i)]});
    outline.push_back({2 + (i + 1) * w, tops[size_t(i)]});
  }
  outline.push_back({2 + 5 * w, bottom});
  outline.push_back({2, bottom});
  for (size_t k = 0; k + 1 < outline.size(); ++k) {
    const TPoint a = outline[k], b = outline[k + 1];
    // Neighbouring points share their X or their Y, so each leg is upright or level and can be
    // filled as a bar two pixels thick.
    if (a.X == b.X)
      s.FILLRECT(a.X - 1, std::min(a.Y, b.Y) - 1, a.X + 1, std::max(a.Y, b.Y) + 1, foreground);
    else
      s.FILLRECT(std::min(a.X, b.X) - 1, a.Y - 1, std::max(a.X, b.X) + 1, a.Y + 1, foreground);
  }
  return pair.Finish();
}

// Draws one row for each speed from 200 down to 30 in steps of 5. These are 35 rows, and the
// height of 36 leaves an empty one at the bottom. Style 1 adds the speed labels in a 28-pixel
// margin and replaces a row height of 0 with 9; in other styles a height of 0 is refused by
// sideOk.
std::unique_ptr<TBitmap> PAINTPROFILE2(int32_t width, int32_t rowHeight, int32_t green,
                                       int32_t yellow, int32_t limit, int32_t style) {
  const bool labelled = style == 1;
  if (labelled && rowHeight == 0) rowHeight = 9;
  const int32_t margin = labelled ? 28 : 0;
  const int32_t barWidth = labelled ? width - 28 - 5 : width - 4;
  const int64_t height = 36 * int64_t(rowHeight);
  if (!sideOk(width, int32_t(std::clamp<int64_t>(height, -1, kMaxSide + 1)), "profile column"))
    return nullptr;
  TCanvasPair pair{width, int32_t(height)};
  TScanLines& s = *pair.Surface;
  const TColor32 background = TCOLOR2COLOR32(CLTHEMEBG), silver = TCOLOR2COLOR32(CLTHEMESILVER),
                 foreground = TCOLOR2COLOR32(CLTHEMEFG);
  const TColor32 cGreen = TCOLOR2COLOR32(0x008000), cYellow = TCOLOR2COLOR32(0x00FFFF),
                 cRed = TCOLOR2COLOR32(0x0000FF);
  s.FILLRECT(background);
  setFont(s, 8, false);
  const int32_t half = barWidth / 2;
  int32_t row = 0;
  for (int32_t speed = 200; speed >= 30; speed -= 5, ++row) {
    int32_t level = 3;
    TColor32 fill = cGreen;
    bool outlineOnly = false;
    // The order of the tests matters: a speed above limit is blank whatever the others say, then
    // red above yellow, then yellow above green, and green for the rest. With green 120 and yellow
    // 140, row 145 is red, 130 is yellow and 120 is green. When green and limit are both 0, the
    // rows that are not red are drawn as outlines.
    if (limit > 0 && speed > limit) {
      fill = background;
      level = 0;
    } else if (yellow > 0 && speed > yellow) {
      fill = cRed;
      level = 1;
    } else if (green > 0 && speed > green) {
      fill = cYellow;
      level = 2;
    } else if (green == 0 && !(limit > 0 && limit >= speed)) {
      outlineOnly = true;
      level = 0;
    }
    // A row is at least half the bar width long, and each level adds a third of the other half. At
    // width 80 with labels barWidth is 47 and half 23, so levels 0 to 3 give 23, 31, 39 and 47.
    const int32_t length = half + level * (barWidth - half) / 3;
    const int32_t y = row * rowHeight;
    // One pixel less than the row height leaves a gap between the rows.
    const TRect rect{margin, y, margin + length, y + rowHeight - 1};
    if (outlineOnly)
      s.RECTANGLE(rect, 1, silver, C32NONE);
    else
      s.FILLRECT(rect, fill);
    if (labelled && speed % 10 == 0)
      s.TEXTOUT({margin - 3, y + rowHeight / 2}, 9, std::to_string(speed), foreground, true, false);
  }
  return pair.Finish();
}

// ------------------------------------------------------------ progress chart

namespace {

std::string classKey(int32_t c, const char* what) { return "c" + std::to_string(c) + what; }

// "~metrics" > "XX": one node per time stamp with the class speeds. The
// points are found by name through an index made here (points starts
// empty), so that the chart is built in time proportional to its days.
void buildPoints(TXMLNode* node, TXMLNode* points) {
  std::unordered_map<std::string, TXMLNode*> byName;
  // A stamp with ">" makes a path of its name: from then on the points are
  // found as paths are (such data come from no measurement).
  bool indexed = true;
  for (int32_t c = 1; c <= 5; ++c) {
    const TXMLNode* list = node->FINDCHILD("C" + std::to_string(c));
    if (!list) continue;
    std::vector<std::string> entries;
    for (const std::string& item : splitCommas(list->Value)) {
      std::string t = item;
      while (!t.empty() && (t.front() == ' ' || t.front() == '\r' || t.front() == '\n')) t.erase(0, 1);
      while (!t.empty() && (t.back() == ' ' || t.back() == '\r' || t.back() == '\n')) t.pop_back();
      int32_t v = 0;
      // Items that are neither a stamp beginning with "@" nor an integer are dropped before the
      // grouping.
      if (!t.empty() && (t.front() == '@' || readInt(t, v))) entries.push_back(t);
    }
    // The entries are read in threes: stamp, first speed, second speed. In "C2" the text
    // "@5,120,140" makes a point "XD5" with c2m1 = 120 and c2m2 = 140. An incomplete group at the
    // end is ignored.
    for (size_t k = 0; k + 2 < entries.size(); k += 3) {
      std::string stamp = entries[k];
      if (stamp.front() == '@') stamp = "D" + stamp.substr(1);
      const std::string name = "X" + stamp;
      if (name.find('>') != std::string::npos) indexed = false;
      TXMLNode* point = nullptr;
      if (!indexed) {
        // known refers to the slot in the map, so the assignment below also records the new point.
        // Another class with the same stamp then adds its speeds to the same point.
        point = points->FINDNODE(name, true);
      } else if (TXMLNode*& known = byName[name]) {
        point = known;
      } else {
        point = known = points->ADDNEWNODE(name);
      }
      if (!point) continue;
      point->SETATTRIBUTE(classKey(c, "m1"), std::to_string(leadingInt(entries[k + 1])));
      point->SETATTRIBUTE(classKey(c, "m2"), std::to_string(leadingInt(entries[k + 2])));
    }
  }
}

TBGRAPixel bgra(TColor32 c) { return TCOLOR322BGRAPIXEL(c); }

}  // namespace

std::unique_ptr<TBitmap> PAINTPROGRESSCHART(TXMLNode* node) {
  if (!node) return nullptr;
  const int64_t width = node->GETATTRIBUTEINT("width"), height = node->GETATTRIBUTEINT("height");
  if (!sideOk(int32_t(std::clamp<int64_t>(width, -1, kMaxSide + 1)),
              int32_t(std::clamp<int64_t>(height, -1, kMaxSide + 1)), "progress_chart"))
    return nullptr;
  const int32_t w = int32_t(width), h = int32_t(height);
  const int32_t margin = int32_t(std::clamp<int64_t>(node->GETATTRIBUTEDEF("margin", 4), 0, kMaxSide));
  const int32_t stepH = int32_t(std::clamp<int64_t>(node->GETATTRIBUTEINT("step_h"), 0, kMaxSide));
  const int64_t paintRed = node->GETATTRIBUTEINT("paint_red");
  // Old metrics go first, because buildPoints expects an empty list. A chart refused for its size
  // has returned above, so its earlier metrics stay.
  node->DELETENODE("~metrics");
  TXMLNode* metrics = node->ADDNEWNODE("~metrics");
  TXMLNode* points = metrics->ADDNEWNODE("XX");
  buildPoints(node, points);
  // The sorting has to come before the gaps are filled, since a missing speed is copied from the
  // point just before it.
  points->SORTBYNAME(true, false, false);
  // A missing value takes the previous point's.
  for (int32_t k = 1; k < points->Count(); ++k)
    for (int32_t c = 1; c <= 5; ++c)
      for (const char* m : {"m1", "m2"})
        if (!points->GETNODE(k)->HASATTRIBUTE(classKey(c, m)) &&
            points->GETNODE(k - 1)->HASATTRIBUTE(classKey(c, m)))
          points->GETNODE(k)->SETATTRIBUTE(classKey(c, m), points->GETNODE(k - 1)->GETATTRIBUTE(classKey(c, m)));
  const int32_t top = margin, bottom = margin + 34 * stepH;
  const int32_t span = std::max(0, w - 2 * margin);
  // Spread the points; points on the same x merge (the earlier goes).
  {
    const int32_t count = points->Count();
    // Points stand at most 50 pixels apart. With a span of 400, five points would get 100 each and
    // are held at 50, while 101 points get 4. A single point stays at the left margin.
    const double dx = count > 1 ? std::min(50.0, double(span) / (count - 1)) : 0.0;
    for (int32_t k = 0; k < count; ++k)
      points->GETNODE(k)->SETATTRIBUTEINT("x", int64_t(std::lround(margin + k * dx)));
    // Goes backwards, so deleting a point does not shift those still to be compared. The later
    // point of a pair stays; the gaps were filled before, so it already carries the speeds it
    // lacked from the earlier one.
    for (int32_t k = points->Count() - 2; k >= 0; --k)
      if (points->GETNODE(k)->GETATTRIBUTEINT("x") == points->GETNODE(k + 1)->GETATTRIBUTEINT("x"))
        points->DELETENODE(k);
  }
  const int32_t count = points->Count();
  for (int32_t k = 0; k < count; ++k) {
    TXMLNode* p = points->GETNODE(k);
    const int64_t x = p->GETATTRIBUTEINT("x");
    // The first zone begins 10 pixels before its point, as the last ends
    // 10 after its own: a point alone on the chart has a zone around it.
    const int64_t prev = k > 0 ? points->GETNODE(k - 1)->GETATTRIBUTEINT("x") : x - 20;
    const int64_t next = k + 1 < count ? points->GETNODE(k + 1)->GETATTRIBUTEINT("x") : x + 20;
    // Neighbouring zones meet halfway: points at 54 and 104 meet at 79. HOVERPROGRESSCHART counts
    // the left edge in and the right edge out, so at 79 it finds the second point and not both.
    p->SETATTRIBUTEINT("xl", (prev + x) / 2);
    p->SETATTRIBUTEINT("xm", x);
    p->SETATTRIBUTEINT("xr", (x + next) / 2);
    for (int32_t c = 1; c <= 5; ++c)
      for (int32_t m = 1; m <= 2; ++m) {
        const std::string key = classKey(c, m == 1 ? "m1" : "m2");
        if (!p->HASATTRIBUTE(key)) continue;
        const int64_t speed = p->GETATTRIBUTEINT(key);
        // A step of stepH pixels stands for 5 units of speed, with 30 at the bottom line. With
        // margin 4 and stepH 8 bottom is 276, and a speed of 120 gets 276 - 90 * 8 / 5 = 132.
        p->SETATTRIBUTEINT(classKey(c, m == 1 ? "y1" : "y2"), bottom - (speed - 30) * stepH / 5);
      }
  }
  metrics->SETATTRIBUTEINT("Y1", top);
  metrics->SETATTRIBUTEINT("Y2", bottom);
  metrics->SETATTRIBUTEINT("W", w);
  metrics->SETATTRIBUTEINT("H", h);
  metrics->SETATTRIBUTEINT("xl", count > 0 ? points->GETNODE(0)->GETATTRIBUTEINT("xl") : margin);
  metrics->SETATTRIBUTEINT("xr", count > 0 ? points->GETNODE(count - 1)->GETATTRIBUTEINT("xr") : margin);

  TBGRABitmap chart(w, h);
  const TBGRAPixel paper = bgra(c32(CLSTAFFWHITE)), ink = bgra(c32(CLSTAFFBLACK)),
                   grey = bgra(c32(CLSTAFFSILVER));
  chart.Fill(paper);
  // The test keeps the loop from running without end when stepH is 0.
  if (stepH > 0)
    for (int32_t y = bottom; y >= top; y -= stepH) chart.DrawLineAntialias(margin, y, w - margin, y, grey, 1);
  // Brings paint_red into 0..2, negative numbers included, so -1 becomes 2. Mode 0 shows the first
  // speeds, 1 the second ones and 2 both.
  const int64_t mode = ((paintRed % 3) + 3) % 3;
  const TBGRAPixel red{235, 0, 0, 255}, green{0, 128, 0, 255};
  // Which speeds show: the second (red) ones, the first (green) ones.
  const auto shows = [mode](int32_t m) { return m == 2 ? mode != 0 : mode != 1; };
  // The second speeds are drawn first within a class, so its green line lies on top where the two
  // meet.
  for (int32_t c = 1; c <= 5; ++c)
    for (int32_t m = 2; m >= 1; --m) {
      if (!shows(m)) continue;
      const std::string ykey = classKey(c, m == 1 ? "y1" : "y2");
      for (int32_t k = 0; k + 1 < count; ++k) {
        const TXMLNode *a = points->GETNODE(k), *b = points->GETNODE(k + 1);
        if (!a->HASATTRIBUTE(ykey) || !b->HASATTRIBUTE(ykey)) continue;
        chart.DrawLineAntialias(double(a->GETATTRIBUTEINT("x")), double(a->GETATTRIBUTEINT(ykey)),
                                double(b->GETATTRIBUTEINT("x")), double(b->GETATTRIBUTEINT(ykey)),
                                m == 1 ? green : red, 2);
      }
    }
  node->SETATTRIBUTEINT("painted_red", paintRed);
  // Paper margins around the drawing area, then the axes.
  chart.FillRectAntialias(-0.5, -0.5, margin - 0.5, h - 0.5, paper);
  // A speed above 200 or below 30 gets a y outside the drawing area, and these strips cover its
  // lines there. They must therefore follow the lines and come before the axes. Pixel centres lie
  // on whole coordinates, so edges at .5 cover whole pixels.
  chart.FillRectAntialias(w - margin - 0.5, -0.5, w - 0.5, h - 0.5, paper);
  chart.FillRectAntialias(-0.5, -0.5, w - 0.5, top - 0.5, paper);
  chart.FillRectAntialias(-0.5, bottom + 0.5, w - 0.5, h - 0.5, paper);
  chart.DrawLineAntialias(margin, top, margin, bottom, ink, 3);
  chart.DrawLineAntialias(margin, bottom, w - margin, bottom, ink, 3);
  // Each day's speeds as dots over the lines and the axes: a day alone (the
  // first measurement, at the left axis) has no neighbour to join.
  // About a step across: 8 pixels on the progress screen, less on a demo.
  const double dot = std::clamp(stepH * 0.45, 2.0, 4.0);
  for (int32_t k = 0; k < count; ++k) {
    const TXMLNode* p = points->GETNODE(k);
    const double x = double(p->GETATTRIBUTEINT("x"));
    for (int32_t c = 1; c <= 5; ++c)
      for (int32_t m = 2; m >= 1; --m) {
        const std::string ykey = classKey(c, m == 1 ? "y1" : "y2");
        if (!shows(m) || !p->HASATTRIBUTE(ykey)) continue;
        const TBGRAPixel colour = m == 1 ? green : red;
        chart.EllipseAntialias(x, double(p->GETATTRIBUTEINT(ykey)), dot, dot, colour, 0, colour);
      }
  }
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(w, h);
  chart.CopyToCanvas(bitmap->Canvas(), 0, 0);
  return bitmap;
}

void HOVERPROGRESSCHART(TXMLNode* node, int32_t x, int32_t y) {
  if (!node) return;
  TXMLNode* metrics = node->FINDCHILD("~metrics");
  TXMLNode* hover = node->FINDNODE("~hover", true);
  // Read before the attributes are cleared below, to tell whether the pointer has moved to another
  // point.
  const std::string before = hover->GETATTRIBUTE("hover_id");
  TXMLNode* found = nullptr;
  // A position above or below the drawing area finds no point, and neither does a chart that has
  // not been painted yet.
  if (metrics && y >= metrics->GETATTRIBUTEINT("Y1") && y <= metrics->GETATTRIBUTEINT("Y2"))
    if (const TXMLNode* points = metrics->FINDCHILD("XX"))
      for (TXMLNode* p : points->Children())
        if (x >= p->GETATTRIBUTEINT("xl") && x < p->GETATTRIBUTEINT("xr")) {
          found = p;
          break;
        }
  // Clearing also removes "changed" from the call before, so it is there just after a call in
  // which the point changed.
  hover->CLEARATTRIBUTES();
  if (found) {
    // The copy takes over the speeds and positions of the point. hover_id is set after it and
    // holds the point's name for the next comparison.
    hover->COPYATTRIBUTES(found, true);
    hover->SETATTRIBUTE("hover_id", found->Name);
    if (found->Name != before) hover->SETATTRIBUTE("changed", "1");
  } else if (!before.empty()) {
    // The pointer has left the last point, which counts as a change too.
    hover->SETATTRIBUTE("changed", "1");
  }
}

// ------------------------------------------------------------ the painter

void SETCHARTNODECHECK(std::function<bool(TXMLNode*)> check) { chartCheck() = std::move(check); }

void PAINTER(const std::string& requestText, TStream& stream) {
  // What follows a "#" has no part in the painting; without one the whole request is kept.
  std::string request = requestText.substr(0, requestText.find('#'));
  std::unique_ptr<TBitmap> picture;
  auto after = [&](std::string_view key, size_t limit) {
    return request.substr(key.size(), limit);
  };
  int32_t first = 0, second = 0;
  if (request.starts_with("Bar:")) {
    // The bar gets the whole request, because PAINTBAR looks up its flags itself.
    picture = PAINTBAR(request);
  } else if (request.starts_with("profile5_img=")) {
    picture = PAINTPROFILE5(after("profile5_img=", 1000));
  } else if (request.starts_with("profile_img=")) {
    ANALYZEPROFILE(after("profile_img=", 100), first, second);
    // The two numbers become the green and the yellow border and there is no limit, so speeds
    // above the second one are red.
    picture = PAINTPROFILE2(80, 9, first, second, 0, 1);
  } else if (request.starts_with("profile_run=")) {
    ANALYZEPROFILE(after("profile_run=", 100), first, second);
    // Here the second number is the limit, so rows above it are blank and none is red.
    picture = PAINTPROFILE2(80, 9, first, 0, second, 1);
  } else if (request.starts_with("profile_hist=")) {
    ANALYZEPROFILE(after("profile_hist=", 100), first, second);
    // A narrow column without labels, 20 pixels wide and 36 * 5 = 180 high.
    picture = PAINTPROFILE2(20, 5, first, second, 0, 2);
  } else if (request.starts_with("progress_chart=")) {
    const std::string handle = after("progress_chart=", 30);
    TXMLNode* node = STR2XMLNODE(handle);
    // The handle comes from the request text, so the node must also be accepted by the installed
    // check. Without a check the request is logged and nothing is painted.
    if (node && chartCheck() && chartCheck()(node))
      picture = PAINTPROGRESSCHART(node);
    else
      _WARNING("kxv picture progress_chart: " + handle + " is no chart of the speed profile");
  }
  if (!picture) return;
  // A quick zlib level: the pictures are mostly flat colour and stay small.
  const std::string png = picture->SaveToBytes("PNG", 80);
  stream.WriteBuffer(png.data(), int64_t(png.size()));
}

}  // namespace kxv_images

void KXV_IMAGES_INIT() { REGISTERPAINTER("kxv", &kxv_images::PAINTER); }

void KXV_IMAGES_DONE() {
  // Takes out the entries by name, so the list no longer refers to PAINTER after this call.
  std::erase_if(Painters, [](const TPainterEntry& e) { return e.Name == "kxv"; });
}
