// The recogniser: one block's analysis against the length of a block, and
// its hit rate per kind of tone (in tune, 45 cents off, sung vowels, a weak
// fundamental, vibrato, noise) beside a plain difference-function estimate
// (YIN) on the same blocks, with the blocks from the onset to the first
// stable note. Run a Release build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/appbasspr.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlocks = 14;  // blocks given to the recogniser per tone

double Hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

struct Partial {
  double Multiple;
  double Amp;
};

// Consecutive blocks of a harmonic tone at hz, with vibrato (cents at
// 5.5 Hz), noise and a decay per second.
std::vector<float> Tone(double hz, const std::vector<Partial>& partials, int blocks,
                        double vibratoCents = 0.0, double noise = 0.0, double decay = 0.0) {
  std::vector<float> out(size_t(blocks) * PR_WINDOW);
  std::mt19937 random(11);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::vector<double> phase(partials.size(), 0.0);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kRate;
    const double f = hz * std::pow(2.0, vibratoCents * std::sin(2 * M_PI * 5.5 * t) / 1200.0);
    double v = noise * gauss(random);
    for (size_t p = 0; p < partials.size(); ++p) {
      phase[p] += 2 * M_PI * f * partials[p].Multiple / kRate;
      v += partials[p].Amp * std::exp(-decay * t) * std::sin(phase[p]);
    }
    out[i] = float(v);
  }
  return out;
}

std::vector<Partial> Harmonics(double hz, const std::function<double(int)>& amp) {
  std::vector<Partial> out;
  for (int h = 1; h * hz < 20000.0 && h <= 40; ++h) out.push_back({double(h), amp(h)});
  return out;
}

std::vector<Partial> Plucked(double hz) {
  return Harmonics(hz, [](int h) { return 0.4 / h; });
}

std::vector<Partial> Vowel(double hz, const double (&formant)[3]) {
  const double gain[3] = {1.0, 0.5, 0.25};
  const double width[3] = {80, 90, 120};
  return Harmonics(hz, [&](int h) {
    double a = 0.0;
    for (int f = 0; f < 3; ++f) {
      const double x = (h * hz - formant[f]) / width[f];
      a += gain[f] / std::sqrt(1.0 + x * x);
    }
    return 0.5 * a / h;
  });
}

std::vector<Partial> WeakFundamental(double hz) {
  static const double amps[] = {0.12, 0.4, 0.32, 0.15, 0.08, 0.04};
  return Harmonics(hz, [](int h) { return h <= 6 ? amps[h - 1] : 0.0; });
}

// The recogniser's reports over the blocks: the notes reported and the
// blocks up to the first.
struct Heard {
  std::vector<int32_t> Notes;
  int FirstBlock = 0;
};
Heard Recognise(const std::vector<float>& blocks) {
  Heard h;
  int block = 0;
  TPitchRecThread t(0, [&](int32_t e, int32_t n, const std::string&) {
    if (e != PR_EVENT_NOTE_ON) return;
    if (h.Notes.empty()) h.FirstBlock = block;
    h.Notes.push_back(n);
  });
  for (size_t at = 0; at + PR_WINDOW <= blocks.size(); at += PR_WINDOW) {
    ++block;
    t.ANALYSEBLOCK(&blocks[at]);
  }
  return h;
}

// A plain YIN: the nearest note of the period of one block, 0 when none.
int32_t PlainYin(const float* block) {
  double clarity = 1.0;
  const double lag = appbasspr::YINPERIOD(block, PR_WINDOW, 5, 1400, 0.15, clarity);
  if (lag <= 0.0) return 0;
  return int32_t(std::lround(69.0 + 12.0 * std::log2(kRate / lag / 440.0)));
}

struct Kind {
  std::string Name;
  std::vector<std::pair<int32_t, std::vector<float>>> Tones;  // nearest note, blocks
};

std::vector<Kind> Kinds() {
  std::vector<Kind> kinds;
  Kind inTune{"in_tune", {}}, off{"off_45_cents", {}}, vowel{"vowel", {}}, weak{"weak_fundamental", {}},
      vibrato{"vibrato", {}}, noisy{"noise", {}};
  for (int32_t note = 40; note <= 88; ++note) {
    inTune.Tones.push_back({note, Tone(Hz(note), Plucked(Hz(note)), kBlocks, 0, 0, 0.8)});
    for (int cents : {-45, 45}) {
      const double hz = Hz(note + cents / 100.0);
      off.Tones.push_back({note, Tone(hz, Plucked(hz), kBlocks, 0, 0, 0.8)});
    }
    vibrato.Tones.push_back({note, Tone(Hz(note), Plucked(Hz(note)), kBlocks, 30.0)});
    noisy.Tones.push_back({note, Tone(Hz(note), Plucked(Hz(note)), kBlocks, 0, 0.08)});
    if (note >= 52) weak.Tones.push_back({note, Tone(Hz(note), WeakFundamental(Hz(note)), kBlocks)});
  }
  const double formants[3][3] = {{730, 1090, 2440}, {530, 1840, 2480}, {570, 840, 2410}};
  for (const auto& f : formants)
    for (int32_t note = 48; note <= 72; ++note)
      vowel.Tones.push_back({note, Tone(Hz(note), Vowel(Hz(note), f), kBlocks, 10.0, 0.002)});
  kinds = {inTune, off, vowel, weak, vibrato, noisy};
  return kinds;
}

void BM_AnalyseOneBlock(benchmark::State& state) {
  const std::vector<float> blocks = Tone(440.0, Plucked(440.0), 64);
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

void BM_HitRate(benchmark::State& state) {
  static const std::vector<Kind> kinds = Kinds();
  const Kind& kind = kinds[size_t(state.range(0))];
  double hits = 0, wrong = 0, yinHits = 0, firstBlocks = 0, reported = 0;
  for (auto _ : state) {
    hits = wrong = yinHits = firstBlocks = reported = 0;
    for (const auto& [note, blocks] : kind.Tones) {
      const Heard h = Recognise(blocks);
      if (h.Notes == std::vector<int32_t>{note}) hits += 1;
      for (int32_t n : h.Notes)
        if (n != note) {
          wrong += 1;
          break;
        }
      if (!h.Notes.empty()) {
        reported += 1;
        firstBlocks += h.FirstBlock;
      }
      if (PlainYin(&blocks[blocks.size() - PR_WINDOW]) == note) yinHits += 1;
    }
  }
  const double tones = double(kind.Tones.size());
  state.SetLabel(kind.Name);
  state.counters["recogniser_hits"] = hits / tones;
  state.counters["recogniser_wrong"] = wrong / tones;
  state.counters["yin_hits"] = yinHits / tones;
  state.counters["blocks_to_note"] = reported > 0 ? firstBlocks / reported : 0.0;
  state.counters["tones"] = tones;
}
BENCHMARK(BM_HitRate)->DenseRange(0, 5)->ArgName("kind")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
