// KXV_PLAYER: the bar-by-bar player of the speed trainer. It plays the
// current exercise on the synthesiser one bar at a time: a callback string
// "pull" at the first note of a bar asks for the next one, so a tempo
// change, a held speed point, a stop or a new bar range takes effect at the
// next bar. The speed-curve state decides the tempo of every pass. Besides
// the notes it queues metronome and count-in clicks, the fretboard marks of
// every note and the player callback strings ("1:start", "1:bar=1", ...).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/gui_component.h"

class TBassSynth2;
class TKxvTune;
class TSpeedCurveData;

// What the player needs of the speed-trainer administrator.
class IKxvPlayerHost {
public:
  virtual ~IKxvPlayerHost() = default;
  virtual int32_t GETMMNOTE() = 0;           // the metronome note
  virtual int32_t GETAXEPATCH() = 0;         // the lead patch, 0-based
  virtual int32_t GETTUNINGCENTS() = 0;
  virtual int32_t GETTUNINGSEMITONES() = 0;
  virtual int32_t GETVOLLEAD() = 0;          // 0..100
  virtual int32_t GETVOLMM() = 0;            // 0..100
  virtual bool GETDRILLFINGERING() = 0;      // the fingering of the playing note only
  // Asked before every pass: advance to the next speed point, or finished.
  virtual void PLAYINFO(int32_t loop, int32_t& tempo, bool& advance, bool& finished) = 0;
  // The callback strings the player leaves to the administrator.
  virtual bool CALLBACKS(const std::string& text) = 0;
  // The page notification (code 1101 and a sub-code).
  virtual void PAGECALLBACK(int32_t code, int32_t subCode) = 0;
  // The administrator's stop, run when the player stops.
  virtual bool STOP() = 0;
};

class TKxvPlayer : public TComponent {
public:
  explicit TKxvPlayer(TComponent* owner = nullptr);
  ~TKxvPlayer() override;

  TKxvTune* Tune = nullptr;
  TSpeedCurveData* CurveData = nullptr;
  TBassSynth2* Synth = nullptr;
  int32_t RunNumber = 0;      // the prefix of every callback string
  bool Playing = false;
  bool Holding = false;
  bool Ended = false;
  int32_t StartDelay = 150;   // ms between the start and the first event
  int32_t CurrentBar = -1;    // from 0; -1 before the first bar, -2 after a pass
  int32_t LoopNumber = 0;     // passes at the current speed point
  int32_t PointIndex = -1;    // the current speed point; -1 before the first
  int32_t MMNote = 0;         // the clicks' note
  int32_t BeatValue = 0;      // sent with "beat="
  int32_t ShiftRoot = 0;
  int32_t ShiftAuto = 0;
  int32_t Shift = 0;          // the fret offset of the pass
  int32_t ShiftDir = 0;       // -1, 0, +1
  bool StartFlagA = false;
  bool StartFlagB = false;
  IKxvPlayerHost* Host = nullptr;

  // Starts playback; false when already playing, or (with one log line and
  // nothing else touched) without an exercise of at least one bar.
  bool PLAY(bool flagA, bool flagB, int32_t shiftRoot, int32_t shiftAuto);
  // Stops; whether it was playing.
  bool STOP();
  // The synthesiser's callback handler: true when handled or dropped.
  bool CALLBACKS(const std::string& text, int64_t time);
  void SETHOLDING(bool on);
  bool GETHOLDING() const;
  void SETSHIFTROOT(int32_t n) { ShiftRoot = n; }
  void SETSHIFTAUTO(int32_t n) { ShiftAuto = n; }
  int32_t MAXSHIFTOFFSET() const;
  void CALCNEXTSHIFTOFFSET();
  void UPDATEVOL();
  void UPDATEMM();
  // One pass at the tempo mm, no count-in.
  void PLAYPROGRESSDEMO(int32_t mm);
  // The samples of the settings frame: 7 beats at 60 beats per minute.
  void PLAYTUNINGNOTE(int32_t note, int32_t offset, int32_t pitch);
  void PLAYSAMPLELEAD();
  void PLAYSAMPLEMM();

  void INITSYNTH();
  void QUEUENEXTBAR();
  void QUEUEBAR(int32_t bar, int32_t cue);
  void QUEUEAXEMARKS(int32_t i);
  void QUEUECALLBACK(const std::string& text);

private:
  bool curveMode() const;
  // The bar range of the pass, clamped into the exercise.
  void passRange(int32_t& from, int32_t& to) const;
  void queueVolumes();
  void startSample();

  bool handlerInstalled_ = false;
};
