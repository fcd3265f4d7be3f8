// A scripted video player for tests: whether playback is available, when
// an open gets ready (or fails) and the duration are set beforehand; the
// position moves with the test's clock at the rate while it plays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/video/video_player.h"

namespace platform {

class TFakeVideoPlayer final : public TVideoPlayer {
public:
  // The script, read when the player opens.
  struct TScript {
    bool Available = true;
    std::string UnavailableReason = "no multimedia backend";
    // Test-clock milliseconds from the open until the player is ready;
    // negative: never.
    int64_t ReadyAfter = 0;
    // Non-empty: the open fails with this text when it would get ready.
    std::string FailText;
    int64_t Duration = 2000;
  };

  TFakeVideoPlayer(const TScript& script, std::function<int64_t()> clock);
  ~TFakeVideoPlayer() override;

  // The newest fake player that still exists, or nullptr.
  static TFakeVideoPlayer* CURRENT();

  bool Available(std::string& reason) const override;
  TVideoOpen Open(const std::string& nameOrUrl) override;
  TVideoState State() const override;
  std::string ErrorText() const override;
  int64_t DurationMs() const override;
  int64_t PositionMs() const override;
  void Play() override;
  void Pause() override;
  bool Playing() const override { return playing_; }
  void SetRate(double rate) override;
  double Rate() const override { return rate_; }
  void Seek(int64_t ms) override;
  void SetVolume(double volume) override { volume_ = volume; }
  double Volume() const override { return volume_; }
  void Place(TWinControl* host, bool border) override;
  void Show() override { visible_ = true; }
  void Hide() override { visible_ = false; }
  void Resize(int32_t width, int32_t height) override;
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  bool ReadyForDisplay() const override { return State() == TVideoState::Loaded; }

  // What the player was asked.
  const std::string& Opened() const { return opened_; }
  TWinControl* Host() const { return host_; }
  bool Border() const { return border_; }
  bool Visible() const { return visible_; }
  int32_t SeekCount() const { return seeks_; }

private:
  // Brings the position up to the clock.
  void settle() const;

  TScript script_;
  std::function<int64_t()> clock_;
  int64_t openedAt_ = 0;
  bool open_ = false;
  std::string opened_;
  bool playing_ = false;
  double rate_ = 1;
  double volume_ = 1;
  mutable double position_ = 0;
  mutable int64_t settledAt_ = 0;
  int32_t seeks_ = 0;
  TWinControl* host_ = nullptr;
  bool border_ = false;
  bool visible_ = false;
  int32_t width_ = 0, height_ = 0;
};

}  // namespace platform
