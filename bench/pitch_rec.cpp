// The recogniser: one block's analysis against the length of a block, and a
// table of hit, wrong-note and no-note rates per kind of tone, for the
// recogniser and for a plain YIN on the same blocks, in one run.
//
// Kinds (every tone starts after near silence at a random point of a block,
// rises in 5 ms, is held 1.2 s unless said otherwise, and ends in 20 ms):
//   plucked          harmonic, partials falling as 1/h and decaying (the
//                    higher the faster), E2..E6
//   off_45_cents     the same, 45 cents flat and sharp
//   inharmonic       piano-like stretched partials (B from 0.0002 at E2,
//                    doubling each octave), decaying, E2..E6
//   noise_20db       plucked, 1.6 s, white noise at 20 dB SNR
//   noise_10db       plucked, 1.6 s, white noise at 10 dB SNR (the tone
//                    decays into the noise: the last blocks are under 5 dB)
//   vibrato          sustained, 40 and 20 cents flat, in tune, 20 and 40
//                    cents sharp, each with +-20 cents of vibrato at 5.5 Hz
//   weak_fundamental the fundamental at 0.3 of the 2nd harmonic (E3..E6)
//                    and at 0.05 of it (E2..E6)
//   formant_voice    three sung vowels, E2..C5: a source falling as 1/h
//                    through three cascaded resonances, 10 cents of vibrato,
//                    15 cents of jitter from cycle to cycle, breath noise at
//                    20 dB SNR
//   gm_guitar, gm_piano, gm_voice_oohs
//                    General MIDI programs 25, 0 and 53 of the program's
//                    sound font (Debian's TimGM6mb, packed as "gm.sf2"),
//                    rendered at run time through the sound layer's
//                    synthesiser, velocity 100, held 2 s, every semitone
//                    E2..E6
// Every tone is levelled to a peak of 0.5; the SNR is the tone's mean power
// over its held part against the noise's.
//
// Scoring: blocks are consecutive 2048-sample blocks as recorded. After
// each block the note the recogniser holds as reported is read (the note of
// its last code 1, kept until silence or until b + 1 successive analyses of
// something else replace it); the plain YIN's nearest note per block goes
// through the same agreement rule (a note is taken once it and the b
// results before it are equal; silence clears it). A block counts from the
// (b + 1)th block wholly after the onset, the first at which a note can be
// reported, to the last block wholly before the note's end, and only until
// the clean tone first falls under the silence level (the program's end of
// a note). A counted block is a hit when the note held is the tone's
// nearest note, wrong when another note is held, no note when none is.
//
// Run a Release or RelWithDebInfo build; CVN_BENCH_TABLE=0 skips the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/appbasspr.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_midi.h"

namespace snd = platform::sound;

