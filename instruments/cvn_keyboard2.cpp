/*
 * Draws a row of piano keys, finds the key under the pointer and reports presses, releases and
 * hovers to its owner. BUILDKEYDATA turns the key range and control size into rectangles that
 * painting and hit testing both read, so it runs before either. State setters either repaint at
 * once through DRAWNOW or invalidate and leave the work to Paint. HoverKey is the key under the
 * pointer, while HoverPainted is the one shown in the hover colour; the two may differ. A timer
 * can also play a key on which the pointer merely rests.
 */
#include "instruments/cvn_keyboard2.h"

#include <algorithm>
#include <utility>

#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "instruments/appmusic.h"
#include "platform/gui/gui_screen.h"

namespace {

// Holds the installed callback in a function-local static, so it is constructed on first use
// whatever the order of static initialisation.
std::function<int32_t()>& mouseOverPlaySource() {
  static std::function<int32_t()> source;
  return source;
}

constexpr TColor kDisabledColor = 0xC0C0C0;

// Adding 12 before the second modulo keeps the distance in 0..11 for keys below the tonic: k = 2
// with tonic 7 gives -5, then 7, which is a major degree.
bool isMajorDegree(int32_t k, int32_t tonic) {
  const int32_t d = ((k - tonic) % 12 + 12) % 12;
  return d == 0 || d == 2 || d == 4 || d == 5 || d == 7 || d == 9 || d == 11;
}

int32_t rectWidth(const TRect& r) { return r.Right - r.Left; }
int32_t rectHeight(const TRect& r) { return r.Bottom - r.Top; }

}  // namespace

void SETMOUSEOVERPLAYSOURCE(std::function<int32_t()> source) {
  mouseOverPlaySource() = std::move(source);
}

// Without an installed source the answer is 0, which MYMOUSEMOVE takes as hover play switched off.
int32_t MOUSEOVERPLAYSETTING() {
  const auto& source = mouseOverPlaySource();
  return source ? source() : 0;
}

// ============================================================ life

TVKeyboard2::TVKeyboard2(TComponent* owner) : TPaintBox(owner) {
  for (int32_t k = VKEY2FIRST; k <= VKEY2LAST; ++k) Keys[k - VKEY2FIRST] = TVKey2Rec{};
  BUILDKEYDATA();
  // The three handlers capture this and forward to the methods, so whoever assigns these events
  // anew cuts off hover tracking and the key events.
  OnMouseMove = [this](TObject* s, TShiftState sh, int32_t x, int32_t y) {
    MYMOUSEMOVE(s, sh, x, y);
  };
  OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
    MYMOUSEDOWN(s, b, sh, x, y);
  };
  OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
    MYMOUSEUP(s, b, sh, x, y);
  };
}

// destroying_ keeps SetBounds from snapping the width during teardown, and stopping the timer
// drops the handler that captures this.
TVKeyboard2::~TVKeyboard2() {
  destroying_ = true;
  MOVEOVERSTOP();
}

// Returns nullptr outside VKEY2FIRST..VKEY2LAST. The loops dereference the result unchecked
// because they clamp their limits to that range first.
TVKey2Rec* TVKeyboard2::KEY(int32_t k) {
  return k >= VKEY2FIRST && k <= VKEY2LAST ? &Keys[k - VKEY2FIRST] : nullptr;
}
const TVKey2Rec* TVKeyboard2::KEY(int32_t k) const {
  return k >= VKEY2FIRST && k <= VKEY2LAST ? &Keys[k - VKEY2FIRST] : nullptr;
}

// ============================================================ range and width

void TVKeyboard2::SETKEYLOW(int32_t v) {
  // A black key moves down to the white one below, so the keyboard starts on a full key: 22
  // becomes 21.
  if (!ISWHITE(v)) --v;
  v = std::clamp(v, VKEY2FIRST, VKEY2LAST);
  // The selection edge moves with the range, so a narrower selection has to be set again after the
  // range changes.
  KeyLow = SelLow = v;
  Invalidate();
}

void TVKeyboard2::SETKEYHIGH(int32_t v) {
  // Mirror of SETKEYLOW: a black top key moves up to the next white one, so 106 becomes 107.
  if (!ISWHITE(v)) ++v;
  v = std::clamp(v, VKEY2FIRST, VKEY2LAST);
  KeyHigh = SelHigh = v;
  Invalidate();
}

void TVKeyboard2::SETSELLOW(int32_t v) {
  if (v == SelLow) return;
  SelLow = v;
  Invalidate();
}

void TVKeyboard2::SETSELHIGH(int32_t v) {
  if (v == SelHigh) return;
  SelHigh = v;
  Invalidate();
}

