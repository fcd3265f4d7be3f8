/*
 * Lays out, paints and tracks the mouse on a piano keyboard, either alone or as the keyboard view
 * of a TAxe that owns it. BUILDKEYDATA turns the control's size and key span into rectangles per
 * key, and painting, hit tests, marks and the red square all read those rectangles, so they are as
 * fresh as the last layout. Mouse moves set HoverKey, which is copied to HoverPainted to trigger a
 * repaint and is also the key that press and release events report. With a host, the marks and the
 * red square's state are the host's; without one, the keyboard keeps its own.
 */
#include "instruments/cvn_keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "instruments/appmusic.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_instrument.h"
#include "platform/gui/gui_cursor.h"
#include "platform/gui/gui_screen.h"

namespace {

bool inRect(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

}  // namespace

TVirtualKeyboard::TVirtualKeyboard(TComponent* owner) : TMvmAxe(owner) {
  // The owner decides the mode: a TAxe becomes the host, while any other owner, or none, leaves
  // Host null and the keyboard on its own state.
  Host = dynamic_cast<TAxe*>(owner);
  BUILDKEYDATA();
  if (Host) {
    // Borrowed from the host, so both views show the same marks; only ownMarks_ belongs to the
    // keyboard.
    MarkInfo = Host->MarkInfo.get();
  } else {
    ownMarks_ = std::make_unique<TMarkInfo>(nullptr);
    ownMarks_->KeyboardLayout = true;
    ownMarks_->DEFAULTMARKPROPERTIES(static_cast<TFretboardNotation>(3));
    MarkInfo = ownMarks_.get();
  }
  RANGEUPDATE();
}

TVirtualKeyboard::~TVirtualKeyboard() {
  // Set first so that a SetBounds arriving during destruction no longer snaps the width. MarkInfo
  // is cleared before ownMarks_ because it may point into it.
  destroying_ = true;
  MarkInfo = nullptr;
  ownMarks_.reset();
}

void TVirtualKeyboard::LOADED() {
  TMvmAxe::LOADED();
  // Handlers assigned before loading are kept and called from within MYMOUSEDOWN and MYMOUSEUP.
  // This is meant to run once: a second run would save the wrapper itself, which would then call
  // itself. A handler assigned later replaces the wrapper and its key events.
  if (OnMouseDown) savedDown_ = OnMouseDown;
  OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
    MYMOUSEDOWN(s, b, sh, x, y);
  };
  if (OnMouseUp) savedUp_ = OnMouseUp;
  OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int32_t x, int32_t y) {
    MYMOUSEUP(s, b, sh, x, y);
  };
}

TVirtualKeyRec* TVirtualKeyboard::KEY(int32_t k) {
  // Key numbers are offset by VKEYFIRST into the records, so key 60 is record 48. Callers outside
  // a clamped loop must test for nullptr.
  if (k < VKEYFIRST || k > VKEYLAST) return nullptr;
  return &Keys[static_cast<size_t>(k - VKEYFIRST)];
}

const TVirtualKeyRec* TVirtualKeyboard::KEY(int32_t k) const {
  if (k < VKEYFIRST || k > VKEYLAST) return nullptr;
  return &Keys[static_cast<size_t>(k - VKEYFIRST)];
}

int32_t TVirtualKeyboard::WHITECOUNT() const {
  int32_t n = 0;
  for (int32_t k = std::max(FIRSTKEY(), VKEYFIRST); k <= std::min(LASTKEY(), VKEYLAST); ++k)
    if (ISWHITE(k)) ++n;
  return n;
}

// ============================================================ layout

