#include "audio/cvn_audioservices.h"

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "platform/sound/sound.h"
#include "shell/cvn_services.h"

void INSTALLAUDIOSERVICES() {
  CVNSERVICES.OpenSound = [](const TCvnSoundSetup& setup, int32_t device) {
    platform::sound::TEngineSettings s;
    s.UpdateThreads = setup.UpdateThreads;
    s.FollowDefaultDevice = setup.FollowDefaultDevice;
    s.PeriodMs = setup.UpdatePeriodMs;
    s.StreamVolume = setup.GlobalStreamVolume;
    s.BufferMs = setup.DeviceBufferMs;
    platform::sound::SetEngineSettings(s);
    BASSOPEN(device);
    return BASSRUNNING();
  };
  CVNSERVICES.CreateSynth = [](TComponent* owner, const std::string& soundFont) -> TComponent* {
    appbassmidi::INITIALIZE(owner, soundFont);
    return THESYNTH;
  };
  CVNSERVICES.SetTuning = [](int32_t semitones, int32_t cents) { appbassmidi::SETTUNING(semitones, cents); };
}
