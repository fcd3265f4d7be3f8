// FluidSynth and SoundTouch driven directly, with no engine: the baselines
// the synthesiser and clip benchmarks compare with. Not part of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/sound_midi.h"

namespace platform::sound {

// Renders events (absolute ticks, ticksPerBeat a beat, tempo events
// honoured) for frames frames at 44,100 Hz with the font; answers the
// frames rendered (0 when the font cannot be loaded).
int64_t RenderMidiDirect(const std::string& fontPath, std::vector<TMidiEvent> events,
                         int32_t ticksPerBeat, int64_t frames, std::vector<float>& out);

// Time-stretches interleaved 16-bit values by a tempo change in percent
// with SoundTouch alone (as the layer's tempo streams set it up); answers
// the frames made.
int64_t StretchDirect(const std::vector<int16_t>& values, int32_t rate, int32_t channels,
                      float tempoPercent);

}  // namespace platform::sound
