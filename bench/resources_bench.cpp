// The resource pack: reading the sound font through its buffer, and finding
// entries in a large index.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "data/appresources.h"
#include "foundation/apputils.h"

static void BM_SoundFontBuffer(benchmark::State& state) {
  const std::string index = std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/common.dbx";
  size_t bytes = 0;
  for (auto _ : state) {
    // A new object for each pass, so nothing an earlier one kept in its members can serve the
    // read; its construction and destruction are timed too.
    TResources res(nullptr, index);
    const auto b = res.BUFFER("soundfont/gm.sf2");
    bytes = b.size();
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["font_bytes"] = double(bytes);
}
BENCHMARK(BM_SoundFontBuffer)->Unit(benchmark::kMillisecond);

static void BM_FindResource(benchmark::State& state) {
  namespace fs = std::filesystem;
  const std::string dir = fs::temp_directory_path().string() + "/cvn3-bench-pack/";
  // The pack stays in the temporary folder between runs and is made only when its index is absent:
  // after changing the entries below, delete the folder.
  if (!FILEEXISTS_W(dir + "out/common.dbx")) {
    for (int i = 0; i < 10000; ++i)
      STRINGTOFILE("x", dir + "src/f" + std::to_string(i / 100) + "/e" + std::to_string(i) + ".png");
    const std::string cmd = std::string(CVN_BINARY_DIR) + "/tools/cvnpack --out " + dir +
                            "out --compress " + dir + "src";
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("packing failed");
      // SkipWithError only marks the run as failed and does not leave the function.
      return;
    }
  }
  TResources res(nullptr, dir + "out/common.dbx");
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(res.FINDRESOURCE("resources:F" + std::to_string(i % 100) + "/E" +
                                              std::to_string(i) + ".png"));
    // 7919 shares no factor with 10,000, so i takes every value once before repeating, in
    // scattered order: 0, 7919, 5838, 3757.
    i = (i + 7919) % 10000;
  }
}
BENCHMARK(BM_FindResource)->Unit(benchmark::kMicrosecond);
