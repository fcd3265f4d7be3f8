// Pitch recognition on synthesised blocks, the recording and MIDI paths
// through the sound layer's fakes, and the MIDI byte parser.
#include "audio/appbasspr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/sound/sound_midiin.h"
#include "platform/sound/sound_record.h"
#include "tests/shell/shell_log.h"
#include "tests/support/temp_dir.h"

namespace snd = platform::sound;
using appbasspr::STATE;

namespace {

constexpr double kRate = 44100.0;

// One report of the client.
struct Report {
  Report(int32_t event = 0, int32_t note = 0, std::string text = {}, int64_t analysis = 0)
      : Event(event), Note(note), Text(std::move(text)), Analysis(analysis) {}
  int32_t Event;
  int32_t Note;
  std::string Text;
  int64_t Analysis;  // blocks the recogniser had analysed by then
  bool operator==(const Report& o) const { return Event == o.Event && Note == o.Note; }
};

// A partial of a tone: multiple of the fundamental, amplitude, decay per second.
struct Partial {
  double Multiple = 1.0;
  double Amp = 0.5;
  double Decay = 0.0;
};

// A continuous signal: partials of a fundamental (with vibrato at 5 Hz, a
// slower wander at 1.3 Hz that goes flat first, and a jitter: a random
// wobble of the pitch from cycle to cycle, rms in cents) plus noise.
class Signal {
public:
  Signal(double hz, std::vector<Partial> partials, double noise = 0.0, double vibratoCents = 0.0,
         double jitterCents = 0.0, double wanderCents = 0.0)
      : hz_(hz), partials_(std::move(partials)), noise_(noise), vibrato_(vibratoCents),
        jitter_(jitterCents), wander_(wanderCents), phases_(partials_.size(), 0.0) {}
  std::vector<float> Next(size_t count) {
    std::vector<float> out(count);
    std::normal_distribution<double> gauss(0.0, 1.0);
    // The jitter: white noise through a one-pole low-pass at 60 Hz, whose
    // output has the variance (1 - p) / (1 + p) of its input's.
    const double pole = std::exp(-2 * M_PI * 60.0 / kRate);
    const double scale = jitter_ / std::sqrt((1 - pole) / (1 + pole));
    for (size_t i = 0; i < count; ++i, ++at_) {
      const double t = double(at_) / kRate;
      if (jitter_ > 0) wobble_ = pole * wobble_ + (1 - pole) * gauss(random_);
      const double cents = vibrato_ * std::sin(2 * M_PI * 5.0 * t) -
                           wander_ * std::sin(2 * M_PI * 1.3 * t) + scale * wobble_;
      const double f = hz_ * std::pow(2.0, cents / 1200.0);
      double v = noise_ * gauss(random_);
      for (size_t p = 0; p < partials_.size(); ++p) {
        phases_[p] += 2 * M_PI * f * partials_[p].Multiple / kRate;
        v += partials_[p].Amp * std::exp(-partials_[p].Decay * t) * std::sin(phases_[p]);
      }
      out[i] = float(v);
    }
    return out;
  }

private:
  double hz_;
  std::vector<Partial> partials_;
  double noise_;
  double vibrato_;
  double jitter_;
  double wander_;
  double wobble_ = 0.0;
  std::vector<double> phases_;
  int64_t at_ = 0;
  std::mt19937 random_{47};
};

double Hz(int32_t note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A recogniser run on given blocks, without its thread.
class Recogniser {
public:
  Recogniser() : thread(0, [this](int32_t e, int32_t n, const std::string& t) {
                   reports.push_back({e, n, t, thread.Analyses});
                 }) {}
  // Analyses count samples of the signal as consecutive blocks.
  void Feed(Signal& s, int32_t blocks) {
    for (int32_t i = 0; i < blocks; ++i) thread.ANALYSEBLOCK(s.Next(PR_WINDOW).data());
  }
  // The first report of event, or nullptr.
  const Report* First(int32_t event) const {
    for (const Report& r : reports)
      if (r.Event == event) return &r;
    return nullptr;
  }
  std::vector<Report> reports;
  TPitchRecThread thread;
};

class PitchRecTest : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    log = std::make_unique<shelltest::TestLog>(tmp.Path());
    auto rec = std::make_unique<snd::TFakeRecordDevice>();
    recorder = rec.get();
    snd::RecordSetDeviceSide(std::move(rec));
    auto midi = std::make_unique<snd::TFakeMidiInSide>();
    midiSide = midi.get();
    midiSide->Names = {"USB Keys:USB Keys MIDI 1 24:0", "Fake line in 28:0"};
    snd::MidiInSetSide(std::move(midi));
  }
  void TearDown() override {
    PITCHRECSTOP(0);
    SETTICKCOUNTSOURCE(nullptr);
    snd::RecordSetDeviceSide(nullptr);
    snd::MidiInSetSide(nullptr);
    log.reset();
  }
  std::unique_ptr<shelltest::TestLog> log;
  snd::TFakeRecordDevice* recorder = nullptr;
  snd::TFakeMidiInSide* midiSide = nullptr;
};

