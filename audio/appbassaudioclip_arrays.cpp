// The reduced sample arrays of the waveform editor and the video window.
#include <algorithm>
#include <cstdlib>

#include "audio/appbassaudioclip.h"
#include "foundation/apputils.h"

namespace {

// Scales a quiet array up: when no magnitude exceeds 120 and the largest is
// positive, every entry := MulDiv(entry, 124, largest).
void normalise(std::vector<int8_t>& a) {
  int32_t largest = 0;
  for (int8_t e : a) largest = std::max(largest, std::abs(int32_t(e)));
  if (largest <= 0 || largest > 120) return;
  for (int8_t& e : a) e = int8_t(MulDiv(e, 124, largest));
}

// One entry per pixel of width over pcm[start, end).
void reduce(const std::vector<int16_t>& pcm, int64_t start, int64_t end, int32_t width,
            std::vector<int8_t>& out) {
  out.assign(size_t(width), 0);
  const int64_t len = end - start;
  const int16_t* v = pcm.data();
  if (width < len) {
    int64_t from = start;
    for (int32_t i = 0; i < width; ++i) {
      const int64_t to = std::min(end, start + MulDiv(i + 1, int32_t(len), width));
      int64_t sum = 0;
      for (int64_t k = from; k < to; ++k) sum += std::abs(int32_t(v[k])) >> 8;
      const int64_t n = to - from;
      out[size_t(i)] = int8_t(n > 0 ? std::min<int64_t>(127, sum / n) : 0);
      from = std::max(from, to);
    }
  } else {
    for (int64_t i = 0; i < len; ++i) out[size_t(i)] = int8_t(v[start + i] / 256);
  }
  normalise(out);
}

}  // namespace

void TAudioClip::LOADZOOMSAMPLES(int32_t minimumZoom, bool force) {
  const int32_t zoom = GETZOOM();
  if (zoom < minimumZoom) return;
  const int64_t block = int64_t(1) << std::min(zoom - 1, 30);
  const int64_t n = SampleCount / block;
  if (n == ZoomLen && !force) return;
  ZoomSamples.assign(size_t(n), 0);
  for (int64_t i = 0; i < n; ++i) {
    const int64_t from = i * block;
    const int64_t to = std::min(SampleCount, from + block);
    int64_t sum = 0;
    for (int64_t k = from; k < to; ++k) sum += std::abs(int32_t(Pcm[size_t(k)]));
    ZoomSamples[size_t(i)] = int8_t(std::min<int64_t>(127, sum / (to - from) / 256));
  }
  ZoomLen = int32_t(n);
  ZoomOfZoomArray = zoom;
  int32_t largest = 0;
  for (int8_t e : ZoomSamples) largest = std::max(largest, int32_t(e));
  if (largest > 0 && largest < 120)
    for (int8_t& e : ZoomSamples) e = int8_t(MulDiv(e, 124, largest));
}

void TAudioClip::UPDATEZOOMSAMPLES(bool force) {
  if (ZoomOfZoomArray > 0) LOADZOOMSAMPLES(ZoomOfZoomArray, force);
}

void TAudioClip::FREEZOOMSAMPLES() {
  std::vector<int8_t>().swap(ZoomSamples);
  ZoomLen = 0;
  ZoomOfZoomArray = 0;
}

bool TAudioClip::LOADDISPSAMPLES(int32_t width, bool force) {
  if (!ISOPEN() || Pcm.empty()) return false;
  if (width <= 0) {
    FREEDISPSAMPLES();
    return true;
  }
  int64_t start = 0;
  int64_t end = SampleCount;
  if (GETUSEWORKAREA()) {
    start = GETWORKAREA(1);
    end = GETWORKAREA(2);
  }
  if (width == DispWidth && start == DispStart && end == DispEnd && !force) return true;
  reduce(Pcm, start, std::max(start, end), width, DispSamples);
  DispWidth = width;
  DispStart = start;
  DispEnd = end;
  return true;
}

void TAudioClip::UPDATEDISPSAMPLES(bool force) {
  if (DispWidth > 0) LOADDISPSAMPLES(DispWidth, force);
}

void TAudioClip::FREEDISPSAMPLES() {
  std::vector<int8_t>().swap(DispSamples);
  DispWidth = 0;
  DispStart = 0;
  DispEnd = 0;
}

int64_t TAudioClip::DISPSAMPLERANGE() const {
  const int64_t r = DispEnd - DispStart;
  return r > 0 ? r : 1;
}

void TAudioClip::LOADWORKSAMPLES(int32_t width, bool force) {
  if (width <= 0 || !ISOPEN() || Pcm.empty() || (!HAST1T2() && !HASL1L2())) {
    FREEWORKSAMPLES();
    return;
  }
  const int64_t minP = SAMPLEMINP();
  const int64_t maxP = SAMPLEMAXP();
  const int64_t margin = std::max<int64_t>(maxP - minP, 100000) / 2;
  const int64_t lo = std::max<int64_t>(minP - margin, 0);
  const int64_t hi = std::min(maxP + margin, SampleCount);
  int64_t block = 1024;
  while ((hi - lo) / 20 > block) block *= 2;
  const int64_t start = block * (lo / block);
  const int64_t end = std::min(SampleCount, block * (hi / block + 1));
  if (width == WorkWidth && start == WorkStart && end == WorkEnd && !force) return;
  reduce(Pcm, start, std::max(start, end), width, WorkSamples);
  WorkWidth = width;
  WorkStart = start;
  WorkEnd = end;
}

void TAudioClip::FREEWORKSAMPLES() {
  std::vector<int8_t>().swap(WorkSamples);
  WorkWidth = 0;
  WorkStart = 0;
  WorkEnd = 0;
}

int64_t TAudioClip::WORKSAMPLERANGE() const {
  const int64_t r = WorkEnd - WorkStart;
  return r > 0 ? r : 1;
}

void TAudioClip::CALCMSECWINDOW() {
  VideoWinStart = 0;
  VideoWinEnd = 0;
  if (!HAST1T2()) return;
  const int64_t t1 = GETTX(31);
  const int64_t t2 = GETTX(32);
  const int64_t length = LengthMsec;
  const int64_t half = std::max<int64_t>(t2 - t1, 10000) / 2;
  VideoWinStart = (std::max<int64_t>(t1 - half, 0) / 5000) * 5000;
  VideoWinEnd = std::min(length, (std::min(t2 + half, length) / 5000) * 5000 + 5000);
}

int64_t TAudioClip::WORKMSECRANGE() const {
  const int64_t r = VideoWinEnd - VideoWinStart;
  return r > 0 ? r : 1;
}