void TVirtualKeyboard::BUILDKEYDATA() {
  KeyArea = TRect{MarginLeft, MarginTop, Width() - MarginRight, Height() - MarginBottom};
  KeyAreaWidth = KeyArea.Right - KeyArea.Left;
  KeyAreaHeight = KeyArea.Bottom - KeyArea.Top;
  BlackHeight = KeyAreaHeight * 5 / 8;
  BlackBottom = KeyArea.Top + BlackHeight;
  // The span is cut to the keys that have records, which is why the loops below can dereference
  // KEY(k) without a test.
  const int32_t first = std::max(FIRSTKEY(), VKEYFIRST), last = std::min(LASTKEY(), VKEYLAST);
  for (int32_t k = first; k <= last; ++k) {
    TVirtualKeyRec& r = *KEY(k);
    r.White = ISWHITE(k);
    r.Black = ISBLACK(k);
  }
  const int32_t n = WHITECOUNT();
  // Without white keys there is nothing to divide the width by. The rectangles keep their old
  // values, and Paint skips the keys in the same case.
  if (n == 0) {
    BlackWidth = 0;
    return;
  }
  // Black keys are two thirds of a white key in whole pixels: 700 pixels for 14 white keys give 50
  // each and a black width of 33.
  const int32_t W = KeyAreaWidth, BW = ((W / n) * 2) / 3;
  BlackWidth = BW;
  int32_t i = 0;
  for (int32_t k = first; k <= last; ++k) {
    TVirtualKeyRec& r = *KEY(k);
    if (!r.White) continue;
    // Each edge is computed from the full width rather than by adding a rounded key width, so the
    // remainder is spread out and no gap builds up. For 100 pixels and 7 keys the edges are 0, 14,
    // 28, 42, 57, 71, 85 and 100. The last key gives up one pixel because its outline is drawn on
    // the Right column itself.
    r.KeyRect.Left = KeyArea.Left + W * i / n;
    r.KeyRect.Right = KeyArea.Left + W * (i + 1) / n - (i == n - 1 ? 1 : 0);
    r.KeyRect.Top = KeyArea.Top;
    r.KeyRect.Bottom = KeyArea.Bottom - 1;
    ++i;
  }
  // Black keys need a pass of their own after the white ones, since each is centred on the right
  // edge of the white key below it.
  for (int32_t k = first; k <= last; ++k) {
    TVirtualKeyRec& r = *KEY(k);
    if (!r.Black) continue;
    const TVirtualKeyRec* below = KEY(k - 1);
    const int32_t lowerRight = below ? below->KeyRect.Right : KeyArea.Left;
    r.KeyRect.Left = lowerRight - BW / 2;
    r.KeyRect.Right = r.KeyRect.Left + BW;
    r.KeyRect.Top = KeyArea.Top;
    r.KeyRect.Bottom = BlackBottom;
    int32_t shift = 0;
    // C sharp and F sharp move left, D sharp and A sharp move right, and G sharp stays centred, as
    // on a real piano. With a black width of 33 the shifts are 5 pixels in the group of two and 8
    // in the group of three.
    switch (k % 12) {
      case 1: shift = -(BW / 6); break;
      case 3: shift = BW / 6; break;
      case 6: shift = -(BW / 4); break;
      case 10: shift = BW / 4; break;
      default: break;
    }
    r.KeyRect.Left += shift;
    r.KeyRect.Right += shift;
  }
  // Marks on white and black keys get the same size, taken from the black width.
  const int32_t side = std::max(BW - 1, 3);
  for (int32_t k = first; k <= last; ++k) {
    TVirtualKeyRec& r = *KEY(k);
    TRect m = r.KeyRect;
    m.Left += 1;
    m.Right += 1;
    // Centred at the side's width, narrower keys included (d below 0).
    const int32_t d = (m.Right - m.Left) - side;
    // The halves are split so that the width comes out as exactly side even when d is odd. A 50
    // pixel white key with side 32 has d 18 and loses 9 pixels at each end.
    m.Left += d / 2;
    m.Right -= d - d / 2;
    m.Bottom -= 3;
    m.Top = m.Bottom - (m.Right - m.Left);
    // An odd width gives the mark a true middle column; 32 becomes 31, while the height keeps the
    // earlier value.
    if ((m.Right - m.Left) % 2 == 0) m.Right -= 1;
    r.MarkRect = m;
  }
  // TopRect is the part of a white key left visible between its black neighbours, so this pass has
  // to follow the black keys' shifts. Neighbours beyond the span are not consulted, because their
  // rectangles were not laid out here.
  for (int32_t k = first; k <= last; ++k) {
    TVirtualKeyRec& r = *KEY(k);
    r.TopRect = r.KeyRect;
    r.TopRect.Bottom = BlackBottom;
    if (!r.White) continue;
    if (k > first && ISBLACK(k - 1)) r.TopRect.Left = KEY(k - 1)->KeyRect.Right;
    if (k < last && ISBLACK(k + 1)) r.TopRect.Right = KEY(k + 1)->KeyRect.Left;
  }
}

void TVirtualKeyboard::CALCKEYOVER(int32_t x, int32_t y) {
  HoverKey = -1;
  const int32_t first = std::max(FIRSTKEY(), VKEYFIRST), last = std::min(LASTKEY(), VKEYLAST);
  // Black keys are tested first because they lie on top of the white rectangles. A point in the
  // overlap must find the black key, and a point on no key leaves -1.
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t k = first; k <= last; ++k) {
      const TVirtualKeyRec& r = *KEY(k);
      if ((pass == 0 ? r.Black : r.White) && inRect(r.KeyRect, x, y)) {
        HoverKey = k;
        return;
      }
    }
}

// ============================================================ range and properties

void TVirtualKeyboard::SETRANGEMIN(int32_t v) {
  RangeMin = v;
  RANGEUPDATE();
}

void TVirtualKeyboard::SETRANGEMAX(int32_t v) {
  RangeMax = v;
  RANGEUPDATE();
}

