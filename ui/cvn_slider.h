// CVN_SLIDER: a painted vertical slider on a panel: a track line, an
// optional pyramid behind it, a rounded knob that shows the value, and
// labels at the bottom and top taken from the caption ("bottom|top"). The
// values at the top and at the bottom give the range, so high values may
// sit at the top. The knob is dragged (at half speed with a non-empty
// shift state), a press beside it steps the value towards the pointer
// (once at once, then after 500 ms every 100 ms), Up and Down step by one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"

enum TSlideMode { smSet, smTrack };

using TSlideChange = std::function<void(TObject* sender, int32_t APosition, TSlideMode Mode)>;
using TWriteKnob = std::function<void(TObject* sender, int32_t APosition, std::string& ACaption)>;

class TSlider : public TPanel {
public:
  explicit TSlider(TComponent* owner = nullptr);
  ~TSlider() override;

  bool Smooth() const { return FSmooth; }
  void SETSMOOTH(bool v);
  // The indexed values: 0 Position, 1 PosTop, 2 PosBottom, 3 DX, 4 DY,
  // 5 KnobHeight.
  void SETINT(int32_t index, int32_t value);
  int32_t Position() const { return FPosition; }
  int32_t PosTop() const { return FPosTop; }
  int32_t PosBottom() const { return FPosBottom; }
  int32_t DX() const { return FDX; }
  int32_t DY() const { return FDY; }
  // The read accessor of KnobHeight: the stored height, after which the
  // limits of the font are applied again (on a parent).
  int32_t GETKNOBH();
  bool Dragging = false;
  int32_t LastPos = -1;
  int32_t GrabY = 0;
  TWriteKnob OnWriteKnob;
  TSlideChange OnSlideChange;
  // Made on the first press beside the knob, owned by the slider.
  TTimer* AutoTimer = nullptr;
  // When set, replaces the slider's own painting.
  TNotifyEvent OnPaint;
  int32_t Decimals() const { return FDecimals; }
  void SETDECIMALS(int32_t v);
  TColor KnobColor() const { return FKnobColor; }
  void SETKNOBCOLOR(TColor v);
  // Stored only; the painting derives both knob outlines from KnobColor.
  TColor KnobBorder() const { return FKnobBorder; }
  void SETKNOBBORDER(TColor v);
  bool Initialised = false;
  TColor BgColor() const { return FBgColor; }
  void SETBGCOLOR(TColor v);
  bool Pyramid() const { return FPyramid; }
  void SETPYRAMID(bool v);
  bool Pyrami2() const { return FPyrami2; }
  void SETPYRAMI2(bool v);
  TColor PyramidColor() const { return FPyramidColor; }
  void SETPYRAMIDCOLOR(TColor v);
  bool FineDrag = false;
  int32_t AutoY = 0;
  bool Repeating = false;
  std::string TopLabel, BottomLabel;
  int32_t LineTop = 0, LineBottom = 0;
  TRect KnobRect;

  int32_t POSMIN() const;
  int32_t POSMAX() const;
  bool INCPOS(int32_t delta);
  bool DECPOS(int32_t delta);
  int32_t GETKNOBTOP() const { return FKnobTop; }
  void SETKNOBTOP(int32_t top);
  void UPDATEKNOBRECT();
  void RESETKNOBTOP(bool repaint);
  void CALCKNOBHEIGHT();
  void AUTOINC();
  void DOSLIDECHANGE(int32_t pos, TSlideMode mode);
  void DOWRITEKNOB(int32_t pos);
  bool CANDRAW() const;
  int32_t GETFONTSIZE();
  void SETFONTSIZE(int32_t size);
  bool GETVISIBLENEW() const { return Visible(); }
  void SETVISIBLENEW(bool v) { SetVisible(v); }
  void XPBUG();
  // The knob's text as painted without OnWriteKnob: Position with "." put
  // before its last Decimals digits (no zeros added), the sign in front.
  std::string KNOBTEXT() const;

  void LOADED() override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;

private:
  void paintSlider();
  void takeLabels();
  void stopRepeat();
  void autoTimer(TObject* sender);

  bool FSmooth = true;
  int32_t FPosition = 0;
  int32_t FPosTop = 1;
  int32_t FPosBottom = 10;
  int32_t FDX = 2;
  int32_t FDY = 2;
  int32_t FKnobHeight = 16;
  int32_t FDecimals = 0;
  TColor FKnobColor = 0xBABABA;
  TColor FKnobBorder = 0x808080;
  TColor FBgColor = 0xF0F0F0;
  bool FPyramid = false;
  bool FPyrami2 = false;
  TColor FPyramidColor = 0xD0D0D0;
  int32_t FKnobTop = 0;
  // Set when a guarded event failed, so that a repeat step can stop.
  bool FEventFailed = false;
};
