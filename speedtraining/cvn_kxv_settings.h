// CVN_KXV_SETTINGS: the speed trainer's small settings panel at the right
// edge of its page: the instrument and metronome sounds with test buttons,
// the tuning in semitones and cents with six string buttons that play the
// open strings, the fretboard view and its inlay dots. Every change goes at
// once into the administrator's synchronised options and onto the page's
// fretboard; the page hides the panel after 30 s without use. Main thread
// only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_formctrls.h"
#include "platform/gui/gui_pushbutton.h"
#include "platform/gui/gui_winctrls.h"

class TAxe;

// What the panel needs of the speed-trainer administrator: the six options
// it edits (each setter saves the synchronised file at once) and the
// player's sounds. The administrator answers it; tests give a recording one.
class IKxvSettingsHost {
public:
  virtual ~IKxvSettingsHost() = default;
  virtual int32_t GETTUNINGSEMITONES() = 0;
  virtual void SETTUNINGSEMITONES(int32_t n) = 0;
  virtual int32_t GETTUNINGCENTS() = 0;
  virtual void SETTUNINGCENTS(int32_t n) = 0;
  virtual int32_t GETAXEVIEW() = 0;
  virtual void SETAXEVIEW(int32_t n) = 0;
  virtual int32_t GETAXEDOTS() = 0;
  virtual void SETAXEDOTS(int32_t n) = 0;
  virtual int32_t GETAXEPATCH() = 0;
  virtual void SETAXEPATCH(int32_t patch) = 0;
  virtual int32_t GETMMNOTE() = 0;
  virtual void SETMMNOTE(int32_t note) = 0;
  // The player's open-string note, lead sample and metronome sample.
  virtual void PLAYTUNINGNOTE(int32_t note, int32_t semitones, int32_t cents) = 0;
  virtual void PLAYSAMPLELEAD() = 0;
  virtual void PLAYSAMPLEMM() = 0;
};

class TfrKxvSettings : public TFrame {
public:
  explicit TfrKxvSettings(TComponent* owner);
  ~TfrKxvSettings() override;

  // Set by the page before LOAD.
  IKxvSettingsHost* Host = nullptr;

  TPanel* pnlBG = nullptr;
  TGroupBox* gbSound = nullptr;
  TLabel* lbInstrument = nullptr;
  TComboBox* cbInstruments = nullptr;
  TLabel* lbMetronome = nullptr;
  TComboBox* cbMetronome = nullptr;
  TSpeedButton* btnTestInstr = nullptr;
  TSpeedButton* btnTestMM = nullptr;
  TGroupBox* gbTuning = nullptr;
  TPanel* pnlTuning = nullptr;
  TPanel* pnlTuningLeft = nullptr;
  TTrackBar* tbSemitones = nullptr;
  TLabel* lbSemitones = nullptr;
  TPanel* Panel2 = nullptr;
  TTrackBar* tbCents = nullptr;
  TLabel* lbCents = nullptr;
  TPanel* pnlBtn = nullptr;
  TButton* btnStandardTuning = nullptr;
  TRadioGroup* rgView = nullptr;
  TRadioGroup* rgDots = nullptr;
  // The string buttons, left to right: strings 6 .. 1.
  std::array<TSpeedButton*, 6> TuningButtons{};

  TAxe* Axe = nullptr;
  uint64_t LastActivity = 0;  // GETTICKCOUNT64 ms
  uint64_t LastChange = 0;    // 0: none pending

  void CREATETUNINGBUTTONS();
  // Every caption in the interface language of now (at creation and when
  // the language changes); the choices and settings stay as they are.
  void CAPTIONS();
  void LOAD(TAxe* fretboard);
  void SAVE();
  void UPDATEUI();
  void APPLYCHANGES(TObject* sender);
  void TUNINGCLICK(TObject* sender);
  void TESTCLICK(TObject* sender);
  void STANDARDTUNINGCLICK(TObject* sender);
  void TICK();
  void ACTIVITY();
  bool INACTIVE() const;
  void TIMENOW();
  void SILENCE();
  void FITTOSIZE(TObject* sender);
};
