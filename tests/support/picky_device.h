// A fake sound output that cannot open one device number (error
// "refused"), for the tests of switching the output device.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sound/sound.h"

namespace cvntest {

class PickyDevice : public platform::sound::TFakeOutputDevice {
public:
  bool Open(int32_t device, int32_t rate, int32_t frames, platform::sound::TPullProc pull,
            void* context, std::string& error) override {
    if (device == Refused) {
      error = "refused";
      return false;
    }
    return TFakeOutputDevice::Open(device, rate, frames, pull, context, error);
  }
  int32_t Refused = -100;
};

}  // namespace cvntest