void TVirtualKeyboard::RANGECLEAR() {
  KeyText.clear();
  Offset = 0;
  RangeMin = RangeMax = 0;
  RANGEUPDATE();
}

void TVirtualKeyboard::RANGEUPDATE() {
  const int32_t first = FIRSTKEY(), last = LASTKEY();
  // Each bound is checked by itself, and one outside the key span falls back to that end of the
  // span. With keys 36 to 84, RangeMin 40 and RangeMax 0 give the effective range 40 to 84.
  EffMin = (first <= RangeMin && RangeMin <= last) ? RangeMin : first;
  EffMax = (first <= RangeMax && RangeMax <= last) ? RangeMax : last;
}

void TVirtualKeyboard::SETHIGHLIGHT(int32_t k, bool on) {
  if (k < FIRSTKEY() || k > LASTKEY()) return;
  TVirtualKeyRec* r = KEY(k);
  if (!r || r->Highlight == on) return;
  r->Highlight = on;
  Invalidate();
}

void TVirtualKeyboard::CLEARHIGHLIGHTS() {
  for (int32_t k = FIRSTKEY(); k <= LASTKEY(); ++k) SETHIGHLIGHT(k, false);
  Invalidate();
}

// The key records hold 12..108 only, so the ends stay inside.
void TVirtualKeyboard::SETKEYLOW(int32_t v) {
  // The span has to begin on a white key, as black keys are placed from the white key below: 61
  // becomes 60. The limits 12 and 108 are both C, so clamping keeps a white end.
  if (ISBLACK(v)) --v;
  v = std::clamp(v, VKEYFIRST, VKEYLAST);
  // A trim belongs to the old end key and is dropped when that key changes; setting the same key
  // again keeps it.
  if (v != KeyLow) TrimLow = 0;
  KeyLow = v;
  OwnRedLow = v;
  RANGEUPDATE();
  Invalidate();
}

void TVirtualKeyboard::SETKEYHIGH(int32_t v) {
  // The upper end moves outwards to a white key, so 70 becomes 71.
  if (ISBLACK(v)) ++v;
  v = std::clamp(v, VKEYFIRST, VKEYLAST);
  if (v != KeyHigh) TrimHigh = 0;
  KeyHigh = v;
  OwnRedHigh = v;
  RANGEUPDATE();
  Invalidate();
}

void TVirtualKeyboard::SETINTEGRALWIDTH(TIntegralWidth v) {
  IntegralWidth = v;
  // Passing the present bounds again makes the new snapping rule take effect at once.
  if (v != iwNone) SetBounds(Left(), Top(), Width(), Height());
}

void TVirtualKeyboard::SETSHOWDIATONIC(bool v) {
  ShowDiatonic = v;
  recomputeNames();
  Invalidate();
}

void TVirtualKeyboard::SETDIATONICKEY(int32_t v) {
  // The double modulo brings negative keys into 0 to 11 as well, so -1 becomes 11.
  DiatonicKey = ((v % 12) + 12) % 12;
  recomputeNames();
  Invalidate();
}

void TVirtualKeyboard::SETNOTENAMEONTOP(bool v) {
  NoteNameOnTop = v;
  Invalidate();
}

void TVirtualKeyboard::SETSHOWNOTENAME(bool v) {
  ShowNoteName = v;
  recomputeNames();
}

void TVirtualKeyboard::SETSHOWNATURALONLY(bool v) {
  ShowNaturalOnly = v;
  recomputeNames();
}

void TVirtualKeyboard::SETNOTENAMESHARP(bool v) {
  NoteNameSharp = v;
  recomputeNames();
}

// The names the options stand for; the keyboard draws none of its own (the
// marks carry the names it shows), so they are computed and not kept.
void TVirtualKeyboard::recomputeNames() {
  static constexpr int32_t major[7] = {0, 2, 4, 5, 7, 9, 11};
  for (int32_t k = FIRSTKEY(); k <= LASTKEY(); ++k) {
    if (ShowDiatonic) {
      const int32_t d = ((k - DiatonicKey) % 12 + 12) % 12;
      if (std::find(std::begin(major), std::end(major), d) == std::end(major)) continue;
    }
    if (ShowNaturalOnly && !ISBLACK(k)) continue;
    std::string name = GETNOTENAME(ntDefault, k, NoteNameSharp, false);
    // With flats, the scale on 6 is G flat major, whose fourth note is written Cb rather than B.
    if (ShowDiatonic && DiatonicKey == 6 && !NoteNameSharp && k % 12 == 11) name = "Cb";
    (void)name;
  }
}

