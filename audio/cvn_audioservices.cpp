/*
 * Connects the shell's service table to the audio code, so that the shell reaches the sound
 * output, the synthesiser and the note-input panels through function objects. INSTALLAUDIOSERVICES
 * fills the table and registers an adapter for the master volume. UNINSTALLAUDIOSERVICES withdraws
 * that adapter and the two output entries before it shuts the sound engine down.
 */
#include "audio/cvn_audioservices.h"

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "audio/appsoundfontprofiler.h"
#include "audio/cvn_input.h"
#include "platform/sound/sound.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_services.h"
#include "ui/cvn_classes.h"

namespace {

// The master volume of the painted controls is the output's.
class BassMasterVolume : public IMasterVolumeAudio {
public:
  // The leading :: selects the global function; without it the method would call itself without
  // end.
  int32_t BASSGETMASTERVOL100() override { return ::BASSGETMASTERVOL100(); }
  void BASSSETMASTERVOL100(int32_t volume) override { ::BASSSETMASTERVOL100(volume); }
};

}  // namespace

TControl* NEWPAGENOTEINPUT(TCvnFrame* page, TControl* parent, const std::string& moduleName) {
  auto* panel = new TfrNoteInput(page, moduleName);
  panel->SetParent(parent);
  // The callback keeps the page's handle, not its pointer, and looks the page up at each event;
  // when the lookup yields no TCvnFrame the event is dropped.
  const uint64_t self = page->Handle();
  panel->ONPITCHREC = [self](int32_t event, int32_t note, const std::string& text) {
    if (auto* p = dynamic_cast<TCvnFrame*>(TObject::FromHandle(self))) p->ONPITCHREC(event, note, text);
  };
  return panel;
}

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
  CVNSERVICES.SetSoundDevice = [](int32_t device) { return BASSSETDEVICE(device); };
  CVNSERVICES.CreateSynth = [](TComponent* owner, const std::string& soundFont) -> TComponent* {
    appbassmidi::INITIALIZE(owner, soundFont);
    return THESYNTH;
  };
  CVNSERVICES.SetTuning = [](int32_t semitones, int32_t cents) { appbassmidi::SETTUNING(semitones, cents); };
  CVNSERVICES.CreateSoundFontProfile = [](TComponent* synth) -> TXmlFilePtr<TXmlDataFile> {
    TXmlFilePtr<TXmlDataFile> profile(new TSoundFontProfile());
    // Synth becomes null when the component passed in is null or not a TBassSynth2.
    static_cast<TSoundFontProfile*>(profile.get())->Synth = dynamic_cast<TBassSynth2*>(synth);
    return profile;
  };
  // The note-input panels of the pages.
  CVNSERVICES.CreateNoteInput = NEWPAGENOTEINPUT;
  // Static because its address is handed out and must stay valid after this function returns.
  static BassMasterVolume masterVolume;
  SETMASTERVOLUMEAUDIO(&masterVolume);
}

void UNINSTALLAUDIOSERVICES() {
  SETMASTERVOLUMEAUDIO(nullptr);
  CVNSERVICES.OpenSound = nullptr;
  CVNSERVICES.SetSoundDevice = nullptr;
  appbass::SHUTDOWN();
}