// Counts within the clamped range and gives 0 when KeyLow lies above KeyHigh. The layout and the
// width snapping both divide by this number, so they test for 0 first.
int32_t TVKeyboard2::GETWHITEKEYCOUNT() const {
  int32_t n = 0;
  for (int32_t k = std::max(KeyLow, VKEY2FIRST); k <= std::min(KeyHigh, VKEY2LAST); ++k)
    if (ISWHITE(k)) ++n;
  return n;
}

void TVKeyboard2::SETINTEGRALWIDTH(TIntegralWidth v) {
  if (v == IntegralWidth) return;
  IntegralWidth = v;
  APPLYINTEGRALWIDTH();
}

// Sends the current bounds through SetBounds again, since the snapping is done there.
void TVKeyboard2::APPLYINTEGRALWIDTH() {
  if (IntegralWidth != iwNone) SetBounds(Left(), Top(), Width(), Height());
}

void TVKeyboard2::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // An aligned keyboard is placed by its parent (this call with the room it
  // gives); the width snapped here is the one that stays.
  const int32_t n = GETWHITEKEYCOUNT();
  if (!(ComponentState() & csLoading) && !destroying_ && IntegralWidth != iwNone && n > 0) {
    // A snapped width is a multiple of n plus one, the extra pixel holding the last outline. With
    // n = 52 and width 500 the remainder is 31: iwSmaller gives 469, while iwBigger and iwNearest
    // give 521. The second modulo keeps r positive for a width of 0.
    const int32_t r = ((width - 1) % n + n) % n;
    if (r != 0) {
      switch (IntegralWidth) {
        case iwSmaller:
          width -= r;
          break;
        case iwBigger:
          width += n - r;
          break;
        case iwNearest:
          width = r < n / 2 ? width - r : width + n - r;
          break;
        default:
          break;
      }
    }
  }
  TGraphicControl::SetBounds(left, top, width, height);
}

// ============================================================ layout

void TVKeyboard2::BUILDKEYDATA() {
  // Three passes in fixed order: white rectangles, black ones placed from the white edges, then
  // marks and top parts, which need both.
  const int32_t first = std::max(KeyLow, VKEY2FIRST), last = std::min(KeyHigh, VKEY2LAST);
  const int32_t n = GETWHITEKEYCOUNT();
  const int32_t W = Width(), H = Height();
  BlackHeight = H * 5 / 8;
  // With no white key there is nothing to divide the width by. The key records keep their earlier
  // rectangles, so the painting methods test the white count themselves.
  if (n == 0) {
    BlackWidth = 0;
    MinTopWidth = 0;
    return;
  }
  // A black key is two thirds of a white one in whole pixels: W = 520 with 52 white keys gives 10,
  // then 6.
  const int32_t BW = ((W / n) * 2) / 3, BH = BlackHeight;
  BlackWidth = BW;
  for (int32_t k = first, i = 0; k <= last; ++k) {
    TVKey2Rec& r = *KEY(k);
    r.KeyNumber = k;
    r.White = ISWHITE(k);
    r.Black = !r.White;
    if (!r.White) continue;
    // Computing both edges from i spreads the rounding and leaves no gaps: W = 100 with 7 keys
    // puts edges at 0, 14, 28, 42, 57. The outline is drawn on Right and Bottom themselves, so the
    // last key and the height stop one pixel short to keep it inside the control.
    r.KeyRect = TRect{W * i / n, 0, W * (i + 1) / n - (k == KeyHigh ? 1 : 0), H - 1};
    ++i;
  }
  for (int32_t k = first; k <= last; ++k) {
    TVKey2Rec& r = *KEY(k);
    if (!r.Black) continue;
    const TVKey2Rec* below = k - 1 >= first ? KEY(k - 1) : nullptr;
    // Centres the black key on the right edge of the white key below it. If the range begins with
    // a black key, the control's left edge stands in.
    int32_t left = (below ? below->KeyRect.Right : 0) - BW / 2;
    // C# and F# shift left, D# and A# shift right, as on a real piano; G# (8) stays centred.
    switch (k % 12) {
      case 1:
        left -= BW / 6;
        break;
      case 3:
        left += BW / 6;
        break;
      case 6:
        left -= BW / 4;
        break;
      case 10:
        left += BW / 4;
        break;
      default:
        break;
    }
    r.KeyRect = TRect{left, 0, left + BW, BH};
  }
  MinTopWidth = W;
  for (int32_t k = first; k <= last; ++k) {
    TVKey2Rec& r = *KEY(k);
    // The mark square: one pixel to the right, BW - 1 wide (at least 3),
    // centred, 3 pixels above the key's bottom.
    TRect m = r.KeyRect;
    m.Left += 1;
    m.Right += 1;
    // For a white key 10 wide and BW = 6 the square is 5 wide: the 5 spare pixels are split into 2
    // on the left and 3 on the right.
    const int32_t s = std::max(BW - 1, 3);
    if (rectWidth(m) > s) {
      const int32_t d = rectWidth(m) - s;
      m.Left += d / 2;
      m.Right -= d - d / 2;
    }
    m.Bottom -= 3;
    m.Top = m.Bottom - rectWidth(m);
    r.MarkRect = m;

    TRect t = r.KeyRect;
    t.Bottom = BH;
    if (r.White) {
      // A white key's top part runs only between its black neighbours. The neighbour tests stop at
      // first and last, since records beyond them are not laid out in this call.
      if (k > first && !ISWHITE(k - 1)) t.Left = KEY(k - 1)->KeyRect.Right;
      if (k < last && !ISWHITE(k + 1)) t.Right = KEY(k + 1)->KeyRect.Left;
    }
    r.TopRect = t;
    // The narrowest top part over all the keys limits the font size when names stand at the top,
    // so one size fits every key.
    MinTopWidth = std::min(MinTopWidth, r.White ? rectWidth(t) : rectWidth(r.KeyRect));
  }
}