TEST_F(PitchRecTest, DeviceNamesResolve) {
  EXPECT_EQ(PITCHRECDEVN("DEFAULT"), -1);
  EXPECT_EQ(PITCHRECDEVN("Default"), -1);
  EXPECT_EQ(PITCHRECDEVN("fake MICROPHONE"), 0);
  EXPECT_EQ(PITCHRECDEVN("no such thing"), -10);
  EXPECT_EQ(PITCHRECDEVN("usb keys:usb keys midi 1"), 2001);  // ports sorted by name
  // A port named like a recording device: the recording device wins.
  EXPECT_EQ(PITCHRECDEVN("Fake line in"), 1);
  EXPECT_TRUE(PITCHRECVALID("default"));
  EXPECT_FALSE(PITCHRECVALID("nothing"));
}

TEST_F(PitchRecTest, InvalidDeviceNumbersStartNothing) {
  for (int32_t device : {-2, 1500, 3000, -10}) {
    EXPECT_EQ(PITCHRECSTART(device, 100, 60, nullptr), -1) << device;
    EXPECT_EQ(STATE().Device, PR_NODEVICE);
    EXPECT_EQ(STATE().Thread, nullptr);
  }
  EXPECT_EQ(recorder->OpenedDevice, -2);
  EXPECT_EQ(midiSide->OpenCount, 0);
  EXPECT_EQ(PITCHRECSTART("unknown", 100, 60, nullptr), -1);
}

TEST_F(PitchRecTest, ResetChecksItsRanges) {
  TPitchRecThread t(0, nullptr);
  EXPECT_EQ(STATE().LowestOctave, 0);
  EXPECT_EQ(STATE().LowestNote, 12);
  EXPECT_TRUE(t.PR_RESET(4, 5, 0.3, 440));
  EXPECT_EQ(STATE().LowestOctave, 1);
  EXPECT_EQ(STATE().LowestNote, 24);
  EXPECT_EQ(t.HistoryLength, 4);
  const struct {
    double n, b, c, pitch;
  } refused[] = {{5, 11, 0.3, 440}, {5, 5, 0.3, 446}, {2, 5, 0.3, 440},
                 {7, 5, 0.3, 440},  {5, 2, 0.3, 440}, {5, 5, 1.5, 440}, {5, 5, 0.3, 434}};
  for (const auto& r : refused) {
    EXPECT_FALSE(t.PR_RESET(r.n, r.b, r.c, r.pitch)) << r.n << " " << r.b << " " << r.pitch;
    EXPECT_EQ(STATE().LowestNote, 24);
  }
  EXPECT_TRUE(t.PR_RESET(5, 5, 0.3, 440));
}

TEST_F(PitchRecTest, EventNames) {
  EXPECT_EQ(PITCHRECEVENTNAME(1), "PR_EVENT_NOTE_ON (1)");
  EXPECT_EQ(PITCHRECEVENTNAME(3), "PR_EVENT_NOTEOFF (3)");
  EXPECT_EQ(PITCHRECEVENTNAME(10), "PR_EVENT_XML (10)");
  EXPECT_EQ(PITCHRECEVENTNAME(0), "UNKNOWN (0)");
  EXPECT_EQ(PITCHRECEVENTNAME(11), "UNKNOWN (11)");
}

TEST_F(PitchRecTest, APureToneIsReportedAtTheSixthAnalysisAndEndedAtTheNext) {
  Recogniser r;
  Signal a4(440.0, {{1, 0.5}});
  r.Feed(a4, 5);
  EXPECT_TRUE(r.reports.empty());
  r.Feed(a4, 1);
  ASSERT_EQ(r.reports.size(), 1u);
  EXPECT_EQ(r.reports[0], (Report{1, 69}));
  EXPECT_EQ(STATE().ActiveNotes, "");
  r.Feed(a4, 1);
  ASSERT_EQ(r.reports.size(), 2u);
  EXPECT_EQ(r.reports[1], (Report{3, 69}));
  EXPECT_EQ(STATE().ActiveNotes, std::string(1, char(69)));
  r.Feed(a4, 10);
  EXPECT_EQ(r.reports.size(), 2u);
  EXPECT_EQ(STATE().ActiveNotes, std::string(1, char(69)));
  Signal silence(440.0, {{1, 0.0}}, 0.001);
  r.Feed(silence, 1);
  EXPECT_EQ(STATE().ActiveNotes, "");
  EXPECT_EQ(r.reports.size(), 2u);
}

