// CVN_SPIN5: number and note spinners. A spinner is a painted panel that
// shows its value as text, with a minus and a plus button at one end that
// repeat while held, an optional on/off box at the left, steps chosen by
// the modifier keys, fixed decimals, padding and a caption template ("{1}"
// for the value, "((s))" for a plural ending). The note spinner shows MIDI
// note numbers as note names, with sharps after counting up and flats
// after counting down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"

// The naming of notes (the instrument views name notes the same way).
enum TNoteType : int32_t {
  ntDefault,  // the program-wide default naming
  ntCDE,
  ntDoReMi,
  ntSoLaTi,
  ntRomanLC,
  ntRomanUC,
  ntInterval,
  ntDigit
};

// The note namer: the name of the pitch class note mod 12 in the naming,
// sharp or flat on the black keys, with the octave on request; note is 0
// or above. The instrument views install theirs at start-up; without one a
// note spinner shows the number in decimal.
using TMidiToNoteNameHook =
    std::function<std::string(int32_t note, bool sharp, bool withOctave, TNoteType naming)>;
void SETMIDITONOTENAMEHOOK(TMidiToNoteNameHook hook);

// The options of a timer speed button.
enum TTimeBtnOption : uint32_t { tbFocusRect = 1u << 0, tbAllowTimer = 1u << 1 };

// A speed button that repeats its click while held: the first repeat 500 ms
// after the press, then every 150 ms, while the button is pressed and holds
// the mouse capture; the button's own click on release comes in addition.
class TTimerSpeedBtn : public TSpeedButton {
public:
  explicit TTimerSpeedBtn(TComponent* owner = nullptr);
  ~TTimerSpeedBtn() override;

  // tbAllowTimer switches the repetition on.
  uint32_t TimeBtnState = 0;
  // Made on the first press, owned by the button.
  TTimer* RepeatTimer = nullptr;

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

private:
  void TIMEREXPIRED(TObject* sender);
};

using TNSButtonClick = std::function<void(TObject* sender, TObject* button, bool& Aborted)>;
using TCustomWriteEvent = std::function<void(TObject* sender, std::string& Text)>;

class TCustomNumberSpinner : public TPanel {
public:
  explicit TCustomNumberSpinner(TComponent* owner = nullptr);
  ~TCustomNumberSpinner() override;

  // In slot order.
  virtual std::string NUMBERTOTEXT();
  virtual int32_t GETMULTI();
  virtual void DOBUTTONCLICK(TObject* sender);
  virtual void INCNUMBER(int32_t kind);
  virtual void DECNUMBER(int32_t kind);

  bool CanDisable() const { return FCanDisable; }
  void SETCANDISABLE(bool v);
  bool Disabled() const { return FDisabled; }
  void SETDISABLED(bool v);
  int32_t LastInc() const { return FLastInc; }
  bool Loop = false;
  bool PlusIfPositive() const { return FPlusIfPositive; }
  void SETPLUSIFPOSITIVE(bool v);
  int32_t ButtonWidth() const { return FButtonWidth; }
  void SETBUTTONWIDTH(int32_t v);
  TTimerSpeedBtn* PlusButton = nullptr;
  TTimerSpeedBtn* MinusButton = nullptr;
  int32_t Comma() const { return FComma; }
  void SETCOMMA(int32_t v);
  int32_t IncrementPage = 10;
  int32_t IncrementPage2 = 20;
  int32_t IncrementPage3 = 30;
  int32_t LeftMargin() const { return FLeftMargin; }
  void SETLEFTMARGIN(int32_t v);
  TNotifyEvent OnChange;
  bool BorderLine() const { return FBorderLine; }
  void SETBORDERLINE(bool v);
  TColor BorderLineDisabled() const { return FBorderLineDisabled; }
  void SETBORDERLINEDISABLED(TColor v);
  TColor BorderLineEnabled() const { return FBorderLineEnabled; }
  void SETBORDERLINEENABLED(TColor v);
  bool SquareButtons() const { return FSquareButtons; }
  void SETSQUAREBUTTONS(bool v);
  TNSButtonClick OnButtonClick;
  TCustomWriteEvent OnCustomWrite;
  int32_t IncSize = 1;
  bool Lefty() const { return FLefty; }
  void SETLEFTY(bool v);
  int32_t TextLeft() const { return FTextLeft; }
  int32_t TextRight() const { return FTextRight; }
  const TRect& ToggleRect() const { return FToggleRect; }
  int32_t Number() const { return FNumber; }
  void SETNUMBER(int32_t v);
  int32_t NumberMax() const { return FNumberMax; }
  void SETNUMBERMAX(int32_t v);
  int32_t NumberMin() const { return FNumberMin; }
  void SETNUMBERMIN(int32_t v);
  int32_t NumberPadding() const { return FNumberPadding; }
  void SETNUMBERPADDING(int32_t v);

  // Enabled and Enabled2 are one state; both disable the buttons.
  bool GETENABLED2() const { return Enabled(); }
  void SETENABLED2(bool v);
  void SetEnabled(bool enabled) override;

  void VALIDATENUMBER();
  void UPDATECOLORSANDBUTTONS();
  bool USEBORDERLINE() const;
  void POSITIONBUTTONS();
  void RECREATEGLYPH();
  std::string RESOLVECAPTION();
  void CHANGE();

  void Paint() override;
  void Resize() override;
  void SetParent(TControl* parent) override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void LOADED() override;

private:
  bool FCanDisable = false;
  bool FDisabled = false;
  int32_t FLastInc = 0;
  bool FPlusIfPositive = false;
  int32_t FButtonWidth = 20;
  int32_t FComma = 0;
  int32_t FLeftMargin = 0;
  bool FBorderLine = false;
  TColor FBorderLineDisabled = 0xC0C0C0;
  TColor FBorderLineEnabled = 0x000000;
  bool FSquareButtons = false;
  bool FLefty = false;
  int32_t FTextLeft = 0;
  int32_t FTextRight = 0;
  TRect FToggleRect;
  int32_t FNumber = 0;
  int32_t FNumberMax = 0;
  int32_t FNumberMin = 0;
  int32_t FNumberPadding = 0;
};

class TNumberSpinner : public TCustomNumberSpinner {
public:
  using TCustomNumberSpinner::TCustomNumberSpinner;
};

class TNoteSpinner : public TCustomNumberSpinner {
public:
  using TCustomNumberSpinner::TCustomNumberSpinner;

  std::string NUMBERTOTEXT() override;
  void INCNUMBER(int32_t kind) override;
  void DECNUMBER(int32_t kind) override;

  bool ShowOctave() const { return FShowOctave; }
  void SETSHOWOCTAVE(bool v);
  int32_t OctaveOffset() const { return FOctaveOffset; }
  void SETOCTAVEOFFSET(int32_t v);
  TNoteType NoteType() const { return FNoteType; }
  void SETNOTETYPE(TNoteType v);
  // True for C, D, E, G, A and B, false for F, the sharp flag on the
  // black keys.
  bool GETSHARP() const;
  void SETSHARP(bool v);
  int32_t GETOCTAVE() const;

  // The value and its bounds under their note names.
  int32_t Note12() const { return Number(); }
  int32_t NoteMin() const { return NumberMin(); }
  int32_t NoteMax() const { return NumberMax(); }

private:
  bool FSharp = false;
  bool FShowOctave = false;
  int32_t FOctaveOffset = 0;
  TNoteType FNoteType = ntDefault;
  bool FWarnedBelowZero = false;
};
