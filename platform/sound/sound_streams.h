// The channel kinds of the layer: a plain sample's channel, a push stream
// and a tempo stream over a push stream.
#pragma once

#include <atomic>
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

// Frames of interleaved float with the source position heard at each, made
// by the worker, read by the mix; one writer, one reader, no locks.
class TStretchRing {
public:
  TStretchRing(size_t frames, int channels);
  size_t Fill() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }
  size_t Space() const { return capacity_ - Fill(); }
  // Worker: frames frames ending at source position to, the first following
  // from (the position at each frame is laid between them).
  size_t Write(const float* src, size_t frames, int64_t from, int64_t to);
  // The mix: up to frames frames; the position at the last one read.
  size_t Read(float* dst, size_t frames, int64_t& position);

private:
  const size_t capacity_;
  const int channels_;
  std::unique_ptr<float[]> data_;
  std::unique_ptr<int64_t[]> positions_;
  alignas(64) std::atomic<size_t> write_{0};
  alignas(64) std::atomic<size_t> read_{0};
};

// A tempo stream: the worker runs SoundTouch over the source ahead of the
// mix into a ring; the mix only copies out of it.
class TTempoStream : public TChannel {
public:
  TTempoStream(TPushStream* source, bool freeSource);
  ~TTempoStream() override;
  int ReadSource(float* out, int frames) override;
  bool SourceEnded() const override;
  int64_t SourceHeard() const override;
  bool SkipSource(int frames) override;
  void RewindSource() override {}

  // Worker: fills the ring from the source as far as there is room and
  // data; applies a new tempo change first.
  void Produce();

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
  // Worker's side.
  std::unique_ptr<soundtouch::SoundTouch> st_;
  std::unique_ptr<float[]> feed_;
  std::unique_ptr<float[]> out_;
  float appliedTempo_ = 0.0f;
  int64_t fed_ = 0;
  int64_t madeAt_ = 0;  // the source position heard at the end of what was made
  bool flushed_ = false;
  std::atomic<bool> done_{false};  // everything made is in the ring
  std::atomic<int64_t> total_{0};  // the source frames fed, once done
  TStretchRing ring_;
  // The mix's side.
  int64_t heard_ = 0;
};

}  // namespace platform::sound::detail