TEST_F(PitchRecTest, AQuietSignalEndsAReportedNote) {
  Recogniser r;
  Signal a4(440.0, {{1, 0.5}});
  r.Feed(a4, 6);
  ASSERT_EQ(r.reports.size(), 1u);
  // Minimum and maximum together under 0.04.
  Signal quiet(440.0, {{1, 0.019}});
  r.Feed(quiet, 1);
  ASSERT_EQ(r.reports.size(), 2u);
  EXPECT_EQ(r.reports[1], (Report{3, 69}));
  EXPECT_EQ(r.thread.CurrentResult, 1);
}

TEST_F(PitchRecTest, AFirstWindowOfZerosIsNoSignal) {
  Recogniser r;
  std::vector<float> zeros(PR_WINDOW, 0.0f);
  r.thread.ANALYSEBLOCK(zeros.data());
  EXPECT_EQ(r.thread.CurrentResult, 0);
  EXPECT_EQ(r.thread.Analyses, 0);
  EXPECT_TRUE(r.reports.empty());
}

TEST_F(PitchRecTest, RecordedCyclesAnalyseEveryBlockInOrder) {
  // Deliveries as the recording layer makes them, 80 ms cycles plus jitter.
  Recogniser r;
  {
    std::lock_guard<std::recursive_mutex> g(appbasspr::LOCK());
    STATE().Ring.assign(PR_RINGSIZE, 0.0f);
    STATE().Recorded = 0;
    STATE().WritePos = 0;
  }
  r.thread.Run = STATE().RunCounter;
  Signal a4(440.0, {{1, 0.5}});
  std::mt19937 jitter(3);
  std::vector<int64_t> analysesPerCycle;
  while (r.reports.size() < 2 && analysesPerCycle.size() < 20) {
    size_t due = 3528 + jitter() % 900;
    while (due > 0) {
      const size_t n = std::min<size_t>(due, 441);
      appbasspr::RECORDPROC(a4.Next(n).data(), n);
      due -= n;
    }
    const int64_t before = r.thread.Analyses;
    r.thread.CYCLE();
    analysesPerCycle.push_back(r.thread.Analyses - before);
  }
  ASSERT_EQ(r.reports.size(), 2u);
  EXPECT_EQ(r.reports[0], (Report{1, 69}));
  EXPECT_EQ(r.reports[0].Analysis, 6);
  EXPECT_EQ(r.reports[1], (Report{3, 69}));
  EXPECT_EQ(r.reports[1].Analysis, 7);
  for (int64_t n : analysesPerCycle) {
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 3);
  }
  // A cycle without new samples changes nothing.
  r.thread.CYCLE();
  EXPECT_EQ(r.reports.size(), 2u);
  // Far more than a ring behind: on from the newest block.
  for (int i = 0; i < 20; ++i) appbasspr::RECORDPROC(a4.Next(2048).data(), 2048);
  const int64_t before = r.thread.Analyses;
  r.thread.CYCLE();
  EXPECT_LE(r.thread.Analyses - before, 1);
  std::lock_guard<std::recursive_mutex> g(appbasspr::LOCK());
  STATE().Ring.clear();
}

TEST_F(PitchRecTest, APluckedStringAtA2IsReportedAs45) {
  Recogniser r;
  Signal pluck(Hz(45),
               {{1, 0.30, 1.5}, {2, 0.35, 2.0}, {3, 0.20, 2.5}, {4, 0.10, 3.0}, {5, 0.05, 3.5}},
               0.01, 8.0);
  r.Feed(pluck, 30);
  const Report* on = r.First(1);
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(on->Note, 45);
}

TEST_F(PitchRecTest, NoiseAndSilenceReportNothing) {
  Recogniser r;
  Signal silence(440.0, {}, 0.002);
  r.Feed(silence, 20);
  EXPECT_TRUE(r.reports.empty());
  EXPECT_EQ(r.thread.CurrentResult, 1);
  Signal noise(440.0, {}, 0.2);
  r.Feed(noise, 40);
  EXPECT_EQ(r.First(1), nullptr);
}

// The notes a recogniser reports (code 1) over blocks of a signal, from the
// state of a fresh one (its tables kept, so that tables of tones run fast).
std::vector<int32_t> NotesReported(Recogniser& r, Signal& s, int32_t blocks) {
  r.thread.PR_FASTRESET();
  r.thread.LastReported = 0;
  r.thread.CurrentResult = 0;
  r.reports.clear();
  r.Feed(s, blocks);
  std::vector<int32_t> notes;
  for (const Report& rep : r.reports)
    if (rep.Event == PR_EVENT_NOTE_ON) notes.push_back(rep.Note);
  return notes;
}

// The partials of a harmonic tone up to 5 kHz, amplitudes by multiple.
std::vector<Partial> Harmonics(double hz, const std::function<double(int)>& amp, double decay) {
  std::vector<Partial> out;
  for (int h = 1; h * hz < 5000.0 && h <= 24; ++h)
    out.push_back({double(h), amp(h), decay * (1.0 + 0.3 * h)});
  return out;
}

