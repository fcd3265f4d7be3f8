// Tone files for the tests and benchmarks, written by FFmpeg's encoders and
// muxers. Not part of the program.
#pragma once

#include <cstdint>
#include <string>

namespace platform::sound {

// Kinds: "wav", "aiff", "flac", "ogg", "mp3", "m4a" (AAC), "alac" (ALAC in
// M4A), "wma". Writes frames frames of a sine at freq Hz (half full scale,
// the same on every channel) to path.
bool EncodeToneFile(const std::string& path, const std::string& kind, int32_t rate,
                    int32_t channels, int64_t frames, double freq, std::string& error);
// Whether this machine's FFmpeg has the kind's encoder and muxer.
bool ToneKindAvailable(const std::string& kind);

}  // namespace platform::sound