void TVKeyboard2::CALCKEYOVER(int32_t x, int32_t y) {
  HoverKey = -1;
  // Keys outside the selection are never hit, so they neither hover nor play.
  const int32_t lo = std::max({SelLow, KeyLow, VKEY2FIRST});
  const int32_t hi = std::min({SelHigh, KeyHigh, VKEY2LAST});
  auto inside = [&](const TRect& r) {
    return r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom;
  };
  // The first pass tests only black keys and the second only white ones. A white KeyRect reaches
  // under its black neighbours, so the reverse order would report the white key there.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t k = lo; k <= hi; ++k) {
      const TVKey2Rec& r = *KEY(k);
      if ((pass == 0) == ISWHITE(k)) continue;
      if (inside(r.KeyRect)) {
        HoverKey = k;
        return;
      }
    }
  }
}

// ============================================================ marks and highlights

int32_t TVKeyboard2::GETMARK(int32_t k) const { return INRANGE(k) ? KEY(k)->Mark : 0; }

void TVKeyboard2::SETMARK(int32_t k, int32_t w) {
  if (!INRANGE(k)) return;
  TVKey2Rec& r = *KEY(k);
  // Only the low 16 bits are kept: the low byte selects the colour and the degree label, the high
  // byte the shape and position.
  const uint16_t word = static_cast<uint16_t>(w);
  if (r.Mark == word) return;
  r.Mark = word;
  if (word != 0)
    DRAWMARK(k);
  else
    CLEARMARK(k);
}

void TVKeyboard2::CLEARMARKS() {
  bool removed = false;
  // The open update keeps each SETMARK from drawing on its own; ENDUPDATE then asks for a single
  // repaint.
  BEGINUPDATE();
  for (int32_t k = std::max(KeyLow, VKEY2FIRST); k <= std::min(KeyHigh, VKEY2LAST); ++k)
    if (KEY(k)->Mark != 0) {
      SETMARK(k, 0);
      removed = true;
    }
  ENDUPDATE();
  // Needed when an outer update is still open, as ENDUPDATE does not invalidate in that case.
  if (removed) Invalidate();
}

// Replaces all marks in the range from a byte string in which each key number follows its own
// prefix bytes of 1 to 12. The bytes 6, 4, 60 give key 60 the word 0x0102. A key absent from the
// string loses its mark, and without prefixes 11 and 12 the selection spans the whole range.
void TVKeyboard2::SETMARKS2(const std::string& s) {
  if (APPCLOSING(false)) return;
  LastMarks2 = s;
  int32_t selLow = KeyLow, selHigh = KeyHigh;
  for (int32_t k = std::max(KeyLow, VKEY2FIRST); k <= std::min(KeyHigh, VKEY2LAST); ++k) {
    const size_t at = s.find(static_cast<char>(k));
    uint16_t word = 0;
    if (at != std::string::npos) {
      // Reads backwards from the key byte until a byte outside 1..12, normally the previous key.
      // The order of the prefixes does not matter as their bits are ORed; 6 and 10 together give 2
      // | 4 = 6, the same as prefix 8.
      for (size_t i = at; i > 0; --i) {
        const auto f = static_cast<unsigned char>(s[i - 1]);
        if (f < 1 || f > 12) break;
        switch (f) {
          case 1:
            word |= 0x0200;
            break;
          case 2:
            word |= 0x1000;
            break;
          case 3:
            word |= 0x2000;
            break;
          case 4:
            word |= 0x0100;
            break;
          case 5:
            word |= 0x4000;
            break;
          case 6:
            word |= 2;
            break;
          case 7:
            word |= 3;
            break;
          case 8:
            word |= 6;
            break;
          case 9:
            word |= 7;
            break;
          case 10:
            word |= 4;
            break;
          case 11:
            selLow = k;
            break;
          case 12:
            selHigh = k;
            break;
          default:
            break;
        }
      }
    }
    SETMARK(k, word);
  }
  SelLow = selLow;
  SelHigh = selHigh;
  Invalidate();
}

