/*
 * Maps a position between FPosTop and FPosBottom to the knob's top pixel and back. Positions set
 * by code, keys or the repeat timer go through SETINT, which stores the value, has RESETKNOBTOP
 * place the knob and then tells the handlers. A drag goes the other way: MouseMove works out the
 * position from the pointer and stores it itself. A press beside the knob makes AUTOINC step
 * towards the pointer, at once and then by timer. Exceptions from the slide handler are logged and
 * noted in FEventFailed, which ends the repetition.
 */
#include "ui/cvn_slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "ui/appcolors.h"
#include "ui/appgraphics.h"

namespace {

constexpr uint32_t kFirstStep = 500;  // ms after the press
constexpr uint32_t kNextStep = 100;   // ms between steps

// Clamps into [lo, hi], swapping reversed bounds first.
int32_t clampInto(int32_t v, int32_t lo, int32_t hi) {
  if (lo > hi) std::swap(lo, hi);
  return std::clamp(v, lo, hi);
}

bool inRect(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

void logError(int number) { _ERROR("TSlider error " + std::to_string(number)); }

}  // namespace

TSlider::TSlider(TComponent* owner) : TPanel(owner) {
  SetBevelOuter(TPanelBevel::bvNone);
  SetBevelInner(TPanelBevel::bvNone);
  SetBorderWidth(0);
  SetCaption(" ");
  SetBounds(Left(), Top(), 50, 200);
}

TSlider::~TSlider() = default;

int32_t TSlider::POSMIN() const { return std::min(FPosTop, FPosBottom); }
int32_t TSlider::POSMAX() const { return std::max(FPosTop, FPosBottom); }

void TSlider::SETINT(int32_t index, int32_t value) {
  try {
    const int32_t H = Height();
    // While the component loads, the ends and the size may not have been read yet, so values are
    // stored unclamped.
    if (!(ComponentState() & csLoading)) {
      switch (index) {
        case 0: value = clampInto(value, POSMIN(), POSMAX()); break;
        case 3: value = clampInto(value, 0, Width() / 3); break;
        case 4: value = clampInto(value, 1, H / 4); break;
        case 5: value = clampInto(value, 4, H / 2); break;
        default: break;
      }
    }
    int32_t* field = nullptr;
    switch (index) {
      case 0: field = &FPosition; break;
      case 1: field = &FPosTop; break;
      case 2: field = &FPosBottom; break;
      case 3: field = &FDX; break;
      case 4: field = &FDY; break;
      case 5: field = &FKnobHeight; break;
      default: return;
    }
    // The comparison comes after the clamping, so a value beyond an end causes no event when the
    // slider already stands at that end.
    if (*field == value) return;
    *field = value;
    if (index == 0) {
      RESETKNOBTOP(true);
      DOSLIDECHANGE(value, smSet);
      DOWRITEKNOB(value);
    } else if (index == 1 || index == 2) {
      RESETKNOBTOP(true);
    } else {
      Invalidate();
    }
  } catch (...) {
    logError(6);
  }
}

int32_t TSlider::GETKNOBH() {
  const int32_t h = FKnobHeight;
  if (Parent()) CALCKNOBHEIGHT();
  return h;
}

// A step past an end is refused, not clamped, and the false result lets KeyDown pass the key on.
// The sum is made in 64 bits so that it cannot overflow. With equal ends the test is skipped and
// SETINT clamps.
bool TSlider::INCPOS(int32_t delta) {
  const int64_t target = static_cast<int64_t>(FPosition) + delta;
  if (POSMIN() != POSMAX() && (target < POSMIN() || target > POSMAX())) return false;
  SETINT(0, static_cast<int32_t>(target));
  return true;
}

bool TSlider::DECPOS(int32_t delta) { return INCPOS(-delta); }

// FKnobTop and KnobRect have to change together: MouseDown tests the rectangle, while the drag
// reckons from the top.
void TSlider::SETKNOBTOP(int32_t top) {
  FKnobTop = top;
  KnobRect = TRect{FDX, top, Width() - FDX, top + FKnobHeight};
}

void TSlider::UPDATEKNOBRECT() {
  CALCKNOBHEIGHT();
  KnobRect = TRect{FDX, FKnobTop, Width() - FDX, FKnobTop + FKnobHeight};
}

void TSlider::RESETKNOBTOP(bool repaint) {
  try {
    // Measured from POSMIN, v is the distance from the top end whichever way the scale runs. With
    // 100 at the top, 0 at the bottom and position 75, v is 25; at height 200, FDY 2 and a knob of
    // 20 the travel is 176, and the top lands at 44 + 2 = 46.
    const int32_t v = FPosTop < FPosBottom ? FPosition : FPosTop + FPosBottom - FPosition;
    int32_t top = FDY;
    // Equal ends leave no range to divide: the knob stays at the top.
    if (POSMAX() != POSMIN())
      top = MulDiv(Height() - 2 * FDY - GETKNOBH(), v - POSMIN(), POSMAX() - POSMIN()) + FDY;
    SETKNOBTOP(top);
    if (repaint) Invalidate();
  } catch (...) {
  }
}

// Keeps the knob between about 1.2 and 1.4 times the height of bold digits. A text height of 20
// gives limits of 24 and 28, so a knob of 40 shrinks to 28 and one of 10 grows to 24. Without a
// form above it the height stays as it is.
void TSlider::CALCKNOBHEIGHT() {
  if (!CANDRAW()) return;
  TCanvas& cv = Canvas();
  cv.Font.Style |= fsBold;
  const int32_t h = cv.TextHeight("1234567890");
  const int32_t low = 2 * static_cast<int32_t>(std::nearbyint(h * 0.6));
  const int32_t high = 2 * static_cast<int32_t>(std::nearbyint(h * 0.7));
  if (FKnobHeight < low) FKnobHeight = low;
  if (FKnobHeight > high) FKnobHeight = high;
}

void TSlider::AUTOINC() {
  const int32_t top = FKnobTop;
  // The event helpers swallow exceptions and only set this flag, so it has to be cleared before
  // the step and read after it.
  FEventFailed = false;
  // Above the knob the step goes towards FPosTop, below it towards FPosBottom. With the pointer
  // level with the knob nothing moves, but the timer keeps running and follows a later AutoY.
  if (AutoY < top) {
    try {
      SETINT(0, FPosTop > FPosBottom ? FPosition + 1 : FPosition - 1);
    } catch (...) {
      logError(10);
      FEventFailed = true;
    }
  } else if (top + GETKNOBH() < AutoY) {
    try {
      SETINT(0, FPosTop > FPosBottom ? FPosition - 1 : FPosition + 1);
    } catch (...) {
      logError(11);
      FEventFailed = true;
    }
  }
  // A failing event stops the repetition rather than fail every 100 ms.
  if (FEventFailed) stopRepeat();
}

void TSlider::DOSLIDECHANGE(int32_t pos, TSlideMode mode) {
  if (!OnSlideChange) return;
  try {
    OnSlideChange(this, pos, mode);
  } catch (...) {
    logError(9);
    FEventFailed = true;
  }
}

// The text is dropped here, as this call only informs the handler; paintSlider asks for the text
// it shows. A failing handler gets one more try, and a second failure is just logged.
void TSlider::DOWRITEKNOB(int32_t pos) {
  if (!OnWriteKnob) return;
  std::string text;
  try {
    OnWriteKnob(this, pos, text);
  } catch (...) {
    logError(8);
    FEventFailed = true;
    try {
      OnWriteKnob(this, pos, text);
    } catch (...) {
      logError(8);
    }
  }
}

bool TSlider::CANDRAW() const {
  for (const TControl* p = Parent(); p; p = p->Parent())
    if (dynamic_cast<const TForm*>(p)) return true;
  return false;
}

int32_t TSlider::GETFONTSIZE() { return CANDRAW() ? Canvas().Font.Size : 10; }

void TSlider::SETFONTSIZE(int32_t size) {
  Canvas().Font.Size = size;
  if (CANDRAW()) CALCKNOBHEIGHT();
}

void TSlider::SETSMOOTH(bool v) {
  FSmooth = v;
  Invalidate();
}
void TSlider::SETDECIMALS(int32_t v) {
  FDecimals = v;
  Invalidate();
}
void TSlider::SETKNOBCOLOR(TColor v) {
  FKnobColor = v;
  Invalidate();
}
void TSlider::SETKNOBBORDER(TColor v) {
  FKnobBorder = v;
  Invalidate();
}
void TSlider::SETBGCOLOR(TColor v) {
  if (v == FBgColor) return;
  FBgColor = v;
  Invalidate();
}
void TSlider::SETPYRAMID(bool v) {
  if (v == FPyramid) return;
  FPyramid = v;
  Invalidate();
}
void TSlider::SETPYRAMI2(bool v) {
  if (v == FPyrami2) return;
  FPyrami2 = v;
  Invalidate();
}
void TSlider::SETPYRAMIDCOLOR(TColor v) {
  if (v == FPyramidColor) return;
  FPyramidColor = v;
  Invalidate();
}

void TSlider::XPBUG() { Invalidate(); }

void TSlider::LOADED() {
  TPanel::LOADED();
  try {
    FKnobTop = 0;
    UPDATEKNOBRECT();
    RESETKNOBTOP(true);
    XPBUG();
  } catch (...) {
    logError(1);
  }
}

// Splits the caption at its first bar, bottom label first: "Low|High" puts Low at the bottom and
// High at the top. Without a bar the whole caption is the bottom label.
void TSlider::takeLabels() {
  const std::string& caption = Caption();
  const size_t bar = caption.find('|');
  if (bar != std::string::npos) {
    BottomLabel = caption.substr(0, bar);
    TopLabel = caption.substr(bar + 1);
  } else {
    BottomLabel = caption;
    TopLabel.clear();
  }
  TCanvas& cv = Canvas();
  LineTop = TopLabel.empty() ? 0 : cv.TextHeight(TopLabel);
  LineBottom = BottomLabel.empty() ? Height() : Height() - cv.TextHeight(BottomLabel);
}

void TSlider::Paint() {
  if (!CANDRAW()) return;
  try {
    // The font can only be measured once the slider is on a form, so the first paint settles the
    // knob's height and place. It passes false because a paint is already under way.
    if (!Initialised) {
      Initialised = true;
      UPDATEKNOBRECT();
      RESETKNOBTOP(false);
    }
    takeLabels();
    if (OnPaint)
      OnPaint(this);
    else
      paintSlider();
  } catch (...) {
    _ERROR("TSlider.Paint exception 1");
  }
  // This call comes on top of the one in paintSlider, so a handler has to bear several calls for
  // one position.
  if (!Dragging) {
    try {
      DOWRITEKNOB(FPosition);
    } catch (...) {
      _ERROR("TSlider.Paint exception 1");
    }
  }
}

void TSlider::paintSlider() {
  TCanvas& cv = Canvas();
  const int32_t W = Width(), H = Height();
  const int32_t KH = GETKNOBH();
  // Background.
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = FBgColor;
  cv.Pen.Color = DARKEN(FBgColor, 40);
  cv.Pen.Width = 1;
  cv.Rectangle(0, 0, W, H);
  // The pyramid, without outline.
  const bool pyramid = FPyramid || FPyrami2;
  // A Tag of 300 or more leaves out the shape, but the track below still takes its colours from
  // the pyramid.
  if (pyramid && Tag < 300) {
    cv.Brush.Color = FPyramidColor;
    cv.Pen.Width = 0;
    if (FPyrami2) {
      // A width of 50 gives c = 6: the shape spans 19 to 31 at the top and 6 to 44 at the bottom.
      const int32_t c = W / 8;
      cv.Polygon({{W / 2 - c, 1}, {W / 2 + c, 1}, {(W / 2) * 2 - c, H - 1}, {c, H - 1}});
    } else {
      DRAWTRIANGLE(cv, TRect{2, 2, W - 2, H - 2}, 12, 0);
    }
    cv.Pen.Width = 1;
  }
  // The track.
  const TColor dark = pyramid ? DARKEN(FPyramidColor, 30) : 0x808080;
  const TColor light = pyramid ? LIGHTEN(FPyramidColor, 30) : 0xE0E0E0;
  int32_t t = KH / 2, b = H - KH / 2;
  if (FPyramid && !FPyrami2) {
    t = KH;
    b = H - KH;
  }
  if (t < LineTop) t = LineTop;
  if (b < LineBottom) b = LineBottom;
  const int32_t x = W / 2;
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = dark;
  cv.FillRect(TRect{x, t, x + 1, b});
  cv.Brush.Color = light;
  cv.FillRect(TRect{x + 1, t, x + 2, b});
  // The labels.
  cv.Brush.Style = bsClear;
  TEXTOUTW(cv, W / 2, H - 3, BottomLabel, 12);
  TEXTOUTW(cv, W / 2, 2, TopLabel, 6);
  // The knob.
  TRect r = KnobRect;
  const int32_t radius = (r.Bottom - r.Top) / 4;
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = FKnobColor;
  cv.Pen.Color = DARKEN(FKnobColor, 60);
  cv.RoundRect(r.Left, r.Top, r.Right, r.Bottom, 2 * radius, 2 * radius);
  // A second, lighter outline one pixel further in; the clear brush keeps the knob's fill.
  r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  cv.Brush.Style = bsClear;
  cv.Pen.Color = LIGHTEN(FKnobColor, 30);
  cv.RoundRect(r.Left, r.Top, r.Right, r.Bottom, 2 * radius, 2 * radius);
  // The knob's text.
  std::string text;
  if (OnWriteKnob) {
    OnWriteKnob(this, FPosition, text);
  } else {
    text = KNOBTEXT();
  }
  const int32_t centre = (KnobRect.Top + KnobRect.Bottom) / 2;
  cv.TextOut((W - cv.TextWidth(text)) / 2, centre - cv.TextHeight(text) / 2 - 1, text);
  cv.Brush.Style = bsSolid;
}

std::string TSlider::KNOBTEXT() const {
  // The digits are made without the sign, so the point is counted from the right among digits
  // alone and the minus goes in last: -1234 with two decimals gives -12.34.
  std::string text = std::to_string(std::llabs(static_cast<long long>(FPosition)));
  if (FDecimals > 0)
    text.insert(text.size() - std::min<size_t>(text.size(), static_cast<size_t>(FDecimals)), ".");
  if (FPosition < 0) text.insert(text.begin(), '-');
  return text;
}

void TSlider::stopRepeat() {
  Repeating = false;
  if (AutoTimer) AutoTimer->SetEnabled(false);
}

void TSlider::autoTimer(TObject*) {
  try {
    // MouseMove only clears the flag when the mouse capture is lost; the next tick then switches
    // the timer off here.
    if (!Repeating) {
      AutoTimer->SetEnabled(false);
      return;
    }
    AutoTimer->SetInterval(kNextStep);
    AUTOINC();
  } catch (...) {
    logError(12);
    stopRepeat();
  }
}

void TSlider::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (inRect(KnobRect, x, y)) {
    if (!Dragging) {
      // The shift state holds the pressed button too: every drag is fine.
      FineDrag = shift != 0;
      Dragging = true;
      // The grip inside the knob is kept so that the knob does not jump to the pointer when the
      // drag starts.
      GrabY = y - FKnobTop;
      LastPos = -1;
    }
    return;
  }
  if (button == mbLeft && !Repeating) {
    try {
      if (!AutoTimer) {
        AutoTimer = new TTimer(this);
        AutoTimer->SetEnabled(false);
        AutoTimer->OnTimer = [this](TObject* sender) { autoTimer(sender); };
      }
      AutoTimer->SetInterval(kFirstStep);
      // AUTOINC reads AutoY, so it is set first. The first step comes at once, the next after 500
      // ms and later ones every 100 ms; a failed first step starts no repetition.
      AutoY = y;
      AUTOINC();
      if (!FEventFailed) {
        Repeating = true;
        AutoTimer->SetEnabled(true);
      }
    } catch (...) {
      logError(13);
    }
  }
  TPanel::MouseDown(button, shift, x, y);
}

