// The fretboard view's mouse: hover and clicks as note events, the long
// press, the red square, the fret range and the change-instrument button.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "instruments/appmusic.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_keyboard.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "ui/appmouseleave.h"

namespace {

// The one long press of the program: its timer and the view it belongs to
// (cleared when that view goes, so that a freed view's press does nothing).
TTimer* PopupTimer = nullptr;
TAxe* PopupView = nullptr;

// Right and bottom edges are excluded, so of two rectangles that share an edge only one claims a
// point on it, and a rectangle of no width or height holds none.
bool inside(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// The first index from `from` towards `to` (both included) that the test
// accepts; -1 for none.
template <class Test>
int32_t firstOf(int32_t from, int32_t to, Test test) {
  const int32_t step = from <= to ? 1 : -1;
  // The loop ends one step past `to`, which keeps `to` in the search: from 3 to 1 tests 3, 2 and 1
  // and stops at 0.
  for (int32_t i = from; i != to + step; i += step)
    if (test(i)) return i;
  return -1;
}

TAxeClickSource sourceOf(TMouseButton button) {
  switch (button) {
    case mbRight: return acsMouseRight;
    case mbMiddle: return acsMouseMiddle;
    default: return acsMouseLeft;
  }
}

}  // namespace

// The view forgets the long press when it goes.
void AXEPOPUPFORGET(TAxe* view) {
  // A view that does not own the pending press leaves it running for the one that does. The timer
  // itself is kept for the next press.
  if (PopupView != view) return;
  PopupView = nullptr;
  if (PopupTimer) PopupTimer->SetEnabled(false);
}

// ============================================================ mouse

void TAxe::MYMOUSEDOWN(TObject* /*sender*/, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (!Instrument) return;
  // The press is offered in turn to the change-instrument button, the fret range handles, the
  // fingering editor and the red square; the first to take it returns, so only what is left over
  // becomes a note.
  if (CHANGEINSTRUPDATE(x, y, 1)) return;
  const int64_t now = GETTICKCOUNT64();
  LastMouseDown.Tick = now;
  if (HoverString >= 1) HoverTick = now;
  if (FRETRANGECLICKDRAG(TPoint{x, y})) return;
  if (Fingers->EditMode && FINGERINGCONTROLCLICK(x, y, button) > 0) {
    NOTIFYFINGERINGCHANGED();
    return;
  }
  if (RedSquareEnabled && REDSQUARECLICK(TPoint{x, y})) {
    // The hover goes without an OnHover event, since notify is false here.
    HOVERCLEAR(true, false);
    return;
  }
  // The note comes from the hover position that the last move stored, not from x and y, so a press
  // with no hovered string makes no note.
  if (HoverString >= 1 && OnClick) {
    TAxeNoteInfoRec rec;
    rec.Source = sourceOf(button);
    rec.Shift = shift;
    rec.Button = static_cast<int32_t>(button);
    // The last hover step decides the spelling: a move to a higher or equal note gives sharps, a
    // move down gives flats.
    rec.Sharp = HoverDirection >= 0;
    rec.StringNo = HoverString;
    rec.Fret = HoverFret;
    rec.Midi = rec.MidiShown = rec.MidiSounding = SF2MIDI(HoverString, HoverFret);
    NOTE12TO7(rec.MidiSounding, rec.Sharp, rec.Degree, rec.Accidental);
    rec.Tick = now;
    // MYMOUSEUP copies this record to build the matching off event, so the string, fret and notes
    // of the press must be kept here.
    LastMouseDown = rec;
    OnClick(this, rec);
    if ((PopupLeftEnabled && button == mbLeft) || (PopupRightEnabled && button == mbRight)) POPUPSTART(rec);
  }
}

void TAxe::setCursorKeeping(TCursor cursor) {
  if (Cursor() != cursor) SetCursor(cursor);
}

void TAxe::MYMOUSEMOVE(TObject* /*sender*/, TShiftState /*shift*/, int32_t x, int32_t y) {
  if (!Instrument) return;
  // A library's exception drops this move, with the last step reached.
  int32_t step = 0;
  // The counter is passed by reference, so the handler still sees how far the move came: a logged
  // 9 points at HOVERSET, a 10 at DOHOVER and the handlers it calls.
  try {
    mouseMove(x, y, step);
  } catch (...) {
    _EXCEPT("Exception on cvn_axe.MouseMove, Step: " + std::to_string(step));
  }
}

void TAxe::mouseMove(int32_t x, int32_t y, int32_t& step) {
  const TPoint point{x, y};
  if (CHANGEINSTRUPDATE(x, y, 0)) return;
  step = 1;
  // Reset on each move and set again only in the red square branch; a leftover true would block
  // hovering below once the square is switched off.
  RedSquareHandleHover = false;
  if (GETFRETRANGEACTIVE()) {
    step = 2;
    // While an edge is dragged the move ends here in both cases, so no note hovers; the owner
    // hears of it only when the edge really changed fret.
    if (FretRangeDragging != 0) {
      if (FRETRANGEDODRAG(x) && OnFretRangeChange) OnFretRangeChange(this);
      return;
    }
    if (inside(FretRangeLowHandle, point) || inside(FretRangeHighHandle, point)) {
      setCursorKeeping(crHSplit);
      return;
    }
    if (Cursor() == crHSplit || Cursor() == crHandPoint) SetCursor(crDefault);
  } else if (RedSquareEnabled) {
    step = 3;
    if (Params.RedSquareDragging) {
      if (REDSQUAREUPDATEDRAG(point)) {
        INVALIDATEME();
        if (OnRedSquareChange) OnRedSquareChange(this);
      }
      return;
    }
    const int32_t handle = GETREDSQUAREHOVERAREA(point);
    step = 4;
    // The numbers are positions in RedSquareHandles: 0 to 3 are the sides, 4 to 7 the corners. Off
    // the handles only the four resize cursors are reset, so a cursor set for another reason
    // stays.
    switch (handle) {
      case 0: case 2: setCursorKeeping(crSizeNS); break;
      case 1: case 3: setCursorKeeping(crSizeWE); break;
      case 4: case 6: setCursorKeeping(crSizeNWSE); break;
      case 5: case 7: setCursorKeeping(crSizeNESW); break;
      default: {
        const TCursor c = Cursor();
        if (c == crSizeNS || c == crSizeWE || c == crSizeNWSE || c == crSizeNESW) SetCursor(crDefault);
      }
    }
    RedSquareHandleHover = handle >= 0;
    const bool changed = handle != RedSquareHandle;
    RedSquareHandle = handle;
    // Coming onto a handle, or going from one to another, clears the hover once. Further moves on
    // the same handle are stopped by the test below.
    if (changed && RedSquareHandleHover) {
      step = 5;
      HOVERCLEAR(true, true);
      return;
    }
  }
  if (Painting || HoverMode == hmNone || RedSquareHandleHover || Params.RedSquareDragging) return;
  step = 6;
  const TStrgFret position = XY2SF(x, y);
  if (ISOUTSIDEHOVERAREA(position)) {
    step = 7;
    HOVERCLEAR(true, true);
    return;
  }
  // The tick is refreshed even when the position is unchanged, while the events below are sent
  // only for a new string or fret.
  HoverTick = GETTICKCOUNT64();
  if (position.Strg == HoverString && position.Fret == HoverFret) return;
  step = 8;
  const bool below = y >= GETSTRINGY(position.Strg, position.Fret);
  const int32_t midi = SF2MIDI(position);
  // The step from the previously hovered note: from 60 to 64 gives 4, back again gives -4.
  // HOVERCLEAR keeps HoverMidi, so after a gap the comparison is still with the last note hovered.
  HoverDirection = midi - HoverMidi;
  HoverMidi = midi;
  step = 9;
  // The new position is stored before DOHOVER calls the handlers, so a handler that reads
  // HoverString or HoverFret finds the current one.
  HOVERSET(position);
  step = 10;
  DOHOVER(midi, 0, position, below);
}

void TAxe::MYMOUSEUP(TObject* sender, TMouseButton /*button*/, TShiftState shift, int32_t x, int32_t y) {
  if (!Instrument) return;
  CHANGEINSTRUPDATE(x, y, -1);
  // This has to run before the drag flags are cleared below; otherwise the release that ends a
  // drag would send a note-off. The off event repeats the last press with a new tick and source.
  if (OnClick && !Params.RedSquareDragging && FretRangeDragging == 0) {
    TAxeNoteInfoRec rec = LastMouseDown;
    rec.Tick = GETTICKCOUNT64();
    rec.Source = acsMouseOff;
    OnClick(this, rec);
  }
  if (Params.RedSquareDragging) REDSQUARESTOPDRAG();
  if (FretRangeDragging != 0) {
    FretRangeDragging = 0;
    // The drag held back cursor and hover updates, so a move is replayed at the release point to
    // bring them up to date.
    MYMOUSEMOVE(sender, shift, x, y);
    return;
  }
  // Above 1 the long press is still waiting, and releasing early cancels it. One that has fired
  // holds 1 and is left alone.
  if (PopupRecord.Tick > 1) POPUPCLEAR();
}

void TAxe::CMMOUSELEAVE() {
  TMvmAxe::MouseLeave();
  if (Instrument) HOVERCLEAR(true, true);
}

// A point outside the view is sent down the ordinary move path, where a negative x also counts as
// off the change-instrument button.
void TAxe::ONMOUSELEAVE(TObject* sender) { MYMOUSEMOVE(sender, 0, -10, -10); }

// Compares the real cursor position with the view, which catches a pointer that left without a
// leave event. With a keyboard child the check is passed on to it.
void TAxe::HOVERCHECK() {
  try {
    if (ISPIANO() && ChildView) {
      ChildView->HOVERCHECK();
      return;
    }
    if (!HoverPainted) return;
    TPoint screen;
    // When the cursor position can't be read the hover stays as it is.
    if (!platform::CursorPos(screen)) return;
    const TPoint p = ScreenToClient(screen);
    if (p.X < 0 || p.X > Width() || p.Y < 0 || p.Y > Height()) {
      HOVERCLEAR(true, true);
      // Phase -1 also drops a held press of the change-instrument button, as its release may
      // happen elsewhere.
      CHANGEINSTRUPDATE(-1, -1, -1);
      INVALIDATEME();
    }
  } catch (...) {
    _EXCEPT("Exception TAxe.HoverCheck");
  }
}

void TAxe::LMUSER(int64_t code, int64_t /*value*/) {
  if (code == 1) DOTUNINGACTION();
}

// ============================================================ hover

void TAxe::SETHOVERMODE(THoverMode mode) {
  if (mode == HoverMode) return;
  HoverMode = mode;
  INVALIDATEME();
}

void TAxe::HOVERSET(TStrgFret position) {
  HoverString = position.Strg;
  HoverFret = position.Fret;
  // The range test must come before NOTEX, whose table holds only frets 0 to 24. Fret 0 is the
  // open string and is valid.
  if (position.Strg >= 1 && position.Strg <= GETSTRINGCOUNT() && position.Fret >= 0 &&
      position.Fret <= GETFRETCOUNT()) {
    HoverTick = GETTICKCOUNT64();
    const int32_t x = NOTEX(position.Fret), y = GETSTRINGY(position.Strg, position.Fret);
    HoverRect = TRect{x - 10, y - 10, x + 10, y + 10};
    REGISTERMOUSELEAVE(this, 1, [this](TObject* sender) { ONMOUSELEAVE(sender); });
  } else {
    // A position off the board parks the rectangle at -1 and hands over no leave callback.
    HoverTick = 0;
    HoverRect = TRect{-1, -1, -1, -1};
    REGISTERMOUSELEAVE(this, 0, nullptr);
  }
  INVALIDATEME();
}

void TAxe::HOVERCLEAR(bool /*flag*/, bool notify) {
  if (ISPIANO() && Keyboard) Keyboard->HOVERCLEAR();
  // This must precede the reset below, because it needs HoverString to tell whether a note was
  // hovered. The record carries only its source and no position, which tells the listener that the
  // hover ended.
  if (notify && OnHover && HoverString >= 1) {
    TAxeNoteInfoRec rec;
    rec.Source = acsMouseOver;
    OnHover(this, rec);
  }
  // Position and tick are dropped only when a hover has been painted; until then they stay.
  if (HoverPainted) {
    HoverString = HoverFret = -1;
    HoverTick = 0;
    INVALIDATEME();
  }
}

void TAxe::DOHOVER(int32_t midi, int32_t offset, TStrgFret position, bool below) {
  // OnClick alone is reason enough to go on, because the long press is checked at the end of this
  // method.
  if (!OnHover && !OnClick) return;
  TAxeNoteInfoRec rec;
  rec.Source = acsMouseOver;
  rec.Midi = rec.MidiShown = midi;
  // The sounding note includes the transposition: key 60 with offset -2 sounds 58, and degree and
  // accidental are worked out from 58.
  rec.MidiSounding = midi + offset;
  rec.Offset = offset;
  rec.StringNo = position.Strg;
  rec.Fret = position.Fret;
  rec.Below = below;
  // A nonzero keyboard accidental takes precedence over the direction of movement.
  rec.Direction = KeyboardAccidental != 0 ? KeyboardAccidental : HoverDirection;
  rec.Sharp = rec.Direction >= 0;
  NOTE12TO7(rec.MidiSounding, rec.Sharp, rec.Degree, rec.Accidental);
  if (OnHover) OnHover(this, rec);
  if (OnClick) POPUPCHECK(rec);
}

bool TAxe::ISOUTSIDEHOVERAREA(TStrgFret position) const {
  if (position.Strg < 1) return true;
  // The area is counted in frets (Left, Right) and strings (Top, Bottom) with both ends included,
  // unlike the pixel test in inside. Unless Right exceeds Left and Bottom exceeds Top, the whole
  // board is open.
  if (HoverArea.Right > HoverArea.Left && HoverArea.Bottom > HoverArea.Top)
    return position.Fret < HoverArea.Left || position.Fret > HoverArea.Right ||
           position.Strg < HoverArea.Top || position.Strg > HoverArea.Bottom;
  return false;
}

// Fingering takes two clicks: the first picks a finger number and turns hovering silent, the
// second acts on the hovered position, then deselects the finger and ends hovering. MYMOUSEDOWN
// only asks whether the result is above 0.
int32_t TAxe::FINGERINGCONTROLCLICK(int32_t x, int32_t y, TMouseButton button) {
  const int32_t finger = Fingers->FINGERNUMBERCLICKED(TPoint{x, y});
  if (finger > 0) {
    Fingers->SETEF_SELECTEDFINGER(finger);
    SETHOVERMODE(hmSilent);
    return finger;
  }
  if (Fingers->PROCESSAXECLICK(HoverString, HoverFret, button)) {
    Fingers->SETEF_SELECTEDFINGER(0);
    SETHOVERMODE(hmNone);
    return 1;
  }
  return 0;
}

// ============================================================ long press

void TAxe::POPUPSTART(TAxeNoteInfoRec record) {
  PopupRecord = record;
  int32_t delay = 0;
  if (record.Button != 0) {
    delay = PopupDelayRight;
    PopupRecord.Source = acsPopupRight;
  } else {
    delay = PopupDelayLeft;
    PopupRecord.Source = acsPopupLeft;
  }
  // The press time becomes the due time: a press at tick 10000 with a delay of 600 is due at
  // 10600. A value above 1 marks the press as waiting.
  PopupRecord.Tick += delay;
  if (!PopupTimer) {
    PopupTimer = new TTimer();
    PopupTimer->OnTimer = [](TObject*) {
      // The view is looked up when the timer fires instead of being captured, so AXEPOPUPFORGET
      // can detach a view that is going away.
      if (PopupView)
        PopupView->POPUPGO();
      else
        PopupTimer->SetEnabled(false);
    };
  }
  // Stopped before the view is exchanged, so the count of an earlier press can't run out for the
  // new one.
  PopupTimer->SetEnabled(false);
  PopupView = this;
  // At least 1, since a negative delay would turn into a huge unsigned interval.
  PopupTimer->SetInterval(static_cast<uint32_t>(std::max(delay, 1)));
  PopupTimer->SetEnabled(true);
}

void TAxe::POPUPGO() {
  if (PopupTimer && PopupView == this) PopupTimer->SetEnabled(false);
  if (PopupRecord.Tick < 2) return;
  // Marked as fired before the handler runs, so a second call finds nothing to do and the later
  // mouse release does not treat the press as waiting.
  PopupRecord.Tick = 1;
  if (OnClick) OnClick(this, PopupRecord);
}

// Hovering over another string or fret than the pressed one cancels the waiting press.
void TAxe::POPUPCHECK(const TAxeNoteInfoRec& record) {
  if (PopupRecord.Tick > 1 &&
      (record.StringNo != PopupRecord.StringNo || record.Fret != PopupRecord.Fret))
    POPUPCLEAR();
}

void TAxe::POPUPCLEAR() {
  PopupRecord.Tick = 0;
  // The timer is shared, so it is stopped only if the running press belongs to this view.
  if (PopupTimer && PopupView == this) PopupTimer->SetEnabled(false);
}

// ============================================================ red square

namespace {
// Stores a changed edge of the square, tells the owner and repaints.
void setSquareEdge(TAxe& view, int32_t& edge, int32_t v) {
  if (v == edge) return;
  // Stored before the owner is told, so its handler already reads the new edge.
  edge = v;
  if (view.OnRedSquareChange) view.OnRedSquareChange(&view);
  view.INVALIDATEME();
}
}  // namespace

// With the keyboard child the low and high values are keys.
static int32_t squareClamp(const TAxe& view, int32_t v) {
  if (view.ISPIANO() && view.Keyboard)
    return std::clamp(v, view.Keyboard->KeyLow, std::max(view.Keyboard->KeyLow, view.Keyboard->KeyHigh));
  return std::clamp(v, 0, view.GETFRETCOUNT());
}

// The edge setters only clamp to the instrument. They neither order low and high nor apply the
// size limits of REDSQUAREVALID, which a drag does.
void TAxe::SETREDSQUAREFRETLO(int32_t v) {
  setSquareEdge(*this, Params.RedSquareLowFret, squareClamp(*this, v));
}

void TAxe::SETREDSQUAREFRETRIGHT(int32_t v) {
  setSquareEdge(*this, Params.RedSquareHighFret, squareClamp(*this, v));
}

void TAxe::SETREDSQUARESTRGTOP(int32_t v) {
  // A negative string number leaves the edge unchanged. The upper bound is at least 1, so the
  // clamp stays valid on a view without strings.
  if (v >= 0) setSquareEdge(*this, Params.RedSquareTopString, std::clamp(v, 1, std::max(GETSTRINGCOUNT(), 1)));
}

void TAxe::SETREDSQUARESTRGBTM(int32_t v) {
  if (v >= 0) setSquareEdge(*this, Params.RedSquareBottomString, std::clamp(v, 1, std::max(GETSTRINGCOUNT(), 1)));
}

void TAxe::REDSQUARECALCPOS() {
  const int32_t W = Width(), H = Height(), n = GETSTRINGCOUNT();
  const int32_t low = Params.RedSquareLowFret, high = Params.RedSquareHighFret;
  const int32_t top = Params.RedSquareTopString, bottom = Params.RedSquareBottomString;
  int32_t L = 0, T = 0, R = 0, B = 0;
  if (ISNUTLEFT()) {
    L = low == 0 ? 0 : low == 1 ? NUTX() + 13 : FRETLINE(low - 1) + 9;
    R = FRETLINE(high) + 9;
  } else {
    R = low == 0 ? W - 1 : low == 1 ? NUTX() - 13 : FRETLINE(low - 1) - 9;
    L = FRETLINE(high) - 9;
  }
  auto y = [this](int32_t s) { return GETSTRINGY0(s); };
  // An edge lies halfway between the outer string and its neighbour outside the square: strings at
  // y 40 and 60 give 50. The outermost strings use the board's edge plus 10 pixels. Top means the
  // lower string number, so with string 1 at the bottom it sets the lower side of the rectangle.
  if (ISFIRSTSTRINGUP()) {
    T = top <= 1 ? BoardRect.Top - 10 : (y(top - 1) + y(top)) / 2;
    B = bottom >= n ? BoardRect.Bottom + 10 : (y(bottom) + y(bottom + 1)) / 2;
  } else {
    B = top <= 1 ? BoardRect.Bottom + 10 : (y(top) + y(top - 1)) / 2 + 3;
    T = bottom >= n ? BoardRect.Top - 10 : (y(bottom) + y(bottom + 1)) / 2;
  }
  T = std::max(T, Params.FretNumbers ? 10 : 1);
  B = std::min(B, H - 2);
  RedSquareRect = TRect{L, T, R, B};
  // The order is fixed: top, right, bottom, left, then the corners top left, top right, bottom
  // right, bottom left. The cursor choice in mouseMove and the edge choice in REDSQUAREUPDATEDRAG
  // rely on these indices.
  RedSquareHandles = {TRect{L + 6, T - 6, R - 6, T + 6}, TRect{R - 6, T + 6, R + 6, B - 6},
                      TRect{L + 6, B - 6, R - 6, B + 6}, TRect{L - 6, T + 6, L + 6, B - 6},
                      TRect{L - 9, T - 9, L + 9, T + 9}, TRect{R - 9, T - 9, R + 9, T + 9},
                      TRect{R - 9, B - 9, R + 9, B + 9}, TRect{L - 9, B - 9, L + 9, B + 9}};
}

int32_t TAxe::GETREDSQUAREHOVERAREA(TPoint point) const {
  // Searched backwards so that a corner wins where it overlaps the end of a side.
  for (int32_t i = 7; i >= 0; --i)
    if (inside(RedSquareHandles[static_cast<size_t>(i)], point)) return i;
  return -1;
}

bool TAxe::REDSQUARECLICK(TPoint point) {
  RedSquareHandle = GETREDSQUAREHOVERAREA(point);
  if (RedSquareHandle < 0) return false;
  RedSquareDragOrigin = point;
  RedSquareLastPoint = point;
  Params.RedSquareDragging = true;
  RedSquareDragEdges = {Params.RedSquareLowFret, Params.RedSquareTopString, Params.RedSquareHighFret,
                        Params.RedSquareBottomString};
  // The last point equals this one, so no edge moves yet; the call only tells the owner that a
  // drag began.
  REDSQUAREUPDATEDRAG(point);
  return true;
}

bool TAxe::REDSQUAREUPDATEDRAG(TPoint point) {
  const int32_t h = RedSquareHandle, n = GETSTRINGCOUNT(), F = GETFRETCOUNT();
  const bool up = ISFIRSTSTRINGUP(), nutLeft = ISNUTLEFT();
  const bool xMoved = point.X != RedSquareLastPoint.X, yMoved = point.Y != RedSquareLastPoint.Y;
  int32_t& low = Params.RedSquareLowFret;
  int32_t& top = Params.RedSquareTopString;
  int32_t& high = Params.RedSquareHighFret;
  int32_t& bottom = Params.RedSquareBottomString;
  // The edge is changed in place, checked and put back if the square becomes invalid. Each edge is
  // tried by itself, so a corner drag may move one side while the other is held at its limit.
  auto tryApply = [&](int32_t& field, int32_t value) {
    const int32_t old = field;
    field = value;
    if (!REDSQUAREVALID(low, top, high, bottom)) field = old;
  };
  auto apply = [&](int32_t& field, int32_t found) {
    // Without a string or fret on the wanted side of the pointer the search gives -1, and the edge
    // keeps its value.
    if (found >= 0) tryApply(field, found);
  };
  auto below = [&](int32_t s) { return GETSTRINGY0(s) > point.Y; };
  auto above = [&](int32_t s) { return GETSTRINGY0(s) < point.Y; };
  auto leftOf = [&](int32_t f) { return FRETLINE(f) < point.X; };
  auto rightOf = [&](int32_t f) { return FRETLINE(f) > point.X; };
  // The upper side goes to the first string below the pointer: with strings at y 20, 40 and 60 and
  // the pointer at 30, string 2 becomes the top. With string 1 at the bottom the same side belongs
  // to the highest string number, so the search and the field are swapped.
  if (yMoved && (h == 0 || h == 4 || h == 5))
    apply(up ? top : bottom, up ? firstOf(1, n, below) : firstOf(n, 1, below));
  if (yMoved && (h == 2 || h == 6 || h == 7))
    apply(up ? bottom : top, up ? firstOf(n, 1, above) : firstOf(1, n, above));
  if (xMoved && (h == 1 || h == 5 || h == 6))
    apply(nutLeft ? high : low, nutLeft ? firstOf(F, 0, leftOf) : firstOf(0, F, leftOf));
  // The left side takes the first fret whose line is right of the pointer, as the cell of a fret
  // lies before its line: with the same lines a pointer at 210 gives fret 5.
  if (xMoved && (h == 3 || h == 4 || h == 7))
    apply(nutLeft ? low : high, nutLeft ? firstOf(0, F, rightOf) : firstOf(F, 0, rightOf));
  RedSquareLastPoint = point;
  if (OnRedSquareChange) OnRedSquareChange(this);
  return true;
}

bool TAxe::REDSQUAREVALID(int32_t low, int32_t top, int32_t high, int32_t bottom) const {
  // Checked first so that both counts below are at least 1.
  if (top > bottom || low > high) return false;
  const int32_t strings = bottom - top + 1, frets = high - low + 1;
  if (strings * frets < RedSquareMinArea) return false;
  // For this and the following limits 0 means no limit.
  if (RedSquareMinStrings > 0 && strings < RedSquareMinStrings) return false;
  if (RedSquareMinFrets > 0 && frets < RedSquareMinFrets) return false;
  if (RedSquareMaxHighFret > 0 && high > RedSquareMaxHighFret) return false;
  if (RedSquareMinRun > 0) {
    int32_t first = 0, last = 0;
    // The square must hold enough consecutive semitones. Strings tuned to 40 and 45 with frets 0
    // to 3 give 40-43 and 45-48, a run of 4, which fails a minimum of 6; frets 0 to 4 join up to
    // 40-49, a run of 10.
    if (REDSQUARECALCMAXRANGE(top, low, bottom, high, first, last) < RedSquareMinRun) return false;
  }
  return true;
}

int32_t TAxe::REDSQUARECALCMAXRANGE(int32_t string1, int32_t fret1, int32_t string2, int32_t fret2,
                                    int32_t& first, int32_t& last) const {
  // One flag per note, so a note found on several strings counts once. The result is the longest
  // unbroken run, with its ends in first and last, or 0 for all three when no note counts.
  std::array<bool, 150> marked{};
  for (int32_t s = std::min(string1, string2); s <= std::max(string1, string2); ++s)
    for (int32_t f = std::min(fret1, fret2); f <= std::max(fret1, fret2); ++f) {
      const int32_t m = SF2MIDI(s, f);
      // A custom tuning may give any number: notes outside the table do not count.
      if (m >= 1 && m <= 149) marked[static_cast<size_t>(m)] = true;
    }
  first = last = 0;
  int32_t best = 0, run = 0;
  for (int32_t m = 1; m <= 149; ++m) {
    run = marked[static_cast<size_t>(m)] ? run + 1 : 0;
    // The strict comparison keeps the lowest of several equally long runs.
    if (run > best) {
      best = run;
      first = m - run + 1;
      last = m;
    }
  }
  return best;
}

void TAxe::REDSQUARESTOPDRAG() {
  if (ISPIANO() && Keyboard) {
    Keyboard->REDSQUARESTOPDRAG();
    return;
  }
  Params.RedSquareDragging = false;
  SetCursor(crDefault);
  INVALIDATEME();
}

namespace {
// The highest (lowest) note of the square: tuning plus its high (low) fret
// on each of its strings; the five-string banjo's fifth string counts only
// from fret 6. 0 for a square without strings.
int32_t squareNote(const TAxe& view, bool highest) {
  const TFretboardParams& p = view.Params;
  if (p.RedSquareTopString > p.RedSquareBottomString) return 0;
  int32_t best = 0;
  bool any = false;
  for (int32_t s = p.RedSquareTopString; s <= p.RedSquareBottomString; ++s) {
    int32_t fret = highest ? p.RedSquareHighFret : p.RedSquareLowFret;
    if (view.Banjo && s == 5) {
      if (!highest) fret = std::max(fret, 6);
      // With frets 0 to 7 the fifth string contributes fret 6 as its lowest and 7 as its highest;
      // with a high fret of 5 it is left out of both.
      if (fret <= 5 || fret > p.RedSquareHighFret) continue;
    }
    const int32_t v = view.GETTUNING(s, 0) + fret;
    // The first note is taken as it is, because the starting 0 would otherwise win every minimum.
    best = !any ? v : highest ? std::max(best, v) : std::min(best, v);
    any = true;
  }
  return best;
}
}  // namespace

int32_t TAxe::REDSQUAREMIDIMAX() const {
  // On the keyboard child the square's edges are keys already, so no tuning is added.
  if (ISPIANO()) return Params.RedSquareHighFret;
  return squareNote(*this, true);
}

int32_t TAxe::REDSQUAREMIDIMIN() const {
  if (ISPIANO()) return Params.RedSquareLowFret;
  return squareNote(*this, false);
}

// ============================================================ fret range

void TAxe::SETFRETRANGEFRETLO(int32_t v) {
  if (v == FretRangeLow) return;
  // Set before validation, which keeps the edge moved last and shifts the other one where the
  // limits allow it.
  FretRangeLastSide = -1;
  const int32_t old = FretRangeLow;
  FretRangeLow = v;
  FRETRANGEVALIDATE();
  // Validation may have undone the change, so the stored value is compared again before
  // repainting.
  if (FretRangeLow != old && GETFRETRANGEACTIVE()) INVALIDATEME();
}

void TAxe::SETFRETRANGEFRETHI(int32_t v) {
  if (v == FretRangeHigh) return;
  FretRangeLastSide = 1;
  const int32_t old = FretRangeHigh;
  FretRangeHigh = v;
  FRETRANGEVALIDATE();
  if (FretRangeHigh != old && GETFRETRANGEACTIVE()) INVALIDATEME();
}

void TAxe::FRETRANGEVALIDATE() {
  // While the range is off its edges stay as they were set; FRETRANGECALCPOS validates them again.
  if (FretRangeMode == 0) return;
  const int32_t F = GETFRETCOUNT();
  int32_t m = 1, M = F;
  if (FretRangeMinWidth >= 1) m = FretRangeMinWidth >= F ? F - 1 : FretRangeMinWidth;
  if (FretRangeMaxWidth >= 1 && FretRangeMaxWidth <= F) M = FretRangeMaxWidth;
  // A minimum above the maximum is settled in the middle: 8 and 4 become a minimum of 5 and a
  // maximum of 6.
  if (M < m) {
    M = (m + M) / 2;
    if (M > 1) m = M - 1;
  }
  int32_t loLimit = std::max(0, FretRangeMinLow);
  int32_t hiLimit = FretRangeMaxHigh == 0 ? F : std::min(F, FretRangeMaxHigh);
  // When the limits leave less room than the minimum width, they are replaced by 0 and the maximum
  // width.
  if (hiLimit - loLimit < m) {
    loLimit = 0;
    hiLimit = M;
  }
  int32_t& low = FretRangeLow;
  int32_t& high = FretRangeHigh;
  low = std::clamp(low, 0, std::max(F - 1, 0));
  if (FretRangeMinLow >= 0 && FretRangeMinLow <= F - 1) low = std::max(low, FretRangeMinLow);
  high = std::min(std::max(high, 1), F);
  if (FretRangeMaxHigh >= 1 && FretRangeMaxHigh <= F - 1) high = std::min(high, FretRangeMaxHigh);
  // Sets the width from the edge moved last, and moves that edge back only when the other one
  // meets its limit. With low just moved to 10, high 11, width 4 and a limit of 12, high becomes
  // 12 and low 8.
  auto fit = [&](int32_t width) {
    if (FretRangeLastSide == -1) {
      high = std::min(hiLimit, low + width);
      low = high - width;
    } else {
      low = std::max(loLimit, high - width);
      high = low + width;
    }
  };
  if (high - low < m) fit(m);
  if (high - low > M) fit(M);
}

// The four step tests share their answers: -1 the step is impossible, 1 the edge can move alone, 2
// the width is at its limit, so the other edge has to follow. Low 3 and high 7 with a maximum
// width of 4 give 2.
int32_t TAxe::FRETRANGELOCANDEC() const {
  if (std::max(0, FretRangeMinLow) >= FretRangeLow) return -1;
  const int32_t maxWidth = FretRangeMaxWidth == 0 ? GETFRETCOUNT() : FretRangeMaxWidth;
  return FRETRANGEDELTA() < maxWidth ? 1 : 2;
}

int32_t TAxe::FRETRANGELOCANINC() const {
  const int32_t maxHigh = FretRangeMaxHigh == 0 ? GETFRETCOUNT() : FretRangeMaxHigh;
  const int32_t minWidth = FretRangeMinWidth == 0 ? 1 : FretRangeMinWidth;
  // Low must leave room for the minimum width below the highest allowed fret.
  if (FretRangeLow >= maxHigh - minWidth) return -1;
  return minWidth < FRETRANGEDELTA() ? 1 : 2;
}

int32_t TAxe::FRETRANGEHICANDEC() const {
  const int32_t minWidth = FretRangeMinWidth == 0 ? 1 : FretRangeMinWidth;
  if (FretRangeHigh > 1 && FretRangeHigh > FretRangeLow + minWidth) return 1;
  // At minimum width the high edge can still go down by pushing low, as long as low has room above
  // its own limit.
  if (FretRangeHigh > FretRangeMinLow + minWidth) return 2;
  return -1;
}

int32_t TAxe::FRETRANGEHICANINC() const {
  const int32_t F = GETFRETCOUNT();
  const int32_t maxHigh = FretRangeMaxHigh == 0 ? F : FretRangeMaxHigh;
  if (FretRangeHigh >= maxHigh) return -1;
  const int32_t maxWidth = FretRangeMaxWidth == 0 ? F : FretRangeMaxWidth;
  return FRETRANGEDELTA() < maxWidth ? 1 : 2;
}

// The edge lies where the cell of fret n begins, for both ends of the range. A range from 3 to 7
// therefore spans the cells of frets 3 to 6, unlike the red square, which includes its high fret.
int32_t TAxe::GETFRETAREAEDGE(int32_t n) const {
  if (ISNUTLEFT()) return n <= 0 ? 0 : n == 1 ? NUTX() + 13 : FRETLINE(n - 1) + 9;
  return n <= 0 ? Width() - 1 : n == 1 ? NUTX() - 13 : FRETLINE(n - 1) - 9;
}

void TAxe::FRETRANGECALCPOS() {
  // Validated first, because the edges are used below to look up fret lines.
  FRETRANGEVALIDATE();
  FretRangeTopY = BoardRect.Top;
  FretRangeBottomY = BoardRect.Bottom;
  if (FretRangeHandlesOnTop)
    FretRangeTopY = std::max(FretRangeTopY - 8, 11);
  else
    FretRangeBottomY = std::min(FretRangeBottomY + 8, Height() - 12);
  FretRangeLowX = GETFRETAREAEDGE(FretRangeLow);
  FretRangeHighX = GETFRETAREAEDGE(FretRangeHigh);
  auto handle = [this](int32_t x) {
    return FretRangeHandlesOnTop ? TRect{x - 6, FretRangeTopY - 11, x + 6, FretRangeTopY - 1}
                                 : TRect{x - 6, FretRangeBottomY + 1, x + 6, FretRangeBottomY + 11};
  };
  FretRangeLowHandle = handle(FretRangeLowX);
  FretRangeHighHandle = handle(FretRangeHighX);
}

bool TAxe::FRETRANGECLICKDRAG(TPoint point) {
  if (!GETFRETRANGECANDRAG()) return false;
  // The low handle is tested first and wins where the two overlap. The drag then lasts until
  // MYMOUSEUP resets the direction.
  if (inside(FretRangeLowHandle, point))
    FretRangeDragging = -1;
  else if (inside(FretRangeHighHandle, point))
    FretRangeDragging = 1;
  else
    return false;
  SetCursor(crHSplit);
  return true;
}

bool TAxe::FRETRANGEDODRAG(int32_t x) {
  if (FretRangeDragging == 0) return false;
  const int32_t F = GETFRETCOUNT();
  const int32_t e = FretRangeDragging < 0 ? FretRangeLow : FretRangeHigh;
  const int32_t xe = GETFRETAREAEDGE(e);
  int32_t found = -1;
  if (ISNUTLEFT()) {
    if (x < xe) {
      // Moving towards the nut, an edge snaps 4 pixels early: a fret edge at 100 is taken as soon
      // as the pointer is left of 104.
      for (int32_t d = 0; d < e && found < 0; ++d)
        if (x < GETFRETAREAEDGE(d) + 4) found = d;
    } else {
      for (int32_t d = F - 1; d > e && found < 0; --d)
        if (GETFRETAREAEDGE(d) < x) found = d;
    }
  } else {
    if (x < xe) {
      for (int32_t d = 0; d < F && found < 0; ++d)
        if (GETFRETAREAEDGE(d) < x) found = d;
    } else {
      for (int32_t d = F - 1; d >= 0 && found < 0; --d)
        if (GETFRETAREAEDGE(d) > x) found = d;
    }
  }
  if (found < 0) return false;
  if (FretRangeDragging < 0) {
    const int32_t old = FretRangeLow;
    SETFRETRANGEFRETLO(found);
    // The setter may limit or refuse the fret found, so the answer comes from the stored value.
    return FretRangeLow != old;
  }
  const int32_t old = FretRangeHigh;
  SETFRETRANGEFRETHI(found);
  return FretRangeHigh != old;
}

// ============================================================ change-instrument button

bool TAxe::CHANGEINSTRUPDATE(int32_t x, int32_t y, int32_t phase) {
  // Phase is 1 for a press, 0 for a move and -1 for a release. The states follow from the branches
  // below: 0 no button, 1 idle, 2 under the pointer, 3 held down, 4 held with the pointer moved
  // off. A true result tells the caller to stop handling the event.
  if (phase == -1) ChangeInstrPressed = false;
  const int32_t old = ChangeInstrState;
  bool taken = false, open = false;
  const int64_t now = GETTICKCOUNT64();
  const bool guardPassed = now >= ChangeInstrGuard;
  if (ChangeInstrMode == 0) {
    ChangeInstrState = 0;
  } else if (x >= 0 && inside(ChangeInstrRect, TPoint{x, y})) {
    if (Cursor() != crDefault) SetCursor(crDefault);
    if (phase == 0 && (ChangeInstrState == 2 || ChangeInstrState == 3)) taken = true;
    if (phase == 1) ChangeInstrPressed = true;
    if (ChangeInstrPressed) {
      // A press counts only if an earlier event already found the pointer on the button, and not
      // before the guard time has passed.
      if ((ChangeInstrState == 2 || ChangeInstrState == 3 || ChangeInstrState == 4) && guardPassed) {
        ChangeInstrState = 3;
        taken = true;
        open = ChangeInstrOpenOnPress && old == 2;
      }
    } else {
      // Opening on release needs state 3: move, press, release runs 2, 3, 2 and opens, while
      // letting go outside goes from 4 to 1 and does not.
      open = !ChangeInstrOpenOnPress && old == 3;
      ChangeInstrState = 2;
    }
  } else {
    ChangeInstrState = ChangeInstrPressed && (old == 3 || old == 4) ? 4 : 1;
  }
  if (ChangeInstrState != old) {
    ChangeInstrLayoutFlags |= 1;
    // A visible keyboard child is the one to repaint in place of this view.
    if (ISPIANO() && ChildView && ChildView->Showing())
      ChildView->Invalidate();
    else
      Invalidate();
  }
  if (open && guardPassed) CHANGEINSTROPEN(ChangeInstrOptions | 32, nullptr, 0);
  return taken;
}

void TAxe::CHANGEINSTROPEN(int32_t /*options*/, TObject* /*sender*/, int32_t /*value*/) {
  // Blocks the button for 1500 milliseconds after each opening: opened at tick 10000, it reacts
  // again from 11500.
  ChangeInstrGuard = GETTICKCOUNT64() + 1500;
}

// ============================================================ keyboard child

// The note record of a key of the keyboard child, with its transposition.
static TAxeNoteInfoRec keyRecord(const TAxe& view, TAxeClickSource source, int32_t key, bool sharp) {
  const int32_t offset = view.Keyboard ? view.Keyboard->Offset : 0;
  TAxeNoteInfoRec rec;
  rec.Source = source;
  rec.Sharp = sharp;
  // Keys have no string or fret, so they are reported as string 1 with the key number as fret.
  rec.StringNo = 1;
  rec.Fret = rec.Midi = rec.MidiShown = key;
  rec.MidiSounding = key + offset;
  rec.Offset = offset;
  NOTE12TO7(rec.MidiSounding, rec.Sharp, rec.Degree, rec.Accidental);
  rec.Tick = GETTICKCOUNT64();
  return rec;
}

void TAxe::VK_ONKEYOVER(TObject* /*sender*/, int32_t /*info*/, int32_t key, bool sharp) {
  if (!HOVER()) return;
  // Set before DOHOVER, which prefers it to the hover direction when it spells the note.
  KeyboardAccidental = sharp ? 1 : -1;
  DOHOVER(key, Keyboard ? Keyboard->Offset : 0, TStrgFret{1, key}, true);
  // The sign is the reverse of the one in mouseMove: going up from key 60 to 64 gives -4.
  // VK_ONKEYDOWN expects this and takes 0 or less as sharp.
  HoverDirection = KeyboardLastKey - key;
  KeyboardLastKey = key;
}

void TAxe::VK_ONKEYDOWN(TObject* /*sender*/, int32_t info, int32_t key, bool /*sharp*/) {
  if (!HOVER() || !OnClick) return;
  TAxeNoteInfoRec rec = keyRecord(*this, info == 1   ? acsMouseRight
                                          : info == 2 ? acsMouseMiddle
                                                      : acsMouseLeft,
                                   key, HoverDirection <= 0);
  rec.Button = info;
  LastMouseDown = rec;
  OnClick(this, rec);
  // Only the left (0) and right (1) buttons can start a long press; the middle one (2) does not.
  if ((PopupLeftEnabled && info == 0) || (PopupRightEnabled && info == 1)) POPUPSTART(rec);
}

void TAxe::VK_ONKEYUP(TObject* /*sender*/, int32_t /*info*/, int32_t key, bool sharp) {
  // Unlike the press, the release does not ask for a hover mode, so a note still gets its off
  // event if hovering was switched off while the key was down.
  if (!OnClick) return;
  OnClick(this, keyRecord(*this, acsMouseOff, key, sharp));
  if (PopupRecord.Tick > 1) POPUPCLEAR();
}