bool TVKeyboard2::GETHIGHLIGHT(int32_t k) const { return INRANGE(k) && KEY(k)->Highlight; }
bool TVKeyboard2::GETLOWLIGHT(int32_t k) const { return INRANGE(k) && KEY(k)->Lowlight; }

void TVKeyboard2::SETHIGHLIGHT(int32_t k, bool on) {
  if (!INRANGE(k) || KEY(k)->Highlight == on) return;
  KEY(k)->Highlight = on;
  // Inside an update the flag is only stored, and the repaint asked for by the last ENDUPDATE
  // shows it.
  if (UpdateCount == 0) PAINTKEY(k);
}

void TVKeyboard2::BEGINUPDATE() { ++UpdateCount; }

// Updates nest, and only the outermost end repaints. A surplus call leaves the count at 0 but
// still invalidates.
void TVKeyboard2::ENDUPDATE() {
  if (UpdateCount > 0) --UpdateCount;
  if (UpdateCount == 0) Invalidate();
}

// ============================================================ painting

void TVKeyboard2::DRAWNOW(const TRect& r, const std::function<void()>& draw) {
  // During Paint the canvas is ready and the layout fresh, so drawing goes straight ahead.
  if (Painting) {
    draw();
    return;
  }
  const bool direct = BeginDirectDraw();
  if (!direct && !Canvas().Target) return;  // nowhere to draw
  // The control may have been resized since the last layout. Callers pass the key's own KeyRect by
  // reference, so r already holds the new rectangle when EndDirectDraw gets it.
  if (direct) BUILDKEYDATA();
  draw();
  // The rectangle is widened because outlines are drawn on the Right and Bottom coordinates, which
  // a TRect itself excludes.
  if (direct) EndDirectDraw(TRect{r.Left - 1, r.Top - 1, r.Right + 3, r.Bottom + 2});
}

void TVKeyboard2::Paint() {
  ClearInvalidations();
  BUILDKEYDATA();
  // Makes DRAWNOW use the current canvas for the nested calls, and keeps UPDATEHOVERKEY from
  // invalidating while painting runs.
  Painting = true;
  NamesWritten = ShowNoteName;
  for (int32_t k = std::max(KeyLow, VKEY2FIRST); k <= std::min(KeyHigh, VKEY2LAST); ++k)
    PAINTKEY(k);
  Painting = false;
}

// The first match wins: disabled black keys, hover, highlight, then lowlight or outside the
// selection. Hover compares with HoverPainted, which lets MYMOUSEUP drop the hover colour while
// HoverKey still names the key.
TColor TVKeyboard2::KEYCOLOR(int32_t k) const {
  const TVKey2Rec& r = *KEY(k);
  const bool black = !ISWHITE(k);
  if (black && !Enabled()) return kDisabledColor;
  if (Hover && k == HoverPainted) return black ? HoverColorBlack : HoverColorWhite;
  if (r.Highlight) return black ? HighColorBlack : HighColorWhite;
  if (r.Lowlight || k < SelLow || k > SelHigh) return black ? LowColorBlack : LowColorWhite;
  return black ? ColorBlack : ColorWhite;
}

void TVKeyboard2::PAINTKEY(int32_t k) {
  if (!INRANGE(k) || GETWHITEKEYCOUNT() == 0) return;
  DRAWNOW(KEY(k)->KeyRect, [&] {
    if (ISWHITE(k))
      PAINTWHITEKEY(k);
    else
      PAINTBLACKKEY(k);
    // The order layers the key: body, custom drawing, mark, then names. Each later step would be
    // covered if it ran before the body.
    if (OnDrawKey) OnDrawKey(this, k);
    if (KEY(k)->Mark != 0) DRAWMARK(k);
    if (ShowNoteName)
      for (int32_t j = std::max(KeyLow, VKEY2FIRST); j <= std::min(KeyHigh, VKEY2LAST); ++j)
        if (NAMESHOWN(j)) WRITENOTENAME(j, true, false);
  });
}

void TVKeyboard2::PAINTBLACKKEY(int32_t k) {
  if (!Visible()) return;
  TVKey2Rec& r = *KEY(k);
  TCanvas& c = Canvas();
  // Remembered so that CLEARMARK can fill the mark's place with the colour the key was last
  // painted in.
  r.PaintColor = KEYCOLOR(k);
  const TRect& kr = r.KeyRect;
  c.Brush.Style = bsSolid;
  c.Brush.Color = r.PaintColor;
  c.FillRect(TRect{kr.Left + 1, kr.Top + 1, kr.Right, kr.Bottom});
  c.Pen.Style = psSolid;
  c.Pen.Width = 1;
  c.Pen.Color = Enabled() ? 0x000000 : kDisabledColor;
  c.Polyline({{kr.Left, kr.Bottom},
              {kr.Left, kr.Top},
              {kr.Right, kr.Top},
              {kr.Right, kr.Bottom},
              {kr.Left, kr.Bottom}});
}

