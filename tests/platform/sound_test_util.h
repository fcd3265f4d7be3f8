// Small helpers of the sound layer's tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/sound.h"

namespace cvntest {

// A sine of frames frames at rate, amplitude amp (of full scale), the same
// on every channel.
inline std::vector<int16_t> Tone(int32_t rate, int32_t channels, int64_t frames, double hz,
                                 double amp = 0.5) {
  std::vector<int16_t> v(size_t(frames * channels));
  for (int64_t i = 0; i < frames; ++i) {
    const auto s = int16_t(std::lround(amp * 32767.0 * std::sin(2.0 * M_PI * hz * double(i) / rate)));
    for (int c = 0; c < channels; ++c) v[size_t(i * channels + c)] = s;
  }
  return v;
}

// Renders frames offline.
inline std::vector<float> Render(uint32_t frames) {
  std::vector<float> out(size_t(frames) * 2);
  platform::sound::EngineRender(frames, out.data());
  return out;
}

// Collects the layer's log lines.
struct SoundLog {
  SoundLog() {
    platform::sound::SetLogHook(
        [this](platform::sound::TLogLevel, const std::string& line) { Lines.push_back(line); });
  }
  ~SoundLog() { platform::sound::SetLogHook(nullptr); }
  std::vector<std::string> Lines;
};

}  // namespace cvntest
