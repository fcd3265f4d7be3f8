// The channel kinds of the layer: a plain sample's channel, a push stream
// and a tempo stream over a push stream.
#pragma once

#include <memory>
#include <vector>

#include "platform/sound/sound_internal.h"

namespace soundtouch {
class SoundTouch;
}

namespace platform::sound::detail {

class TSampleChannel : public TChannel {
public:
  TSampleChannel(std::shared_ptr<const std::vector<int16_t>> data, int32_t rate, int32_t channels,
                 bool loop);
  int ReadSource(float* out, int frames) override;
  void RewindSource() override { at_ = 0; }
  bool SourceEnded() const override { return !loop_ && at_ >= frames_; }
  int64_t LoopLength() const override { return loop_ ? frames_ : 0; }

private:
  std::shared_ptr<const std::vector<int16_t>> data_;
  int64_t frames_;
  int64_t at_ = 0;
  bool loop_;
};

struct TPushChunk : TReleasable {
  std::vector<int16_t> Values;
};

class TPushStream : public TChannel {
public:
  TPushStream(int32_t rate, int32_t channels, bool decodeOnly);
  ~TPushStream() override;
  int ReadSource(float* out, int frames) override;
  bool SourceEnded() const override;
  bool Playable() const override { return !decodeOnly_; }

  // Main thread.
  bool Put(std::unique_ptr<TPushChunk> chunk, bool endOfData);
  int64_t Queued() const;
  const bool decodeOnly_;

private:
  TSpscQueue<TPushChunk*> chunks_{4096};
  TPushChunk* current_ = nullptr;
  size_t offset_ = 0;
  std::atomic<bool> end_{false};
  std::atomic<int64_t> pushed_{0};
  std::atomic<int64_t> used_{0};
};

class TTempoStream : public TChannel {
public:
  TTempoStream(TPushStream* source, bool freeSource);
  ~TTempoStream() override;
  int ReadSource(float* out, int frames) override;
  bool SourceEnded() const override;
  int64_t SourceHeard() const override;
  void ApplyTempo(float percent) override;
  void RewindSource() override {}

  // The source goes with the tempo stream when it was made to free it, or
  // once the source's own handle was freed while the tempo stream read it
  // (main thread; the flag is the stream's own, so that it is read safely
  // even when a source it does not own is gone first).
  bool OwnsSource() const { return ownsSource_; }
  void TakeSource() { ownsSource_ = true; }

  TPushStream* const Source;
  const bool FreeSource;

private:
  bool ownsSource_;
  std::unique_ptr<soundtouch::SoundTouch> st_;
  std::unique_ptr<float[]> feed_;
  int64_t fed_ = 0;
  bool flushed_ = false;
};

}  // namespace platform::sound::detail
