// A channel's rendering: reading its source, resampling it to the mix rate,
// placing it on two sides, its position and its position syncs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sound/sound_internal.h"

namespace platform::sound::detail {

namespace {
constexpr int kMaxChannels = 8;
}

TChannel::TChannel(int32_t rate, int32_t channels)
    : Rate(rate), Channels(channels), buf_(std::make_unique<float[]>((kSourceChunk + 4) * kMaxChannels)) {
  Kind = TObjectKind::Channel;
}

TChannel::~TChannel() {
  for (TSync* s : MainSyncs) delete s;
}

namespace {
std::atomic<size_t> gObjectsAlive{0};
}

TObject::TObject() { gObjectsAlive.fetch_add(1, std::memory_order_relaxed); }
TObject::~TObject() { gObjectsAlive.fetch_sub(1, std::memory_order_relaxed); }
size_t ObjectsAlive() { return gObjectsAlive.load(std::memory_order_relaxed); }

void TChannel::ToStereo(const float* src, int frames, float* out) const {
  if (Channels == 1) {
    for (int i = 0; i < frames; ++i) out[i * 2] = out[i * 2 + 1] = src[i];
  } else if (Channels == 2) {
    std::memcpy(out, src, sizeof(float) * 2 * frames);
  } else {
    // More channels: the first two as the front pair, every further one
    // into both sides at half weight, scaled so that full scale cannot clip.
    const float scale = 1.0f / (1.0f + 0.5f * float(Channels - 2));
    for (int i = 0; i < frames; ++i) {
      const float* f = src + size_t(i) * size_t(Channels);
      float shared = 0.0f;
      for (int c = 2; c < Channels; ++c) shared += f[c];
      out[i * 2] = (f[0] + 0.5f * shared) * scale;
      out[i * 2 + 1] = (f[1] + 0.5f * shared) * scale;
    }
  }
}

int TChannel::RenderDirect(float* out, int frames) {
  int made = 0;
  float* src = buf_.get();
  while (made < frames) {
    const int want = std::min(frames - made, kSourceChunk);
    const int got = ReadSource(src, want);
    if (got <= 0) break;
    ToStereo(src, got, out + made * 2);
    made += got;
    if (got < want) break;
  }
  return made;
}

// Linear interpolation between source frames; buf_ holds the frames from
// the one before the read head on, refilled with just what the rest of the
// call needs, so that the look-ahead stays a frame or two.
int TChannel::RenderResampled(float* out, int frames, int32_t outRate) {
  const double step = double(Rate) / double(outRate);
  const int ch = Channels;
  float* buf = buf_.get();
  int made = 0;
  while (made < frames) {
    int k = int(pos_);
    if (k + 1 >= bufLen_) {
      // Keep the frames from k on, then read what the remaining output needs.
      const int keep = std::max(0, bufLen_ - k);
      if (keep > 0 && k > 0) std::memmove(buf, buf + k * ch, sizeof(float) * keep * ch);
      pos_ -= std::min(k, bufLen_);
      if (keep == 0) pos_ = pos_ < 0 ? 0 : pos_;
      bufLen_ = keep;
      const double need = pos_ + double(frames - made) * step + 2.0;
      int want = std::min(kSourceChunk + 2 - bufLen_, int(std::ceil(need)) - bufLen_);
      if (want < 1) want = 1;
      const int got = ReadSource(buf + bufLen_ * ch, want);
      bufLen_ += std::max(0, got);
      k = int(pos_);
      if (k + 1 >= bufLen_) break;  // dry or ended
    }
    const float f = float(pos_ - k);
    const float* a = buf + k * ch;
    const float* b = a + ch;
    float l, r;
    if (ch == 1) {
      l = r = a[0] + (b[0] - a[0]) * f;
    } else {
      l = a[0] + (b[0] - a[0]) * f;
      r = a[1] + (b[1] - a[1]) * f;
    }
    out[made * 2] = l;
    out[made * 2 + 1] = r;
    ++made;
    pos_ += step;
  }
  return made;
}

int64_t TChannel::HeardPosition() const {
  int64_t heard = SourceHeard();
  if (bufLen_ > 0) heard -= std::max<int64_t>(0, bufLen_ - int64_t(pos_));
  return std::max<int64_t>(0, heard);
}

int TChannel::Render(float* out, int frames, int32_t outRate) {
  const int64_t before = HeardPosition();
  const int made = Rate == outRate ? RenderDirect(out, frames) : RenderResampled(out, frames, outRate);
  if (made < frames) {
    std::memset(out + made * 2, 0, sizeof(float) * 2 * (frames - made));
    const bool drained = Rate == outRate || int(pos_) + 1 >= bufLen_;
    Status.store(SourceEnded() && drained ? kStopped : kStalled, std::memory_order_release);
  } else if (Status.load(std::memory_order_relaxed) == kStalled) {
    Status.store(kPlaying, std::memory_order_release);
  }
  int64_t after = HeardPosition();
  if (Status.load(std::memory_order_relaxed) == kStopped && Rate != outRate) after = SourceHeard();
  if (SyncCount > 0) FireSyncs(before, after);
  const int64_t loop = LoopLength();
  PositionFrames.store(loop > 0 ? after % loop : after, std::memory_order_release);
  return made;
}

void TChannel::Skip(float* scratch, int frames, int32_t outRate) {
  if (Rate != outRate || !SkipSource(frames)) {
    for (int done = 0; done < frames;) {
      const int n = std::min(frames - done, kSourceChunk);
      const int made = Render(scratch, n, outRate);
      done += n;
      if (made < n) break;  // dry or ended: nothing more to skip
    }
    return;
  }
  read_ += frames;
  const int64_t after = HeardPosition();
  const int64_t loop = LoopLength();
  PositionFrames.store(loop > 0 ? after % loop : after, std::memory_order_release);
  if (SourceEnded()) Status.store(kStopped, std::memory_order_release);
}

void TChannel::Restart() {
  RewindSource();
  read_ = 0;
  bufLen_ = 0;
  pos_ = 0.0;
  PositionFrames.store(0, std::memory_order_release);
}

void TChannel::FireSyncs(int64_t fromFrame, int64_t toFrame) {
  if (toFrame <= fromFrame) return;
  const int64_t loop = LoopLength();
  for (int i = 0; i < SyncCount; ++i) {
    TSync* s = Syncs[i];
    if (s->Done) continue;
    int64_t passes = 0;
    if (loop > 0) {
      const int64_t at = s->Frame % loop;
      // Occurrences at + m * loop inside [fromFrame, toFrame).
      auto firstAtOrAfter = [&](int64_t x) {
        if (x <= at) return int64_t(0);
        return (x - at + loop - 1) / loop;
      };
      passes = firstAtOrAfter(toFrame) - firstAtOrAfter(fromFrame);
    } else {
      passes = (s->Frame >= fromFrame && s->Frame < toFrame) ? 1 : 0;
    }
    for (int64_t p = 0; p < passes && !s->Done; ++p) {
      SyncPassed(s);
      if (s->OneTime) s->Done = true;
    }
  }
}

}  // namespace platform::sound::detail