void TVKeyboard2::PAINTWHITEKEY(int32_t k) {
  if (!Visible()) return;
  TVKey2Rec& r = *KEY(k);
  TCanvas& c = Canvas();
  r.PaintColor = KEYCOLOR(k);
  const TRect& kr = r.KeyRect;
  const TRect& t = r.TopRect;
  const int32_t BH = BlackHeight;
  c.Brush.Style = bsSolid;
  c.Brush.Color = r.PaintColor;
  // The body is filled in two parts, the narrowed top and the full-width bottom, so that painting
  // a white key leaves its black neighbours intact.
  c.FillRect(TRect{t.Left + 1, kr.Top + 1, t.Right, BH + 1});
  c.FillRect(TRect{kr.Left + 1, BH + 1, kr.Right, kr.Bottom});
  c.Pen.Style = psSolid;
  c.Pen.Width = 1;
  c.Pen.Color = Enabled() ? 0x000000 : kDisabledColor;
  // Traces the outline from the bottom left, adding a step at BlackHeight only on a side where a
  // black key cuts in. A white key without black neighbours gets a plain rectangle.
  std::vector<TPoint> path{{kr.Left, kr.Bottom}, {kr.Right, kr.Bottom}};
  if (t.Right < kr.Right) {
    path.push_back({kr.Right, BH});
    path.push_back({t.Right, BH});
  }
  path.push_back({t.Right, kr.Top});
  path.push_back({t.Left, kr.Top});
  if (t.Left > kr.Left) {
    path.push_back({t.Left, BH});
    path.push_back({kr.Left, BH});
  }
  path.push_back({kr.Left, kr.Bottom});
  c.Polyline(path);
}

TColor TVKeyboard2::MARKCOLOR(int32_t k, int32_t word) const {
  // The whole low byte is compared, degree bits included: 0x52 is not code 2 and falls through to
  // ColorMark.
  const int32_t code = word & 0xFF;
  const bool white = ISWHITE(k);
  // Codes 1 and 9 depend on the key: 1 takes the key's own basic shade, 9 the opposite one.
  if (code == 1) return white ? 0xFFFFFF : 0x000000;
  if (code == 9) return white ? 0x000000 : 0xFFFFFF;
  if (code == 2 || code == 101 || (code >= 221 && code <= 228)) return 0x0000FF;
  if (code == 3 || code == 102 || (code >= 211 && code <= 218)) return 0x00FFFF;
  if (code == 4) return 0xC0C0C0;
  if (code == 5 || code == 103 || (code >= 201 && code <= 208)) return 0xF0F0F0;
  if (code == 6) return 0x00FF00;
  if (code == 7) return 0xFFFFFF;
  if (code == 8) return 0x008000;
  return ColorMark;
}

void TVKeyboard2::DRAWMARK(int32_t k) {
  // Nothing is drawn while an update is open; the mark word is already stored, and the repaint
  // after ENDUPDATE shows it.
  if (!Visible() || UpdateCount > 0 || !INRANGE(k) || GETWHITEKEYCOUNT() == 0) return;
  DRAWNOW(KEY(k)->KeyRect, [&] {
    const TVKey2Rec& key = *KEY(k);
    const int32_t word = key.Mark;
    TCanvas& c = Canvas();
    // A custom handler replaces the built-in drawing entirely, the degree label included.
    if (OnDrawMark) {
      OnDrawMark(c, k, word, key.MarkRect);
      return;
    }
    TRect r = key.MarkRect;
    const int32_t shape = word >> 8;
    // The shape bits 0x01 and 0x02 shrink the mark by a fifth or a quarter on each side: 20 pixels
    // become 12 or 10. If both are set, 0x01 wins.
    if (shape & 0x01) {
      const int32_t dx = rectWidth(r) / 5, dy = rectHeight(r) / 5;
      r = TRect{r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy};
    } else if (shape & 0x02) {
      const int32_t dx = rectWidth(r) / 4, dy = rectHeight(r) / 4;
      r = TRect{r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy};
    }
    c.Brush.Style = bsSolid;
    c.Brush.Color = MARKCOLOR(k, word);
    c.Pen.Style = psSolid;
    c.Pen.Width = 1;
    c.Pen.Color = ISWHITE(k) ? 0x000000 : 0xFFFFFF;
    // Very narrow keys can leave a mark with no extent: white keys one pixel wide make BW 0. Each
    // empty direction is grown to 5 pixels so that something shows.
    if (rectHeight(r) == 0) {
      r.Top -= 4;
      r.Bottom += 1;
    }
    if (rectWidth(r) == 0) {
      r.Left -= 2;
      r.Right += 3;
    }
    // Moves the mark without resizing it, to 2 pixels inside the key's left edge, or its right
    // edge for 0x20.
    if (shape & 0x10) {
      const int32_t d = key.KeyRect.Left + 2 - r.Left;
      r.Left += d;
      r.Right += d;
    } else if (shape & 0x20) {
      const int32_t d = key.KeyRect.Right - 2 - r.Right;
      r.Left += d;
      r.Right += d;
    }
    // Draws a diagonal cross instead of an ellipse: h is the reach from the centre and q the depth
    // of the notches. With h = 8 and q = 4 the arms end between (4, 8) and (8, 4) from the centre.
    if (shape & 0x40) {
      const int32_t cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
      const int32_t h = rectWidth(r) / 2, q = h / 2;
      c.Polygon({{cx, cy - q},
                 {cx - (h - q), cy - h},
                 {cx - h, cy - (h - q)},
                 {cx - q, cy},
                 {cx - h, cy + (h - q)},
                 {cx - (h - q), cy + h},
                 {cx, cy + q},
                 {cx + (h - q), cy + h},
                 {cx + h, cy + (h - q)},
                 {cx + q, cy},
                 {cx + h, cy - (h - q)},
                 {cx + (h - q), cy - h},
                 {cx, cy - q}});
    } else {
      c.Ellipse(r);
    }
    static const char* const labels[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "B"};
    // The upper half of the low byte picks the label: 0x52 gives 5, so V. Values 0 and 9 to 15
    // draw no text.
    const int32_t degree = (word & 0xF0) >> 4;
    if (degree >= 1 && degree <= 8) {
      const std::string text = labels[degree];
      c.Font.Name = CVN_FONT;
      c.Font.Size = 8;
      c.Font.Color = 0x000000;
      c.Font.Style = 0;
      c.Brush.Style = bsClear;
      // The clear brush keeps the text from painting a box over the mark; the solid style is
      // restored for later drawing.
      c.TextOut(r.Left + (rectWidth(r) - c.TextWidth(text)) / 2,
                r.Top + (rectHeight(r) - c.TextHeight(text)) / 2, text);
      c.Brush.Style = bsSolid;
    }
  });
}

