// PortAudio's part shared by the output and the recording devices.
#pragma once

#include <portaudio.h>

#include <string>

namespace platform::sound::detail {

// Opens and starts a float stream of channels on the PortAudio device index
// (an input stream with input, else an output stream) at low latency;
// nullptr with the reason on failure.
PaStream* PaStartStream(bool input, PaDeviceIndex index, int channels, double rate,
                        unsigned long frames, PaStreamCallback* callback, void* self,
                        std::string& error);
// Stops and closes the stream; nullptr afterwards.
void PaEndStream(PaStream*& stream);

}  // namespace platform::sound::detail
