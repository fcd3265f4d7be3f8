// The sound that arrives on a busy desktop: 60 s of the synthesiser's sound
// test played by the program's engine into a private sound server's null
// sink while six threads keep six cores busy, beside aplay with a 20 ms
// buffer playing a tone into a second sink from the same moment. Both
// monitors are recorded and their holes of silence counted (runs of at
// least 1 ms of digital silence with sound on both sides). Then, still
// under load, the live latency of a note (flushed at the stream's current
// tick, to its first sound in the recording) beside the output latency the
// engine reports. Run it with bench/sound_holes.sh (it starts the server).
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "audio/cvn_audioservices.h"
#include "platform/gui/gui_application.h"
#include "platform/sound/sound.h"
#include "shell/cvn_services.h"
#include "tests/soundserver/monitor_recorder.h"

namespace snd = platform::sound;
using soundtest::Clock;

namespace {

constexpr int32_t kRate = 44100;
constexpr double kSeconds = 60.0;
constexpr int kBusyThreads = 6;

void Pump(double seconds) {
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
  while (Clock::now() < until) {
    platform::Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

size_t CountHoles(const std::vector<float>& s) {
  // Digital silence (below one step of the sink's 16 bits) for 1 ms, with
  // sound above -50 dBFS within 10 ms on both sides.
  return soundtest::HolesInSound(s, 1.0f / 32768.0f, kRate / 1000, 0.003f, kRate / 100).size();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (const char* why = std::getenv("CVN_PULSE_SKIP")) {
    std::printf("no private sound server: %s\n", why);
    return 1;
  }
  const char* monitor = std::getenv("CVN_PULSE_MONITOR");
  const char* other = std::getenv("CVN_PULSE_OTHER_SINK");
  if (!monitor || !other) {
    std::printf("run through bench/sound_holes.sh\n");
    return 1;
  }
  platform::Application().Initialize(argc, argv);
  INSTALLAUDIOSERVICES();
  CVNSERVICES.OpenSound(TCvnSoundSetup{}, -1);
  if (!snd::EngineRunning() || snd::CurrentDevice() < 1) {
    std::printf("the engine opened no device\n");
    return 1;
  }
  BASSSETMASTERVOL100(100);
  TComponent owner;
  appbassmidi::INITIALIZE(&owner, "/usr/share/sounds/sf2/TimGM6mb.sf2");
  if (!THESYNTH || !THESYNTH->HMidiFont) {
    std::printf("the synthesiser has no font\n");
    return 1;
  }
  const std::string wav = std::string(std::getenv("HOME")) + "/tone.wav";
  std::vector<int16_t> tone(size_t(kSeconds * kRate));
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / kRate)));
  soundtest::WriteWav(wav, tone, kRate);

  // The load: six threads at normal priority that never sleep.
  std::atomic<bool> busy{true};
  std::vector<std::thread> load;
  for (int i = 0; i < kBusyThreads; ++i)
    load.emplace_back([&busy] {
      volatile double x = 1.0;
      while (busy.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
    });

  soundtest::MonitorRecorder ours, yard;
  std::string error;
  if (!ours.Start(monitor, error) || !yard.Start(std::string(other) + ".monitor", error)) {
    std::printf("parec: %s\n", error.c_str());
    return 1;
  }
  Pump(0.5);
  const uint64_t underruns0 = snd::UnderrunCount();
  std::thread aplay([&] {
    soundtest::RunCommand({"aplay", "-q", "-D", other, "--buffer-time=20000", wav});
  });
  THESYNTH->START(false, false, 10000);
  const auto start = Clock::now();
  // The riff lasts about 20 s: three of them.
  for (int pass = 0; pass < 3; ++pass) {
    THESYNTH->SMOKEONTHEWATER();
    const double until = (pass + 1) * kSeconds / 3;
    Pump(until - std::chrono::duration<double>(Clock::now() - start).count());
  }
  aplay.join();
  const uint64_t underruns = snd::UnderrunCount() - underruns0;
  THESYNTH->STOP();
  Pump(1.0);

  // Live notes, still under load.
  THESYNTH->START(false, false, 10000);
  THESYNTH->PATCH(0, 0);
  THESYNTH->FLUSH();
  Pump(0.5);
  std::vector<double> live;
  std::vector<Clock::time_point> sent;
  for (int i = 0; i < 10; ++i) {
    const auto t0 = Clock::now();
    THESYNTH->QSTART(THESYNTH->GETTICK(0), 0, 0);
    THESYNTH->NOTE(0, 72, 120, 0, 0);
    THESYNTH->FLUSH();
    sent.push_back(t0);
    Pump(0.4);
    THESYNTH->SILENCE(0);
    Pump(0.8);  // the tail dies away before the next
  }
  Pump(0.3);
  busy = false;
  for (auto& t : load) t.join();
  ours.Stop();
  yard.Stop();

  const auto s = ours.Samples();
  const auto y = yard.Samples();
  // The recording of the riff: up to the first live note.
  const size_t riffEnd = ours.FirstArrivedAfter(sent.front());
  const std::vector<float> riff(s.begin(), s.begin() + long(std::min(riffEnd, s.size())));
  for (const auto& t0 : sent) {
    // From what was heard at the moment the note was sent.
    size_t from = ours.FirstArrivedAfter(t0 - std::chrono::milliseconds(100));
    while (from < s.size() && ours.HeardAt(from) < t0) from += 64;
    const size_t onset = soundtest::FirstAbove(s, 0.05f, from, s.size());
    if (onset >= s.size()) continue;
    live.push_back(std::chrono::duration<double, std::milli>(ours.HeardAt(onset) - t0).count());
  }
  snd::TOutputInfo info;
  snd::GetOutputInfo(info);
  double sum = 0, worst = 0;
  for (double v : live) {
    sum += v;
    worst = std::max(worst, v);
  }
  std::printf("%d busy threads, %.0f s\n", kBusyThreads, kSeconds);
  std::printf("holes of silence: the engine %zu, aplay at 20 ms %zu (engine underruns %llu)\n",
              CountHoles(riff), CountHoles(y), static_cast<unsigned long long>(underruns));
  std::printf("live latency of a note: %.1f ms on average, %.1f ms at worst (%zu notes)\n",
              live.empty() ? 0.0 : sum / double(live.size()), worst, live.size());
  std::printf("output latency the engine reports: %u ms (playback buffer %d frames, %s)\n",
              info.Latency, snd::EnginePlaybackFrames(),
              snd::EngineRealTime() ? "real-time mixer" : "mixer at normal priority");
  appbass::SHUTDOWN();
  platform::Application().Finalize();
  return 0;
}