void TVirtualKeyboard::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // An aligned keyboard is placed by its parent (this call with the room it
  // gives); the width snapped here is the one that stays.
  const int32_t n = WHITECOUNT();
  if (!(ComponentState() & csLoading) && !destroying_ && IntegralWidth != iwNone && n > 0) {
    // The snapped width is a multiple of the white key count plus one. With 14 white keys and a
    // width of 705, r is 4: iwSmaller and iwNearest give 701, iwBigger gives 715. A remainder of
    // exactly half, here 7, makes iwNearest grow.
    const int32_t r = ((width - 1) % n + n) % n;
    if (r != 0) {
      switch (IntegralWidth) {
        case iwSmaller: width -= r; break;
        case iwBigger: width += n - r; break;
        case iwNearest: width = r < n / 2 ? width - r : width + n - r; break;
        default: break;
      }
    }
  }
  TGraphicControl::SetBounds(left, top, width, height);
}

void TVirtualKeyboard::ARROWCALCPOS(int32_t key, int32_t /*a2*/, int32_t /*a3*/, int32_t& x,
                                    int32_t& y) {
  x = y = 0;
  const TVirtualKeyRec* r = KEY(key);
  // The test uses KeyLow and KeyHigh, and a key outside them answers the point 0, 0.
  if (key < KeyLow || key > KeyHigh || !r) return;
  x = (r->MarkRect.Left + r->MarkRect.Right) / 2;
  y = static_cast<int32_t>(std::lround(r->MarkRect.Top * 9 / 10.0));
}

// ============================================================ red square

TRedSquareDisplay TVirtualKeyboard::GETREDSQUAREDISPLAY() const {
  return Host ? Host->Params.RedSquareDisplay : OwnRedDisplay;
}
int32_t TVirtualKeyboard::GETREDSQUAREMIDIMIN() const {
  return Host ? Host->REDSQUAREMIDIMIN() : OwnRedMidiMin;
}
int32_t TVirtualKeyboard::GETREDSQUAREMIDIMAX() const {
  return Host ? Host->REDSQUAREMIDIMAX() : OwnRedMidiMax;
}
bool TVirtualKeyboard::GETREDSQUARECANDRAG() const {
  return Host ? Host->RedSquareEnabled : OwnRedCanDrag;
}
int32_t TVirtualKeyboard::GETREDSQUAREFRETLO() const {
  return Host ? Host->Params.RedSquareLowFret : OwnRedLow;
}
int32_t TVirtualKeyboard::GETREDSQUAREFRETHI() const {
  return Host ? Host->Params.RedSquareHighFret : OwnRedHigh;
}
int32_t TVirtualKeyboard::GETREDSQUAREAREAMIN() const {
  return Host ? Host->RedSquareMinArea : OwnRedMinSpan;
}

void TVirtualKeyboard::SETREDSQUAREFRETLO(int32_t v) {
  if (Host) {
    Host->SETREDSQUAREFRETLO(v);
  } else {
    // Standing alone, the square's frets are key numbers, so the setter writes the same value to
    // the fret bound and the MIDI bound.
    OwnRedLow = v;
    OwnRedMidiMin = v;
  }
  Invalidate();
}

void TVirtualKeyboard::SETREDSQUAREFRETHI(int32_t v) {
  if (Host) {
    Host->SETREDSQUAREFRETRIGHT(v);
  } else {
    OwnRedHigh = v;
    OwnRedMidiMax = v;
  }
  Invalidate();
}

bool TVirtualKeyboard::ISGRAYOUTSIDEREDSQUARE(int32_t k) const {
  // Relies on the order of the enumeration: displays placed before rsRedCorners leave the outer
  // keys ungrayed.
  if (GETREDSQUAREDISPLAY() < rsRedCorners) return false;
  return k < GETREDSQUAREMIDIMIN() || k > GETREDSQUAREMIDIMAX();
}

int32_t TVirtualKeyboard::REDSQUAREBORDERHOVER(int32_t x, int32_t y) const {
  // The grips are those of the last PAINTREDSQUARE and are empty when no square was drawn, so
  // nothing is hit then. Where they overlap, the left one wins.
  if (inRect(GripLeft, x, y)) return -1;
  if (inRect(GripRight, x, y)) return 1;
  return 0;
}

// ============================================================ painting

TColor32 TVirtualKeyboard::KEYCOLOR(int32_t k) const {
  const bool black = ISBLACK(k);
  const TVirtualKeyRec* r = KEY(k);
  // The order of the tests is the priority: outside the range beats hover, hover beats graying,
  // and graying beats a highlight. Hover is suppressed while a border is dragged or pointed at.
  if (KEYOUTSIDERANGE(k)) return black ? ColorBlackOutside : ColorWhiteOutside;
  if (Hover && k == HoverPainted && !Dragging && BorderHover == 0)
    return black ? ColorBlackHover : ColorWhiteHover;
  if (ISGRAYOUTSIDEREDSQUARE(k)) return black ? ColorBlackGrayed : ColorWhiteGrayed;
  if (r && r->Highlight) return black ? ColorBlackHighlight : ColorWhiteHighlight;
  return black ? ColorBlack : ColorWhite;
}

