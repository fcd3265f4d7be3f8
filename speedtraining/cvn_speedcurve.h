// CVN_SPEEDCURVE: the speed curve of one drill and its editor frame: 17 speed points from slow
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

#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_formctrls.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"
#include "ui/cvn_slider.h"
#include "ui/cvn_spin5.h"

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
  // After every recomputation of the estimated time.
  std::function<void()> OnEstTime;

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

// ------------------------------------------------------------ the editor frame

// The hover target of the editor: what the pointer is over or drags.
enum TMouseOverObject : int32_t {
  mooNone = 0,
  mooBeginTab = 1,
  mooEndTab = 2,
  mooBeginStrip = 3,
  mooEndStrip = 4,
  mooBeginDrag = 5,
  mooEndDrag = 6,
  mooCorner1 = 7,
  mooCorner2 = 8,
  mooCorner3 = 9
};

// The speed-curve editor: the curve grid with its tempo scale, profile
// bands, play marker and tags, the mode and shape buttons, the plain-tempo
// slider with its tap area, and the cue and loop spinners. It owns one
// model, the one truth; the controls mirror it inside the model's update
// bracket. It is bound to one run-time image for its life, held by handle:
// the image's own owner frees it, the frame only when it has none.
class TfrSpeedCurve : public TFrame {
public:
  TfrSpeedCurve(TComponent* owner, TSpeedCurveData* image);
  ~TfrSpeedCurve() override;

  TSpeedCurveModel Model;

  TPanel* pnlBG = nullptr;
  TSpeedButton* btnMetronome = nullptr;
  TSpeedButton* btnSpeedCurve = nullptr;
  TSpeedButton* btnUp = nullptr;
  TSpeedButton* btnDown = nullptr;
  TSpeedButton* btnPlus = nullptr;
  TSpeedButton* btnMinus = nullptr;
  TPaintBox* pbGrid = nullptr;
  TLabel* lbEstTime = nullptr;
  TPaintBox* TapMM = nullptr;
  TSlider* slMM = nullptr;
  TNumberSpinner *ns1 = nullptr, *ns2 = nullptr, *ns3 = nullptr;
  TNumberSpinner *ns1m = nullptr, *ns2m = nullptr, *ns3m = nullptr;
  TTrackBar* tbScGroovyere6 = nullptr;
  TTrackBar* tbScBlurAhead = nullptr;

  // Set by the host.
  int32_t CellSize = 0;
  int32_t ButtonsTop = 8;
  int32_t BottomPadding = 8;
  bool AutoWidth = false;
  bool AutoHeight = false;
  TNotifyEvent OnChange;
  TNotifyEvent OnMMChange;

  // Geometry of the last layout (pbGrid coordinates for the grid parts).
  int32_t C = 8;        // cell size
  int32_t L = 22;       // left margin
  int32_t R = 10;       // tab size
  int32_t T = 18;       // top margin
  int32_t B = 25;       // button size
  TRect GridRect;       // (L, T, L + 16c, T + 16c)
  int32_t GlyphSize = 0;
  TRect BeginTab, EndTab, BeginStrip, EndStrip;
  std::array<TRect, 4> CornerHit{}, CornerHighlight{};  // corners 1..3
  int32_t ROWY(int32_t level) const { return GridRect.Bottom - level * C; }
  int32_t COLX(int32_t point) const { return L + point * C; }

  // Editor state.
  int32_t MouseOverObject = mooNone;
  int32_t DragTarget = 0;  // 0 none, -1 begin, -2 end, 1..3 a corner
  TPoint MouseDownPoint{};
  int32_t CurrentPoint = -1, CurrentLoop = -1, CurrentMM = 0;
  std::array<uint64_t, 9> Taps{};  // the newest first
  int32_t TapCount = 0;
  uint64_t SettleDeadline = 0;  // 0: none pending
  TTimer* SettleTimer = nullptr;

  // The spinners' captions and the controls' hints in the interface's
  // language.
  void CAPTIONS();