void TVKeyboard2::CLEARMARK(int32_t k) {
  LastMarks2.clear();
  if (!Visible() || UpdateCount > 0 || !INRANGE(k) || GETWHITEKEYCOUNT() == 0) return;
  DRAWNOW(KEY(k)->KeyRect, [&] {
    const TVKey2Rec& key = *KEY(k);
    Canvas().Brush.Style = bsSolid;
    Canvas().Brush.Color = key.PaintColor;
    Canvas().FillRect(key.MarkRect);
  });
}

// ============================================================ note names

bool TVKeyboard2::NAMESHOWN(int32_t k) const {
  // Both filters must let the key through, so with both on only white keys of the chosen scale are
  // named.
  if (ShowDiatonic && !isMajorDegree(k, DiatonicKey)) return false;
  if (ShowNaturalOnly && !ISWHITE(k)) return false;
  return true;
}

std::string TVKeyboard2::NOTENAME(int32_t k) const {
  // G flat major (tonic 6) spells its fourth degree Cb, where the usual name for that key would be
  // B.
  if (ShowDiatonic && DiatonicKey == 6 && !NoteNameSharp && k % 12 == 11) return "Cb";
  return GETNOTENAME(k, NoteNameSharp, false);
}

// Wipes the name's area if clearFirst is set or show is false, then writes the name if show is
// true. PAINTKEY passes clearFirst as false since wiping would remove the marks and custom drawing
// beneath.
void TVKeyboard2::WRITENOTENAME(int32_t k, bool show, bool clearFirst) {
  if (!Visible() || !INRANGE(k) || GETWHITEKEYCOUNT() == 0) return;
  DRAWNOW(KEY(k)->KeyRect, [&] {
    const TVKey2Rec& r = *KEY(k);
    const bool white = ISWHITE(k);
    const bool hovered = Hover && k == HoverKey;
    TCanvas& c = Canvas();
    c.Brush.Style = bsSolid;
    c.Brush.Color =
        white ? (hovered ? HighColorWhite : ColorWhite) : (hovered ? HighColorBlack : ColorBlack);
    const int32_t BH = BlackHeight;
    if (clearFirst || !show) {
      TRect a = r.KeyRect;
      // At the top, a white key's area is narrowed to the gap between its black neighbours, so
      // wiping its name does not cut into them. Otherwise white keys are wiped only below the
      // black ones.
      if (NoteNameOnTop) {
        a.Bottom = std::min(a.Bottom, BH);
        a = TRect{a.Left + 1, a.Top + 1, a.Right - 1, a.Bottom - 1};
        if (white) {
          if (const TVKey2Rec* b = KEY(k - 1); b && b->Black && k > KeyLow)
            a.Left = std::max(a.Left, b->KeyRect.Right + 1);
          if (const TVKey2Rec* u = KEY(k + 1); u && u->Black && k < KeyHigh)
            a.Right = std::min(a.Right, u->KeyRect.Left);
        }
      } else {
        a = TRect{a.Left + 1, white ? BH + 2 : a.Top + 1, a.Right - 1, a.Bottom - 1};
      }
      c.FillRect(a);
    }
    if (!show) return;
    const std::string name = NOTENAME(k);
    c.Font.Name = CVN_FONT;
    c.Font.Style = 0;
    c.Font.Color = white ? ColorBlack : ColorWhite;
    // The size shrinks from 12 towards 6 until "G#" fits. Measuring that fixed text instead of the
    // key's own name gives all names the same size.
    const int32_t room = NoteNameOnTop ? MinTopWidth : BlackWidth;
    c.Font.Size = 12;
    while (c.Font.Size > 6 && c.TextWidth("G#") > room) --c.Font.Size;
    const int32_t tw = c.TextWidth(name);
    int32_t x, y;
    if (NoteNameOnTop) {
      x = r.TopRect.Left + (rectWidth(r.TopRect) - tw) / 2;
      y = 2;
    } else {
      x = r.KeyRect.Left + (rectWidth(r.KeyRect) - tw) / 2;
      // Names on white keys start just below the black keys; on black keys they end 3 pixels above
      // the bottom edge.
      y = white ? BH + 3 : BH - 3 - c.TextHeight("H");
    }
    c.TextOut(x, y, name);
  });
}