void TVirtualKeyboard::PAINTBLACKKEY(TAxeScanLines& sl, int32_t k) {
  const TVirtualKeyRec& r = *KEY(k);
  sl.RECTANGLE(r.KeyRect, 1, C32BLACK, r.PaintColor);
}

void TVirtualKeyboard::PAINTWHITEKEY(TAxeScanLines& sl, int32_t k) {
  const TVirtualKeyRec& r = *KEY(k);
  const TRect& K = r.KeyRect;
  const TRect& T = r.TopRect;
  // The bitmap was cleared to white before the keys, so a white key needs its outline only. Other
  // colours fill two rectangles: the narrow top and the full-width part below the black keys.
  if (r.PaintColor != C32WHITE) {
    sl.FILLRECT(T, r.PaintColor);
    sl.FILLRECT(K.Left, BlackBottom, K.Right, K.Bottom, r.PaintColor);
  }
  const TColor32 c = C32BLACK;
  // Lines include both ends here: the outline runs on the key's last column and row.
  auto hline = [&](int32_t x1, int32_t x2, int32_t y) {
    sl.FILLRECT(std::min(x1, x2), y, std::max(x1, x2) + 1, y + 1, c);
  };
  auto vline = [&](int32_t x, int32_t y1, int32_t y2) {
    sl.FILLRECT(x, std::min(y1, y2), x + 1, std::max(y1, y2) + 1, c);
  };
  hline(K.Left, K.Right, K.Bottom);
  // Equal edges mean no black neighbour on this side, hence one straight line. Otherwise the
  // outline goes up to BlackBottom, steps inwards and continues along the black key.
  if (T.Right == K.Right) {
    vline(K.Right, K.Bottom, K.Top);
  } else {
    vline(K.Right, K.Bottom, BlackBottom);
    hline(K.Right, T.Right, BlackBottom);
    vline(T.Right, BlackBottom, K.Top);
  }
  hline(T.Left, T.Right, K.Top);
  if (T.Left == K.Left) {
    vline(K.Left, K.Bottom, K.Top);
  } else {
    vline(K.Left, K.Bottom, BlackBottom);
    hline(K.Left, T.Left, BlackBottom);
    vline(T.Left, BlackBottom, K.Top);
  }
  // Middle C carries a small dot for orientation.
  if (k == 60) sl.CIRCLE(TPoint{(K.Left + K.Right + 1) / 2, K.Bottom - 8}, 2.5, C32BLACK);
}

void TVirtualKeyboard::PAINTREDSQUARE(TAxeScanLines& sl) {
  // Cleared before the early returns, so a square that is not drawn cannot be grabbed at its
  // former place.
  GripLeft = GripRight = TRect{};
  const int32_t lo = GETREDSQUAREMIDIMIN(), hi = GETREDSQUAREMIDIMAX();
  if (GETREDSQUAREDISPLAY() == rsNone || lo == 0 || hi == 0) return;
  const TVirtualKeyRec* L = KEY(lo);
  const TVirtualKeyRec* H = KEY(hi);
  if (!L || !H || lo < FIRSTKEY() || hi > LASTKEY()) return;
  const int32_t first = FIRSTKEY(), last = LASTKEY();
  // Each side has two x positions, one beside the black keys and one below them. A black end key
  // takes its lower position from the neighbouring white key inside the square; a white one widens
  // below a black neighbour outside it.
  int32_t ulx = ISBLACK(lo) ? L->KeyRect.Left : L->TopRect.Left, llx = ulx;
  if (ISBLACK(lo) && KEY(lo + 1))
    llx = KEY(lo + 1)->KeyRect.Left;
  else if (!ISBLACK(lo) && ISBLACK(lo - 1) && lo != first)
    llx = L->KeyRect.Left;
  int32_t urx = ISBLACK(hi) ? H->KeyRect.Right : H->TopRect.Right, lrx = urx;
  if (ISBLACK(hi) && KEY(hi - 1))
    lrx = KEY(hi - 1)->KeyRect.Right;
  else if (!ISBLACK(hi) && ISBLACK(hi + 1) && hi != last)
    lrx = H->KeyRect.Right;
  const int32_t top = KeyArea.Top + 2, step = BlackBottom, bottom = KeyArea.Bottom - 3;
  const int32_t gripTop = KeyArea.Top + 6, gripBottom = BlackBottom - 4;
  // The area to grab is 8 pixels wide around the border, wider than the 3 pixel handle that is
  // painted.
  GripLeft = TRect{ulx - 4, gripTop, ulx + 4, gripBottom};
  GripRight = TRect{urx - 4, gripTop, urx + 4, gripBottom};
  const TColor32 c = C32RED;
  auto hline = [&](int32_t x1, int32_t x2, int32_t y) {
    sl.FILLRECT(std::min(x1, x2), y, std::max(x1, x2) + 1, y + 1, c);
  };
  auto vline = [&](int32_t x, int32_t y1, int32_t y2) {
    sl.FILLRECT(x, std::min(y1, y2), x + 1, std::max(y1, y2) + 1, c);
  };
  hline(ulx, urx, top);
  hline(llx, lrx, bottom);
  for (int side = 0; side < 2; ++side) {
    const int32_t x = side == 0 ? ulx : urx, lx = side == 0 ? llx : lrx;
    vline(x, top, gripTop);
    sl.RECTANGLE(TRect{x, gripTop, x + 3, gripBottom}, 1, c, C32YELLOW);
    vline(x, gripBottom, step);
    hline(x, lx, step);
    vline(lx, step, bottom);
  }
}