  // The model's interface, forwarded.
  void LOAD(TXMLNode* node, int32_t mode);
  void LOADDATANODE();
  bool SAVEDATANODE(bool saveFile);
  bool CHANGED();
  void MANUALLYMODIFIED();
  void DEFAULTCURVE();
  void DEFAULTCURVESHAPE(bool audio);
  bool ISDEFAULTCURVE();
  void BUILDABS(int32_t level1, int32_t level2, int32_t level3, int32_t point2, int32_t point3,
                int32_t dragged);
  void CALCCURVE();
  int32_t GETPOINTS(int32_t point) const { return Model.GETPOINTS(point); }
  int32_t GETCURVEMM(int32_t point) const { return Model.GETCURVEMM(point); }
  int32_t GETCORNERX(int32_t corner) const { return Model.GETCORNERX(corner); }
  int32_t GETCORNERY(int32_t corner) const { return Model.GETCORNERY(corner); }
  void SETCORNERX(int32_t corner, int32_t value);
  void SETCORNERY(int32_t corner, int32_t value);
  void SETBOTTOMSPEED(int32_t value);
  void SETSTEPSIZE(int32_t value);
  int32_t GETMAXBOTTOMSPEED() const { return Model.GETMAXBOTTOMSPEED(); }
  int32_t MMSPEEDMIN() const { return Model.MMSPEEDMIN(); }
  int32_t MMSPEEDMAX() const { return Model.MMSPEEDMAX(); }
  int32_t MAXDM() const { return Model.MAXDM(); }
  int32_t MINDM() const { return Model.MINDM(); }
  bool ALLPOINTSMOVE(int32_t delta, bool testOnly);
  void CENTERVERTICALLY();
  void CONVERTCURVE(int32_t oldStep, int32_t newStep);
  void SETPOSITION(int32_t begin, int32_t end);
  void SETPOSITIONBEG(int32_t begin);
  void SETPOSITIONEND(int32_t end);
  void POSITIONVALIDATE(bool beginGiven, bool endGiven);
  bool POSITIONSELECTED(int32_t point) const { return Model.POSITIONSELECTED(point); }
  void LOADPROFILE(int64_t tempo1, int64_t tempo2, bool fit);
  int32_t GETPLAINMM() const { return Model.GETPLAINMM(); }
  void SETPLAINMM(int32_t tempo);
  void SETCUEBEATS(int32_t n);
  void SETLOOPBEATS(int32_t n);
  void SETLOOPCOUNT(int32_t n);
  void SETSELBEATCOUNT(int32_t beats);
  void SETSELAUDIOMSEC(int64_t ms);
  void UPDATEESTTIME();
  void UPDATESPEEDCURVEDATA();
  bool USESPEEDCURVE();
  std::string GETID() const { return Model.GETID(); }

  // The frame's own operations.
  bool HoverMode() const { return Model.HoverMode; }
  bool AudioMode() const { return Model.AudioMode; }
  void SETHOVERMODE(bool on);
  void SETAUDIOMODE(bool on);
  void SETSHOWCUEBEATS(bool on) { Model.ShowCueBeats = on; }
  void SETSHOWLOOPBEATS(bool on) { Model.ShowLoopBeats = on; }
  void SETSHOWLOOPS(bool on) { Model.ShowLoops = on; }
  void POSITIONTO(int32_t point, int32_t loop);
  void CALCMETRICS();
  void POSITIONCONTROLS(bool force);
  // The width a spinner needs for its caption and its two buttons.
  static int32_t SPINNERNEED(TNumberSpinner* n);
  void CALCBEGENDX();
  void UPDATEUI(bool force);
  void RT_ONCHANGE(TObject* sender);
  void PBGRIDPAINT(TObject* sender);
  void TAPMMPAINT(TObject* sender);
  int32_t GETMOUSEOVEROBJECT(int32_t x, int32_t y);
  void PBGRIDMOUSEDOWN(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void PBGRIDMOUSEMOVE(TObject* sender, TShiftState shift, int32_t x, int32_t y);
  void PBGRIDMOUSEUP(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void ONSELECTMMORSC(TObject* sender);
  void ONTAPMM(TObject* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void DOTAPMM(uint64_t now, bool ctrl);
  void FIXNS();
  void SINGLEBUTTON(bool on);
  // The settle timer's tick.
  void SETTLETICK(TObject* sender);
  // The bound image, or nullptr once it is gone.
  TSpeedCurveData* IMAGE();

  void LMUSER(int64_t code, int64_t value) override;
  int64_t LMUSERSENT(int64_t code, int64_t value) override;

protected:
  void Resize() override;

private:
  uint64_t imageHandle_ = 0;
  void syncControls();
  void syncEstTime();
  void updateHover(int32_t x, int32_t y);
  void updateCursor();
  void drawGlyphs();
  void fireChange();
  void spinnerChanged(TObject* sender);
  void slideChanged(int32_t position);
  void shapeButton(TObject* sender);
};

// Frees the tag pictures that all editors share (at the program's end).
void CVN_SPEEDCURVE_DONE();
// The number of tag pictures cached (tests).
size_t CVN_SPEEDCURVE_TAGCOUNT();
