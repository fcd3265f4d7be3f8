// AppBassClipEditor: the painted waveform editor of one media clip. It shows
// the clip's title with a row of play buttons, the full track (the whole
// file) and the section track (the region around the practice section);
// a click on a track plays from there, a Ctrl-click sets the section start
// (upper half) or end (lower half). For a video clip, resting the mouse on a
// track makes the video jump there. The clip, the video player and the
// speed-curve data are looked up by handle and never owned. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "audio/appbassaudioclip.h"
#include "platform/gui/gui_component.h"
#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"

class TBassClipEditor;
class TMacVideo;
class TSpeedCurveData;

// The editor's actions by ordinal (0..65).
enum TAction : int32_t {
  caFull00, caFull01, caFull02, caMenu, caFull04, caPlayAll, caPlaySection, caPlayLoop,
  caPlaySpeedCurve, caStop, caFull10, caFull11, caFull12, caFull13, caFull14, caFull15,
  caFull16, caFull17, caZoom, caFull19, caFull20, caFull21, caFull22, caFull23, caFull24,
  caFull25, caFull26, caFull27, caFull28, caFull29, caFull30, caFull31, caFull32, caFull33,
  caFull34, caFull35, caFull36, caFull37, caFull38, caFull39, caFull40, caFull41, caFull42,
  caFull43, caFull44, caFull45, caFull46, caFull47, caFull48, caFull49, caFull50, caFull51,
  caFull52, caFull53, caFull54, caFull55, caFull56, caFull57, caFull58, caFull59, caFull60,
  caFull61, caFullTrack, caSectionTrack, caFinePanel, caFull65
};
inline constexpr int32_t CLIPEDITORACTIONS = 66;

// The group of buttons the full editing mode shows.
enum TMenuMode : int32_t { mmMain, mmBeats, mmExport, mmPresets, mmLinks };

// One button (or area) of the editor, owned by it.
class TActionObject : public TComponent {
public:
  explicit TActionObject(TBassClipEditor* owner);
  TBassClipEditor* EDITOR() const;

  TRect Rect;  // its place on the control; empty when not laid out

  virtual bool PAINTABLE();
  virtual bool FLAT();
  virtual bool ENABLED();
  virtual bool VISIBLE();
  virtual std::string CAPTION();
  virtual std::string TOOLTIP();
  virtual std::string HELP();

  int32_t ACTION();
  // 1: enabled and under the point; 2: disabled with a tooltip; else 0.
  int32_t HIT(const TPoint& p);
  // Places the rectangle at the other's, moved by (dx, dy).
  void COPYRECT(const TActionObject* other, int32_t dx, int32_t dy);
  void PAINT();
  void PAINTBUTTON();
};

using TOnClipEditorUpdateUI = std::function<int64_t(TObject* sender, int64_t code, int64_t value)>;
using TOnClipEditorExport = std::function<void(TObject* sender, TAudioClip* clip, bool a, bool b)>;

class TBassClipEditor : public TCustomControl {
public:
  explicit TBassClipEditor(TComponent* owner = nullptr);
  ~TBassClipEditor() override;

  virtual TActionObject* CREATEACTIONOBJECT(int32_t action);

  // ---- state, in its order
  int64_t SeekDue = -1;         // tick count; -1 none
  int64_t SeekPending = -1;     // ms; -1 none
  int64_t HoverDelay = 350;     // ms
  int64_t NextSeekAllowed = 0;  // tick count
  int64_t HoverPos = 0;         // ms; 0 = over no track
  bool HoverChanged = false;
  std::array<TActionObject*, CLIPEDITORACTIONS> Actions{};
  TMenuMode MenuMode = mmMain;
  int32_t Margin = 7;
  int32_t NeededHeight = 0;
  uint64_t ClipHandle = 0;  // TAudioClip, not owned
  TRect TitleRect, FineRect, FullRect, WorkRect;
  TTimer* Timer = nullptr;
  int32_t HoverAction = 0, TooltipAction = 0;
  int64_t PressDeadline = 0;  // tick count; 0 = none
  std::string ModalMessage;
  uint64_t SpeedCurveDataHandle = 0;  // not owned
  bool ClipOnly = false, TwinClip = false;
  int32_t FullMouseDx = -1, FullUpDn = 0;  // the full track's mouse state
  int32_t WorkMouseDx = -1, WorkUpDn = 0;  // the section track's
  int32_t Volume = 0;
  uint64_t VideoPlayerHandle = 0;  // not owned
  TOnClipEditorUpdateUI OnUpdateUI;
  TNotifyEvent OnLoadClip;
  TNotifyEvent OnTick;
  TNotifyEvent OnClose;           // nothing sets it
  TOnClipEditorExport OnExport;  // nothing sets it (and nothing raises it)
  bool AutoHeight = true;
  int32_t TitleFontSize = 15;