std::string TVirtualKeyboard::MARKTEXT(const TMarkRec& mark, int32_t key) {
  TNoteType style = ntDefault;
  switch (static_cast<int32_t>(mark.Notation)) {
    case 0:
    case 2: return "";
    case 1: return mark.Label;
    case 3:
    case 6: style = ntCDE; break;
    case 4:
    case 5: style = ntDoReMi; break;
    case 7: style = ntSoLaTi; break;
    case 8:
    case 9:
    case 10: style = ntRomanUC; break;
    case 11: style = ntRomanLC; break;
    default: break;
  }
  // An accidental of 0 counts as sharp in the default style but as flat in the others.
  const bool sharp = style == ntDefault ? mark.Accidental >= 0 : mark.Accidental > 0;
  std::string name = GETNOTENAME(style, key, sharp, false);
  if (name.size() > 7) name.resize(7);
  return name;
}

void TVirtualKeyboard::PAINTMARKS(TAxeScanLines& sl) {
  if (!MarkInfo) return;
  for (int32_t k = std::max(FIRSTKEY(), VKEYFIRST); k <= std::min(LASTKEY(), VKEYLAST); ++k) {
    // The keyboard's marks are stored on string 1, with the key number in place of the fret.
    const TMarkRec* m = MarkInfo->GETMARK(1, k);
    if (!m || m->Kind == 0) continue;
    const TVirtualKeyRec& r = *KEY(k);
    // The mark may belong to the host, so position, label and notation are changed on a copy only.
    // The text is resolved here, which is why the copy is painted as a plain label.
    TMarkRec copy = *m;
    copy.X = (r.MarkRect.Left + r.MarkRect.Right) / 2;
    copy.Y = r.MarkRect.Bottom - 15;
    const std::string text = MARKTEXT(*m, k);
    copy.Label = text.empty() ? "()" : text;
    copy.Notation = fnLabel;
    sl.PAINTMARK(copy);
  }
}

void TVirtualKeyboard::PAINTWINDNAME() {
  // Only hosted wind instruments and voices show their name, centred over the effective range.
  if (!Host || !Host->Instrument || !(Host->ISWIND() || Host->ISVOICE())) return;
  const TVirtualKeyRec* a = KEY(EffMin);
  const TVirtualKeyRec* b = KEY(EffMax);
  if (!a || !b) return;
  TCanvas& c = Bitmap->Canvas();
  c.Brush.Color = 0xF5F5F5;
  c.Brush.Style = bsSolid;
  c.Font.Color = 0x606060;
  c.Font.Size = 11;
  c.Font.Style = 0;
  const std::string text = " " + Host->Instrument->NAMEA() + " ";
  const int32_t x = (a->KeyRect.Left + b->KeyRect.Right) / 2 - c.TextWidth(text) / 2;
  c.TextOut(x, 3, text);
}