void TVKeyboard2::WRITENOTENAMES() {
  NamesWritten = true;
  for (int32_t k = std::max(KeyLow, VKEY2FIRST); k <= std::min(KeyHigh, VKEY2LAST); ++k)
    if (NAMESHOWN(k)) WRITENOTENAME(k, true, true);
}

void TVKeyboard2::CLEARNOTENAMES() {
  // NamesWritten records whether names are on the canvas, so keys without names are not wiped
  // needlessly.
  if (!NamesWritten) return;
  for (int32_t k = std::max(KeyLow, VKEY2FIRST); k <= std::min(KeyHigh, VKEY2LAST); ++k)
    WRITENOTENAME(k, false, true);
  NamesWritten = false;
}

void TVKeyboard2::SETSHOWNOTENAME(bool v) {
  if (v == ShowNoteName) return;
  ShowNoteName = v;
  if (v)
    WRITENOTENAMES();
  else
    CLEARNOTENAMES();
}

void TVKeyboard2::SETNOTENAMESHARP(bool v) {
  if (v == NoteNameSharp) return;
  NoteNameSharp = v;
  // Rewriting wipes each name first, because the old and new spellings would otherwise lie over
  // each other.
  if (ShowNoteName) WRITENOTENAMES();
}

void TVKeyboard2::SETSHOWNATURALONLY(bool v) {
  if (v == ShowNaturalOnly) return;
  ShowNaturalOnly = v;
  if (!NamesWritten) return;
  // White keys pass this filter either way, so only the black ones are rewritten or wiped.
  for (int32_t k = std::max(KeyLow, VKEY2FIRST); k <= std::min(KeyHigh, VKEY2LAST); ++k)
    if (!ISWHITE(k)) WRITENOTENAME(k, !v, true);
}

void TVKeyboard2::SETSHOWDIATONIC(bool v) {
  ShowDiatonic = v;
  Invalidate();
}

void TVKeyboard2::SETDIATONICKEY(int32_t v) {
  // Folds any value into 0..11, negative ones included: -1 becomes 11.
  DiatonicKey = (v % 12 + 12) % 12;
  Invalidate();
}

void TVKeyboard2::SETNOTENAMEONTOP(bool v) {
  NoteNameOnTop = v;
  Invalidate();
}

// ============================================================ mouse

void TVKeyboard2::UPDATEHOVERKEY() {
  // HoverPainted changes only here and in MYMOUSEUP; the repaint is skipped when the shown key is
  // already right.
  if (Painting || HoverPainted == HoverKey) return;
  HoverPainted = HoverKey;
  Invalidate();
}

void TVKeyboard2::MYMOUSEMOVE(TObject*, TShiftState, int32_t x, int32_t y) {
  // Hit testing reads the stored rectangles, which may be older than the control's present size.
  BUILDKEYDATA();
  const int32_t before = HoverKey;
  CALCKEYOVER(x, y);
  if (HoverKey != before) {
    // Must come before MOVEOVERSTART, which takes its candidate key from HoverPainted.
    UPDATEHOVERKEY();
    if (OnKeyOver) OnKeyOver(this, mbLeft, HoverKey);
    const int32_t setting = MOUSEOVERPLAYSETTING();
    if (HoverKey > 10 && setting > 0) {
      // The setting shortens the wait: 1 gives 800 ms, 2 gives 600, and 3 or more gives 400. The
      // null handler makes the tick fall back on OnKeyDown.
      MOVEOVERSTART(std::max(0, 400 - (setting - 1) * 200) + 400, nullptr);
      // MOVEOVERSTART marks the present key as already played; resetting that lets the key under
      // the pointer be played once the wait is over.
      MoveOverPlayed = 0;
      MOVEOVERTICK();
    } else {
      MOVEOVERSTOP();
    }
  }
  LastMouse = ClientToScreen(TPoint{x, y});
}

