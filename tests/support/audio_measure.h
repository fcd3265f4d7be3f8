// Measurements of rendered sound for the audio tests: interleaved stereo
// float frames, as the offline engine renders them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cvntest {

struct SideLevels {
  double RmsLeft = 0, RmsRight = 0, PeakLeft = 0, PeakRight = 0;
};
// Levels of frames [from, to) (to clamped to the frames present).
SideLevels Levels(const std::vector<float>& stereo, size_t from = 0, size_t to = SIZE_MAX);

// Frames where a side's (0 left, 1 right, 2 either) magnitude rises to
// threshold after staying below it for at least quietFrames.
std::vector<int64_t> OnsetFrames(const std::vector<float>& stereo, float threshold,
                                 int64_t quietFrames, int side = 2);

// The fundamental frequency of frames [from, to) of one side in Hz, from
// the autocorrelation's first strong peak between minHz and maxHz (0 when
// there is none).
double PitchEstimate(const std::vector<float>& stereo, int32_t rate, size_t from, size_t to,
                     int side = 0, double minHz = 50.0, double maxHz = 2000.0);

// The frames of one side.
std::vector<float> Side(const std::vector<float>& stereo, int side);

}  // namespace cvntest
