// The sound that arrives: the program's engine plays into a private sound
// server's null sink while aplay plays a tone into two other sinks from the
// same moment, one with a 20 ms buffer and one with a buffer as long as the
// engine's output latency; the three monitors are recorded and their holes
// of silence counted (runs of at least 1 ms of digital silence between the
// first and the last sound; a quiet tone under the engine's music keeps its
// recording from ever being silent on its own). Two programs: the
// synthesiser's sound test, and the speed trainer's drill 1.1 (its count-in
// and metronome, the exercise's notes silent so that every onset is a
// click, whose distance from the grid of the beats is measured). Then the
// live latency of a note: flushed at the stream's current tick, to its first
// sound in the recording. All of it at the machine's own load and again
// with six threads keeping six cores busy.
//
// Arguments: the seconds each program plays (600 by default), and the
// numbers of busy threads to run with (by default "0,6"). Run it with
// bench/sound_holes.sh (it starts the server).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "audio/appspeedcurve.h"
#include "audio/cvn_audioservices.h"
#include "platform/gui/gui_application.h"
#include "platform/sound/sound.h"
#include "shell/cvn_services.h"
#include "speedtraining/kxv_data.h"
#include "speedtraining/kxv_player.h"
#include "speedtraining/kxv_tune.h"
#include "tests/soundserver/monitor_recorder.h"

namespace snd = platform::sound;
using soundtest::Clock;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kDrillMM = 112;

