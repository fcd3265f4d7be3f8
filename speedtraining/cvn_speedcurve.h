// CVN_SPEEDCURVE: the speed curve of one drill: 17 speed points from slow
// to fast and back, each a level 0..16 over a bottom speed in steps of
// tempo; four corners shape it. The model keeps the curve, the selection of
// points to practise, the cue, loop and plain-tempo settings, stores them in
// a speed-curve node and fills the run-time image that the players step
// through. The editor frame draws it and forwards the user's edits; where
// the model would lay out, refresh, repaint or move hit areas it calls the
// frame's hooks (empty in tests). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class TSpeedCurveData;
class TXMLNode;

// The steps between adjacent levels, in hundredths, coarsest first.
inline constexpr std::array<int32_t, 4> STEPSIZES = {1000, 500, 200, 100};

class TSpeedCurveModel {
public:
  TSpeedCurveModel() = default;

  // Bound, not owned.
  TXMLNode* Node = nullptr;
  TSpeedCurveData* Data = nullptr;

  std::array<uint8_t, 17> Levels{};  // per speed point
  int32_t BottomSpeed = 4000;        // the tempo of level 0, hundredths
  int32_t Step = 500;                // hundredths per level
  // Corners 1..4 (index 0 unused): speed point and level.
  std::array<int32_t, 5> CornerN{};
  std::array<int32_t, 5> CornerM{};
  int32_t DraggedPoint = -1;

  int32_t MMMin = 30;
  int32_t MMMax = 240;
  int32_t MMMaxAudio = 150;
  bool AudioMode = false;
  bool HoverMode = false;
  bool ShowCueBeats = false;
  bool ShowLoopBeats = false;
  bool ShowLoops = false;

  int32_t BeginPoint = 0;  // the selection, at least 3 points apart
  int32_t EndPoint = 16;
  // The controls' values, clamped as the controls clamp them.
  int32_t PlainMM = 60;                   // 20..300, 20..150 in AudioMode
  int32_t NS1 = 4, NS2 = 2, NS3 = 1;      // curve mode: cue, loop cue 0..4, loops 0..100
  int32_t NS1M = 4, NS2M = 2, NS3M = 0;   // metronome mode
  int32_t Groovy = 0, Blur = 0;           // the two hidden trackbars, 0..4
  int64_t ProfileSpeed1 = 0, ProfileSpeed2 = 0;  // hundredths, 0 without a profile
  int32_t SelBeatCount = 0;
  int64_t SelAudioMSec = 0;
  int32_t Tag = 0;  // the update counter
  std::string EstTimeText = "00:00";
  bool EstTimeVisible = false;

  // The frame's hooks.
  std::function<void()> OnLayout;
  std::function<void(bool force)> OnRefresh;
  std::function<void()> OnRepaint;
  std::function<void()> OnHitAreas;
  std::function<void()> OnChange;

  void LOAD(TXMLNode* node, int32_t mode);
  void LOADDATANODE();
  bool SAVEDATANODE(bool saveFile);
  bool CHANGED();
  void MANUALLYMODIFIED();
  void DEFAULTCURVE();
  void DEFAULTCURVESHAPE(bool audio);
  bool ISDEFAULTCURVE() const;
  void BUILDABS(int32_t level1, int32_t level2, int32_t level3, int32_t point2, int32_t point3,
                int32_t dragged);
  void CALCCURVE();
  int32_t GETPOINTS(int32_t point) const;
  int32_t GETCURVEMM(int32_t point) const;
  int32_t GETCORNERX(int32_t corner) const;
  int32_t GETCORNERY(int32_t corner) const;
  void SETCORNERX(int32_t corner, int32_t value);
  void SETCORNERY(int32_t corner, int32_t value);
  void SETBOTTOMSPEED(int32_t value);
  void SETSTEPSIZE(int32_t value);
  int32_t GETMAXBOTTOMSPEED() const;
  int32_t MMSPEEDMIN() const;
  int32_t MMSPEEDMAX() const;
  int32_t MAXDM() const;
  int32_t MINDM() const;
  bool ALLPOINTSMOVE(int32_t delta, bool testOnly);
  void CENTERVERTICALLY();
  void CONVERTCURVE(int32_t oldStep, int32_t newStep);
  // The up and down buttons: every tempo one step faster (+1) or slower.
  void FASTERSLOWER(int32_t delta);
  // The plus and minus buttons: the next coarser (plus) or finer step.
  void STEPPLUSMINUS(bool plus);
  void SETPOSITION(int32_t begin, int32_t end);
  void SETPOSITIONBEG(int32_t begin);
  void SETPOSITIONEND(int32_t end);
  void POSITIONVALIDATE(bool beginGiven, bool endGiven);
  bool POSITIONSELECTED(int32_t point) const;
  void LOADPROFILE(int64_t tempo1, int64_t tempo2, bool fit);
  int32_t GETPLAINMM() const { return PlainMM; }
  void SETPLAINMM(int32_t tempo);
  void SETCUEBEATS(int32_t n);
  void SETLOOPBEATS(int32_t n);
  void SETLOOPCOUNT(int32_t n);
  void SETSELBEATCOUNT(int32_t beats);
  void SETSELAUDIOMSEC(int64_t ms);
  void UPDATEESTTIME();
  void UPDATESPEEDCURVEDATA();
  bool USESPEEDCURVE() const;
  std::string GETID() const;

  // Whether the frame shows a spinner: its mode, its Show flag, not HoverMode.
  bool CueShown() const { return ShowCueBeats && !AudioMode; }
  bool LoopBeatsShown() const { return ShowLoopBeats && !AudioMode; }
  bool LoopsShown() const { return ShowLoops && Node != nullptr; }
  bool SpinnerVisible(int32_t spinner, bool metronome) const;
  // The estimate's text of n seconds: "mm:ss", "h:mm:ss" from an hour.
  static std::string FORMATESTTIME(int64_t seconds);

private:
  void beginUpdate() { ++Tag; }
  void endUpdate() { --Tag; }
  void call(const std::function<void()>& hook) const {
    if (hook) hook();
  }
  int32_t clampPlain(int32_t v) const;
};