// Every semitone from E2 to E6, in tune and off the tempered pitch by up to
// 45 cents: a plucked tone (partials falling off, decaying) is reported as
// its nearest note, and as no other.
class DetunedToneTest : public PitchRecTest, public ::testing::WithParamInterface<int> {};

TEST_P(DetunedToneTest, EverySemitoneIsReportedAsItsNearestNote) {
  const int cents = GetParam();
  Recogniser r;
  for (int32_t note = 40; note <= 88; ++note) {
    const double hz = Hz(note) * std::pow(2.0, cents / 1200.0);
    Signal tone(hz, Harmonics(hz, [](int h) { return 0.4 / h; }, 0.8));
    EXPECT_EQ(NotesReported(r, tone, 12), std::vector<int32_t>{note}) << "note " << note;
  }
}

INSTANTIATE_TEST_SUITE_P(Cents, DetunedToneTest, ::testing::Values(0, -10, 10, -25, 25, -45, 45),
                         [](const auto& info) {
                           return (info.param < 0 ? "minus" : "plus") +
                                  std::to_string(std::abs(info.param));
                         });

// Sung vowels: a harmonic series from a falling source shaped by three
// formants (resonances at fixed frequencies, whatever the note, so that on
// low notes the partials near the first formant are as strong as the
// fundamental), C3 to C5.
TEST_F(PitchRecTest, SungVowelsAreReportedInTheirOctave) {
  struct Vowel {
    const char* name;
    double formant[3];
  };
  const Vowel vowels[] = {
      {"a", {730, 1090, 2440}}, {"e", {530, 1840, 2480}}, {"o", {570, 840, 2410}}};
  const double gain[3] = {1.0, 0.5, 0.25};
  const double width[3] = {80, 90, 120};
  Recogniser r;
  for (const Vowel& v : vowels) {
    for (int32_t note = 48; note <= 72; ++note) {
      const double hz = Hz(note);
      auto amp = [&](int h) {
        double a = 0.0;
        for (int f = 0; f < 3; ++f) {
          const double x = (h * hz - v.formant[f]) / width[f];
          a += gain[f] / std::sqrt(1.0 + x * x);
        }
        return 0.5 * a / h;
      };
      Signal sung(hz, Harmonics(hz, amp, 0.0), 0.002, 10.0);
      EXPECT_EQ(NotesReported(r, sung, 14), std::vector<int32_t>{note})
          << "vowel " << v.name << " note " << note;
    }
  }
}

// Second and third harmonics louder than the fundamental, E3 to E6.
TEST_F(PitchRecTest, TonesWithAWeakFundamentalAreReportedAtTheFundamental) {
  Recogniser r;
  for (int32_t note = 52; note <= 88; ++note) {
    const double hz = Hz(note);
    const double amps[] = {0.12, 0.4, 0.32, 0.15, 0.08, 0.04};
    Signal tone(hz, Harmonics(hz, [&](int h) { return h <= 6 ? amps[h - 1] : 0.0; }, 0.5));
    EXPECT_EQ(NotesReported(r, tone, 12), std::vector<int32_t>{note}) << "note " << note;
  }
}

// The note the recogniser holds as reported after each of blocks of a
// signal, from the state of a fresh one.
std::vector<int32_t> NotesHeld(Recogniser& r, Signal& s, int32_t blocks) {
  r.thread.PR_FASTRESET();
  r.thread.LastReported = 0;
  r.thread.CurrentResult = 0;
  r.reports.clear();
  std::vector<int32_t> held;
  for (int32_t i = 0; i < blocks; ++i) {
    r.Feed(s, 1);
    held.push_back(STATE().ReportedNote);
  }
  return held;
}

// The note held from the eighth block on (two blocks after the agreement
// can first report it) to the last, and no other note before.
::testing::AssertionResult HeldFromTheOnset(const std::vector<int32_t>& held, int32_t note) {
  for (size_t i = 0; i < held.size(); ++i)
    if ((i >= 7 && held[i] != note) || (held[i] != 0 && held[i] != note))
      return ::testing::AssertionFailure()
             << "note " << note << ": block " << i << " holds " << held[i];
  return ::testing::AssertionSuccess();
}

// The mean power of count samples of a signal.
double Power(Signal s, size_t count) {
  double sum = 0.0;
  for (float v : s.Next(count)) sum += double(v) * v;
  return sum / double(count);
}

