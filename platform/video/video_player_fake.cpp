/*
 * Simulates a video player from a script and the caller's clock, with no media backend. State is
 * worked out at each call from the time since Open, so no timer is needed. The position is stored
 * with the clock reading it belongs to, and settle brings both up to now; it has to run before the
 * rate, the play flag or the position changes, or the time gone by would be counted under the new
 * setting.
 */
#include "platform/video/video_player_fake.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/gui_winctrls.h"

namespace platform {

namespace {
TFakeVideoPlayer* Current = nullptr;
}

TFakeVideoPlayer::TFakeVideoPlayer(const TScript& script, std::function<int64_t()> clock)
    : script_(script), clock_(std::move(clock)) {
  Current = this;
}

TFakeVideoPlayer::~TFakeVideoPlayer() {
  // Destroying an older player leaves the newer one current.
  if (Current == this) Current = nullptr;
}

TFakeVideoPlayer* TFakeVideoPlayer::CURRENT() { return Current; }

bool TFakeVideoPlayer::Available(std::string& reason) const {
  reason = script_.Available ? "" : script_.UnavailableReason;
  return script_.Available;
}

TVideoOpen TFakeVideoPlayer::Open(const std::string& nameOrUrl) {
  if (nameOrUrl.empty()) return TVideoOpen::NoAddress;
  opened_ = nameOrUrl;
  if (!script_.Available) return TVideoOpen::Failed;
  open_ = true;
  openedAt_ = clock_();
  position_ = 0;
  settledAt_ = openedAt_;
  return TVideoOpen::Started;
}

TVideoState TFakeVideoPlayer::State() const {
  if (!script_.Available && !opened_.empty()) return TVideoState::Error;
  if (!open_) return TVideoState::None;
  // With ReadyAfter 500, an open at 1000 is Loading until the clock reads 1500. FailText counts
  // from that moment on.
  if (script_.ReadyAfter < 0 || clock_() - openedAt_ < script_.ReadyAfter)
    return TVideoState::Loading;
  return script_.FailText.empty() ? TVideoState::Loaded : TVideoState::Error;
}

std::string TFakeVideoPlayer::ErrorText() const {
  if (!script_.Available) return "Video playback is not available: " + script_.UnavailableReason;
  return State() == TVideoState::Error ? script_.FailText : "";
}

int64_t TFakeVideoPlayer::DurationMs() const {
  return State() == TVideoState::Loaded ? script_.Duration : 0;
}

void TFakeVideoPlayer::settle() const {
  const int64_t now = clock_();
  if (playing_) {
    // At rate 2, 300 ms of clock time add 600 to the position, up to the duration.
    position_ += static_cast<double>(now - settledAt_) * rate_;
    position_ = std::min(position_, static_cast<double>(script_.Duration));
  }
  // Moved on while paused too, so that the pause is not added when playing resumes.
  settledAt_ = now;
}

int64_t TFakeVideoPlayer::PositionMs() const {
  if (State() != TVideoState::Loaded) return 0;
  settle();
  return static_cast<int64_t>(std::floor(position_));
}

void TFakeVideoPlayer::Play() {
  if (State() != TVideoState::Loaded) return;
  settle();
  playing_ = true;
}

void TFakeVideoPlayer::Pause() {
  settle();
  playing_ = false;
}

void TFakeVideoPlayer::SetRate(double rate) {
  settle();
  rate_ = rate;
}

void TFakeVideoPlayer::Seek(int64_t ms) {
  settle();
  ++seeks_;
  // With a duration of 2000, a seek to 2500 lands on 2000 and one to -5 on 0.
  position_ = static_cast<double>(std::clamp<int64_t>(ms, 0, script_.Duration));
}

void TFakeVideoPlayer::Place(TWinControl* host, bool border) {
  host_ = host;
  border_ = border;
  visible_ = host != nullptr;
  width_ = host ? host->Width() : 0;
  height_ = host ? host->Height() : 0;
}

void TFakeVideoPlayer::Resize(int32_t width, int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
}

}  // namespace platform
