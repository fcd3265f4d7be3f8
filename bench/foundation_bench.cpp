// Text and stamp routines that run for every node of every file.
#include <benchmark/benchmark.h>

#include "foundation/apputils.h"

static void BM_ReadStamp(benchmark::State& state) {
  // The stamp is 14 digits, year first: 15 March 2024, 09:05:30.
  for (auto _ : state) benchmark::DoNotOptimize(YMD2DATETIME("20240315090530", 0));
}
BENCHMARK(BM_ReadStamp);

static void BM_WriteStamp(benchmark::State& state) {
  // Parsed once before the loop, so only the writing is timed.
  const TDateTime t = YMD2DATETIME("20240315090530", 0);
  for (auto _ : state) benchmark::DoNotOptimize(YYYYMMDDHHMMSS("", t));
}
BENCHMARK(BM_WriteStamp);

static void BM_UrlEncode(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'a');
  for (auto _ : state) benchmark::DoNotOptimize(URLENCODE(text + " <x>"));
  // Counts the run of letters only, not the four characters appended in each pass: 64 stands for
  // 68 encoded.
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UrlEncode)->Arg(64)->Arg(4096);

static void BM_RemoveTags(benchmark::State& state) {
  std::string page;
  // 200 cells make 4,890 bytes, of which 3,400 are tags.
  for (int i = 0; i < 200; ++i) page += "<td class=a>cell " + std::to_string(i) + "</td>";
  for (auto _ : state) benchmark::DoNotOptimize(REMOVETAGS(page));
}
BENCHMARK(BM_RemoveTags);
