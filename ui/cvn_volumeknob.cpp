/*
 * Paints a round knob with a line for its value and a caption beneath, and turns mouse drags into
 * value changes. A press records the pointer and both positions, moves feed the position setters,
 * and a setter stores the clamped value, calls OnChange and asks for a repaint. Painting takes its
 * geometry from LAYOUT and its caption from FITCAPTION, composes both off screen and copies the
 * result to the control's canvas in one go.
 */
#include "ui/cvn_volumeknob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_cursor.h"
#include "platform/gui/gui_winctrls.h"
#include "ui/appbmp.h"
#include "ui/appcolors.h"

std::unique_ptr<TRadiusLine> RADIUSLINE = std::make_unique<TRadiusLine>();

namespace {

// std::clamp needs its lower bound first, so the bounds are ordered here; a range of 100 to 0
// works like 0 to 100.
int32_t Clamp(int32_t v, int32_t a, int32_t b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

// Round half to even, held inside the 32-bit range.
int32_t RoundEven(double v) {
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. The limits are tested before the
  // cast because casting an out-of-range double is undefined.
  const double r = std::nearbyint(v);
  if (!(r >= INT32_MIN)) return INT32_MIN;  // also NaN
  if (r > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(r);
}

}  // namespace

TVolumeKnob::TVolumeKnob(TComponent* owner) : TPaintBox(owner) {
  SetBounds(Left(), Top(), 36, 38);
  SetCursor(crHandPoint);
}

TVolumeKnob::~TVolumeKnob() {
  // A knob freed while it is being dragged gives the screen its cursor back.
  if (dragging_) platform::SetScreenCursor(crDefault);
}

int32_t TVolumeKnob::GETPOSITION1() const { return Clamp(position1_, min1_, max1_); }

// The comparison uses the stored value, not the clamped one that GETPOSITION1 returns. With 70
// stored and the maximum lowered to 50, the knob reads 50, yet setting 50 still counts as a
// change. The value is stored before the handler runs, so the handler reads the new one; it must
// leave the knob alive, as Invalidate follows.
void TVolumeKnob::SetPosition1(int32_t value) {
  value = Clamp(value, min1_, max1_);
  if (value == position1_) return;
  position1_ = value;
  if (const auto handler = OnChange) handler(this);
  Invalidate();
}

int32_t TVolumeKnob::Position2() const { return Clamp(position2_, min2_, max2_); }

void TVolumeKnob::SetPosition2(int32_t value) {
  value = Clamp(value, min2_, max2_);
  if (value == position2_) return;
  position2_ = value;
  if (const auto handler = OnChange) handler(this);
  Invalidate();
}

void TVolumeKnob::SetRadius1(int32_t v) {
  if (v == radius1_) return;
  radius1_ = v;
  Invalidate();
}

void TVolumeKnob::SetRadius2(int32_t v) {
  if (v == radius2_) return;
  radius2_ = v;
  Invalidate();
}

void TVolumeKnob::SetColor(TColor c) {
  color_ = c;
  Invalidate();
}

void TVolumeKnob::SetColor1(TColor c) {
  color1_ = c;
  Invalidate();
}

void TVolumeKnob::SetColorBorder(TColor c) {
  colorBorder_ = c;
  Invalidate();
}

void TVolumeKnob::SetLabelColor(TColor c) {
  if (c == labelColor_) return;
  labelColor_ = c;
  Invalidate();
}

void TVolumeKnob::SetLabelHeightPercent(int32_t v) {
  if (v == labelHeightPercent_) return;
  labelHeightPercent_ = v;
  Invalidate();
}

void TVolumeKnob::SetMarginPercent(int32_t v) {
  if (v == marginPercent_) return;
  marginPercent_ = v;
  Invalidate();
}

void TVolumeKnob::SETENABLED(bool enabled) {
  if (enabled == Enabled()) return;
  // The qualified call is needed: the knob's own SetEnabled forwards back here and would recurse.
  TPaintBox::SetEnabled(enabled);
  SetCursor(enabled ? crHandPoint : crDefault);
  Invalidate();
}

// With the default 36 by 38 size, the margin is 1 and the label takes 10 of 36 rows. The knob box
// shrinks from 34 by 26 to 26 by 26, giving centre (18, 14) and radius 13.
TKnobLayout TVolumeKnob::LAYOUT() const {
  TKnobLayout k;
  const int32_t w = Width(), h = Height();
  k.M = std::min(w, h) * marginPercent_ / 100;
  TRect K{k.M, k.M, w - k.M, h - k.M};
  TRect L = K;
  L.Top = K.Bottom - (K.Bottom - K.Top) * labelHeightPercent_ / 100;
  K.Bottom = L.Top;
  L.Top += k.M / 2;
  L.Bottom += k.M / 2;
  // Square, one pixel at a time: an odd size loses its first column or row,
  // an even one its last.
  while (K.Right - K.Left > K.Bottom - K.Top) {
    if ((K.Right - K.Left) % 2 != 0)
      ++K.Left;
    else
      --K.Right;
  }
  while (K.Bottom - K.Top > K.Right - K.Left) {
    if ((K.Bottom - K.Top) % 2 != 0)
      ++K.Top;
    else
      --K.Bottom;
  }
  k.K = K;
  k.L = L;
  k.C = TPoint{K.Left + (K.Right - K.Left) / 2, K.Top + (K.Bottom - K.Top) / 2};
  k.r = (K.Right - K.Left) / 2;

  // Position 70 of 100 gives 1.8 pi, or 324 degrees; since y grows downwards, the line points to
  // the upper right.
  constexpr double pi = std::numbers::pi;
  // A maximum of 0 would divide by zero: the indicator then rests at the
  // arc's start.
  const double a =
      max1_ != 0 ? GETPOSITION1() * 1.5 * pi / max1_ + 0.75 * pi : 0.75 * pi;
  k.P.X = RoundEven(2.0 * (k.C.X + (k.r - 1) * std::cos(a)));
  k.P.Y = RoundEven(2.0 * (k.C.Y + (k.r - 1) * std::sin(a)));
  // A quarter of the way from centre to outer end. P is already doubled, so the centre is doubled
  // too; 64-bit products avoid overflow.
  k.S.X = static_cast<int32_t>((2LL * k.C.X * 75 + static_cast<int64_t>(k.P.X) * 25) / 100);
  k.S.Y = static_cast<int32_t>((2LL * k.C.Y * 75 + static_cast<int64_t>(k.P.Y) * 25) / 100);
  return k;
}

void TVolumeKnob::FITCAPTION(const TRect& box, int32_t& size, std::string& text) {
  TCanvas& canvas = Canvas();
  const int32_t bw = box.Right - box.Left, bh = box.Bottom - box.Top;
  // The font limits and the sample are not part of this key, so changing them must also reset
  // fontLast_ to 0.
  if (fontLast_ > 0 && Caption() == fitCaption_ && bw == fitW_ && bh == fitH_ &&
      canvas.Font.Name == fitFont_) {
    size = fontLast_;
    text = fitText_;
    return;
  }
  // Height is measured on a fixed sample, so the size does not depend on the caption's letters. At
  // fontMin_ the search stops even if the text is still too tall.
  int32_t s = fontMax_;
  while (s > fontMin_ && platform::TextHeightOf(canvas.Font.Name, s, sample_) > bh) --s;
  const int32_t oldSize = canvas.Font.Size;
  canvas.Font.Size = s;
  // Cutting in UTF-16 units keeps a multi-byte UTF-8 character from being split.
  std::u16string wide = UTF8TOWIDE(Caption());
  while (!wide.empty() && canvas.TextWidth(WIDETOUTF8(wide)) > bw) {
    // A character outside the basic plane goes as a whole (both halves).
    const bool pair = wide.size() >= 2 && wide.back() >= 0xDC00 && wide.back() <= 0xDFFF &&
                      wide[wide.size() - 2] >= 0xD800 && wide[wide.size() - 2] <= 0xDBFF;
    wide.resize(wide.size() - (pair ? 2 : 1));
  }
  canvas.Font.Size = oldSize;
  fontLast_ = s;
  fitCaption_ = Caption();
  fitText_ = WIDETOUTF8(wide);
  fitFont_ = canvas.Font.Name;
  fitW_ = bw;
  fitH_ = bh;
  size = s;
  text = fitText_;
}

void TVolumeKnob::Paint() {
  TPaintBox::Paint();
  TCanvas& canvas = Canvas();
  const int32_t w = Width(), h = Height();
  if (!Showing() || !canvas.Target || w <= 0 || h <= 0) return;
  // Painting recurs, so the warning is logged once per knob.
  if (max1_ == 0 && !zeroMaxLogged_) {
    zeroMaxLogged_ = true;
    _WARNING("Volume knob: the maximum is 0; the indicator stays at the start");
  }
  const TKnobLayout k = LAYOUT();

  TColor background = color_;
  if (background == clNone) {
    auto* parent = dynamic_cast<TWinControl*>(Parent());
    background = parent ? parent->Color() : clDefault;
  }
  TScanLines surface(w, h);
  surface.FILLRECT(TCOLOR2COLOR32(background));
  surface.CIRCLE(k.C, 1.6, k.r, TCOLOR2COLOR32(colorBorder_), TCOLOR2COLOR32(color1_));
  // Halving turns the half-pixel points back into real coordinates.
  surface.LINE1(k.S.X / 2.0, k.S.Y / 2.0, k.P.X / 2.0, k.P.Y / 2.0, TCOLOR2COLOR32(colorBorder_));
  surface.ENDUPDATE();

  // An opaque copy takes the caption.
  TBitmap copy;
  copy.SetSize(w, h);
  surface.COPYTOCANVAS(copy.Canvas());
  int32_t size = 0;
  std::string text;
  FITCAPTION(k.L, size, text);
  if (!text.empty()) {
    TCanvas& c = copy.Canvas();
    // FITCAPTION measured with this font, so the copy must use it for the text to fit.
    c.Font = canvas.Font;
    c.Font.Size = size;
    c.Font.Color = labelColor_;
    c.Brush.Style = bsClear;
    const int32_t tw = c.TextWidth(text), th = c.TextHeight(text);
    const int32_t lw = k.L.Right - k.L.Left, lh = k.L.Bottom - k.L.Top;
    c.TextOut(k.L.Left + (lw - tw) / 2, k.L.Top + (lh - th) / 2, text);
  }
  const TRect all{0, 0, w, h};
  platform::CopyToCanvas(canvas, copy, all, all);
}

void TVolumeKnob::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (!Enabled()) return;
  pressX_ = x;
  pressY_ = y;
  pressPos1_ = GETPOSITION1();
  pressPos2_ = Position2();
  dragging_ = true;
  // The direction is fixed at the press; releasing Shift during the drag does not change it.
  horizontal_ = (shift & ssShift) != 0 && radius1_ < radius2_;
  platform::SetScreenCursor(horizontal_ ? crSizeWE : crSizeNS);
}

void TVolumeKnob::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (!dragging_) return;
  // Each move is computed from the press values, so rounding errors do not add up. From 70 with
  // ScaleY 0.5, 5 pixels up give 72.5, rounded to 72.
  if (horizontal_)
    SetPosition2(RoundEven(pressPos2_ + (x - pressX_) * ScaleX));
  else
    SetPosition1(RoundEven(pressPos1_ + (pressY_ - y) * ScaleY));
}

void TVolumeKnob::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (!dragging_) return;
  // Cleared before the pointer is moved to the centre, so a resulting mouse move cannot turn the
  // knob.
  dragging_ = false;
  platform::SetScreenCursor(crDefault);
  const TPoint centre = ClientToScreen(TPoint{Width() / 2, Height() / 2});
  SETMOUSEPOS(centre.X, centre.Y, "volume knob");
}
