/*
 * Supplies the mix with interleaved float frames from 16-bit samples in a fixed buffer, from
 * chunks the main thread queues, or from such a queue stretched in time by SoundTouch. A short
 * read means either a wait or the end, and SourceEnded tells which. For a tempo stream, Produce on
 * the worker reads the push stream and fills a ring with frames and their source positions; the
 * mix only empties that ring, so the push stream's reader is then the worker.
 */
#include "platform/sound/sound_streams.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cstring>

namespace platform::sound::detail {

namespace {
// Maps -32768 to exactly -1.0 and 32767 to just under 1.0.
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
  // Without this an empty looping sample would copy nothing and never leave the loop below.
  if (frames_ <= 0) return 0;
  const int16_t* v = data_->data();
  int made = 0;
  while (made < frames) {
    // The wrap waits for the next pass, so a sample that does not loop stays at frames_, where
    // SourceEnded sees it. Looping over 3 frames from at_ 2, a request for 5 copies 1, 3 and 1 and
    // leaves at_ at 1.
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
    // A full queue answers false before endOfData is noted, and the chunk goes with the argument;
    // ownership is given up only once the chunk is queued.
    if (!chunks_.Push(chunk.get())) return false;
    (void)chunk.release();
    pushed_.fetch_add(n, std::memory_order_relaxed);
  }
  if (endOfData) end_.store(true, std::memory_order_release);
  return true;
}

int64_t TPushStream::Queued() const {
  // Two bytes a value, the unread rest of the current chunk included: 1000 values pushed and 400
  // used give 1200.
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
  // end_ is read first: its acquire pairs with the release in Put, so the last chunk is already
  // visible to the queue check.
  return end_.load(std::memory_order_acquire) && !current_ && chunks_.Empty();
}

// ------------------------------------------------------------ tempo stream
namespace {
// About 190 ms made ahead of the mix, in pieces of at most kMakeFrames.
constexpr size_t kStretchAhead = 8192;
constexpr int kMakeFrames = 1024;
}  // namespace

TStretchRing::TStretchRing(size_t frames, int channels)
    : capacity_(frames),
      channels_(channels),
      data_(std::make_unique<float[]>(frames * size_t(channels))),
      positions_(std::make_unique<int64_t[]>(frames)) {}

size_t TStretchRing::Write(const float* src, size_t frames, int64_t from, int64_t to) {
  const size_t w = write_.load(std::memory_order_relaxed);
  frames = std::min(frames, capacity_ - (w - read_.load(std::memory_order_acquire)));
  for (size_t i = 0; i < frames; ++i) {
    const size_t at = (w + i) % capacity_;
    std::memcpy(&data_[at * size_t(channels_)], src + i * size_t(channels_),
                sizeof(float) * size_t(channels_));
    // Spread evenly, the last frame landing on to: 4 frames from 1000 to 1100 get 1025, 1050, 1075
    // and 1100.
    positions_[at] = from + (to - from) * int64_t(i + 1) / int64_t(frames);
  }
  write_.store(w + frames, std::memory_order_release);
  return frames;
}

// An empty ring leaves position as it was, so the caller keeps its last known place.
size_t TStretchRing::Read(float* dst, size_t frames, int64_t& position) {
  const size_t r = read_.load(std::memory_order_relaxed);
  frames = std::min(frames, write_.load(std::memory_order_acquire) - r);
  for (size_t i = 0; i < frames; ++i) {
    const size_t at = (r + i) % capacity_;
    std::memcpy(dst + i * size_t(channels_), &data_[at * size_t(channels_)],
                sizeof(float) * size_t(channels_));
    position = positions_[at];
  }
  read_.store(r + frames, std::memory_order_release);
  return frames;
}

TTempoStream::TTempoStream(TPushStream* source, bool freeSource)
    : TChannel(source->Rate, source->Channels),
      Source(source),
      FreeSource(freeSource),
      ownsSource_(freeSource),
      st_(std::make_unique<soundtouch::SoundTouch>()),
      feed_(std::make_unique<float[]>(size_t(kFeedFrames) * source->Channels)),
      out_(std::make_unique<float[]>(size_t(kMakeFrames) * source->Channels)),
      ring_(kStretchAhead, source->Channels) {
  st_->setSampleRate(uint32_t(Rate));
  st_->setChannels(uint32_t(Channels));
  st_->setTempoChange(0.0);
}

// Main thread, whichever way the stream goes (ended, freed, engine closed).
TTempoStream::~TTempoStream() {
  if (OwnsSource()) delete Source;
}

void TTempoStream::Produce() {
  if (done_.load(std::memory_order_relaxed)) return;
  const float tempo = Tempo.load(std::memory_order_relaxed);
  if (tempo != appliedTempo_) {
    st_->setTempoChange(tempo);
    appliedTempo_ = tempo;
  }
  // Finished output is drained before more is fed, and a pass needs room for a whole piece, so
  // Write below never cuts one short.
  while (ring_.Space() >= size_t(kMakeFrames)) {
    const int got = int(st_->receiveSamples(out_.get(), uint32_t(kMakeFrames)));
    if (got > 0) {
      // Source frames heard at the end of what SoundTouch gave: those fed
      // less what it still holds, its unprocessed input and its finished
      // output counted at the tempo.
      const double ratio = 1.0 + appliedTempo_ / 100.0;
      const double held =
          double(st_->numUnprocessedSamples()) + double(st_->numSamples()) * ratio;
      // With 10000 fed at tempo 50, 500 unprocessed and 1000 finished hold 2000 source frames, so
      // the position is 8000. The clamp keeps it from running backwards when a tempo change shifts
      // the estimate.
      const int64_t at = std::clamp<int64_t>(fed_ - int64_t(held + 0.5), madeAt_, fed_);
      ring_.Write(out_.get(), size_t(got), madeAt_, at);
      madeAt_ = at;
      continue;
    }
    if (flushed_) {
      // total_ goes first, so that whoever sees done_ also sees it.
      total_.store(fed_, std::memory_order_relaxed);
      done_.store(true, std::memory_order_release);
      return;
    }
    const int n = Source->ReadSource(feed_.get(), kFeedFrames);
    if (n > 0) {
      st_->putSamples(feed_.get(), uint32_t(n));
      fed_ += n;
    } else if (Source->SourceEnded()) {
      st_->flush();
      flushed_ = true;
    } else {
      return;  // the source waits for data
    }
  }
}

int TTempoStream::ReadSource(float* out, int frames) {
  const int got = int(ring_.Read(out, size_t(frames), heard_));
  read_ += got;
  return got;
}

// Reading through the ring moves heard_ along with the skipped frames; an empty ring ends the skip
// early and the answer is still true.
bool TTempoStream::SkipSource(int frames) {
  float drop[64 * 8];
  for (int left = frames; left > 0;) {
    const int n = int(ring_.Read(drop, size_t(std::min(left, 64)), heard_));
    if (n == 0) break;
    left -= n;
  }
  return true;
}

bool TTempoStream::SourceEnded() const {
  return done_.load(std::memory_order_acquire) && ring_.Fill() == 0;
}

int64_t TTempoStream::SourceHeard() const {
  // Once all is read, the exact count fed replaces the estimate kept in heard_.
  return SourceEnded() ? total_.load(std::memory_order_relaxed) : heard_;
}

}  // namespace platform::sound::detail
