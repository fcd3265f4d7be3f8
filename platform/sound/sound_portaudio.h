// PortAudio's part shared by the output and the recording devices.
#pragma once

#include <portaudio.h>

#include <string>

namespace platform::sound::detail {

// Opens and starts a float stream of channels on the PortAudio device index
// (an input stream with input, else an output stream) with callbacks of
// frames frames and a device buffer of latency seconds (0, or less than the
// device's low latency: its low latency); on ALSA the callback thread asks
// for real-time scheduling. nullptr with the reason on failure.
PaStream* PaStartStream(bool input, PaDeviceIndex index, int channels, double rate,
                        unsigned long frames, PaStreamCallback* callback, void* self,
                        std::string& error, double latency = 0.0);
// Stops (plays what the device holds) or, with abort, drops the device's
// buffer at once, then closes the stream; nullptr afterwards.
void PaEndStream(PaStream*& stream, bool abort = false);

}  // namespace platform::sound::detail