void TVirtualKeyboard::Paint() {
  TMvmAxe::Paint();
  if (!Showing()) return;
  // The setters of the key span only invalidate, so the layout is brought up to date here before
  // anything reads it.
  BUILDKEYDATA();
  // While this is set, UPDATEHOVERKEY does nothing, so a handler called during painting cannot
  // request another repaint through it.
  Painting = true;
  if (Bitmap->Width() != Width() || Bitmap->Height() != Height())
    Bitmap->SetSize(std::max(1, Width()), std::max(1, Height()));
  {
    // The block ends the scan line access before the name and the host's button are drawn through
    // the bitmap's canvas, which also puts them on top.
    TAxeScanLines sl(Bitmap.get());
    sl.BEGINUPDATE();
    sl.ALLWHITE();
    // A black width of 8 gives a box of 11 and a font size of 7; a width of 33 gives 36, whose
    // font size is capped at 11.
    const int32_t box = std::max(BlackWidth - 1, 3) + 4;
    sl.MarkBoxWidth = sl.MarkBoxHeight = box;
    sl.MarkFontSize = std::clamp(box * 11 / 16, 6, 11);
    const int32_t first = std::max(FIRSTKEY(), VKEYFIRST), last = std::min(LASTKEY(), VKEYLAST);
    if (WHITECOUNT() > 0) {
      for (int32_t k = first; k <= last; ++k) {
        TVirtualKeyRec& r = *KEY(k);
        // The key painters read PaintColor from the record, so it must be set first.
        r.PaintColor = KEYCOLOR(k);
        if (r.Black)
          PAINTBLACKKEY(sl, k);
        else
          PAINTWHITEKEY(sl, k);
        if (OnKeyPaint) OnKeyPaint(this, k);
      }
      // Painted after the keys, this strip covers whatever they drew in the top five rows; the red
      // square and the marks follow and stay above it.
      sl.FILLRECT(KEY(first)->KeyRect.Left, 0, KEY(last)->KeyRect.Right + 1, 5, C32DARKRED);
      PAINTREDSQUARE(sl);
      PAINTMARKS(sl);
    }
    sl.ENDUPDATE();
  }
  PAINTWINDNAME();
  if (Host) {
    Host->CHANGEINSTRCALCMETRICS();
    Host->PAINT_CHANGEINSTRBUTTON(Bitmap->Canvas());
  }
  Painting = false;
  Canvas().Draw(0, 0, *Bitmap);
}

// ============================================================ mouse

void TVirtualKeyboard::MYMOUSEDOWN(TObject* sender, TMouseButton button, TShiftState shift,
                                   int32_t x, int32_t y) {
  // A press taken by the host's change-instrument button ends here and reaches neither the saved
  // handler nor OnKeyDown.
  if (Host && Host->CHANGEINSTRUPDATE(x, y, 1)) return;
  LastButton = button;
  if (savedDown_) savedDown_(sender, button, shift, x, y);
  // The key is the one found by the last mouse move, not looked up from x and y, and may be -1.
  // The event also fires when the same press starts a border drag.
  if (OnKeyDown) OnKeyDown(this, static_cast<int32_t>(button), HoverKey, MovedUp);
  if (GETREDSQUARECANDRAG()) {
    BorderHover = REDSQUAREBORDERHOVER(x, y);
    if (BorderHover != 0) {
      Dragging = true;
      DragKey = BorderHover < 0 ? GETREDSQUAREMIDIMIN() : GETREDSQUAREMIDIMAX();
      const TVirtualKeyRec* r = KEY(DragKey);
      // Dragging is measured from the border's own edge rather than from the point of the press,
      // so the grab offset causes no jump.
      DragAnchorX = r ? (BorderHover < 0 ? r->TopRect.Left : r->TopRect.Right) : x;
      Invalidate();
    }
  }
}

void TVirtualKeyboard::MYMOUSEUP(TObject* sender, TMouseButton button, TShiftState shift,
                                 int32_t x, int32_t y) {
  // Unlike on a press, the answer is ignored, so a release always ends a drag.
  if (Host) Host->CHANGEINSTRUPDATE(x, y, -1);
  LastButton = button;
  if (savedUp_) savedUp_(sender, button, shift, x, y);
  if (OnKeyUp) OnKeyUp(this, static_cast<int32_t>(button), HoverKey, MovedUp);
  if (Dragging) {
    Dragging = false;
    Invalidate();
  }
}

void TVirtualKeyboard::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TMvmAxe::MouseMove(shift, x, y);
  MYMOUSEMOVE(shift, x, y);
}

void TVirtualKeyboard::UPDATEHOVERKEY() {
  if (Painting || HoverPainted == HoverKey) return;
  HoverPainted = HoverKey;
  Invalidate();
}

bool TVirtualKeyboard::UPDATECURSOR(TCursor cursor) {
  if (Cursor() == cursor) return false;
  SetCursor(cursor);
  Invalidate();
  return true;
}