void Pump(double seconds) {
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
  while (Clock::now() < until) {
    platform::Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

// Holes: runs of at least 1 ms of digital silence (below one step of the
// sink's 16 bits) between the first and the last sound; their number and
// total length in ms.
struct THoles {
  size_t Count = 0;
  double TotalMs = 0;
};
THoles CountHoles(const std::vector<float>& s) {
  THoles h;
  const float quiet = 1.0f / 32768.0f;
  const size_t first = soundtest::FirstAbove(s, quiet, 0, s.size());
  const size_t last = soundtest::LastAbove(s, quiet, 0, s.size());
  if (last <= first) return h;
  size_t run = 0;
  for (size_t i = first; i <= last; ++i) {
    if (std::fabs(s[i]) < quiet) {
      ++run;
      continue;
    }
    if (run >= size_t(kRate / 1000)) {
      ++h.Count;
      h.TotalMs += double(run) * 1000.0 / kRate;
    }
    run = 0;
  }
  return h;
}

std::string HolesText(const THoles& h) {
  char text[64];
  std::snprintf(text, sizeof(text), "%zu (%.0f ms)", h.Count, h.TotalMs);
  return text;
}

// A quiet tone under the engine's music (-40 dBFS, looping).
uint32_t StartBed() {
  std::vector<int16_t> tone(static_cast<size_t>(kRate));
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(std::lround(328.0 * std::sin(2.0 * M_PI * 441.0 * double(i) / kRate)));
  const uint32_t sample = snd::SampleCreate(tone.data(), tone.size(), kRate, 1, 1, true);
  const uint32_t ch = snd::SampleGetChannel(sample, true, false);
  BASSSETCHANNELVOL100(ch, 100, false);
  snd::ChannelSetVolume(ch, 1.0f);
  snd::ChannelPlay(ch, true);
  return sample;
}

struct THost : IKxvPlayerHost {
  TSpeedCurveData* Curve = nullptr;
  TKxvPlayer* Player = nullptr;
  int32_t GETMMNOTE() override { return 76; }
  int32_t GETAXEPATCH() override { return 24; }
  int32_t GETTUNINGCENTS() override { return 0; }
  int32_t GETTUNINGSEMITONES() override { return 0; }
  int32_t GETVOLLEAD() override { return 0; }
  int32_t GETVOLMM() override { return 100; }
  bool GETDRILLFINGERING() override { return false; }
  void PLAYINFO(int32_t, int32_t& tempo, bool& advance, bool& finished) override {
    tempo = Curve->PlainMM;
    advance = false;
    finished = false;
  }
  bool CALLBACKS(const std::string&) override { return true; }
  void PAGECALLBACK(int32_t, int32_t) override {}
  bool STOP() override { return Player && Player->STOP(); }
};

// One program played for seconds with the two aplays beside it; the three
// recordings.
struct TRun {
  std::vector<float> Ours, At20, AtOurs;
};

template <typename Play, typename Each, typename Stop>
TRun PlayBeside(double seconds, const std::string& wav, Play play, Each each, Stop stop) {
  const char* monitor = std::getenv("CVN_PULSE_MONITOR");
  const std::string other = std::getenv("CVN_PULSE_OTHER_SINK");
  const std::string third = std::getenv("CVN_PULSE_THIRD_SINK");
  snd::TOutputInfo info;
  snd::GetOutputInfo(info);
  const std::string ourUs = std::to_string(std::max<uint32_t>(info.Latency, 5) * 1000);
  soundtest::MonitorRecorder ours, at20, atOurs;
  std::string error;
  if (!ours.Start(monitor, error) || !at20.Start(other + ".monitor", error) ||
      !atOurs.Start(third + ".monitor", error)) {
    std::printf("parec: %s\n", error.c_str());
    std::exit(1);
  }
  Pump(0.5);
  const uint32_t bed = StartBed();
  std::thread a([&] { soundtest::RunCommand({"aplay", "-q", "-D", other, "--buffer-time=20000", wav}); });
  std::thread b([&] { soundtest::RunCommand({"aplay", "-q", "-D", third, "--buffer-time=" + ourUs, wav}); });
  play();
  const auto start = Clock::now();
  for (double t = 0; t < seconds; t = std::chrono::duration<double>(Clock::now() - start).count()) {
    each(t);
    Pump(std::min(0.1, seconds - t));
  }
  stop();
  a.join();
  b.join();
  snd::SampleFree(bed);
  Pump(0.5);
  ours.Stop();
  at20.Stop();
  atOurs.Stop();
  return {ours.Samples(), at20.Samples(), atOurs.Samples()};
}

void Condition(int busyThreads, double seconds) {
  std::atomic<bool> busy{true};
  std::vector<std::thread> load;
  for (int i = 0; i < busyThreads; ++i)
    load.emplace_back([&busy] {
      volatile double x = 1.0;
      while (busy.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
    });
  const std::string wav = std::string(std::getenv("HOME")) + "/tone.wav";
  {
    std::vector<int16_t> tone(size_t((seconds + 2) * kRate));
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / kRate)));
    soundtest::WriteWav(wav, tone, kRate);
  }
  Pump(1.0);
  const std::string loadBefore = LoadAverage();
  const uint64_t under0 = snd::UnderrunCount();
  const int64_t skipped0 = snd::EngineFramesSkipped();

  // The synthesiser's sound test: the riff lasts about 20 s, over and over.
  double nextRiff = 0;
  TRun riff = PlayBeside(
      seconds, wav, [&] { THESYNTH->START(false, false, 10000); },
      [&](double t) {
        if (t < nextRiff) return;
        THESYNTH->SMOKEONTHEWATER();
        nextRiff = t + 36 * 60.0 / 112.0;
      },
      [] { THESYNTH->STOP(); });

  std::printf("\n== %d busy threads, load %s before and %s after; %.0f s each\n", busyThreads,
              loadBefore.c_str(), LoadAverage().c_str(), seconds);
  std::printf("output: %d ms device buffer, %u ms output latency, device callback %s\n",
              snd::EngineDeviceBufferMs(), [] {
                snd::TOutputInfo i;
                snd::GetOutputInfo(i);
                return i.Latency;
              }(),
              snd::EngineRealTime() ? "real-time" : "at normal priority");
  std::printf("synthesiser's sound test: holes: the program %s, aplay at 20 ms %s, aplay at the "
              "program's latency %s\n",
              HolesText(CountHoles(riff.Ours)).c_str(), HolesText(CountHoles(riff.At20)).c_str(),
              HolesText(CountHoles(riff.AtOurs)).c_str());
  std::fflush(stdout);

  // Drill 1.1 with its count-in and metronome.
  TSpeedCurveData curve;
  curve.UseCurve = false;
  curve.PlainMM = kDrillMM;
  curve.InitialCueBeats = 4;
  curve.LoopCueBeats = 0;
  curve.LoopsPerPoint = 1000000;
  curve.PlainLoopLimit = 0;
  TKxvTune tune;
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 3102, 0);
  tune.STRINGLISTTODATA(lines, 3102, nullptr);
  THost host;
  host.Curve = &curve;
  TKxvPlayer player;
  host.Player = &player;
  player.Tune = &tune;
  player.CurveData = &curve;
  player.Synth = THESYNTH;
  player.Host = &host;
  TRun drill = PlayBeside(
      seconds, wav, [&] { player.PLAY(true, false, 0, 0); }, [](double) {}, [&] { player.STOP(); });
  // Onsets: the clicks (a tenth of the loudest), grid from the first.
  const auto& s = drill.Ours;
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  const auto onsets = soundtest::Onsets(s, peak * 0.1f, kRate / 5);
  std::vector<double> dev;
  const double beat = 60.0 / kDrillMM * kRate;
  if (std::getenv("CVN_BENCH_ONSETS")) {
    for (size_t k = 1; k < onsets.size() && k < 30; ++k)
      std::printf("%.1f ", double(onsets[k] - onsets[k - 1]) * 1000.0 / kRate);
    std::printf("\n");
  }
  // A first onset off the beat (the recording's start) is no click.
  const size_t first = onsets.size() > 1 && std::fabs(double(onsets[1] - onsets[0]) - beat) > 0.1 * beat ? 1 : 0;
  for (size_t k = first; k < onsets.size(); ++k) {
    const double at = double(onsets[k]) - double(onsets[first]);
    const double n = std::round(at / beat);
    dev.push_back(std::fabs(at - n * beat) * 1000.0 / kRate);
  }
  std::vector<double> sorted = dev;
  std::sort(sorted.begin(), sorted.end());
  const size_t beyond = size_t(std::count_if(dev.begin(), dev.end(), [](double d) { return d > 2.0; }));
  std::printf("drill 1.1: holes: the program %s, aplay at 20 ms %s, aplay at the program's "
              "latency %s\n",
              HolesText(CountHoles(drill.Ours)).c_str(), HolesText(CountHoles(drill.At20)).c_str(),
              HolesText(CountHoles(drill.AtOurs)).c_str());
  std::printf("count-in and metronome: %zu clicks, off their grid by %.2f ms (median), %.2f ms "
              "at worst, %zu beyond 2 ms\n",
              dev.size(), sorted.empty() ? 0.0 : sorted[sorted.size() / 2],
              sorted.empty() ? 0.0 : sorted.back(), beyond);
  std::fflush(stdout);

  // Live notes.
  soundtest::MonitorRecorder rec;
  std::string error;
  rec.Start(std::getenv("CVN_PULSE_MONITOR"), error);
  THESYNTH->START(false, false, 10000);
  THESYNTH->PATCH(0, 0);
  THESYNTH->VOL128(0, 100);
  THESYNTH->FLUSH();
  Pump(0.5);
  std::vector<Clock::time_point> sent;
  for (int i = 0; i < 20; ++i) {
    sent.push_back(Clock::now());
    THESYNTH->QSTART(THESYNTH->GETTICK(0), 0, 0);
    THESYNTH->NOTE(0, 72, 120, 0, 0);
    THESYNTH->FLUSH();
    Pump(0.3);
    THESYNTH->SILENCE(0);
    THESYNTH->FLUSH();
    Pump(0.6 + 0.01 * i);  // the tail dies away; the key comes at any phase
  }
  THESYNTH->STOP();
  rec.Stop();
  const auto l = rec.Samples();
  std::vector<double> live;
  for (const auto& t0 : sent) {
    size_t from = rec.FirstArrivedAfter(t0 - std::chrono::milliseconds(100));
    while (from < l.size() && rec.HeardAt(from) < t0) from += 32;
    const size_t onset = soundtest::FirstAbove(l, 0.02f, from, l.size());
    if (onset >= l.size()) continue;
    live.push_back(std::chrono::duration<double, std::milli>(rec.HeardAt(onset) - t0).count());
  }
  std::sort(live.begin(), live.end());
  std::printf("live latency of a note: %.1f ms median, %.1f ms at worst (%zu notes)\n",
              live.empty() ? 0.0 : live[live.size() / 2], live.empty() ? 0.0 : live.back(),
              live.size());
  std::printf("engine: %llu dropouts seen, %.0f ms of the timeline skipped for them, %d ms "
              "device buffer now\n",
              static_cast<unsigned long long>(snd::UnderrunCount() - under0),
              double(snd::EngineFramesSkipped() - skipped0) * 1000.0 / kRate,
              snd::EngineDeviceBufferMs());
  std::fflush(stdout);
  busy = false;
  for (auto& t : load) t.join();
}