void TVKeyboard2::MYMOUSEDOWN(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  // A click plays the key itself, so the pending hover play is dropped to keep it from sounding a
  // second time.
  MOVEOVERSTOP();
  LastButton = button;
  if (OnKeyDown) OnKeyDown(this, button, HoverKey);
}

void TVKeyboard2::MYMOUSEUP(TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
  LastButton = button;
  if (OnKeyUp) OnKeyUp(this, button, HoverKey);
  // A key played by a click returns to its own colour (and shows its marks)
  // while the pointer rests on it: the hover colour comes back when the
  // pointer moves onto another key, or leaves and comes back.
  if (Hover && HoverKey >= 10 && HoverPainted == HoverKey && !Painting) {
    HoverPainted = -1;
    Invalidate();
  }
}

// A point outside every key runs the normal path: HoverKey becomes -1, OnKeyOver hears of it and
// hover play stops.
void TVKeyboard2::HOVERCLEAR() { MYMOUSEMOVE(this, 0, -1, -1); }

void TVKeyboard2::HOVERCHECK() {
  if (HoverKey < 10) return;
  TPoint p;
  if (!platform::CursorPos(p)) return;
  // A pointer that has not moved since the last check needs no work. LastMouse is in screen
  // coordinates, as CursorPos is.
  if (p.X == LastMouse.X && p.Y == LastMouse.Y) return;
  LastMouse = p;
  const TPoint c = ScreenToClient(p);
  if (c.X < 0 || c.X >= Width() || c.Y < 0 || c.Y >= Height()) HOVERCLEAR();
}

void TVKeyboard2::MouseLeave() {
  // HOVERCHECK clears the hover only if the pointer has moved and is really outside the control.
  if (HoverKey >= 0) HOVERCHECK();
  TPaintBox::MouseLeave();
}

// ============================================================ move-over play

void TVKeyboard2::MOVEOVERSTART(int32_t delay, TOnKeyEvent handler) {
  MoveOverDelay = std::max(delay, 200);
  MoveOverPlayed = MoveOverCandidate = HoverPainted;
  MoveOverStart = GETTICKCOUNT64();
  OnMoveOver = std::move(handler);
  if (!MoveOverTimer) {
    MoveOverTimer = new TTimer(this);
    MoveOverTimer->SetInterval(20);
  }
  MoveOverTimer->OnTimer = [this](TObject*) { ONMOVEOVERTIMER(); };
  MoveOverTimer->SetEnabled(true);
}

void TVKeyboard2::MOVEOVERTICK() {
  // A start time of 0 means that no wait is running.
  if (MoveOverStart == 0 || HoverPainted == MoveOverPlayed) return;
  if (HoverPainted != MoveOverCandidate) {
    MoveOverCandidate = HoverPainted;
    // Moving to another key starts the wait again. -10 matches no key and no cleared hover, so the
    // new candidate does not count as played.
    MoveOverPlayed = -10;
    MoveOverStart = GETTICKCOUNT64();
    return;
  }
  if (GETTICKCOUNT64() - MoveOverStart <= MoveOverDelay) return;
  // Saved first because MOVEOVERSTOP resets the candidate. Stopping before the handler runs means
  // one rest on a key plays it once, and a handler that starts a new wait is not undone.
  const int32_t key = MoveOverCandidate;
  MOVEOVERSTOP();
  // Copies: the handler may set the events anew.
  const TOnKeyEvent play = OnMoveOver ? OnMoveOver : OnKeyDown;
  OnMoveOver = nullptr;
  // mbExtra1 is passed as the button, so a handler can tell a key played by resting from a click.
  if (play) play(this, mbExtra1, key);
}

void TVKeyboard2::ONMOVEOVERTIMER() {
  if (!MoveOverTimer) return;
  // Unhooked during the tick, so a play handler that lets further timer messages through does not
  // re-enter it. It is hooked again only if a wait is still running.
  MoveOverTimer->OnTimer = nullptr;
  MOVEOVERTICK();
  if (MoveOverStart != 0 && MoveOverTimer)
    MoveOverTimer->OnTimer = [this](TObject*) { ONMOVEOVERTIMER(); };
}

// Can be called with no wait running or no timer yet. OnMoveOver is left alone because
// MOVEOVERTICK reads it just after this call.
void TVKeyboard2::MOVEOVERSTOP() {
  MoveOverPlayed = MoveOverCandidate = 0;
  MoveOverStart = 0;
  if (MoveOverTimer) {
    MoveOverTimer->SetEnabled(false);
    MoveOverTimer->OnTimer = nullptr;
  }
}
