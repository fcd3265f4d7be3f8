// THESYNTH rendering offline against FluidSynth alone on the same events:
// the sound test's riff and a dense 8-channel texture (4,800 notes a
// minute), 20 s each. Run a Release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_baseline.h"

namespace snd = platform::sound;

namespace {

const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int64_t kFrames = 44100 * 20;

void Texture(TBassSynth2& s) {
  s.QSTART(s.GETTICK(0), 0, 0);
  s.QTEMPO(120, 0);
  std::mt19937 rng(7);
  for (int c = 0; c < 8; ++c) s.QPATCH(c, c * 8, 0);
  // 80 notes a second for 20 s: one every 9 cliks at 120 beats a minute.
  for (int i = 0; i < 1600; ++i) {
    const int32_t clik = i * 9;
    s.NOTELEN(i % 8, 48 + int32_t(rng() % 36), 90, clik / 720, clik % 720, 0, 90);
  }
  s.FLUSH();
}

// What the synthesiser queued, for the baseline.
std::vector<snd::TMidiEvent> gEvents;

void Synth(benchmark::State& state, bool riff) {
  appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
  std::vector<float> out(size_t(kFrames) * 2);
  double seconds = 0;
  for (auto _ : state) {
    BASSOPEN(-1);
    {
      TBassSynth2 s(nullptr, kFont);
      gEvents.clear();
      appbassmidi::SETFLUSHSPY([](const snd::TMidiEvent* e, size_t n) { gEvents.insert(gEvents.end(), e, e + n); });
      s.START(false, false, 10000);
      if (riff) {
        s.SMOKEONTHEWATER();
      } else {
        Texture(s);
      }
      appbassmidi::SETFLUSHSPY(nullptr);
      const auto t0 = std::chrono::steady_clock::now();
      snd::EngineRender(uint32_t(kFrames), out.data());
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    appbass::SHUTDOWN();
  }
  state.counters["x_real_time"] = 20.0 * double(state.iterations()) / seconds;
}

void Fluid(benchmark::State& state, bool riff) {
  Synth(state, riff);  // fills gEvents with the same notes (timed apart)
  std::vector<float> out;
  // The stream's own first events: tempo 60 and the drum channels.
  std::vector<snd::TMidiEvent> events = gEvents;
  for (uint32_t c = 0; c < 40; ++c) events.push_back({snd::kMidiEventTempo, 1000000, c, 0, 0});
  for (uint32_t c = 33; c < 40; ++c) events.push_back({snd::kMidiEventDrums, 1, c, 0, 0});
  double seconds = 0;
  int64_t runs = 0;
  for (int i = 0; i < 3; ++i, ++runs) {
    const auto t0 = std::chrono::steady_clock::now();
    snd::RenderMidiDirect(kFont, events, 720, kFrames, out);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["fluid_x_real_time"] = 20.0 * double(runs) / seconds;
}

BENCHMARK_CAPTURE(Synth, riff, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Fluid, riff, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Synth, texture, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Fluid, texture, false)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
