// CVN_AXEFINGERS: the fretting hand shown over a fretboard view.
//
// Four fingers (index to little finger, 1 to 4), each at a string and a fret,
// pressing one or more strings towards string 1 or hovering, one of them
// possibly pushing its string sideways. The trainers set the hand with a
// fingering code; moving one finger pushes its neighbours along so that the
// hand stays plausible. The painter fills each finger's geometry and lets
// the hand spread the finger tips (ADJUSTPOSITIONS); the finger numbers are
// painted by the fretboard painting itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/apptypes.h"

class TAxeFingers;
class TCanvas;

// One finger.
class TFingerInfo {
 public:
  TFingerInfo(TAxeFingers* owner, int32_t number);

  int32_t GroupCode = 0;  // run of grouped fingers while laying out the tips
  int32_t FingerNumber = 0;
  int32_t Strg = 0;  // 1 .. string count (0 only before the first clear)
  int32_t Fret = 0;  // 1 .. fret count (0 only before the first clear)
  int32_t Span = 0;  // strings pressed from Strg towards string 1; 0 hovers
  int32_t Bend = 0;  // 0 .. 5
  int32_t Alpha = 0;  // 0 = the painter's default, 1 = fully transparent
  std::string Label;
  TAxeFingers* Owner = nullptr;
  bool Changed = false;
  TFingerInfo* Prev = nullptr;
  TFingerInfo* Next = nullptr;
  // Painting geometry (pixels; offsets in percent of a fret cell).
  int32_t TipX = 0, TipY = 0, BaseX = 0, BaseY = 0;
  int16_t TipWidth = 0, BaseWidth = 0;
  int32_t BaseOffset = 0, TipOffset = 0;
  int32_t CellWidth = 0;
  TRect SelectRect;

  // Answers the old changed flag; then hovers over string 1 at the fret.
  bool CLEAR(int32_t fret);
  void SETSTRG(int32_t s);
  void SETFRET(int32_t f);
  void SETSPAN(int32_t n);
  void SETBEND(int32_t b);
  void SETALPHA(int32_t a);
  int32_t GETSPAN() const { return Span; }
  int32_t GETBEND() const { return Bend; }
  int32_t GETALPHA() const { return Alpha; }

  bool GETHOVERING() const { return Strg < 1 || Span < 1; }
  // Every finger before (after) this one hovers; false for the end finger.
  bool GETALLHOVERINGLEFT() const;
  bool GETALLHOVERINGRAIT() const;
  void PUSHNEXT();
  void PUSHPREV();
  int32_t SLICES() const;
  void CALCSELECTRECT();
  // The number on the base point (the view's painting).
  void PAINTFINGERNUMBER(TCanvas& canvas);
};

// The four fingers, addressed 1 to 4.
class TFingersInfo {
 public:
  explicit TFingersInfo(TAxeFingers* owner);
  TFingerInfo* operator[](int32_t i) const { return fingers_[static_cast<size_t>(i - 1)].get(); }
  // Clears finger i to fret i; true when any finger had changed.
  bool CLEAR();

  TAxeFingers* Owner = nullptr;

 private:
  std::array<std::unique_ptr<TFingerInfo>, 4> fingers_;
};

// The hand.
class TAxeFingers {
 public:
  TAxeFingers(int32_t stringCount, int32_t fretCount, const std::string& name);

  std::string Name;
  bool FH = false;
  bool NP = false;  // the fingers press no strings
  TFingersInfo Fingers;
  bool SS = false;
  int32_t OverlayAlpha = 255;
  bool Visible = false;  // E
  int32_t FretCount = 0;
  int32_t StringCount = 0;
  bool EditMode = false;
  int32_t SelectedFinger = 0;  // 0 = none

  // Hidden, FH and NP off, every finger cleared; true when any had changed.
  bool CLEAR();
  // Loads a fingering code, in the key form or the compact form.
  void SETCODESTR(std::string_view code);
  TFingerInfo* GETFINGERINFO(int32_t i) const { return Fingers[i]; }
  void PLACEFINGER(int32_t finger, int32_t string, int32_t fret, int32_t span);
  void VALIDATE();
  bool CANPAINT() const { return Visible; }
  // direction +1 with the nut on the left, else -1.
  void ADJUSTPOSITIONS(int32_t direction, bool fretless);
  void CALCSELECTRECTS();
  bool PROCESSAXECLICK(int32_t string, int32_t fret, TMouseButton button);
  // The first finger whose selection rectangle holds the point, else -1.
  int32_t FINGERNUMBERCLICKED(TPoint point) const;
  void SETEF_SELECTEDFINGER(int32_t i) { SelectedFinger = i; }

 private:
  void setKeyForm(std::string_view code);
  void setCompactForm(std::string_view code);
};

// The sideways displacement of a pressed string pushed with the bend 1 to 5
// (0 for no bend or the open string); the first two arguments are not used.
int32_t CALCSIDEWAYSBEND(int32_t count, int32_t string, int32_t fret, int32_t bend);