// Plucked tones (partials falling off and decaying) in white noise at
// 10 dB below the tone's mean power over the blocks: the period is found in
// every block, and where it is unclear the spectrum's strong fundamental
// stands, so every note from E2 to E5 is held from the onset on.
TEST_F(PitchRecTest, PluckedTonesInNoiseAt10DbSnrAreHeldThroughout) {
  Recogniser r;
  constexpr int32_t kBlocks = 24;
  for (int32_t note = 40; note <= 76; ++note) {
    const std::vector<Partial> partials = Harmonics(Hz(note), [](int h) { return 0.4 / h; }, 0.8);
    const double noise = std::sqrt(Power(Signal(Hz(note), partials), kBlocks * PR_WINDOW) / 10.0);
    Signal tone(Hz(note), partials, noise);
    EXPECT_TRUE(HeldFromTheOnset(NotesHeld(r, tone, kBlocks), note));
  }
}

// The fundamental at 0.05 of the second harmonic (a low string's can be
// that weak): the period repeats exactly at the fundamental, which the
// spectrum shows, and the note is the fundamental's.
TEST_F(PitchRecTest, AFundamentalAtATwentiethOfTheSecondHarmonicIsTheNote) {
  Recogniser r;
  for (int32_t note = 40; note <= 88; note += 3) {
    Signal tone(Hz(note),
                Harmonics(Hz(note), [](int h) { return h == 1 ? 0.05 * 0.2 : 0.4 / h; }, 0.5));
    EXPECT_TRUE(HeldFromTheOnset(NotesHeld(r, tone, 16), note));
  }
}

// 30 cents flat with +-20 cents of vibrato, and a slower wander of +-10
// cents as a player's or singer's: the period's nearest note crosses to the
// note below in some blocks, the spectrum's does not; the note is held from
// the onset on.
TEST_F(PitchRecTest, AToneThirtyCentsFlatWithVibratoIsHeldFromTheOnset) {
  Recogniser r;
  for (int32_t note = 40; note <= 88; note += 2) {
    const double hz = Hz(note) * std::pow(2.0, -30.0 / 1200.0);
    Signal tone(hz, Harmonics(hz, [](int h) { return 0.4 / h; }, 0.0), 0.002, 20.0, 0.0, 10.0);
    EXPECT_TRUE(HeldFromTheOnset(NotesHeld(r, tone, 24), note));
  }
}

// A low, hoarse sung vowel: a source falling as 1/h through three cascaded
// resonances of the vocal tract (so that the partials near the first
// formant outweigh the fundamental and lead the spectrum's octave choice
// astray), a jitter of 25 cents from cycle to cycle and breath noise 15 dB
// under the voice. The period, clear but not clean, places the note in its
// octave, E2 to B2.
TEST_F(PitchRecTest, ALowSungVowelIsHeldInItsOctave) {
  struct Vowel {
    const char* name;
    double formant[3];
  };
  const Vowel vowels[] = {
      {"a", {730, 1090, 2440}}, {"e", {530, 1840, 2480}}, {"o", {570, 840, 2410}}};
  const double bandwidth[3] = {90, 110, 170};
  Recogniser r;
  for (const Vowel& v : vowels) {
    for (int32_t note = 40; note <= 47; ++note) {
      const double hz = Hz(note);
      auto amp = [&](int h) {
        double a = 0.04 / h;
        for (int f = 0; f < 3; ++f) {
          const double x = h * hz, F = v.formant[f];
          a *= F * F / std::sqrt((F * F - x * x) * (F * F - x * x) + x * x * bandwidth[f] * bandwidth[f]);
        }
        return a;
      };
      const std::vector<Partial> partials = Harmonics(hz, amp, 0.0);
      const double breath =
          std::sqrt(Power(Signal(hz, partials), 20 * PR_WINDOW) / std::pow(10.0, 1.5));
      Signal sung(hz, partials, breath, 10.0, 25.0);
      EXPECT_TRUE(HeldFromTheOnset(NotesHeld(r, sung, 20), note)) << "vowel " << v.name;
    }
  }
}

// A held note stays in the active-notes text through blocks that
// disagree with it, until silence ends it.
TEST_F(PitchRecTest, TheActiveNotesTextKeepsAReportedNoteThroughBlocksThatDisagree) {
  Recogniser r;
  Signal a4(440.0, {{1, 0.5}, {2, 0.2}});
  r.Feed(a4, 8);
  ASSERT_EQ(r.reports.size(), 2u);
  ASSERT_EQ(STATE().ActiveNotes, std::string(1, char(69)));
  // Fewer blocks of another note than the agreement needs.
  Signal c5(Hz(72), {{1, 0.8}, {2, 0.3}});
  r.Feed(c5, 3);
  EXPECT_EQ(STATE().ReportedNote, 69);
  EXPECT_EQ(STATE().ActiveNotes, std::string(1, char(69)));
  r.Feed(a4, 4);
  EXPECT_EQ(STATE().ActiveNotes, std::string(1, char(69)));
  EXPECT_EQ(r.reports.size(), 2u);
  Signal silence(440.0, {}, 0.001);
  r.Feed(silence, 1);
  EXPECT_EQ(STATE().ActiveNotes, "");
}