// Whether this process may ask for real-time scheduling.
bool RealTimeAllowed() {
  rlimit r{};
  return geteuid() == 0 || (getrlimit(RLIMIT_RTPRIO, &r) == 0 && r.rlim_cur > 0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (const char* why = std::getenv("CVN_PULSE_SKIP")) {
    std::printf("no private sound server: %s\n", why);
    return 1;
  }
  if (!std::getenv("CVN_PULSE_MONITOR") || !std::getenv("CVN_PULSE_THIRD_SINK")) {
    std::printf("run through bench/sound_holes.sh\n");
    return 1;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
  std::vector<int> conditions;
  {
    std::stringstream list(argc > 2 ? argv[2] : "0,6");
    std::string item;
    while (std::getline(list, item, ',')) conditions.push_back(std::atoi(item.c_str()));
  }
  platform::Application().Initialize(argc, argv);
  INSTALLAUDIOSERVICES();
  std::vector<std::string> log;
  CVNSERVICES.OpenSound(TCvnSoundSetup{}, -1);
  snd::SetLogHook([&log](snd::TLogLevel, const std::string& line) { log.push_back(line); });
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
  std::printf("%u cores; the program's user %s real-time rights\n",
              std::thread::hardware_concurrency(), RealTimeAllowed() ? "has" : "has no");
  for (int busy : conditions) Condition(busy, seconds);
  std::printf("\nthe engine's log:\n");
  for (const std::string& line : log) std::printf("  %s\n", line.c_str());
  appbass::SHUTDOWN();
  platform::Application().Finalize();
  return 0;
}
