// CVN_HOME_TUNER: the tuning page of the home module. It sets the tuning
// offset that the synthesiser applies to everything it plays (concert pitch,
// or the user's offset in semitones and cents), and it plays reference
// notes: A4 until it is stopped, or a key of its keyboard on MIDI channel 15
// as often as the repeat spinner says, each time for five seconds, with the
// sounding key marked.
//
// The home module makes the page with CREATE2 and shows it like its other
// pages. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "shell/cvn_modules.h"

class TButton;
class TGroupBox;
class TLabel;
class TNumberSpinner;
class TPanel;
class TRadioButton;
class TTimer;
class TTrackBar;
class TVKeyboard2;

class TCvnHomeTuner : public TCvnModule {
public:
  // The page owned (and placed) by owner, its creation hooks run.
  static TCvnHomeTuner* CREATE2(TComponent* owner);

  explicit TCvnHomeTuner(TComponent* owner);
  ~TCvnHomeTuner() override;

  // ---- the form, by the names of its controls
  TGroupBox* gbTuningSettings = nullptr;
  TRadioButton* cbxTunerModeCP = nullptr;
  TRadioButton* cbxTunerModeUser = nullptr;
  TLabel* lbSemitonesTitle = nullptr;
  TTrackBar* tbSemitones = nullptr;
  TLabel* lbSemitonesValue = nullptr;
  TLabel* lbCentsTitle = nullptr;
  TTrackBar* tbCents = nullptr;
  TLabel* lbCentsValue = nullptr;
  TButton* btnA4 = nullptr;
  TButton* btnUtStop = nullptr;
  TGroupBox* gbTuningHelper = nullptr;
  TPanel* Panel5 = nullptr;
  TNumberSpinner* AutoRep = nullptr;
  TButton* btnTunerStopRound = nullptr;
  TTimer* Timer1 = nullptr;
  // The keyboard in Panel5 (keys 21 to 100).
  TVKeyboard2* Keyboard = nullptr;

  // ---- run-time state
  // The notes still to play, in order.
  std::deque<uint8_t> Queue;
  // The note sounding now; 0: none.
  int32_t CurrentNote = 0;
  // Tick-count times in milliseconds; 0: not set.
  int64_t NextNoteTime = 0;
  int64_t MarkClearTime = 0;
  std::string UserCaptionTemplate;

  // ---- page hooks
  void ONCREATE() override;
  // The captions in the current language.
  void CAPTIONS();
  void ONLANGUAGE() override;
  void ONDESTROY() override;
  void ONRESIZED() override;
  void ONACTIVATE() override;
  // Stops the synthesiser and the round; whether the synthesiser played.
  bool STOP() override;
  // A key of the keyboard: that note, as often as the spinner says.
  void ONVKEY(TObject* sender, TMouseButton button, int32_t key) override;

  // ---- the form's events
  // From a track bar, a mode button, or none (sender nullptr).
  void ONTUNINGCHANGE(TObject* sender);
  void AUTOREPCHANGE(TObject* sender);
  void BTNA4CLICK(TObject* sender);
  void BTNUTSTOPCLICK(TObject* sender);
  void BTNTUNERSTOPROUNDCLICK(TObject* sender);
  void TIMER1TIMER(TObject* sender);

  // ---- the rest
  void STOPROUND();
  // Channel 15: the acoustic grand piano at volume 90, sent at once.
  void SETPATCH();
  void SHOWTUNERNOTES();
  // Label colours, track bars, value labels and the A4 captions.
  using TCvnFrame::UPDATEUI;
  void UPDATEUI();
  // The frequency of A4 under an offset of semitones and cents, in
  // hundredths of a hertz as digits with "." before the last two
  // ("440.00").
  static std::string A4TEXT(int32_t semitones, int32_t cents);

private:
  void BUILDFORM();
  // The form's columns placed by the widths of their captions.
  void FITCAPTIONS();
  void MAKEKEYBOARD();
  // Places the synthesiser's cursor at the stream's position.
  void cursorNow();
};
