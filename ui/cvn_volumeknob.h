// CVN_VOLUMEKNOB: a small painted rotary knob with a caption under it. The
// value shows as a line from near the centre to the rim, on an arc of 270
// degrees from the lower left clockwise to the lower right; the user turns it
// by pressing it and dragging up or down (with Shift, where a second value
// exists, left or right).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/gui_paintbox.h"
#include "ui/cvn_rondivo.h"

// Where the parts of a knob of a given size lie. Points in half pixels are
// twice the real coordinates.
struct TKnobLayout {
  int32_t M = 0;   // margin
  TRect L;         // caption box
  TRect K;         // knob box, square
  TPoint C;        // centre
  int32_t r = 0;   // radius
  TPoint P;        // indicator's outer end, half pixels
  TPoint S;        // indicator's inner end, half pixels
};

class TVolumeKnob : public TPaintBox {
public:
  explicit TVolumeKnob(TComponent* owner = nullptr);
  ~TVolumeKnob() override;

  // The value shown, read back clamped into Min1..Max1 (either may be the
  // larger). Setting clamps too; a changed value is stored, announced
  // through OnChange and repainted.
  int32_t GETPOSITION1() const;
  int32_t Position1() const { return GETPOSITION1(); }
  void SetPosition1(int32_t value);
  // The second value, changed only by the horizontal drag; not drawn.
  int32_t Position2() const;
  void SetPosition2(int32_t value);
  // The ranges; setting one only stores it. Max1 also scales the arc.
  int32_t Min1() const { return min1_; }
  int32_t Max1() const { return max1_; }
  int32_t Min2() const { return min2_; }
  int32_t Max2() const { return max2_; }
  void SetMin1(int32_t v) { min1_ = v; }
  void SetMax1(int32_t v) { max1_ = v; }
  void SetMin2(int32_t v) { min2_ = v; }
  void SetMax2(int32_t v) { max2_ = v; }
  // The horizontal drag exists only while Radius1 < Radius2.
  int32_t Radius1() const { return radius1_; }
  int32_t Radius2() const { return radius2_; }
  void SetRadius1(int32_t v);
  void SetRadius2(int32_t v);
  // Value units per pixel of vertical and horizontal drag.
  double ScaleY = 1.0;
  double ScaleX = 1.0;
  // The background; clNone shows the parent's colour.
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TColor Color1() const { return color1_; }
  void SetColor1(TColor c);
  TColor ColorBorder() const { return colorBorder_; }
  void SetColorBorder(TColor c);
  // The colour of the knob's letter (black unless the ground asks for
  // another).
  TColor LabelColor() const { return labelColor_; }
  void SetLabelColor(TColor c);
  int32_t LabelHeightPercent() const { return labelHeightPercent_; }
  void SetLabelHeightPercent(int32_t v);
  int32_t MarginPercent() const { return marginPercent_; }
  void SetMarginPercent(int32_t v);
  // The caption under the knob is the control's Caption.
  // Called with the knob when a position changes.
  std::function<void(TObject* sender)> OnChange;

  // Enabled shows the hand-point cursor, disabled the default one; a
  // disabled knob ignores presses and looks the same.
  void SETENABLED(bool enabled);
  void SetEnabled(bool enabled) override { SETENABLED(enabled); }

  // The layout of the knob at its present size and value.
  TKnobLayout LAYOUT() const;
  // The caption's font size and the caption as it fits the box (cut at its
  // end), by the caption box's size; the last result is kept.
  void FITCAPTION(const TRect& box, int32_t& size, std::string& text);

  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

  bool Dragging() const { return dragging_; }

private:
  int32_t position1_ = 70, min1_ = 0, max1_ = 100;
  int32_t position2_ = 0, min2_ = -100, max2_ = 100;
  int32_t radius1_ = 16, radius2_ = 0;
  TColor color_ = 0xFFFFFF, color1_ = 0x00FFFF, colorBorder_ = 0x000000, labelColor_ = 0x000000;
  int32_t labelHeightPercent_ = 30, marginPercent_ = 5;

  // The drag.
  int32_t pressX_ = 0, pressY_ = 0, pressPos1_ = 0, pressPos2_ = 0;
  bool dragging_ = false;
  bool horizontal_ = false;

  // Caption fitting: the sample measured for the height, the largest and
  // smallest size, the size last used, and the key of the last result.
  std::string sample_ = "AQqfg0123456789";
  int32_t fontMax_ = 30, fontMin_ = 6, fontLast_ = 0;
  std::string fitCaption_, fitText_, fitFont_;
  int32_t fitW_ = -1, fitH_ = -1;

  bool zeroMaxLogged_ = false;
};

// The one shared radius-line profile, made when the knob's unit starts and
// freed at its end.
extern std::unique_ptr<TRadiusLine> RADIUSLINE;
