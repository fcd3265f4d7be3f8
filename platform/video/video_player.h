// Video playback inside a control: one media file or network address at a
// time, its picture shown in a host control's widget.
//
// TVideoPlayer is the interface; NEWVIDEOPLAYER makes the real player (over
// the toolkit's multimedia player, audio output and video widget) or what a
// test installed with SETVIDEOPLAYERFACTORY. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TWinControl;

namespace platform {

enum class TVideoState {
  None,     // nothing open
  Loading,  // opening; readiness and duration are not known yet
  Loaded,   // ready to play (also while playing and at the end)
  Invalid,  // the source is no playable media
  Error     // the open failed; ErrorText holds the reason
};

enum class TVideoOpen {
  Started,    // the open goes on: watch State
  NoAddress,  // no address could be made of the name
  Failed      // failed at once (no playback, unreadable file): ErrorText
};

class TVideoPlayer {
public:
  virtual ~TVideoPlayer();

  // Whether playback is possible at all; reason says why not.
  virtual bool Available(std::string& reason) const = 0;

  // A name holding "://" is a network address, any other a file path.
  virtual TVideoOpen Open(const std::string& nameOrUrl) = 0;
  virtual TVideoState State() const = 0;
  // The backend's text of the last failure (empty: none).
  virtual std::string ErrorText() const = 0;
  // 0 while unknown.
  virtual int64_t DurationMs() const = 0;
  virtual int64_t PositionMs() const = 0;

  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual bool Playing() const = 0;
  // 1 is the recorded speed.
  virtual void SetRate(double rate) = 0;
  virtual double Rate() const = 0;
  // To the exact millisecond. Until the backend's position is within 120 ms
  // of the target, PositionMs answers the target.
  virtual void Seek(int64_t ms) = 0;
  // 0..1.
  virtual void SetVolume(double volume) = 0;
  virtual double Volume() const = 0;

  // Places the picture in the host control's widget at its top left corner
  // (border: a 3-pixel yellow frame around it); the picture then grows and
  // shrinks with the host. No on-screen controls.
  virtual void Place(TWinControl* host, bool border) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // The picture's size, frame included.
  virtual void Resize(int32_t width, int32_t height) = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Whether a frame of the video has reached the picture.
  virtual bool ReadyForDisplay() const = 0;
};

using TVideoPlayerFactory = std::function<std::unique_ptr<TVideoPlayer>()>;

// An empty factory restores the real player.
void SETVIDEOPLAYERFACTORY(TVideoPlayerFactory factory);
std::unique_ptr<TVideoPlayer> NEWVIDEOPLAYER();

}  // namespace platform
