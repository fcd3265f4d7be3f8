/*
 * Opens a video file in the platform player, plays passages of it and reports status, log lines
 * and UI codes through the owner's handlers. An open creates the player, waits for it while
 * messages are handled, and sets the file name last, so the object counts as loaded only once
 * everything has succeeded. Playback runs through PLAYAT. For a passage with an end, a timer polls
 * the position and then pauses, loops or moves a speed curve on to its next pass. A shared token
 * marks the current open: replacing or dropping it tells waiting code and listeners that they are
 * out of date.
 */
#include "audio/appmacvideo.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "audio/appspeedcurve.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/video/video_player.h"

using platform::TVideoOpen;
using platform::TVideoState;

namespace {

// The longest wait of an open for the player to get ready.
constexpr int64_t kOpenTimeout = 10000;
// Milliseconds between position checks, so a passage can run past its end by about one interval
// before TICK pauses it.
constexpr int32_t kWatchInterval = 40;
constexpr const char* kGravity = "AVLayerVideoGravityResizeAspect";

// The step of an open last reached, for the conversion trace.
int32_t LastStep = 0;
std::string LastConversion;

// The shortest text that reads back as the number, "." as the separator.
std::string numText(double value) {
  // The shortest form of a double needs at most 24 characters, so the conversion cannot run out of
  // room and its error code is not looked at.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string boolText(bool b) { return b ? "True" : "False"; }

}  // namespace

std::string PLAYERSTATUSNAME(int32_t status) {
  // Indexed by the numeric status, so the order must follow the values of TPlayerStatus. A value
  // outside 0..9 yields a text such as "Status #12".
  static const char* const names[] = {"None",    "Loading", "Loading paused", "Loaded", "PreSeek",
                                      "Seeking", "Playing", "Paused",         "Ended",  "Destroy"};
  if (status >= 0 && status <= 9) return names[status];
  return "Status #" + INTTOSTR(status);
}

// With a timescale of 1000 units per second the value is the millisecond count itself, and flags 1
// with epoch 0 is a form CMTIME2MSEC accepts.
TCMTime MSEC2CMTIME(int64_t ms) { return TCMTime{ms, 1000, 1, 0}; }

// Answers 0 for a time with a timescale below 1, a nonzero epoch or flags other than 0 and 1.
// Fractions are cut off: value 1001 at timescale 600 is 1 second and rest 401, which gives 1000 +
// 668 = 1668 ms. Each call, rejected times included, replaces the trace text.
int64_t CMTIME2MSEC(const TCMTime& t) {
  int64_t ms = 0;
  if (t.timescale >= 1 && t.epoch == 0 && (t.flags == 0 || t.flags == 1)) {
    if (t.timescale == 1000) {
      ms = t.value;
    } else {
      // Whole seconds and the rest apart, so nothing overflows on the way.
      const int64_t seconds = t.value / t.timescale;
      const int64_t rest = t.value % t.timescale;
      constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 1000;
      if (seconds > limit)
        ms = std::numeric_limits<int64_t>::max();
      else if (seconds < -limit)
        ms = std::numeric_limits<int64_t>::min();
      else
        ms = seconds * 1000 + rest * 1000 / t.timescale;
    }
  }
  LastConversion = "Step=" + INTTOSTR(LastStep) + " CMTime.value=" + INTTOSTR(t.value) +
                   " timescale=" + INTTOSTR(t.timescale) + " epoch=" + INTTOSTR(t.epoch) +
                   " flags=x" + INTTOHEX(t.flags, 2) + " MSec=" + INTTOSTR(ms);
  _DEBUG(LastConversion);
  return ms;
}

std::string LASTCMTIMETEXT() { return LastConversion; }

// ------------------------------------------------------------ TMacVideo

TMacVideo::TMacVideo(TComponent* owner) : TComponent(owner) {
  HostControl = dynamic_cast<TWinControl*>(owner);
}

TMacVideo::~TMacVideo() {
  // Silently: no status change reaches the owner while it is going away.
  Status = psDestroy;
  // CLEAR ends in SETSTATUS(psNone), which returns early because ISCLOSING is true for psDestroy.
  // Status therefore stays psDestroy.
  CLEAR();
}

// Drops the result of OPEN2, so a failure shows only in the log and in ISLOADED staying false.
void TMacVideo::LOAD(const std::string& filename) {
  const int32_t w = HostControl ? HostControl->Width() : 0;
  const int32_t h = HostControl ? HostControl->Height() : 0;
  OPEN2(filename, 1, TRect{0, 0, w, h});
}

void TMacVideo::UNLOAD() { CLEAR(); }

// Blocks until the video is ready or has failed, handling messages meanwhile. False means either a
// failure, after which everything is cleared, or that this open was superseded; in that case it
// returns without touching members, which may belong to a newer open.
bool TMacVideo::OPEN2(const std::string& filename, int32_t viewMode, const TRect& rectangle) {
  LastStep = 1;
  CLEAR();
  openToken_ = std::make_shared<int>(0);
  // Expires when this open is no longer the one being made (a clear, a
  // newer open or the player's end came in while messages were handled).
  const std::weak_ptr<int> mine = openToken_;
  // Captures only the local weak pointer, not the object, so the test still works when the object
  // was destroyed during the delay. On false the caller must return at once.
  const auto pause = [&mine]() {
    DELAY(10);
    return !mine.expired();
  };
  if (!pause()) return false;

  LastStep = 2;
  Player = platform::NEWVIDEOPLAYER();
  const TVideoOpen opened = Player->Open(filename);
  if (opened == TVideoOpen::NoAddress) {
    CLEAR();
    LOG("URL creation failed");
    return false;
  }
  LastStep = 3;
  if (opened == TVideoOpen::Failed) {
    // The text must be fetched before CLEAR, which releases the player.
    const std::string reason = Player->ErrorText();
    CLEAR();
    LOG("Error: " + reason);
    return false;
  }
  if (!pause()) return false;

  LastStep = 4;
  const int64_t deadline = GETTICKCOUNT64() + kOpenTimeout;
  // None counts as still loading. The loop turns about every 10 ms and also ends when the
  // application closes.
  while (Player->State() == TVideoState::Loading || Player->State() == TVideoState::None) {
    if (GETTICKCOUNT64() >= deadline || APPCLOSING(false)) {
      CLEAR();
      LOG("Error: video did not open in time");
      return false;
    }
    if (!pause()) return false;
  }
  if (Player->State() != TVideoState::Loaded) {
    std::string reason = Player->ErrorText();
    if (reason.empty()) reason = "Invalid media";
    CLEAR();
    LOG("Error: " + reason);
    return false;
  }
  if (!pause()) return false;

  LastStep = 5;
  if (MSEC2CMTIME(Player->DurationMs()).value == 0) {
    CLEAR();
    LOG("Error: Invalid source, duration = 0");
    return false;
  }
  if (!pause()) return false;

  LastStep = 6;
  TRect rect = rectangle;
  // A zero width or height is filled from the host, each on its own: Left = Right = 10 in a host
  // 640 wide gives Right = 650.
  if (R_WIDTH(rect) == 0) rect.Right = rect.Left + (HostControl ? HostControl->Width() : 0);
  if (R_HEIGHT(rect) == 0) rect.Bottom = rect.Top + (HostControl ? HostControl->Height() : 0);
  if (!pause()) return false;

  LastStep = 7;
  Player->Place(HostControl, viewMode == 2);
  if (!pause()) return false;

  LastStep = 8;
  // The view mode is not set yet: the new picture is sized directly.
  Player->Resize(R_WIDTH(rect), R_HEIGHT(rect));
  if (!pause()) return false;

  LastStep = 9;
  logDiagnostics();
  if (viewMode == 2) {
    LOG(std::string("Video gravity: ") + kGravity);
    LOG("Needs display (layer): " + boolText(!Player->ReadyForDisplay()));
    LOG(Player->ReadyForDisplay() ? "PlayerLayer: Ready for display"
                                  : "PlayerLayer: Not ready for display");
  } else {
    LOG(std::string("Video gravity: ") + kGravity);
    LOG("Needs display: " + boolText(!Player->ReadyForDisplay()));
    LOG("Control style: " + INTTOSTR(ControlsStyle));
    LOG(Player->ReadyForDisplay() ? "Ready for display" : "Not ready for display");
  }
  if (!pause()) return false;

  LastStep = 10;
  Player->SetVolume(Volume / 100.0);
  ViewMode = viewMode;
  // Set before the status changes, so that handlers called from SETSTATUS already find the video
  // loaded.
  FileName = filename;
  SETSTATUS(psLoaded);
  return true;
}

void TMacVideo::logDiagnostics() {
  LOG("Debug info follows");
  const TVideoState state = Player->State();
  if (state == TVideoState::Loaded) LOG("AVplayer status: ready to play");
  if (state == TVideoState::Error || state == TVideoState::Invalid) {
    LOG("AVplayer status: failed");
    LOG("AVplayerItem status: failed-" + Player->ErrorText());
  } else {
    LOG("AVplayerItem status: ready to play");
  }
  LOG("Frame Height: " + INTTOSTR(HostControl ? HostControl->Height() : 0));
  LOG("Frame Width  : " + INTTOSTR(HostControl ? HostControl->Width() : 0));
  const TCMTime d = MSEC2CMTIME(Player->DurationMs());
  LOG("Timescale: " + INTTOSTR(d.timescale));
  LOG("Duration: " + INTTOSTR(d.value));
  LOG("Flags: " + INTTOSTR(d.flags));
  LOG("Epoch: " + INTTOSTR(d.epoch));
  // A duration of 125000 ms gives 125 seconds, logged as minutes 2 and seconds 5.
  const int64_t seconds = d.value / d.timescale;
  LOG("Minutes: " + numText(static_cast<double>(d.value) / d.timescale / 60));
  LOG("MM:SS: " + INTTOSTR(seconds / 60) + ":" + INTTOSTR(seconds % 60, 2));
  LOG("LengthMsec: " + INTTOSTR(LENGTHMSEC()));
  LOG("Use volume: " + numText(Volume / 100.0));
}

// Drops the token first, which ends a waiting OPEN2 and silences the speed-curve listener. The
// status goes last, so its handlers see an object already emptied. The volume, passage limits,
// loop flag and speed-curve pointer are kept.
void TMacVideo::CLEAR() {
  ViewMode = 0;
  Length = 0;
  FileName.clear();
  openToken_.reset();
  if (Player) {
    Player->Pause();
    Player.reset();
  }
  if (Timer) Timer->SetEnabled(false);
  SETSTATUS(psNone);
}

bool TMacVideo::ISLOADED() { return LENGTHMSEC() > 0 && !FileName.empty(); }

bool TMacVideo::ISPLAYABLE() {
  return ISLOADED() && (Status == psLoaded || Status == psPlaying || Status == psPaused ||
                        Status == psEnded);
}

bool TMacVideo::ISPLAY() { return ISLOADED() && Status == psPlaying; }

// A freshly loaded video that has not been started counts as paused too.
bool TMacVideo::ISPAUSE() { return ISLOADED() && (Status == psLoaded || Status == psPaused); }

bool TMacVideo::ISSEEKING() { return ISLOADED() && (Status == psPreSeek || Status == psSeeking); }

bool TMacVideo::ISCLOSING() const { return Status == psDestroy || APPCLOSING(false); }

// Caches the length once it is positive; a 0 is not kept, so the player is asked again next time.
// CLEAR resets the cache.
int64_t TMacVideo::LENGTHMSEC() {
  if (Length > 0) return Length;
  if (!Player) return 0;
  Length = CMTIME2MSEC(MSEC2CMTIME(Player->DurationMs()));
  return Length;
}

int64_t TMacVideo::GETPOSITION() {
  if (!ISPLAYABLE() || !Player || FileName.empty() || LENGTHMSEC() <= 0) return 0;
  return CMTIME2MSEC(MSEC2CMTIME(Player->PositionMs()));
}

void TMacVideo::seek(int64_t ms) {
  if (Player) Player->Seek(ms);
}

// Seeks and marks the status as playing but does not start the player; TICK calls Play right after
// it. A position at or past the length is ignored: with 60000 ms, 59999 is taken and 60000 is not.
// The guard's LENGTHMSEC call has filled Length by then.
void TMacVideo::SETPOSITION(int64_t ms) {
  if (!ISPLAYABLE() || !Player || FileName.empty() || LENGTHMSEC() <= 0) return;
  if (ms >= Length) return;
  seek(ms);
  SETSTATUS(psPlaying);
}

// Sets a passage of 100 ms, for example 5000 to 5100, without changing the status or starting the
// timer. Positions of 0 and below are refused.
bool TMacVideo::SEEKPOS(int64_t ms) {
  if (ms <= 0) return false;
  StartPos = ms;
  EndPos = ms + 100;
  seek(ms);
  if (HostControl) HostControl->Show();
  return true;
}

// A negative position or volume, or a rate of 0 or less, leaves that setting as it is. The volume
// comes as a fraction and is stored in percent, so 0.35 becomes 35; the stored volume is sent to
// the player in either case.
void TMacVideo::PLAYAT(double rate, int64_t position, double volume, bool pauseFirst) {
  if (FileName.empty() || !Player) return;
  if (position >= 0) {
    if (pauseFirst) Player->Pause();
    SETPOSITION(position);
  }
  if (rate > 0) {
    LOG("SetRate " + numText(rate));
    Player->SetRate(rate);
    Player->Play();
  }
  if (volume >= 0) {
    LOG("Assign volume: " + numText(volume));
    Volume = static_cast<int32_t>(std::nearbyint(volume * 100));
  }
  LOG("Use volume: " + numText(Volume / 100.0));
  Player->SetVolume(Volume / 100.0);
  if (position < 0 && rate <= 0) {
    LOG("myPlayer.Play forced");
    Player->Play();
  }
  SETSTATUS(psPlaying);
}

// Also stops the timer, so whoever continues a passage afterwards has to call startTimer again.
void TMacVideo::PAUSE() {
  if (!Player) return;
  if (Timer) Timer->SetEnabled(false);
  Player->Pause();
  SETSTATUS(psPaused);
}

bool TMacVideo::DOPAUSE() {
  // Read before PAUSE changes the status; the answer tells whether the video was playing.
  const bool was = ISPLAY();
  PAUSE();
  return was;
}

bool TMacVideo::DOSTOP() { return DOPAUSE(); }

bool TMacVideo::STOP() { return DOPAUSE(); }

void TMacVideo::startTimer() {
  if (!Timer) {
    Timer = new TTimer(this);
    Timer->SetEnabled(false);
  }
  Timer->SetInterval(kWatchInterval);
  // During a tick the handler stays unset, and TICK puts it back at its end if the timer is
  // enabled.
  if (!inTick_) Timer->OnTimer = [this](TObject* sender) { TICK(sender); };
  Timer->SetEnabled(true);
}

// Plays from one position to another, with the rate in percent (75 plays at 0.75). When to is not
// greater than from, EndPos becomes 0 and TICK does not stop the playback.
bool TMacVideo::DOPLAY(int64_t from, int64_t to, int32_t ratePercent, int32_t loop) {
  if (!ISLOADED() || ISCLOSING()) return false;
  if (Status != psLoaded && Status != psPaused && Status != psPlaying) return false;
  LoopFlag = loop;
  // Pausing first also stops the timer still watching the previous passage.
  if (ISPLAY()) PAUSE();
  StartPos = from;
  if (from < to) {
    EndPos = to;
    startTimer();
  } else {
    EndPos = 0;
  }
  PLAYAT(ratePercent / 100.0, from, -1, false);
  return true;
}

bool TMacVideo::PLAYSPEEDCURVE(TSpeedCurveData* data, int64_t from, int64_t to) {
  if (!data || !ISLOADED() || ISCLOSING()) return false;
  // Kept as a plain pointer and not released here, so the data must stay alive while TICK or
  // ONMMCHANGE can use it.
  SpeedCurveData = data;
  // The listener outlives neither this open nor this player.
  const std::weak_ptr<int> mine = openToken_;
  data->RT_START(true, [this, mine](TObject* sender) {
    if (!mine.expired()) ONMMCHANGE(sender);
  });
  // The negative loop value keeps TICK out of its plain loop branch; repeats come from the curve's
  // own RT_GONEXT.
  return DOPLAY(from, to, data->RT_MM(), -123);
}

void TMacVideo::ONMMCHANGE(TObject*) {
  if (!Player || !SpeedCurveData) return;
  if (!ISPLAY() && !ISPAUSE()) return;
  const double rate = SpeedCurveData->PlainMM / 100.0;
  Player->SetRate(rate);
  // A positive rate also resumes a paused video.
  if (rate > 0) Player->Play();
}

void TMacVideo::SETVOL100(int32_t v) {
  Volume = IBETWEEN(0, v, 100);
  applyVolume();
}

void TMacVideo::ONMASTERVOL() { applyVolume(); }

// Without an open file only the stored Volume counts, and OPEN2 hands it to the player in its last
// step.
void TMacVideo::applyVolume() {
  if (!FileName.empty() && Player) Player->SetVolume(Volume / 100.0);
}

void TMacVideo::RESIZE(const TRect& rect) {
  if (!Player || (ViewMode != 1 && ViewMode != 2)) return;
  Player->Resize(R_WIDTH(rect), R_HEIGHT(rect));
}

std::string TMacVideo::STATUSNAME() const { return PLAYERSTATUSNAME(Status); }

void TMacVideo::DOUPDATEUI(int32_t code, int64_t argument) {
  if (!ISCLOSING() && OnUpdateUI) OnUpdateUI(this, code, argument);
}

void TMacVideo::LOG(const std::string& text) {
  if (!OnLog) return;
  // An exception from the log handler is swallowed so that it cannot break off an open or a
  // playback.
  try {
    OnLog(text);
  } catch (...) {
  }
}

// Setting the same status again reports nothing. The new value is stored before the handlers run,
// so they read the current status.
void TMacVideo::SETSTATUS(TPlayerStatus status) {
  if (status == Status || ISCLOSING()) return;
  Status = status;
  if (OnStatusChange) OnStatusChange(this);
  DOUPDATEUI(1580, 2018);
}

void TMacVideo::TICK(TObject*) {
  if (!Timer) return;
  // Unset while the body runs, so a timer message handled inside a callback cannot enter TICK
  // again.
  Timer->OnTimer = nullptr;
  inTick_ = true;
  // Wrapped in a lambda so that each early return still reaches the lines that restore the
  // handler.
  [this]() {
    if (EndPos <= 0 || !ISPLAY()) return;
    if (GETPOSITION() < EndPos) return;
    // This disables the timer; only the branches that play on start it again. For a passage 2000
    // to 5000, a tick at 4990 does nothing and one at 5030 pauses here.
    PAUSE();
    if (SpeedCurveData && SpeedCurveData->RtRunning) {
      if (SpeedCurveData->RT_GONEXT()) {
        // The next pass starts again at StartPos with the rate the curve now gives, keeping the
        // volume.
        PLAYAT(SpeedCurveData->RT_MM() / 100.0, StartPos, -1, false);
        startTimer();
      } else {
        SpeedCurveData->RT_STOP();
        SETSTATUS(psPaused);
      }
      DOUPDATEUI(1575, 2003);
      DOUPDATEUI(1107, 0);
      return;
    }
    // The flag is not counted down, so the passage repeats until something else stops it.
    if (LoopFlag > 0) {
      SETPOSITION(StartPos);
      Player->Play();
      startTimer();
      return;
    }
    SETSTATUS(psPaused);
  }();
  inTick_ = false;
  if (Timer->Enabled()) Timer->OnTimer = [this](TObject* sender) { TICK(sender); };
}