// A sound with no period (the modes of a struck bar, far from a harmonic
// series) gives no note, however loud.
TEST_F(PitchRecTest, ASoundWithoutAPeriodReportsNoNote) {
  for (double hz : {110.0, 196.0, 330.0, 523.0}) {
    Recogniser r;
    Signal bar(hz, {{1, 0.3}, {2.756, 0.3}, {5.404, 0.25}, {8.933, 0.2}});
    r.Feed(bar, 20);
    const Report* on = r.First(PR_EVENT_NOTE_ON);
    EXPECT_EQ(on, nullptr) << hz << " Hz, note " << (on ? on->Note : 0);
  }
}

// The octave and fifth hysteresis, on given magnitudes.
TEST_F(PitchRecTest, HysteresisHoldsTheReportedNoteWhileItsRuleHolds) {
  struct Case {
    const char* what;
    int32_t reported;
    std::vector<std::pair<int32_t, double>> magnitudes;
    int32_t expected;
  };
  const Case cases[] = {
      // Octave: k = 69 wins the octave choice; the note below is reported.
      {"octave held", 57, {{69, 1.0}, {57, 0.09}, {76, 0.08}}, 57},
      {"octave moves", 57, {{69, 1.0}, {57, 0.05}, {76, 0.05}}, 69},
      {"octave, nothing reported", 0, {{69, 1.0}, {57, 0.09}, {76, 0.08}}, 69},
      // Fifth: k = 76 (E5) wins; 57 (A3) is reported.
      {"fifth held", 57, {{76, 1.0}, {69, 0.2}, {57, 0.15}}, 57},
      {"fifth moves", 57, {{76, 1.0}, {69, 0.1}, {57, 0.1}}, 76},
  };
  for (const Case& c : cases) {
    TPitchRecThread t(0, nullptr);
    t.M.fill(0.0);
    for (const auto& [k, m] : c.magnitudes) t.M[size_t(k)] = m;
    // The pitch class of the octave choice is the one of the strongest note.
    t.BestPitchClass = c.magnitudes[0].first % 12;
    t.Peak = 1.0;
    STATE().ReportedNote = c.reported;
    t.H.fill(c.reported);
    t.PR_TONOTE();
    EXPECT_EQ(t.H[0], c.expected) << c.what;
  }
  STATE().ReportedNote = 0;
}

// Real tones whose octave choice flips: A3 with a strong 2nd (octave) or
// 3rd (fifth above the octave) partial. The reported A3 holds while the
// rule holds, and the note moves once the fundamental is too weak.
TEST_F(PitchRecTest, TonesWhoseOctaveChoiceFlipsKeepTheNoteUntilTheRuleFails) {
  struct Case {
    const char* what;
    double multiple;   // the strong partial
    double held;       // fundamental amplitude that still holds A3
    double moved;      // fundamental amplitude that lets the note move
    int32_t movedTo;
  };
  const Case cases[] = {
      {"octave", 2.0, 0.1, 0.03, 69},  // 6 M(57) = 1.2 M(69) holds; 0.36 M(69) moves
      {"fifth", 3.0, 0.2, 0.05, 76},   // 3 M(57) = 1.2 M(76) holds; 0.3 M(76) moves
  };
  for (const Case& c : cases) {
    Recogniser r;
    STATE().ReportedNote = 0;
    auto ons = [&r] {
      std::vector<int32_t> notes;
      for (const Report& rep : r.reports)
        if (rep.Event == 1) notes.push_back(rep.Note);
      return notes;
    };
    Signal start(Hz(57), {{1, 0.3}, {c.multiple, 0.3}});
    r.Feed(start, 10);
    ASSERT_EQ(ons(), std::vector<int32_t>{57}) << c.what;
    Signal held(Hz(57), {{1, c.held}, {c.multiple, 0.5}});
    r.Feed(held, 15);
    EXPECT_EQ(ons(), std::vector<int32_t>{57}) << c.what;
    Signal moved(Hz(57), {{1, c.moved}, {c.multiple, 0.5}});
    r.Feed(moved, 15);
    EXPECT_EQ(ons(), (std::vector<int32_t>{57, c.movedTo})) << c.what;
  }
}

TEST_F(PitchRecTest, TheCycleWaitReadsTheTickClock) {
  std::atomic<int64_t> clock{1000};
  SETTICKCOUNTSOURCE([&clock] { return clock.fetch_add(1); });
  TPitchRecThread t(0, nullptr);
  EXPECT_TRUE(t.WAITCYCLE());
  // Read once at the start (1000), then until more than 80 ms passed.
  EXPECT_EQ(clock.load(), 1000 + 82);
  t.Terminate();
  EXPECT_FALSE(t.WAITCYCLE());
}