  // ---- attached objects
  TAudioClip* CLIP() const;
  TMacVideo* VIDEOPLAYER() const;
  void SETVIDEOPLAYER(TMacVideo* player);
  TSpeedCurveData* SPEEDCURVEDATA() const;

  // ---- operations
  void LOADCLIP(TAudioClip* clip, bool reload);
  void CLOSE();
  bool START(TClipPlayMode mode, bool stopFirst);
  bool STOP();
  bool PLAYSPEEDCURVE(TSpeedCurveData* data);
  void SETSPEEDCURVEDATA(TSpeedCurveData* data);
  void SETVOL100(int32_t v);
  void SETCLIPONLY(bool on);
  void SETTWINCLIP(bool on);
  void SETMODALMESSAGE(const std::string& text);
  void ADJUSTHEIGHT();
  void CONTROLTOGGLE(uint16_t key);
  static int32_t FONTSIZE() { return 12; }
  bool ISOPEN();
  bool ISLOADED();
  bool ISPLAYING();
  bool ISSTOPPED();
  bool ISMISSINGFILE();
  bool ISVIDEO();
  int64_t MSECNOW(bool absolute);

  // ---- position mapping (track: caFullTrack or caSectionTrack)
  int64_t TRACKDX2SAMPLE(int32_t track, int32_t dx);
  int64_t TRACKDX2MSEC(int32_t track, int32_t dx);
  int32_t SAMPLE2DX(int64_t sample);
  int32_t SAMPLE2X(int64_t sample);
  int32_t WORK2DX(int64_t sample);
  int32_t WORK2X(int64_t sample);
  static int32_t TRACKUPDN(const TRect& track, int32_t x, int32_t y);
  static std::string FMTMSEC(int64_t ms, bool tenths);
  std::string FMTTIME(int64_t sample, bool tenths);
  // The section length label ("" under 1000 ms) and the total length label.
  static std::string SECTIONLABEL(int64_t ms);
  static std::string TOTALLABEL(double seconds);
  // The whole minutes that get a line on a track of the file.
  static int32_t MINUTELINES(int64_t lengthMsec);
  // The mouse time of the title row ("01:05.250") and the hint after it.
  static std::string MOUSETIMELABEL(int64_t ms);
  static std::string MOUSEHINT(bool ctrl);
  // The title cut to the width (characters, never bytes).
  std::string FITTITLE(const std::string& title, int32_t width);

  // ---- layout, mouse, timer, painting
  void CALCMETRICS();
  void UPDATEMOUSEPOS(int32_t x, int32_t y);
  void CALCMOUSEPOS(int32_t x, int32_t y);
  void MYMOUSEDOWN(int32_t x, int32_t y);
  void TIMERTICK();
  void SYNCHOVERVIDEO(bool active);
  void MYPAINT();
  std::string TITLETEXT();

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseLeave() override;
  // Losing the focus forgets the mouse as leaving does.
  void DoExit() override;
  void LMUSER(int64_t code, int64_t value) override;

protected:
  void Paint() override;

private:
  friend class TActionObject;
  void runAction(int32_t action, int32_t x, int32_t y);
  void trackClick(int32_t track, int32_t x, int32_t y);
  void loadStep(TAudioClip* clip, bool reload);
  void refreshMouse();
  int64_t updateUI(int64_t code, int64_t value);
  void paintTrack(bool full, TAudioClip* clip);
  void paintMouseLine(bool full, TAudioClip* clip, const TRect& r, int32_t dx);
  void text(int32_t x, int32_t y, const std::string& s, int32_t size, int32_t rgb, int32_t bg);
  int32_t textWidth(const std::string& s, int32_t size);
  int32_t textHeight(const std::string& s, int32_t size);

  bool wasPlaying_ = false;
  bool switching_ = false;  // inside LOADCLIP's switch of clips
  bool warnedFullMode_ = false;
  bool titleCleared_ = false;
  // Per paint: the section point x's per track and the Ctrl preview band.
  std::array<int32_t, 4> fullP_{}, workP_{};
  bool bandFull_ = false;
  bool hasBand_ = false;
  TRect band_;
};
