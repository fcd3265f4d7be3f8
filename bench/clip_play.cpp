// Playing a 60 s stereo section of a clip through the tempo path, rendered
// offline at 80 %, 100 % and 125 %, against SoundTouch alone on the same
// values; and the cost of PLAY(10) (copy, fades, hand-over to the layer).
// Run a Release build for the figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassaudioclip.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_baseline.h"

namespace snd = platform::sound;

namespace {

constexpr int64_t kSectionFrames = int64_t(44100) * 60;

// A clip of 62 s of stereo music-like sound with a 60 s section from 1 s.
TAudioClip& Clip() {
  static TAudioClip* clip = [] {
    appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
    BASSOPEN(-1);
    auto* c = new TAudioClip;
    const int64_t frames = int64_t(44100) * 62;
    c->ChannelInfo = TClipChannelInfo{44100, 2, 0};
    c->Pcm.resize(size_t(frames * 2));
    for (int64_t i = 0; i < frames; ++i) {
      const double t = double(i) / 44100;
      const double v = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 331 * t) +
                       0.1 * std::sin(2 * M_PI * 443.5 * t);
      c->Pcm[size_t(2 * i)] = int16_t(std::lround(v * 32767));
      c->Pcm[size_t(2 * i + 1)] = int16_t(std::lround(v * 0.8 * 32767));
    }
    c->SampleCount = int64_t(c->Pcm.size());
    c->LengthMsec = 62000;
    c->SETVOL100(100);
    c->CURRENTPRESET()->FOCN("t1")->SETVALUE(std::to_string(44100 * 2));
    c->CURRENTPRESET()->FOCN("t2")->SETVALUE(std::to_string(44100 * 2 * 61));
    return c;
  }();
  return *clip;
}

float Change(int64_t percent) { return percent == 100 ? 0.0001f : float(percent - 100); }

void BM_TempoPath(benchmark::State& state) {
  TAudioClip& clip = Clip();
  const float change = Change(state.range(0));
  std::vector<float> out(2 * 4096);
  for (auto _ : state) {
    if (!clip.PLAY(cpmSection, true, change)) return state.SkipWithError("not played");
    while (clip.TEMPOPOSITION01() < 1.0f) snd::EngineRender(4096, out.data());
  }
  clip.STOP();
  state.counters["x_realtime"] = benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TempoPath)->Arg(80)->Arg(100)->Arg(125)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoundTouchAlone(benchmark::State& state) {
  TAudioClip& clip = Clip();
  const std::vector<int16_t> section(clip.Pcm.begin() + 44100 * 2,
                                     clip.Pcm.begin() + 44100 * 2 + kSectionFrames * 2);
  const float change = Change(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(snd::StretchDirect(section, 44100, 2, change));
  state.counters["x_realtime"] = benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SoundTouchAlone)->Arg(80)->Arg(100)->Arg(125)->Unit(benchmark::kMillisecond)->UseRealTime();

// Between two plays one block is rendered, as the engine's thread would:
// the stopped streams are handed back and their buffer serves the next play.
void BM_PlayRepetition(benchmark::State& state) {
  TAudioClip& clip = Clip();
  std::vector<float> out(2 * 256);
  for (auto _ : state) {
    if (!clip.PLAY(cpmSpeedCurve, true, 25)) return state.SkipWithError("not played");
    state.PauseTiming();
    clip.STOP();
    snd::EngineRender(256, out.data());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlayRepetition)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