TEST_F(PitchRecTest, TheWaveformStartsAtARisingZeroCrossing) {
  {
    std::lock_guard<std::recursive_mutex> g(appbasspr::LOCK());
    STATE().Ring.assign(PR_RINGSIZE, 0.0f);
    STATE().WritePos = 0;
  }
  EXPECT_EQ(PITCHRECWAVEFORMSTRING(40, 60), std::string(40, char(100)));
  Signal tone(441.0, {{1, 0.5}});
  appbasspr::RECORDPROC(tone.Next(4000).data(), 4000);
  const std::string w = PITCHRECWAVEFORMSTRING(40, 60);
  ASSERT_EQ(w.size(), 40u);
  // 100 cycles in 44,100 samples: the first sample is just past a crossing.
  EXPECT_NEAR(uint8_t(w[0]), 100, 2);
  int lo = 255, hi = 0;
  for (char c : w) {
    lo = std::min(lo, int(uint8_t(c)));
    hi = std::max(hi, int(uint8_t(c)));
  }
  EXPECT_NEAR(lo, 85, 1);  // 100 - 30 * 0.5
  EXPECT_NEAR(hi, 115, 1);
  EXPECT_EQ(PITCHRECWAVEFORMSTRING(0, 0), w);
  std::lock_guard<std::recursive_mutex> g(appbasspr::LOCK());
  STATE().Ring.clear();
  STATE().Waveform.clear();
}

// ------------------------------------------------------------ the threads
TEST_F(PitchRecTest, ARecordingIsRecognisedAndItsStopEndsTheNote) {
  std::mutex lock;
  std::vector<Report> reports;
  const int32_t code = PITCHRECSTART("Fake microphone", 100, 60,
                                     [&](int32_t e, int32_t n, const std::string& t) {
                                       std::lock_guard<std::mutex> g(lock);
                                       reports.push_back({e, n, t});
                                     });
  ASSERT_GT(code, 0);
  EXPECT_EQ(code & 3, 1);
  EXPECT_EQ(recorder->OpenedDevice, 0);
  EXPECT_EQ(PITCHRECVOLUME(0.5), 0.5);
  EXPECT_FLOAT_EQ(float(PITCHRECVOLUME(-1)), 0.5f);
  EXPECT_EQ(PITCHRECVOLUME(3), 1.0);
  std::atomic<bool> playing{true};
  std::thread card([&] {
    Signal a4(440.0, {{1, 0.5}});
    while (playing) {
      recorder->Push(a4.Next(441).data(), 441);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    platform::Application().ProcessMessages();
    std::lock_guard<std::mutex> g(lock);
    if (!reports.empty() || std::chrono::steady_clock::now() > until) break;
  }
  EXPECT_FALSE(PITCHRECSTOP(code / 4 + 5));  // a stale run
  EXPECT_TRUE(PITCHRECSTOP(code / 4));
  playing = false;
  card.join();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0], (Report{1, 69}));
  EXPECT_EQ(reports.back(), (Report{3, 69}));
  EXPECT_EQ(STATE().Device, PR_NODEVICE);
  EXPECT_TRUE(STATE().Ring.empty());
  EXPECT_EQ(PITCHRECVOLUME(1), -1);
}

TEST_F(PitchRecTest, ARefusedRecordingDeviceAnswers0AndIsLogged) {
  recorder->RefuseOpen = true;
  EXPECT_EQ(PITCHRECSTART(1, 100, 60, nullptr), 0);
  EXPECT_EQ(STATE().Device, PR_NODEVICE);
  EXPECT_EQ(STATE().Thread, nullptr);
  EXPECT_NE(log->Text().find("ERROR: pitch recognition: the recording device Fake line in "
                             "cannot be opened"),
            std::string::npos)
      << log->Text();
}

TEST_F(PitchRecTest, MidiInputDeliversTextsUntilStopped) {
  std::vector<Report> reports;
  const int32_t code = PITCHRECSTART(2001, 100, 60, [&](int32_t e, int32_t n, const std::string& t) {
    reports.push_back({e, n, t});
  });
  ASSERT_GT(code, 0);
  EXPECT_EQ(code & 3, 3);
  const std::string keys = "USB Keys:USB Keys MIDI 1 24:0";
  midiSide->Send(keys, {0x90, 0x3C, 0x64});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Event, 10);
  EXPECT_EQ(reports[0].Note, 0);
  EXPECT_NE(reports[0].Text.find("<active>3C</active><midi>60</midi><vol>100</vol>"),
            std::string::npos);
  EXPECT_TRUE(PITCHRECSTOP(0));
  midiSide->Send(keys, {0x80, 0x3C, 0x40});
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(STATE().ActiveNotes, "");
}

TEST_F(PitchRecTest, AStartOnAnotherInputLeavesNoPortOpen) {
  ASSERT_GT(PITCHRECSTART(2000, 100, 60, nullptr), 0);
  ASSERT_GT(PITCHRECSTART(2001, 100, 60, nullptr), 0);  // the first port is freed
  ASSERT_GT(PITCHRECSTART(0, 100, 60, nullptr), 0);
  EXPECT_TRUE(PITCHRECSTOP(0));
  EXPECT_EQ(STATE().MidiPort, -1);
  // Both ports open again: none was left open.
  EXPECT_TRUE(snd::MidiInInit(0, nullptr));
  EXPECT_TRUE(snd::MidiInInit(1, nullptr));
}

