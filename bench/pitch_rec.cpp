// The recogniser: one block's analysis, and its hit rate over tones from E2
// to E6 (pure and with partials, in tune and off by 10, 20 and 40 cents)
// beside a plain autocorrelation on the same blocks. Run a Release build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/appbasspr.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlocks = 12;  // blocks given to the recogniser per tone

double Hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Consecutive blocks of a tone at hz; with partials 2..4 at 0.6, 0.4, 0.25.
std::vector<float> Tone(double hz, bool partials, int blocks) {
  std::vector<float> out(size_t(blocks) * PR_WINDOW);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kRate;
    double v = 0.4 * std::sin(2 * M_PI * hz * t);
    if (partials) {
      v += 0.24 * std::sin(2 * M_PI * 2 * hz * t) + 0.16 * std::sin(2 * M_PI * 3 * hz * t) +
           0.1 * std::sin(2 * M_PI * 4 * hz * t);
    }
    out[i] = float(v);
  }
  return out;
}

// The recogniser's first reported note over the blocks, 0 when none.
int32_t Recognise(const std::vector<float>& blocks) {
  int32_t first = 0;
  TPitchRecThread t(0, [&first](int32_t e, int32_t n, const std::string&) {
    if (e == PR_EVENT_NOTE_ON && first == 0) first = n;
  });
  for (size_t at = 0; at + PR_WINDOW <= blocks.size() && first == 0; at += PR_WINDOW)
    t.ANALYSEBLOCK(&blocks[at]);
  return first;
}

// A plain autocorrelation of the last block: the strongest lag after the
// first dip, refined by a parabola; the frequency in Hz (0 when none).
double Autocorrelation(const float* x) {
  const int minLag = 30, maxLag = 560;
  std::vector<double> r(size_t(maxLag + 2), 0.0);
  for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
    double s = 0.0;
    for (int j = 0; j + lag < PR_WINDOW; ++j) s += double(x[j]) * double(x[j + lag]);
    r[size_t(lag)] = s / double(PR_WINDOW - lag);
  }
  int best = 0;
  for (int lag = minLag; lag <= maxLag; ++lag)
    if (r[size_t(lag)] > r[size_t(lag - 1)] && r[size_t(lag)] >= r[size_t(lag + 1)] &&
        (best == 0 || r[size_t(lag)] > 1.1 * r[size_t(best)]))
      if (best == 0 || r[size_t(lag)] > r[size_t(best)]) best = lag;
  if (best == 0) return 0.0;
  const double a = r[size_t(best - 1)], b = r[size_t(best)], c = r[size_t(best + 1)];
  const double d = a - 2 * b + c;
  const double shift = d != 0.0 ? 0.5 * (a - c) / d : 0.0;
  return kRate / (double(best) + shift);
}

void BM_AnalyseOneBlock(benchmark::State& state) {
  const std::vector<float> blocks = Tone(440.0, true, 64);
  TPitchRecThread t(0, nullptr);
  size_t at = 0;
  for (auto _ : state) {
    t.ANALYSEBLOCK(&blocks[at]);
    at = (at + PR_WINDOW) % blocks.size();
  }
  // A block lasts 2048 / 44,100 s = 46.4 ms.
  state.counters["share_of_block"] = benchmark::Counter(
      double(state.iterations()) * (PR_WINDOW / kRate),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalyseOneBlock)->Unit(benchmark::kMillisecond);

void BM_Accuracy(benchmark::State& state) {
  const bool partials = state.range(0) != 0;
  const int cents = int(state.range(1));
  double hits = 0, acHits = 0, tones = 0, err = 0, acErr = 0;
  for (auto _ : state) {
    hits = acHits = tones = err = acErr = 0;
    for (int note = 40; note <= 88; ++note) {
      const double hz = Hz(note + cents / 100.0);
      const std::vector<float> blocks = Tone(hz, partials, kBlocks);
      const int32_t got = Recognise(blocks);
      tones += 1;
      if (got == note) hits += 1;
      if (got > 0) err += std::fabs(1200.0 * std::log2(hz / Hz(got)));
      const double f = Autocorrelation(&blocks[blocks.size() - PR_WINDOW]);
      if (f > 0) {
        const double n = 69.0 + 12.0 * std::log2(f / 440.0);
        if (std::lround(n) == note) acHits += 1;
        acErr += std::fabs(1200.0 * std::log2(hz / Hz(double(std::lround(n)))));
      }
    }
  }
  state.counters["recogniser_hits"] = hits / tones;
  state.counters["recogniser_cents"] = err / tones;
  state.counters["autocorr_hits"] = acHits / tones;
  state.counters["autocorr_cents"] = acErr / tones;
}
BENCHMARK(BM_Accuracy)
    ->ArgsProduct({{0, 1}, {0, -10, 10, -20, 20, -40, 40}})
    ->ArgNames({"partials", "cents"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
