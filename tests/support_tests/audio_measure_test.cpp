/*
 * Checks the audio measurements against signals whose levels, pitch and onsets are known
 * beforehand: interleaved stereo sines and short bursts in silence.
 */
#include "tests/support/audio_measure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The right side gets half the left's amplitude, so swapped sides would show in the levels.
std::vector<float> Sine(double hz, double amp, int frames, int rate = 44100) {
  std::vector<float> v(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    v[size_t(i) * 2] = float(amp * std::sin(2 * M_PI * hz * i / rate));
    v[size_t(i) * 2 + 1] = v[size_t(i) * 2] * 0.5f;
  }
  return v;
}

TEST(AudioMeasure, LevelsPerSide) {
  const auto l = cvntest::Levels(Sine(441.0, 0.8, 44100));
  // A sine's RMS is its peak over the root of 2, here about 0.566; 44100 frames hold 441 whole
  // periods.
  EXPECT_NEAR(l.RmsLeft, 0.8 / std::sqrt(2.0), 1e-4);
  EXPECT_NEAR(l.RmsRight, 0.4 / std::sqrt(2.0), 1e-4);
  EXPECT_NEAR(l.PeakLeft, 0.8, 1e-3);
  EXPECT_NEAR(l.PeakRight, 0.4, 1e-3);
}

TEST(AudioMeasure, PitchOfPureTones) {
  for (double hz : {82.41, 220.0, 440.0, 1318.5})
    EXPECT_NEAR(cvntest::PitchEstimate(Sine(hz, 0.5, 22050), 44100, 0, 22050), hz, hz * 0.002) << hz;
}

TEST(AudioMeasure, OnsetsAfterQuiet) {
  std::vector<float> v(10000 * 2, 0.0f);
  // Both bursts lie in the right samples only.
  for (int at : {1000, 5000})
    for (int i = at; i < at + 300; ++i) v[size_t(i) * 2 + 1] = 0.5f;
  EXPECT_EQ(cvntest::OnsetFrames(v, 0.1f, 500), (std::vector<int64_t>{1000, 5000}));
  EXPECT_TRUE(cvntest::OnsetFrames(v, 0.1f, 500, 0).empty());
}

}  // namespace