namespace {

constexpr double kRate = 44100.0;
constexpr int kAgreement = 5;  // the recogniser's agreement count at its start
constexpr double kPeakLevel = 0.5;

double Hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// One test tone: samples from a quiet lead-in, the onset and end of the held
// part (sample indices), and the nearest note.
struct TestTone {
  int32_t Note = 0;
  std::vector<float> Samples;  // with noise
  std::vector<float> Clean;    // without it (for the silence level)
  int64_t Onset = 0;
  int64_t End = 0;
};

struct Partial {
  double Hz;
  double Amp;
  double Decay;  // per second
};

struct Shape {
  double Seconds = 1.2;       // held part
  double VibratoCents = 0.0;  // depth, at 5.5 Hz
  double FlutterCents = 0.0;  // a random wobble of the pitch (rms)
  double FlutterHz = 8.0;     // its speed
  double Noise = 0.0;         // background noise, fraction of the peak level
  double SnrDb = -1.0;        // white noise at this SNR (negative: none)
};

// A tone from partials (their frequencies scaled by the vibrato), peak
// levelled, after a lead-in of near silence that ends at a random point.
TestTone Render(int32_t note, const std::vector<Partial>& partials, const Shape& shape,
                std::mt19937& random) {
  TestTone t;
  t.Note = note;
  const int64_t lead = PR_WINDOW + int64_t(random() % PR_WINDOW);
  const int64_t held = int64_t(shape.Seconds * kRate);
  const int64_t total = lead + held + PR_WINDOW;
  t.Onset = lead;
  t.End = lead + held;
  t.Clean.assign(size_t(total), 0.0f);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double vibratoPhase = 2 * M_PI * unit(random);
  std::vector<double> phase(partials.size());
  for (double& p : phase) p = 2 * M_PI * unit(random);
  double peak = 0.0;
  std::vector<double> v(size_t(total), 0.0);
  // The wobble: white noise through two one-pole low-passes, scaled to the
  // rms asked for.
  std::vector<double> wobble(size_t(total), 0.0);
  {
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double pole = std::exp(-2 * M_PI * shape.FlutterHz / kRate);
    double w1 = 0.0, w2 = 0.0, sum = 0.0;
    for (double& w : wobble) {
      w1 = pole * w1 + (1 - pole) * gauss(random);
      w2 = pole * w2 + (1 - pole) * w1;
      w = w2;
      sum += w * w;
    }
    const double rms = std::sqrt(sum / double(total));
    for (double& w : wobble) w *= rms > 0 ? shape.FlutterCents / rms : 0.0;
  }
  for (int64_t i = lead; i < total; ++i) {
    const double s = double(i - lead) / kRate;
    const double attack = std::min(1.0, s / 0.005);
    const double release = i < t.End ? 1.0 : std::exp(-double(i - t.End) / (0.02 * kRate));
    const double cents =
        shape.VibratoCents * std::sin(2 * M_PI * 5.5 * s + vibratoPhase) + wobble[size_t(i)];
    const double bend = std::pow(2.0, cents / 1200.0);
    double x = 0.0;
    for (size_t p = 0; p < partials.size(); ++p) {
      phase[p] += 2 * M_PI * partials[p].Hz * bend / kRate;
      x += partials[p].Amp * std::exp(-partials[p].Decay * s) * std::sin(phase[p]);
    }
    v[size_t(i)] = x * attack * release;
    peak = std::max(peak, std::fabs(v[size_t(i)]));
  }
  const double gain = peak > 0 ? kPeakLevel / peak : 0.0;
  double power = 0.0;
  for (int64_t i = 0; i < total; ++i) {
    t.Clean[size_t(i)] = float(v[size_t(i)] * gain);
    if (i >= t.Onset && i < t.End) power += double(t.Clean[size_t(i)]) * t.Clean[size_t(i)];
  }
  power /= double(held);
  double sigma = kPeakLevel * std::max(shape.Noise, 1e-4);
  if (shape.SnrDb >= 0) sigma = std::sqrt(power / std::pow(10.0, shape.SnrDb / 10.0));
  std::normal_distribution<double> gauss(0.0, sigma);
  t.Samples.resize(t.Clean.size());
  for (size_t i = 0; i < t.Clean.size(); ++i) t.Samples[i] = float(t.Clean[i] + gauss(random));
  return t;
}

std::vector<Partial> Harmonics(double hz, const std::function<double(int)>& amp, double decay,
                               double stretch = 0.0) {
  std::vector<Partial> out;
  for (int h = 1; h <= 40; ++h) {
    const double f = h * hz * std::sqrt(1.0 + stretch * h * h);
    if (f > 16000.0) break;
    out.push_back({f, amp(h), decay * (1.0 + 0.3 * h)});
  }
  return out;
}

// A sung vowel: a source falling as 1/h through three resonances of the
// vocal tract (fixed formants and bandwidths, cascaded), so that on low
// notes the partials near the first formant outweigh the fundamental.
std::vector<Partial> Vowel(double hz, const double (&formant)[3]) {
  const double bandwidth[3] = {90, 110, 170};
  return Harmonics(
      hz,
      [&](int h) {
        double a = 1.0 / h;
        for (int f = 0; f < 3; ++f) {
          const double x = h * hz, F = formant[f];
          a *= F * F / std::sqrt((F * F - x * x) * (F * F - x * x) + x * x * bandwidth[f] * bandwidth[f]);
        }
        return a;
      },
      0.0);
}

// A General MIDI program's note through the sound layer's synthesiser with
// the sound font, held for the shape's time, mono, peak levelled.
TestTone RenderProgram(int32_t program, int32_t note, std::mt19937& random) {
  constexpr int32_t kTicksPerBeat = 480;  // 960 ticks a second
  const double seconds = 2.0;
  TestTone t;
  t.Note = note;
  const int64_t lead = PR_WINDOW + int64_t(random() % PR_WINDOW);
  const int64_t held = int64_t(seconds * kRate);
  const int64_t total = lead + held + PR_WINDOW;
  t.Onset = lead;
  t.End = lead + held;
  const snd::TMidiEvent events[] = {
      {snd::kMidiEventProgram, uint32_t(program), 0, 0, 0},
      {snd::kMidiEventNote, uint32_t(100 * 256 + note), 0, 0, 0},
      {snd::kMidiEventNote, uint32_t(note), 0, uint32_t(seconds * 960), 0},
  };
  std::vector<float> stereo(size_t(2 * (total - lead)));
  const uint32_t stream = snd::MidiStreamCreate(events, 3, kTicksPerBeat);
  if (stream && snd::ChannelPlay(stream, true)) {
    snd::EngineRender(uint32_t(total - lead), stereo.data());
    snd::ChannelFree(stream);
  }
  t.Clean.assign(size_t(total), 0.0f);
  double peak = 0.0;
  for (int64_t i = lead; i < total; ++i) {
    const size_t j = size_t(i - lead);
    t.Clean[size_t(i)] = 0.5f * (stereo[2 * j] + stereo[2 * j + 1]);
    peak = std::max(peak, double(std::fabs(t.Clean[size_t(i)])));
  }
  const double gain = peak > 0 ? kPeakLevel / peak : 0.0;
  std::normal_distribution<double> gauss(0.0, 1e-4 * kPeakLevel);
  t.Samples.resize(t.Clean.size());
  for (size_t i = 0; i < t.Clean.size(); ++i) {
    t.Clean[i] = float(t.Clean[i] * gain);
    t.Samples[i] = float(t.Clean[i] + gauss(random));
  }
  return t;
}

struct Kind {
  std::string Name;
  std::vector<TestTone> Tones;
};

std::vector<Kind> Kinds() {
  std::mt19937 random(20261217);
  std::vector<Kind> kinds;
  auto plucked = [](double hz, double decay) {
    return Harmonics(hz, [](int h) { return 0.4 / h; }, decay);
  };
  Kind k{"plucked", {}};
  for (int32_t n = 40; n <= 88; ++n) k.Tones.push_back(Render(n, plucked(Hz(n), 0.8), {}, random));
  kinds.push_back(std::move(k));
  k = {"off_45_cents", {}};
  for (int32_t n = 40; n <= 88; ++n)
    for (double c : {-0.45, 0.45})
      k.Tones.push_back(Render(n, plucked(Hz(n + c), 0.8), {}, random));
  kinds.push_back(std::move(k));
  k = {"inharmonic", {}};
  for (int32_t n = 40; n <= 88; ++n) {
    // Stretch growing up the range, as on a piano's strings.
    const double stretch = 0.0002 * std::pow(2.0, double(n - 40) / 12.0);
    auto amp = [n](int h) { return (h == 1 && n < 55 ? 0.5 : 1.0) * 0.4 / std::pow(h, 0.8); };
    k.Tones.push_back(Render(n, Harmonics(Hz(n), amp, 1.0, stretch), {}, random));
  }
  kinds.push_back(std::move(k));
  for (double snr : {20.0, 10.0}) {
    k = {snr > 15 ? "noise_20db" : "noise_10db", {}};
    Shape s;
    s.SnrDb = snr;
    s.Seconds = 1.6;
    for (int32_t n = 40; n <= 88; ++n) k.Tones.push_back(Render(n, plucked(Hz(n), 0.8), s, random));
    kinds.push_back(std::move(k));
  }
  k = {"vibrato", {}};
  {
    Shape s;
    s.VibratoCents = 20.0;
    for (int32_t n = 40; n <= 88; ++n)
      for (double c : {-0.4, -0.2, 0.0, 0.2, 0.4})
        k.Tones.push_back(Render(n, plucked(Hz(n + c), 0.0), s, random));
  }
  kinds.push_back(std::move(k));
  k = {"weak_fundamental", {}};
  for (int32_t n = 52; n <= 88; ++n) {
    static const double amps[] = {0.12, 0.4, 0.32, 0.15, 0.08, 0.04};
    k.Tones.push_back(Render(
        n, Harmonics(Hz(n), [](int h) { return h <= 6 ? amps[h - 1] : 0.0; }, 0.5), {}, random));
  }
  for (int32_t n = 40; n <= 88; ++n)
    k.Tones.push_back(Render(
        n, Harmonics(Hz(n), [](int h) { return h == 1 ? 0.05 * 0.2 : 0.4 / h; }, 0.5), {}, random));
  kinds.push_back(std::move(k));
  k = {"formant_voice", {}};
  {
    const double formants[3][3] = {{730, 1090, 2440}, {530, 1840, 2480}, {570, 840, 2410}};
    Shape s;
    s.VibratoCents = 10.0;
    s.FlutterCents = 15.0;  // the jitter of a voice from cycle to cycle
    s.FlutterHz = 60.0;
    s.SnrDb = 20.0;  // breath
    for (const auto& f : formants)
      for (int32_t n = 40; n <= 72; ++n) k.Tones.push_back(Render(n, Vowel(Hz(n), f), s, random));
  }
  kinds.push_back(std::move(k));
  // The sound font's instruments, through the synthesiser offline.
  if (snd::EngineInitOffline(int32_t(kRate))) {
    const uint32_t font = snd::MidiFontLoad(CVN_SOUNDFONT);
    if (font && snd::MidiSetDefaultFont(font)) {
      const std::pair<const char*, int32_t> programs[] = {
          {"gm_guitar", 25}, {"gm_piano", 0}, {"gm_voice_oohs", 53}};
      for (const auto& [name, program] : programs) {
        k = {name, {}};
        for (int32_t n = 40; n <= 88; ++n) k.Tones.push_back(RenderProgram(program, n, random));
        kinds.push_back(std::move(k));
      }
      snd::MidiFontFree(font);
    } else {
      std::fprintf(stderr, "bench_pitch_rec: cannot load %s\n", CVN_SOUNDFONT);
    }
    snd::EngineFree();
  }
  return kinds;
}

// A plain YIN: the nearest note of the period of one block, 0 when none.
int32_t PlainYin(const float* block) {
  double clarity = 1.0;
  const double lag = appbasspr::YINPERIOD(block, PR_WINDOW, 5, 1400, 0.15, clarity);
  if (lag <= 0.0) return 0;
  return int32_t(std::lround(69.0 + 12.0 * std::log2(kRate / lag / 440.0)));
}

bool Silent(const float* block) {
  float lo = 1e6f, hi = -1e6f;
  for (int32_t j = 0; j < PR_WINDOW; ++j) {
    lo = std::min(lo, block[j]);
    hi = std::max(hi, block[j]);
  }
  return std::fabs(lo) + std::fabs(hi) < 0.04f;
}

// The agreement rule on per-block notes: a note is taken once it and the b
// results before it are equal; silence clears it.
struct Agreement {
  std::vector<int32_t> Recent;  // newest last
  int32_t Held = 0;
  void Silence() {
    Recent.clear();
    Held = 0;
  }
  void Add(int32_t note) {
    Recent.push_back(note);
    if (Recent.size() > size_t(kAgreement + 1)) Recent.erase(Recent.begin());
    if (Recent.size() == size_t(kAgreement + 1) &&
        std::all_of(Recent.begin(), Recent.end(), [note](int32_t n) { return n == note; }))
      Held = note;
  }
};

struct Tally {
  double Blocks = 0, Hits = 0, Wrong = 0, None = 0;
  void Count(int32_t held, int32_t note) {
    Blocks += 1;
    if (held == note)
      Hits += 1;
    else if (held > 0)
      Wrong += 1;
    else
      None += 1;
  }
  double Rate(double v) const { return Blocks > 0 ? 100.0 * v / Blocks : 0.0; }
};

void Table() {
  const std::vector<Kind> kinds = Kinds();
  std::printf("%-18s %5s %6s | %-24s | %-24s\n", "", "", "", "recogniser", "plain YIN");
  std::printf("%-18s %5s %6s | %7s %7s %8s | %7s %7s %8s\n", "kind", "tones", "blocks", "hit%",
              "wrong%", "none%", "hit%", "wrong%", "none%");
  Tally all, allYin;
  TPitchRecThread t(0, nullptr);
  for (const Kind& kind : kinds) {
    Tally rec, yin;
    for (const TestTone& tone : kind.Tones) {
      t.PR_FASTRESET();
      t.LastReported = 0;
      t.CurrentResult = 0;
      Agreement plain;
      const int64_t firstFull = (tone.Onset + PR_WINDOW - 1) / PR_WINDOW;
      bool faded = false;  // the clean tone fell under the silence level
      for (int64_t b = 0; (b + 1) * PR_WINDOW <= int64_t(tone.Samples.size()); ++b) {
        const float* block = &tone.Samples[size_t(b * PR_WINDOW)];
        t.ANALYSEBLOCK(block);
        if (Silent(block))
          plain.Silence();
        else
          plain.Add(PlainYin(block));
        if (b >= firstFull && Silent(&tone.Clean[size_t(b * PR_WINDOW)])) faded = true;
        const bool counted = b >= firstFull + kAgreement && (b + 1) * PR_WINDOW <= tone.End && !faded;
        if (!counted) continue;
        rec.Count(appbasspr::STATE().ReportedNote, tone.Note);
        yin.Count(plain.Held, tone.Note);
      }
    }
    std::printf("%-18s %5zu %6.0f | %7.1f %7.2f %8.1f | %7.1f %7.2f %8.1f\n", kind.Name.c_str(),
                kind.Tones.size(), rec.Blocks, rec.Rate(rec.Hits), rec.Rate(rec.Wrong),
                rec.Rate(rec.None), yin.Rate(yin.Hits), yin.Rate(yin.Wrong), yin.Rate(yin.None));
    all.Blocks += rec.Blocks;
    all.Hits += rec.Hits;
    all.Wrong += rec.Wrong;
    all.None += rec.None;
    allYin.Blocks += yin.Blocks;
    allYin.Hits += yin.Hits;
    allYin.Wrong += yin.Wrong;
    allYin.None += yin.None;
  }
  std::printf("%-18s %5s %6.0f | %7.1f %7.2f %8.1f | %7.1f %7.2f %8.1f\n\n", "all", "",
              all.Blocks, all.Rate(all.Hits), all.Rate(all.Wrong), all.Rate(all.None),
              allYin.Rate(allYin.Hits), allYin.Rate(allYin.Wrong), allYin.Rate(allYin.None));
  std::fflush(stdout);
}

void BM_AnalyseOneBlock(benchmark::State& state) {
  // A plucked A4 with noise at 20 dB SNR.
  std::mt19937 random(5);
  Shape s;
  s.SnrDb = 20.0;
  const TestTone tone =
      Render(69, Harmonics(440.0, [](int h) { return 0.4 / h; }, 0.2), s, random);
  TPitchRecThread t(0, nullptr);
  const size_t first = size_t(tone.Onset / PR_WINDOW + 1) * PR_WINDOW;
  size_t at = first;
  for (auto _ : state) {
    t.ANALYSEBLOCK(&tone.Samples[at]);
    at += PR_WINDOW;
    if (at + PR_WINDOW > size_t(tone.End)) at = first;
  }
  // A block lasts 2048 / 44,100 s = 46.4 ms.
  state.counters["share_of_block"] = benchmark::Counter(
      double(state.iterations()) * (PR_WINDOW / kRate),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalyseOneBlock)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* table = std::getenv("CVN_BENCH_TABLE");
  if (!table || std::string(table) != "0") Table();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