void TVirtualKeyboard::MYMOUSEMOVE(TShiftState /*shift*/, int32_t x, int32_t y) {
  if (Host && Host->CHANGEINSTRUPDATE(x, y, 0)) return;
  if (x < 0) return;
  const int32_t old = HoverKey;
  CALCKEYOVER(x, y);
  // Keys outside the effective range count as no key, so they are neither hovered nor reported.
  if (HoverKey >= 0 && KEYOUTSIDERANGE(HoverKey)) HoverKey = -1;
  if (HoverKey != old) {
    // Entering from -1 counts as moving up, and leaving to -1 as moving down.
    MovedUp = old < HoverKey;
    UPDATEHOVERKEY();
    if (OnKeyOver) OnKeyOver(this, 0, HoverKey, MovedUp);
  }
  LastMouse = TPoint{x, y};
  if (!GETREDSQUARECANDRAG()) {
    if (UPDATECURSOR(crDefault)) BorderHover = 0;
    return;
  }
  if (!Dragging) {
    BorderHover = REDSQUAREBORDERHOVER(x, y);
    UPDATECURSOR(BorderHover != 0 ? crHSplit : crDefault);
    return;
  }
  const int32_t first = FIRSTKEY(), last = LASTKEY();
  const bool left = BorderHover < 0;
  auto edge = [&](int32_t k) {
    const TVirtualKeyRec* r = KEY(k);
    return r ? (left ? r->TopRect.Left : r->TopRect.Right) : 0;
  };
  // The border moves only when another key's edge is strictly nearer than its present one. With
  // the anchor at 100 and the next edge at 120, x 110 still stays and x 111 moves.
  int32_t target = DragKey, best = std::abs(x - DragAnchorX);
  if (DragAnchorX > x) {
    for (int32_t k = DragKey - 1; k >= first; --k)
      if (std::abs(x - edge(k)) < best) {
        best = std::abs(x - edge(k));
        target = k;
      }
  } else {
    for (int32_t k = DragKey + 1; k <= last; ++k)
      if (std::abs(x - edge(k)) < best) {
        best = std::abs(x - edge(k));
        target = k;
      }
  }
  target = std::clamp(target, first, last);
  if (target == DragKey) return;
  int32_t low, high;
  if (left) {
    low = std::max(target, EffMin);
    high = GETREDSQUAREFRETHI();
  } else {
    low = GETREDSQUAREFRETLO();
    high = std::min(target, EffMax);
  }
  const int32_t m = std::max(12, GETREDSQUAREAREAMIN());
  // Below the minimum span the opposite border is pushed away first; only at the keyboard's end
  // does the dragged one give way. Dragging the left border to 50 with the right one at 59 and a
  // minimum of 12 moves the right one to 61.
  while (high - low + 1 < m) {
    if (left) {
      if (high < last)
        ++high;
      else
        --low;
    } else {
      if (low > first)
        --low;
      else
        ++high;
    }
  }
  if (low == GETREDSQUAREFRETLO() && high == GETREDSQUAREFRETHI()) return;
  if (low != GETREDSQUAREFRETLO()) {
    SETREDSQUAREFRETLO(low);
    if (left) {
      // The anchor follows the dragged border, so the next move is measured from its new place.
      DragKey = low;
      DragAnchorX = edge(low);
    }
  }
  if (high != GETREDSQUAREFRETHI()) {
    SETREDSQUAREFRETHI(high);
    if (!left) {
      DragKey = high;
      DragAnchorX = edge(high);
    }
  }
  Invalidate();
  // Raised once after both borders are stored, so the handler sees the final pair.
  if (OnRedSquareChange) OnRedSquareChange(this);
}

void TVirtualKeyboard::HOVERCLEAR() {
  if (Dragging) return;
  if (Host) Host->CHANGEINSTRUPDATE(-1, -1, 0);
  if (HoverKey > 0) {
    // Key 0 tells OnKeyOver that the hover has ended; a HoverKey of -1 or 0 sends nothing.
    HoverKey = 0;
    UPDATEHOVERKEY();
    if (OnKeyOver) OnKeyOver(this, 0, 0, MovedUp);
  }
}

void TVirtualKeyboard::MYMOUSEOUT() {
  HoverKey = -1;
  UPDATEHOVERKEY();
}

void TVirtualKeyboard::MouseLeave() {
  // HOVERCLEAR must come first: MYMOUSEOUT sets -1 silently, after which the end of the hover
  // would not be reported. During a drag HOVERCLEAR does nothing, but the hovered key is still
  // dropped.
  HOVERCLEAR();
  MYMOUSEOUT();
  TMvmAxe::MouseLeave();
}

void TVirtualKeyboard::HOVERCHECK() {
  if (HoverKey < 0) return;
  TPoint p;
  if (!platform::CursorPos(p)) return;
  p = ScreenToClient(p);
  // A cursor still at the last handled position needs no check; otherwise the hover is cleared
  // only when the cursor lies outside the control.
  if (p.X == LastMouse.X && p.Y == LastMouse.Y) return;
  if (p.X < 0 || p.X >= Width() || p.Y < 0 || p.Y >= Height()) HOVERCLEAR();
}

void TVirtualKeyboard::REDSQUARESTOPDRAG() {
  // Ends the drag with the borders where the last move put them, without raising
  // OnRedSquareChange.
  Dragging = false;
  UPDATECURSOR(crDefault);
  Invalidate();
}
