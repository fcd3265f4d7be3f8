// cvnsoundcheck: checks the sound output by ear. Plays a 1 s 440 Hz tone at
// master volume 70 on the default device, then the file named on the
// command line, decoded by the sound layer, 25 % faster. With --riff it
// plays the synthesiser's sound test with Debian's TimGM6mb instead. Each
// sound is waited for to its end, and what the device still holds is
// played out before the engine shuts down. When no device opens (the
// engine would go on with device 0) it says "no sound device" and fails.
//
//   cvnsoundcheck --video FILE   instead opens a window that plays the
//                                video's first 2 s in a loop at rate 0.8
//   cvnsoundcheck --listen [S]   prints the notes that the default
//                                microphone hears, for S seconds (20)
//   cvnsoundcheck --midi [S]     prints the "<midi_in>" texts of the first
//                                MIDI input port, for S seconds (20)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "audio/appbasspr.h"
#include "instruments/appmusic.h"
#include "platform/gui/gui_application.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_midiin.h"
#include "tools/cvnsoundcheck_video.h"

namespace snd = platform::sound;

namespace {

void Print(snd::TLogLevel, const std::string& line) { std::printf("  log: %s\n", line.c_str()); }

// Waits while the channel plays, or waits for its data (a stream not
// started yet is stalled), pumping the main thread's queue; at most
// seconds.
void WaitWhilePlaying(uint32_t ch, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int64_t lastSecond = -1;
  for (;;) {
    const int32_t active = snd::ChannelIsActive(ch);
    if ((active != snd::kPlaying && active != snd::kStalled) ||
        std::chrono::steady_clock::now() >= until)
      break;
    platform::Application().ProcessMessages();
    const int64_t pos = snd::ChannelGetPosition(ch);
    const auto second = int64_t(snd::ChannelBytes2Seconds(ch, pos));
    if (second != lastSecond) {
      std::printf("  %lld s of the source heard\n", static_cast<long long>(second));
      lastSecond = second;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Lets what the device holds but has not yet played be heard: its buffer's
// length, and a little more for the sound server's own.
void Drain() {
  snd::TOutputInfo info;
  const uint32_t ms = snd::GetOutputInfo(info) ? info.Latency : 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms + 100);
  while (std::chrono::steady_clock::now() < until) {
    platform::Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Runs the note input on a device for seconds, printing what it reports;
// the main thread's queue is pumped, as the recogniser reports through it.
int RunInput(int32_t device, double seconds) {
  std::mutex printing;
  const int32_t run = PITCHRECSTART(device, 100, 30, [&](int32_t event, int32_t note,
                                                          const std::string& text) {
    std::lock_guard<std::mutex> guard(printing);
    if (event == PR_EVENT_NOTE_ON)
      std::printf("  %s (%d)\n", GETNOTENAME(note, true, true).c_str(), note);
    else if (event == PR_EVENT_NOTEOFF)
      std::printf("  off\n");
    else if (event == PR_EVENT_XML)
      std::printf("  %s\n", text.c_str());
    std::fflush(stdout);
  });
  if (run <= 0) {
    std::printf("The input could not be started (%d).\n", run);
    return 1;
  }
  std::printf("Listening for %.0f s ...\n", seconds);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    platform::Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  PITCHRECSTOP(run);
  std::printf("Stopped.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--video") {
    if (argc != 3) {
      std::printf("usage: cvnsoundcheck [FILE] | --riff | --video FILE | --listen [S] | --midi [S]\n");
      return 2;
    }
    return RUNVIDEOCHECK(argv[2], argc, argv);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::Application().Initialize(argc, argv);
  if (argc > 1 && (std::string(argv[1]) == "--listen" || std::string(argv[1]) == "--midi")) {
    const bool midi = std::string(argv[1]) == "--midi";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
    snd::SetLogHook(Print);
    if (midi) {
      const std::vector<std::string> ports = snd::MidiInPortNames();
      if (ports.empty()) {
        std::printf("No MIDI input port.\n");
        return 1;
      }
      std::printf("MIDI input port: %s\n", ports[0].c_str());
      return RunInput(2000, seconds > 0 ? seconds : 20.0);
    }
    std::printf("Recording device: default\n");
    return RunInput(-1, seconds > 0 ? seconds : 20.0);
  }
  appbass::SETENGINEOPENER([](int32_t device) {
    snd::SetLogHook(Print);
    return snd::EngineInit(device);
  });
  BASSOPEN(-1);
  snd::SetLogHook(Print);
  if (snd::EngineRunning() && snd::CurrentDevice() == 0) {
    // The engine went on with device 0: nothing would be heard.
    std::printf("no sound device\n");
    appbass::SHUTDOWN();
    platform::Application().Finalize();
    return 1;
  }
  if (!snd::EngineRunning()) {
    std::printf("The sound output could not be opened.\n");
    return 1;
  }
  snd::TDeviceInfo info;
  const int32_t device = snd::CurrentDevice();
  snd::GetDeviceInfo(device, info);
  std::printf("Device %d: %s (%s)\n", device, info.Name.c_str(), info.Driver.c_str());
  std::printf("Master volume %d\n", BASSGETMASTERVOL100());

  std::printf("A 440 Hz tone for one second ...\n");
  std::vector<int16_t> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0)));
  const uint32_t sample = snd::SampleCreate(tone.data(), tone.size(), 44100, 1, 1, false);
  const uint32_t ch = snd::SampleGetChannel(sample, false, true);
  BASSSETCHANNELVOL100(ch, 100, true);
  snd::ChannelPlay(ch, true);
  WaitWhilePlaying(ch, 3.0);
  Drain();
  snd::SampleFree(sample);

  int result = 0;
  if (argc > 1 && std::string(argv[1]) == "--riff") {
    const char* font = argc > 2 ? argv[2] : "/usr/share/sounds/sf2/TimGM6mb.sf2";
    std::printf("The sound test with %s ...\n", font);
    TComponent owner;
    appbassmidi::INITIALIZE(&owner, font);
    if (!THESYNTH->HMidiFont || !THESYNTH->START(false, false, 10000)) {
      std::printf("The synthesiser does not play.\n");
      result = 1;
    } else {
      THESYNTH->SMOKEONTHEWATER();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(21);
      while (std::chrono::steady_clock::now() < until) {
        platform::Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      std::printf("  reached tick %u\n", THESYNTH->GETTICK(0));
      Drain();
      THESYNTH->STOP();
    }
  } else if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    snd::TDecodedAudio audio;
    std::string reason;
    if (!snd::DecodeAudio(bytes.data(), bytes.size(), audio, reason)) {
      std::printf("%s: not decoded (%s)\n", argv[1], reason.c_str());
      result = 1;
    } else {
      const double seconds = double(audio.Pcm.size()) / audio.Channels / audio.Rate;
      std::printf("%s: %d Hz, %d channels, %.2f s; playing at +25 %% ...\n", argv[1], audio.Rate,
                  audio.Channels, seconds);
      const uint32_t push = snd::PushStreamCreate(audio.Rate, audio.Channels, true, false);
      const uint32_t tempo = snd::TempoStreamCreate(push, true, true);
      snd::ChannelSetTempo(tempo, 25.0f);
      BASSSETCHANNELVOL100(tempo, 100, true);
      snd::ChannelPlay(tempo, true);
      snd::PushStreamPut(push, audio.Pcm.data(), audio.Pcm.size() * 2, true);
      WaitWhilePlaying(tempo, seconds + 5.0);
      Drain();
    }
  }
  std::printf("Underruns: %llu\n", static_cast<unsigned long long>(snd::UnderrunCount()));
  appbass::SHUTDOWN();
  platform::Application().Finalize();
  return result;
}
