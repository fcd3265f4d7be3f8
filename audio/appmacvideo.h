// AppMacVideo: shows and plays one video file inside a control of the media
// trainer: the whole file, a section once or in a loop, or a section
// repeated along a speed curve at a playback rate. A 40 ms timer watches the
// play position to end or repeat a section. The picture and the sound come
// from the video layer's player (platform/video). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/gui_component.h"
#include "platform/gui/gui_timer.h"
#include "platform/system/system_types.h"

class TSpeedCurveData;
class TWinControl;
namespace platform {
class TVideoPlayer;
}

enum TPlayerStatus : int32_t {
  psNone = 0,
  psLoading = 1,
  psLoadingPaused = 2,
  psLoaded = 3,
  psPreSeek = 4,
  psSeeking = 5,
  psPlaying = 6,
  psPaused = 7,
  psEnded = 8,
  psDestroy = 9
};

// "None" ... "Destroy"; "Status #" and the number for any other value.
std::string PLAYERSTATUSNAME(int32_t status);

// A media time: value / timescale seconds.
struct TCMTime {
  int64_t value = 0;
  int32_t timescale = 0;
  uint32_t flags = 0;  // 1: valid
  int64_t epoch = 0;
};

// ms as a valid time of timescale 1000.
TCMTime MSEC2CMTIME(int64_t ms);
// Milliseconds, truncated: value x 1000 / timescale for any timescale of 1
// or more; 0 for a timescale below 1, an epoch other than 0 or flags other
// than 0 and 1.
int64_t CMTIME2MSEC(const TCMTime& t);
// The trace line of the last conversion.
std::string LASTCMTIMETEXT();

using TMediaUpdateUI = std::function<int64_t(TObject* sender, int32_t code, int64_t argument)>;
using TOnVideoLog = std::function<void(const std::string& text)>;

class TMacVideo : public TComponent {
public:
  // The host control is the owner when that is a windowed control.
  explicit TMacVideo(TComponent* owner = nullptr);
  ~TMacVideo() override;

  int64_t Length = 0;               // ms; computed on first use, 0 = not known
  int32_t ViewMode = 0;             // 0 nothing open, 1 view, 2 view with a yellow border
  std::string FileName;             // empty: none open
  int32_t LoopFlag = 0;             // > 0 repeat the section, 0 once, < 0 speed-curve run
  int64_t StartPos = 0;             // ms, section start
  int64_t EndPos = 0;               // ms, section end; 0 or less: none
  TSpeedCurveData* SpeedCurveData = nullptr;  // not owned
  TPlayerStatus Status = psNone;
  TTimer* Timer = nullptr;          // the 40 ms watch, made on first use
  int32_t Volume = 60;              // 0..100
  std::unique_ptr<platform::TVideoPlayer> Player;  // nullptr: nothing open
  TOnVideoLog OnLog;
  TWinControl* HostControl = nullptr;
  int32_t ControlsStyle = 1;        // kept; the picture never shows on-screen controls
  TMediaUpdateUI OnUpdateUI;
  TNotifyEvent OnStatusChange;

  void LOAD(const std::string& filename);
  void UNLOAD();
  // Opens a file (or a network address holding "://") in a view mode;
  // false when it could not be opened (the reason is logged).
  bool OPEN2(const std::string& filename, int32_t viewMode, const TRect& rect);
  void CLEAR();

  bool ISLOADED();
  bool ISPLAYABLE();
  bool ISPLAY();
  bool ISPAUSE();
  bool ISSEEKING();
  bool ISCLOSING() const;

  int64_t LENGTHMSEC();
  int64_t GETPOSITION();
  void SETPOSITION(int64_t ms);
  bool SEEKPOS(int64_t ms);
  void PLAYAT(double rate, int64_t position, double volume, bool pauseFirst);
  void PAUSE();
  bool DOPAUSE();
  bool DOSTOP();
  bool STOP();
  bool DOPLAY(int64_t from, int64_t to, int32_t ratePercent, int32_t loop);
  bool PLAYSPEEDCURVE(TSpeedCurveData* data, int64_t from, int64_t to);
  void ONMMCHANGE(TObject* sender);
  void SETVOL100(int32_t v);
  void ONMASTERVOL();
  void RESIZE(const TRect& rect);
  std::string STATUSNAME() const;
  void DOUPDATEUI(int32_t code, int64_t argument);
  void LOG(const std::string& text);
  // One look at the play position (the watch timer's handler).
  void TICK(TObject* sender);

private:
  void SETSTATUS(TPlayerStatus status);
  void applyVolume();
  void startTimer();
  void seek(int64_t ms);
  void logDiagnostics();

  // Replaced by each open and clear: a wait inside OPEN2 goes on only while
  // the token it started with is still the current one.
  std::shared_ptr<int> openToken_;
  // The watch timer's handler is attached again only after a tick.
  bool inTick_ = false;
};
