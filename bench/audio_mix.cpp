// The sound engine's costs: mixing one block of 32 plain channels and 4
// tempo streams (what the device's callback does, with the tempo streams'
// time-stretch of the worker on the same thread here), and decoding 60 s of
// stereo MP3 and FLAC from memory. Run a Release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"
#include "platform/sound/sound_ring.h"

namespace snd = platform::sound;

namespace {

// How long one block sounds, in seconds: the time within which it must be mixed to keep up.
constexpr double kBlockSeconds = double(snd::kBlockFrames) / snd::kMixRate;

std::vector<int16_t> Tone(int32_t rate, int32_t channels, int64_t frames, double hz) {
  // Samples are interleaved, and every channel of a frame gets the same value, with a peak of
  // 8000.
  std::vector<int16_t> v(size_t(frames * channels));
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      v[size_t(i * channels + c)] = int16_t(8000.0 * std::sin(2.0 * M_PI * hz * double(i) / rate));
  return v;
}

void BM_MixBlock32Plain4Tempo(benchmark::State& state) {
  // Without a device nothing pulls the sound, so blocks are mixed only when the loop below calls
  // EngineRender.
  snd::EngineInitOffline();
  // Half the plain channels at the mix rate, half resampled from 48 kHz.
  const auto a = Tone(44100, 2, 44100 * 2, 220.0);
  const auto b = Tone(48000, 2, 48000 * 2, 330.0);
  for (int i = 0; i < 32; ++i) {
    const bool other = i % 2 == 1;
    const auto& v = other ? b : a;
    const uint32_t s = snd::SampleCreate(v.data(), v.size(), other ? 48000 : 44100, 2, 1, true);
    const uint32_t ch = snd::SampleGetChannel(s, true, false);
    snd::ChannelSetVolume(ch, 0.03f);
    snd::ChannelPlay(ch, true);
  }
  // Ten minutes of sound, made once and put into all four streams, so that they have plenty to
  // draw on while the loop runs.
  const auto t = Tone(44100, 2, 44100 * 600, 440.0);
  for (int i = 0; i < 4; ++i) {
    const uint32_t push = snd::PushStreamCreate(44100, 2, true, false);
    const uint32_t tempo = snd::TempoStreamCreate(push, true, false);
    snd::ChannelSetTempo(tempo, 25.0f);
    snd::ChannelSetVolume(tempo, 0.1f);
    snd::ChannelPlay(tempo, true);
    // The length is in bytes, two for each 16-bit sample.
    snd::PushStreamPut(push, t.data(), t.size() * 2, true);
  }
  std::vector<float> out(snd::kBlockFrames * 2);
  // A clock of its own, started after the set-up, because the counter below needs the loop's
  // elapsed time.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    snd::EngineRender(snd::kBlockFrames, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // With blocks of 10 ms, 1000 of them mixed in 0.5 s would give 100 * 0.5 / (1000 * 0.01) = 5
  // percent; at 100 the mixing takes as long as the sound lasts.
  state.counters["share_of_block_%"] = 100.0 * seconds / (double(state.iterations()) * kBlockSeconds);
  snd::EngineFree();
}
BENCHMARK(BM_MixBlock32Plain4Tempo)->Unit(benchmark::kMicrosecond)->UseRealTime();


std::string Fixture(const std::string& kind) {
  const std::string path = "/tmp/cvn_bench_audio_mix." + kind;
  std::string error;
  // An empty result stands for a failed encoding; BM_Decode60s then skips with an error.
  if (!snd::EncodeToneFile(path, kind, 44100, 2, 44100 * 60, 440.0, error)) return {};
  std::ifstream in(path, std::ios::binary);
  // The whole file is read into memory and then removed, so the timed loop doesn't read it from
  // the disk.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

void BM_Decode60s(benchmark::State& state, const std::string& kind) {
  // Encoded before the loop and therefore not timed.
  const std::string bytes = Fixture(kind);
  if (bytes.empty()) {
    state.SkipWithError("no fixture");
    return;
  }
  for (auto _ : state) {
    // Made anew in each round, so the cost of allocating the decoded sound is part of the result.
    snd::TDecodedAudio a;
    std::string reason;
    if (!snd::DecodeAudio(bytes.data(), bytes.size(), a, reason)) state.SkipWithError(reason.c_str());
    benchmark::DoNotOptimize(a.Pcm.data());
  }
  // Seconds of sound decoded per second of elapsed time: 10 rounds in 2 s give 60 * 10 / 2 = 300.
  state.counters["x_real_time"] = benchmark::Counter(60.0 * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Decode60s, mp3, std::string("mp3"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode60s, flac, std::string("flac"))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
