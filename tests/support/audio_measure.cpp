/*
 * Measures levels, onsets and pitch in interleaved stereo buffers, where frame i has its left
 * sample at index 2i and its right one at 2i + 1. The functions keep no state and count positions
 * in frames, so a frame from OnsetFrames can serve as the start of a range for Levels or
 * PitchEstimate. An odd sample at the end is ignored, since the frame count is the size halved.
 */
#include "tests/support/audio_measure.h"

#include <algorithm>
#include <cmath>

namespace cvntest {

SideLevels Levels(const std::vector<float>& stereo, size_t from, size_t to) {
  SideLevels l;
  // Clamping comes before the test, so the default SIZE_MAX means "to the end", and an empty range
  // returns zeros instead of dividing by zero below.
  to = std::min(to, stereo.size() / 2);
  if (to <= from) return l;
  double sl = 0, sr = 0;
  for (size_t i = from; i < to; ++i) {
    const double a = stereo[i * 2], b = stereo[i * 2 + 1];
    sl += a * a;
    sr += b * b;
    l.PeakLeft = std::max(l.PeakLeft, std::fabs(a));
    l.PeakRight = std::max(l.PeakRight, std::fabs(b));
  }
  l.RmsLeft = std::sqrt(sl / double(to - from));
  l.RmsRight = std::sqrt(sr / double(to - from));
  return l;
}

std::vector<int64_t> OnsetFrames(const std::vector<float>& stereo, float threshold,
                                 int64_t quietFrames, int side) {
  std::vector<int64_t> out;
  int64_t quiet = quietFrames;  // the start counts as quiet
  const int64_t frames = int64_t(stereo.size() / 2);
  for (int64_t i = 0; i < frames; ++i) {
    const float l = std::fabs(stereo[size_t(i) * 2]), r = std::fabs(stereo[size_t(i) * 2 + 1]);
    const float m = side == 0 ? l : side == 1 ? r : std::max(l, r);
    if (m >= threshold) {
      // Only the first loud frame after enough quiet counts. With threshold 0.5 and quietFrames 2,
      // the magnitudes 0.6, 0.1, 0.6, 0.1, 0.1, 0.6 give onsets at frames 0 and 5; frame 2 follows
      // just one quiet frame.
      if (quiet >= quietFrames) out.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return out;
}

std::vector<float> Side(const std::vector<float>& stereo, int side) {
  std::vector<float> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[i * 2 + size_t(side)];
  return out;
}

double PitchEstimate(const std::vector<float>& stereo, int32_t rate, size_t from, size_t to,
                     int side, double minHz, double maxHz) {
  to = std::min(to, stereo.size() / 2);
  if (to <= from + 16) return 0.0;
  std::vector<double> x(to - from);
  for (size_t i = 0; i < x.size(); ++i) x[i] = stereo[(from + i) * 2 + size_t(side)];
  // Lags are periods in frames: at 48000 Hz the default limits give 24 to 961, less for a short
  // range. The minimum of 2 keeps lag - 1 a valid index.
  const int minLag = std::max(2, int(rate / maxHz));
  const int maxLag = std::min(int(x.size() / 2), int(rate / minHz) + 1);
  if (maxLag <= minLag + 2) return 0.0;
  // Normalised autocorrelation over the first half, lag by lag.
  const size_t n = x.size() - size_t(maxLag);
  std::vector<double> r(size_t(maxLag) + 2, 0.0);
  double e0 = 0;
  for (size_t i = 0; i < n; ++i) e0 += x[i] * x[i];
  if (e0 <= 0) return 0.0;
  // One extra lag below the range gives the peak test a left neighbour. The second bound keeps i +
  // lag inside x, and a lag it excludes keeps its initial 0.
  for (int lag = minLag - 1; lag <= maxLag + 1 && lag < int(x.size()) - int(n); ++lag) {
    double s = 0, e1 = 0;
    for (size_t i = 0; i < n; ++i) {
      s += x[i] * x[i + size_t(lag)];
      e1 += x[i + size_t(lag)] * x[i + size_t(lag)];
    }
    r[size_t(lag)] = e1 > 0 ? s / std::sqrt(e0 * e1) : 0.0;
  }
  double best = 0;
  for (int lag = minLag; lag <= maxLag; ++lag) best = std::max(best, r[size_t(lag)]);
  // The first peak within 90 % of the best: the period, not a multiple of it.
  for (int lag = minLag; lag <= maxLag; ++lag) {
    const double a = r[size_t(lag) - 1], b = r[size_t(lag)], c = r[size_t(lag) + 1];
    if (b >= 0.9 * best && b >= a && b >= c) {
      // A parabola through the three points places the peak between whole lags: 0.8, 1.0, 0.9 give
      // den -0.3 and shift about 0.17, so lag 100 is read as 100.17.
      const double den = a - 2 * b + c;
      const double shift = den != 0 ? 0.5 * (a - c) / den : 0.0;
      return double(rate) / (double(lag) + shift);
    }
  }
  return 0.0;
}

}  // namespace cvntest
