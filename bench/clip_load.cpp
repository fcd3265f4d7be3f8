// Loading a 5-minute 44.1 kHz stereo MP3 into a clip against decoding the
// same bytes alone, and building the 1,000-pixel display array of it; and the
// note-sample player on the 72 bundled notes: the caller's time until the
// folder is loaded and until its first note plays, the notes decoded on the
// caller (0) or on the player's thread (1). Run a Release build for the
// figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include <chrono>

#include "audio/appbass.h"
#include "audio/appbassaudioclip.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"

namespace {

// Encodes and reads the file on the first call only; later calls return the same string. A failed
// encoding leaves it empty for the whole run, which the benchmarks that use it test for and then
// skip.
const std::string& Mp3Bytes() {
  static const std::string bytes = [] {
    const std::string path = "/tmp/cvn_bench_clip_load.mp3";
    std::string error;
    // 44,100 frames a second times 300 s gives 13,230,000 frames in each of the two channels.
    if (!platform::sound::EncodeToneFile(path, "mp3", 44100, 2, int64_t(44100) * 300, 440, error))
      return std::string();
    TMemoryStream s;
    s.LoadFromFile(path);
    // The stream already holds the bytes, so the decoding and loading runs read memory and not the
    // disk.
    std::remove(path.c_str());
    return s.Bytes();
  }();
  return bytes;
}

void BM_DecodeAudio(benchmark::State& state) {
  const std::string& bytes = Mp3Bytes();
  if (bytes.empty()) return state.SkipWithError("no MP3 encoder");
  for (auto _ : state) {
    // A new result for each pass, so allocating and freeing the samples is part of the measured
    // time.
    platform::sound::TDecodedAudio out;
    std::string reason;
    benchmark::DoNotOptimize(platform::sound::DecodeAudio(bytes.data(), bytes.size(), out, reason));
  }
  // The rate multiplies 300 s of sound by the iterations and divides by the elapsed time: a decode
  // of 0.5 s shows 600.
  state.counters["x_realtime"] = benchmark::Counter(300.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeAudio)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClipLoad(benchmark::State& state) {
  const std::string& bytes = Mp3Bytes();
  if (bytes.empty()) return state.SkipWithError("no MP3 encoder");
  // One clip serves all iterations, so from the second on LOAD runs on a clip that is already
  // loaded.
  TAudioClip clip;
  for (auto _ : state) {
    // LOAD takes ownership of its stream, so each pass needs a new one; copying the bytes into it
    // stays out of the time.
    state.PauseTiming();
    auto stream = std::make_unique<TMemoryStream>(bytes);
    state.ResumeTiming();
    if (!clip.LOAD(std::move(stream))) return state.SkipWithError("not loaded");
  }
  state.counters["x_realtime"] = benchmark::Counter(300.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ClipLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplayArray1000(benchmark::State& state) {
  const std::string& bytes = Mp3Bytes();
  if (bytes.empty()) return state.SkipWithError("no MP3 encoder");
  TAudioClip clip;
  if (!clip.LOAD(std::make_unique<TMemoryStream>(bytes))) return state.SkipWithError("not loaded");
  for (auto _ : state) benchmark::DoNotOptimize(clip.LOADDISPSAMPLES(1000, true));
  state.counters["values_per_s"] =
      benchmark::Counter(double(clip.SampleCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DisplayArray1000)->Unit(benchmark::kMillisecond);

void BM_NoteFolder(benchmark::State& state) {
  namespace snd = platform::sound;
  // The opener must be in place before BASSOPEN asks for an engine. The offline engine is driven
  // by the EngineRender call below.
  appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
  BASSOPEN(-1);
  const std::string folder = std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/notes/";
  double loadMs = 0, firstNoteMs = 0;
  // 256 frames of two channels, the block rendered after each first note.
  std::vector<float> out(512);
  for (auto _ : state) {
    TClipPlayer player;
    player.DecodeInBackground = state.range(0) != 0;
    const auto t0 = std::chrono::steady_clock::now();
    player.LOADFOLDER(folder, "*.mp3", 0);
    const auto t1 = std::chrono::steady_clock::now();
    player.PLAY(60, 0, 50);  // middle C, the 37th note in path order
    const auto t2 = std::chrono::steady_clock::now();
    // Checked after the last clock reading, so it adds nothing to either figure.
    if (player.CLIPCOUNT() != 72) return state.SkipWithError("the bundled notes are not there");
    loadMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    // Counted from t0, so the first note's time includes the folder's loading.
    firstNoteMs += std::chrono::duration<double, std::milli>(t2 - t0).count();
    snd::EngineRender(256, out.data());
    // The iteration's own time also covers the rendering and this wait, which is why the two
    // figures are kept as separate counters.
    player.WAITFORSAMPLES();
  }
  state.counters["folder_ms"] = loadMs / double(state.iterations());
  state.counters["first_note_ms"] = firstNoteMs / double(state.iterations());
  appbass::SHUTDOWN();
  appbass::SETENGINEOPENER(nullptr);
}
BENCHMARK(BM_NoteFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
