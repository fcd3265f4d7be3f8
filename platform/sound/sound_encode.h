// Sound files written by FFmpeg's encoders and muxers: tone files for the
// tests and benchmarks, and 16-bit PCM for the build's note samples. Not
// part of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::sound {

// Kinds: "wav", "aiff", "flac", "ogg", "mp3", "m4a" (AAC), "alac" (ALAC in
// M4A), "wma". Writes frames frames of a sine at freq Hz (half full scale,
// the same on every channel) to path.
bool EncodeToneFile(const std::string& path, const std::string& kind, int32_t rate,
                    int32_t channels, int64_t frames, double freq, std::string& error);
// Whether this machine's FFmpeg has the kind's encoder and muxer.
bool ToneKindAvailable(const std::string& kind);
// Writes interleaved 16-bit values (channels a frame) as kind ("wav",
// "mp3" ... as above) at bitRate bits per second (0: the kind's usual).
bool EncodeAudio(const std::string& path, const std::string& kind, const std::vector<int16_t>& values,
                 int32_t rate, int32_t channels, int32_t bitRate, std::string& error);

}  // namespace platform::sound