void TSlider::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (!Dragging) {
    if (Repeating) {
      if (MouseCapture())
        AutoY = y;
      else
        Repeating = false;
    }
    TPanel::MouseMove(shift, x, y);
    return;
  }
  try {
    const int32_t H = Height(), KH = GETKNOBH();
    const int32_t d = y - FKnobTop;
    // A fine drag covers half the remaining way per event: with the knob at 50, a grip of 5 and
    // the pointer at 65 it goes to 55, where a plain drag would reach 60.
    int32_t top = FineDrag ? FKnobTop + (d - GrabY) / 2 : FKnobTop + d - GrabY;
    top = clampInto(top, FDY, H - KH - FDY);
    if (FSmooth) SETKNOBTOP(top);
    const int32_t range = POSMAX() - POSMIN();
    // Without travel the division answers -1: the value stays in range.
    int32_t pos = POSMIN() + MulDiv(range, top - FDY, H - KH - 2 * FDY);
    pos = clampInto(pos, POSMIN(), POSMAX());
    const int32_t snapped = range != 0 ? MulDiv(H - 2 * FDY - KH, pos - POSMIN(), range) + FDY : FDY;
    if (FPosTop > FPosBottom) pos = FPosTop + FPosBottom - pos;
    if (pos != LastPos) {
      // Here the handlers run before FPosition is stored, unlike in SETINT, so they must use the
      // position they are given.
      DOSLIDECHANGE(pos, smSet);
      DOWRITEKNOB(pos);
      FPosition = pos;
      Invalidate();
      if (!FSmooth) SETKNOBTOP(snapped);
      LastPos = pos;
    }
  } catch (...) {
  }
  if (OnMouseMove) OnMouseMove(this, shift, x, y - FKnobTop);
}

void TSlider::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (Dragging) {
    // The press on the knob was not passed to the panel, so its release is not either.
    Dragging = false;
    return;
  }
  stopRepeat();
  TPanel::MouseUp(button, shift, x, y);
}

void TSlider::KeyDown(uint16_t& key, TShiftState shift) {
  if (key == VK_UP && INCPOS(1))
    key = 0;
  else if (key == VK_DOWN && DECPOS(1))
    key = 0;
  // A key set to 0 is used up; a step refused at an end leaves the key for the panel.
  if (key != 0) TPanel::KeyDown(key, shift);
}
