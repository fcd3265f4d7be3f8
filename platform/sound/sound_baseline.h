// FluidSynth driven directly, with no engine: the baseline the synthesiser
// benchmark compares with. Not part of the program.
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

}  // namespace platform::sound
