#include "platform/sound/sound_streams.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>

namespace platform::sound::detail {

namespace {
constexpr float kScale = 1.0f / 32768.0f;
constexpr int kFeedFrames = 1024;
}  // namespace

// ------------------------------------------------------------ sample channel
TSampleChannel::TSampleChannel(std::shared_ptr<const std::vector<int16_t>> data, int32_t rate,
                               int32_t channels, bool loop)
    : TChannel(rate, channels),
      data_(std::move(data)),
      frames_(int64_t(data_->size()) / channels),
      loop_(loop) {}

int TSampleChannel::ReadSource(float* out, int frames) {
  if (frames_ <= 0) return 0;
  const int16_t* v = data_->data();
  int made = 0;
  while (made < frames) {
    if (at_ >= frames_) {
      if (!loop_) break;
      at_ = 0;
    }
    const int n = int(std::min<int64_t>(frames - made, frames_ - at_));
    const int16_t* from = v + at_ * Channels;
    float* to = out + made * Channels;
    for (int i = 0; i < n * Channels; ++i) to[i] = from[i] * kScale;
    made += n;
    at_ += n;
  }
  read_ += made;
  return made;
}

// ------------------------------------------------------------ push stream
TPushStream::TPushStream(int32_t rate, int32_t channels, bool decodeOnly)
    : TChannel(rate, channels), decodeOnly_(decodeOnly) {}

// Main thread: the values not used up may serve the next stream.
TPushStream::~TPushStream() {
  const auto drop = [](TPushChunk* c) {
    KeepSpareValues(std::move(c->Values));
    delete c;
  };
  if (current_) drop(current_);
  TPushChunk* c = nullptr;
  while (chunks_.Pop(c)) drop(c);
}

bool TPushStream::Put(std::unique_ptr<TPushChunk> chunk, bool endOfData) {
  if (chunk && !chunk->Values.empty()) {
    const int64_t n = int64_t(chunk->Values.size());
    if (!chunks_.Push(chunk.get())) return false;
    (void)chunk.release();
    pushed_.fetch_add(n, std::memory_order_relaxed);
  }
  if (endOfData) end_.store(true, std::memory_order_release);
  return true;
}

int64_t TPushStream::Queued() const {
  return (pushed_.load(std::memory_order_relaxed) - used_.load(std::memory_order_relaxed)) * 2;
}

int TPushStream::ReadSource(float* out, int frames) {
  int made = 0;
  while (made < frames) {
    if (!current_) {
      if (!chunks_.Pop(current_)) break;
      offset_ = 0;
    }
    const size_t values = current_->Values.size();
    const size_t n = std::min<size_t>(size_t(frames - made) * Channels, values - offset_);
    const int16_t* from = current_->Values.data() + offset_;
    float* to = out + made * Channels;
    for (size_t i = 0; i < n; ++i) to[i] = from[i] * kScale;
    offset_ += n;
    made += int(n / Channels);
    used_.fetch_add(int64_t(n), std::memory_order_relaxed);
    if (offset_ >= values) {
      ReleaseFromEngine(current_);
      current_ = nullptr;
    }
  }
  read_ += made;
  return made;
}

bool TPushStream::SourceEnded() const {
  return end_.load(std::memory_order_acquire) && !current_ && chunks_.Empty();
}

// ------------------------------------------------------------ tempo stream
TTempoStream::TTempoStream(TPushStream* source, bool freeSource)
    : TChannel(source->Rate, source->Channels),
      Source(source),
      FreeSource(freeSource),
      ownsSource_(freeSource),
      st_(std::make_unique<soundtouch::SoundTouch>()),
      feed_(std::make_unique<float[]>(size_t(kFeedFrames) * source->Channels)) {
  st_->setSampleRate(uint32_t(Rate));
  st_->setChannels(uint32_t(Channels));
  st_->setTempoChange(0.0);
}

// Main thread, whichever way the stream goes (ended, freed, engine closed).
TTempoStream::~TTempoStream() {
  if (OwnsSource()) delete Source;
}

void TTempoStream::ApplyTempo(float percent) { st_->setTempoChange(percent); }

int TTempoStream::ReadSource(float* out, int frames) {
  int got = int(st_->receiveSamples(out, uint32_t(frames)));
  while (got < frames && !flushed_) {
    const int n = Source->ReadSource(feed_.get(), kFeedFrames);
    if (n > 0) {
      st_->putSamples(feed_.get(), uint32_t(n));
      fed_ += n;
    } else if (Source->SourceEnded()) {
      st_->flush();
      flushed_ = true;
    } else {
      break;  // the source waits for data: stalled
    }
    got += int(st_->receiveSamples(out + got * Channels, uint32_t(frames - got)));
  }
  read_ += got;
  return got;
}

bool TTempoStream::SourceEnded() const { return flushed_ && st_->numSamples() == 0; }

// Source frames heard: those handed to SoundTouch less what it still holds,
// its unprocessed input and its finished output counted at the tempo.
int64_t TTempoStream::SourceHeard() const {
  if (SourceEnded()) return fed_;
  const double ratio = 1.0 + AppliedTempo / 100.0;
  const double held = double(st_->numUnprocessedSamples()) + double(st_->numSamples()) * ratio;
  const int64_t heard = fed_ - int64_t(held + 0.5);
  return std::clamp<int64_t>(heard, 0, fed_);
}

}  // namespace platform::sound::detail