TEST_F(PitchRecTest, ARefusedMidiPortAnswers0AndIsLogged) {
  midiSide->RefuseOpen = true;
  EXPECT_EQ(PITCHRECSTART(2000, 100, 60, nullptr), 0);
  EXPECT_EQ(STATE().Device, PR_NODEVICE);
  EXPECT_NE(log->Text().find("ERROR: MIDI input: the port Fake line in cannot be opened"),
            std::string::npos)
      << log->Text();
  EXPECT_EQ(PITCHRECSTART(2005, 100, 60, nullptr), 0);
}

// ------------------------------------------------------------ MIDI bytes
class MidiTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    appbasspr::RESETMIDIPARSER();
    STATE().ActiveNotes.clear();
    STATE().MidiClient = [this](int32_t e, int32_t n, const std::string& t) {
      EXPECT_EQ(e, 10);
      EXPECT_EQ(n, 0);
      texts.push_back(t);
    };
  }
  void TearDown() override {
    STATE().MidiClient = nullptr;
    STATE().ActiveNotes.clear();
    appbasspr::RESETMIDIPARSER();
  }
  void Deliver(std::vector<uint8_t> bytes, int32_t port = 0) {
    appbasspr::MIDIPROC(port, 5, bytes.data(), bytes.size());
  }
  static std::string Event(int note, int channel, int volume) {
    return "<event><note>" + std::to_string(note) + "</note><channel>" + std::to_string(channel) +
           "</channel><volume>" + std::to_string(volume) + "</volume></event>\r\n";
  }
  static std::string Text(const std::string& events, const std::string& active, int midi,
                          int vol) {
    return "<midi_in><events>" + events + "</events><time>5</time><active>" + active +
           "</active><midi>" + std::to_string(midi) + "</midi><vol>" + std::to_string(vol) +
           "</vol></midi_in>";
  }
  std::vector<std::string> texts;
};

TEST_F(MidiTextTest, NoteOnAndOff) {
  Deliver({0x90, 0x3C, 0x64});
  Deliver({0x80, 0x3C, 0x40});
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], Text(Event(60, 0, 100), "3C", 60, 100));
  EXPECT_EQ(texts[1], Text(Event(60, 0, 0), "", 60, 0));
}

TEST_F(MidiTextTest, MessagesByStatusByte) {
  Deliver({0x90, 0x3C, 0x64, 0x3E, 0x64});  // running status
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], Text(Event(60, 0, 100) + Event(62, 0, 100), "3C3E", 62, 100));
  Deliver({0xC0, 0x05, 0x90, 0x40, 0x7F});  // a 2-byte message first
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], Text(Event(64, 0, 127), "3C3E40", 64, 127));
  Deliver({0x41, 0x00});  // running status across deliveries; velocity 0
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2], Text(Event(65, 0, 0), "3C3E40", 65, 0));
  Deliver({0x9F, 0x30, 0xF8, 0x10});  // a clock byte inside a message
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[3], Text(Event(48, 15, 16), "3C3E4030", 48, 16));
}

TEST_F(MidiTextTest, WhatChangesNothing) {
  Deliver({0xF8});
  Deliver({0xF0, 0x7E, 0x3C, 0x64, 0xF7});  // system exclusive
  Deliver({0x91});                          // a lone status
  Deliver({0x91, 0x3C});                    // an incomplete tail
  Deliver({0x64});                          // not joined to that tail
  Deliver({0xB0, 0x07, 0x64});              // a controller
  Deliver({0xF2, 0x10, 0x20, 0x3C, 0x64});  // system common cancels running status
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(STATE().ActiveNotes, "");
}

TEST_F(MidiTextTest, RunningStatusIsKeptPerPort) {
  Deliver({0x92, 0x3C, 0x64}, 0);
  Deliver({0x3E, 0x64}, 1);  // port 1 has no status yet
  Deliver({0x3E, 0x64}, 0);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], Text(Event(62, 2, 100), "3C3E", 62, 100));
}

TEST_F(MidiTextTest, RandomBytesParseClean) {
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> bytes(random() % 40);
    for (uint8_t& b : bytes) b = uint8_t(random());
    Deliver(bytes, int32_t(random() % 3));
  }
  for (const std::string& t : texts) {
    EXPECT_EQ(t.rfind("<midi_in><events><event>", 0), 0u);
    EXPECT_NE(t.find("</vol></midi_in>"), std::string::npos);
  }
  EXPECT_LE(STATE().ActiveNotes.size(), 128u);
}

}  // namespace
