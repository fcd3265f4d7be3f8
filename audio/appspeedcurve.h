// AppSpeedCurve: the run-time state of one speed curve, shared by the
// speed-curve editor that fills it and the players that step through it
// (the exercise player, audio clips and the video player).
//
// A curve has speed points 0..16, each with a tempo. A run starts at the
// begin point, plays every point loops-per-point times and ends after the
// end point; in plain mode it repeats at the one plain tempo instead.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/gui_component.h"
#include "platform/gui/gui_timer.h"

class TControl;

class TSpeedCurveData : public TComponent {
public:
  explicit TSpeedCurveData(TComponent* owner = nullptr);

  int32_t ActiveLoop = 0;          // the loop the exercise player reports as playing
  int32_t AudioVol100 = 0;         // 0..100, audio and video clips played along the curve
  bool RtCurveMode = false;        // the use-curve flag, taken when the run started
  bool RtRunning = false;          // a run is in progress
  int32_t RtPoint = 0;             // the speed point being played
  int32_t RtLoop = 0;              // repetitions done at the point (plain mode: in the run)
  TNotifyEvent OnPlainMMChange;    // the plain tempo changed during a plain-mode run
  TControl* Control = nullptr;     // the view that draws the curve, repainted on every change
  TNotifyEvent OnChange;           // after every change of the run state
  bool UseCurve = false;           // tempi from Tempi; else PlainMM
  int32_t PlainMM = 0;             // the tempo of plain mode
  int32_t InitialCueBeats = 0;     // count-in beats before the first repetition, 0..4
  int32_t LoopCueBeats = 0;        // cue beats before each further repetition, 0..4
  int32_t LoopsPerPoint = 0;       // 0..100; the repetition count of plain mode too
  int32_t PlainLoopLimit = 0;      // repetitions after which a plain run ends; 0: none
  int32_t BeginPoint = 0;
  int32_t EndPoint = 0;
  std::vector<int32_t> Tempi;      // 18 entries once the editor filled it: points 0..16, then 0
  bool Hold = false;               // the run stays on its point

  // Starts a run at the begin point; during a run only when forced. The
  // listener is kept for a plain-mode run only.
  bool RT_START(bool force, TNotifyEvent listener);
  // Ends the run; false when none was in progress.
  bool RT_STOP();
  // Whether one more repetition may be played.
  bool RT_CANNEXT() const;
  // Goes on to the next repetition when RT_CANNEXT allows it.
  bool RT_GONEXT();
  // The tempo of the run's repetition; 0 when no run is in progress.
  int32_t RT_MM() const;
  // The tempo of a point (the plain tempo in plain mode); a point outside
  // the tempo array reads 0.
  int32_t CURRENTMM(int32_t point) const;
  int32_t GETFIRSTMM() const;
  void SETACTIVELOOP(int32_t n);
  void SETAUDIOVOL100(int32_t v);
  float AUDIOVOL1() const;
  void PLAINMMCHANGED(int32_t mm);
  // "HOLD", "loop/loops" in a curve run with more than one loop per point,
  // or "".
  std::string GETHOLDORLOOPTEXT() const;
  // Estimated whole seconds of a passage of ms milliseconds played over
  // the run; 0 when a tempo in the range is below 10.
  int64_t AUDIOESTSEC(int64_t ms) const;

private:
  // Repaints the control, then calls OnChange; failures of either are
  // swallowed.
  void changed();
  // The tempo at a point of the array, 0 outside it.
  int32_t tempoAt(int32_t point) const;
};
