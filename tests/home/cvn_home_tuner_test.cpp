// The tuning page: the A4 texts, the choice of concert pitch or the user's
// offset (stored and sent to the synthesiser), the reference notes on a
// manual clock with the synthesiser's batches traced, an offline render of
// A4 under an offset, and the page's picture.
#include "home/cvn_home_tuner.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/appbassmidi.h"
#include "foundation/apputils.h"
#include "instruments/cvn_keyboard2.h"
#include "platform/gui/gui_formctrls.h"
#include "platform/gui/gui_pushbutton.h"
#include "platform/gui/gui_stdctrls.h"
#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/sound/sound.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_services.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/audio_measure.h"
#include "tests/support/fake_synth.h"
#include "tests/support/image_compare.h"
#include "tests/support/widget_events.h"
#include "ui/cvn_spin5.h"

namespace snd = platform::sound;

namespace hometest {
namespace {

// Passed to MakeSynth only by the offline render, which has to produce audio that can be measured.
// The other tests check the traced events alone and leave the font argument at its default.
const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// One event of channel 15 as the stream got it, with the clock's time.
struct Sent {
  // The fixture's clock when Collect read the event, not when it was sent. While Run drives the
  // clock the two differ by at most one 5 ms step.
  int64_t At;
  uint32_t Type;
  // For a note the low byte is the key and the bits above it the velocity: 80 * 256 + 62 = 20542
  // is key 62 at velocity 80. Velocity 0 is a release.
  uint32_t Param;
};

class TunerPage : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    Start();
    // Connects the tuning service to the synthesiser, so that a change made on the page can be
    // read back from THESYNTH->Coarse and THESYNTH->Fine.
    CVNSERVICES.SetTuning = [](int32_t semitones, int32_t cents) {
      appbassmidi::SETTUNING(semitones, cents);
    };
    TTimer::SETMANUALMODE(true);
    // The lambda reads the fixture's own clock through this, so TearDown has to remove it before
    // the fixture is gone.
    SETTICKCOUNTSOURCE([this] { return now; });
  }
  // Undoes the set-up from the page inwards: the page goes while the synthesiser and the manual
  // timers still exist, and THESYNTH is cleared before the object it points into is destroyed.
  void TearDown() override {
    // Tests that release the page themselves set the pointer to null, which keeps it from being
    // released twice here.
    if (page) RELEASEFRAME(page);
    page = nullptr;
    THESYNTH = nullptr;
    synth.reset();
    SETTICKCOUNTSOURCE(nullptr);
    TTimer::SETMANUALMODE(false);
    AdminTest::TearDown();
  }
  void MakeSynth(const std::string& font = std::string()) {
    // One at a time: the old one's end takes the sound output with it.
    THESYNTH = nullptr;
    synth.reset();
    // The new synthesiser has its own list of batches. An index left from the old one would make
    // Collect skip the first new batches, and an old trace would add to the note counts of tests
    // that call this in a loop.
    seen = 0;
    trace.clear();
    synth = std::make_unique<cvntest::FakeSynth>(font);
    THESYNTH = synth->Synth();
  }
  // The page reads its stored options while it is created, so a test sets them before this call.
  // The assertion returns from this method only; the calling test goes on.
  void Open() {
    page = TCvnHomeTuner::CREATE2(form);
    ASSERT_NE(page, nullptr);
    page->SetBounds(0, 0, 760, 600);
  }
  void Option(const std::string& name, const std::string& value) {
    admin->FUserLocal->SETOPTION(name, value);
  }
  // The clock and the manual timers move on together, in steps of 5 ms;
  // what the stream gets on channel 15 is traced with the time.
  void Run(int64_t ms) {
    // A time that is no multiple of 5 is rounded up: Run(12) makes three steps and moves the clock
    // by 15 ms.
    for (int64_t done = 0; done < ms; done += 5) {
      // The clock moves before the timers fire, so their handlers already see the new time.
      now += 5;
      TTimer::ADVANCE(5);
      Collect();
    }
  }
  // Takes over the batches added since the last call; seen is the index of the first unread one.
  // What a click sends outside Run gets the time of the next collection, so after a press at
  // 100000 it is stamped 100005 by the first step.
  void Collect() {
    if (!synth) return;
    for (; seen < synth->Batches.size(); ++seen)
      for (const snd::TMidiEvent& e : synth->Batches[seen])
        if (e.Channel == 15) trace.push_back({now, e.Type, e.Param});
  }
  std::vector<Sent> Notes(bool on) const {
    std::vector<Sent> out;
    // Shifting out the key leaves the velocity: 20542 >> 8 is 80, a note-on, while a bare 62 >> 8
    // is 0, a note-off.
    for (const Sent& s : trace)
      if (s.Type == snd::kMidiEventNote && ((s.Param >> 8) > 0) == on) out.push_back(s);
    return out;
  }
  // The mark of a key over time: the times it was seen set, then cleared.
  void WatchMark(int32_t key, int64_t ms, std::vector<int64_t>& cleared) {
    // Starting from the present state means a mark already set counts as set. Only the change from
    // set to clear is recorded, and a mark cleared and set again within one 5 ms step goes
    // unnoticed.
    bool marked = page->Keyboard->GETMARK(key) != 0;
    for (int64_t done = 0; done < ms; done += 5) {
      Run(5);
      const bool m = page->Keyboard->GETMARK(key) != 0;
      if (marked && !m) cleared.push_back(now);
      marked = m;
    }
  }

  std::unique_ptr<cvntest::FakeSynth> synth;
  TCvnHomeTuner* page = nullptr;
  // The key-click test compares against this starting value as a literal, so the two must change
  // together.
  int64_t now = 100000;
  size_t seen = 0;
  std::vector<Sent> trace;
};

TEST(TunerA4, TextsForOffsets) {
  // The texts follow 440 * 2^((100 * semitones + cents) / 1200), rounded to two decimals. For -5
  // and -50 that is 440 * 2^(-550 / 1200) = 320.24. The cases reach both ends of the two sliders.
  const struct {
    int32_t semitones, cents;
    const char* text;
  } cases[] = {{0, 0, "440.00"},  {1, 0, "466.16"},    {0, -50, "427.47"},
               {5, 0, "587.33"},  {-5, -50, "320.24"}, {0, 1, "440.25"},
               {-5, 0, "329.63"}, {0, 50, "452.89"},   {5, 50, "604.54"}};
  for (const auto& c : cases)
    EXPECT_EQ(TCvnHomeTuner::A4TEXT(c.semitones, c.cents), c.text) << c.semitones << " " << c.cents;
}

TEST_F(TunerPage, StartsAtConcertPitchWithTheDefaults) {
  MakeSynth();
  Open();
  EXPECT_TRUE(page->cbxTunerModeCP->Checked());
  EXPECT_FALSE(page->cbxTunerModeUser->Checked());
  EXPECT_EQ(page->cbxTunerModeCP->Caption(), "Concert Pitch: 440 Hz");
  EXPECT_EQ(page->cbxTunerModeUser->Caption(), "Custom: 440.00 Hz");
  EXPECT_EQ(page->btnA4->Caption(), "440 Hz");
  EXPECT_FALSE(page->tbSemitones->Enabled());
  EXPECT_FALSE(page->tbCents->Enabled());
  for (TLabel* l : {page->lbSemitonesTitle, page->lbCentsTitle, page->lbSemitonesValue,
                    page->lbCentsValue})
    EXPECT_EQ(l->Font().Color(), 0xC0C0C0);
  EXPECT_EQ(page->tbSemitones->Min(), -5);
  EXPECT_EQ(page->tbSemitones->Max(), 5);
  EXPECT_EQ(page->tbCents->Min(), -50);
  EXPECT_EQ(page->tbCents->Max(), 50);
  EXPECT_EQ(page->tbCents->Frequency(), 10);
  // Notes and marks are handled on this timer's ticks, which is where the 55 ms tolerances in the
  // tests below come from.
  EXPECT_EQ(page->Timer1->Interval(), 55u);
  EXPECT_FALSE(page->Timer1->Enabled());
  EXPECT_EQ(page->Keyboard->KeyLow, 21);
  EXPECT_EQ(page->Keyboard->KeyHigh, 100);
  EXPECT_TRUE(page->Keyboard->Hover);
  EXPECT_EQ(page->Keyboard->Parent(), page->Panel5);
  // Repeats off and three notes until the user chooses.
  EXPECT_TRUE(page->AutoRep->CanDisable());
  EXPECT_TRUE(page->AutoRep->Disabled());
  EXPECT_EQ(page->AutoRep->Number(), 3);
  EXPECT_EQ(page->AutoRep->NumberMin(), 0);
  EXPECT_EQ(page->AutoRep->NumberMax(), 10);
  // The spinner stays centred in its area.
  page->SetBounds(0, 0, 900, 600);
  EXPECT_EQ(page->AutoRep->Left(),
            (page->gbTuningHelper->Width() - page->AutoRep->Width()) / 2);
  EXPECT_EQ(page->gbTuningHelper->Width(), 900);
}

TEST_F(TunerPage, UserOffsetIsStoredShownAndSentToTheSynthesiser) {
  MakeSynth();
  Open();
  page->cbxTunerModeUser->Click();
  EXPECT_TRUE(page->cbxTunerModeUser->Checked());
  EXPECT_FALSE(page->cbxTunerModeCP->Checked());
  EXPECT_TRUE(page->tbSemitones->Enabled());
  EXPECT_EQ(page->lbCentsTitle->Font().Color(), 0x000000);
  page->tbSemitones->SetPosition(1);
  EXPECT_EQ(page->btnA4->Caption(), "466.16 Hz");
  EXPECT_EQ(page->cbxTunerModeUser->Caption(), "Custom: 466.16 Hz");
  EXPECT_EQ(page->lbSemitonesValue->Caption(), "+1");
  page->tbCents->SetPosition(-20);
  EXPECT_EQ(page->lbCentsValue->Caption(), "-20");
  EXPECT_FALSE(admin->GETTUNINGCONCERTPITCH());
  EXPECT_EQ(admin->GETTUNINGSEMITONES(), 1);
  EXPECT_EQ(admin->GETTUNINGCENT(), -20);
  EXPECT_EQ(THESYNTH->Coarse, 1);
  EXPECT_EQ(THESYNTH->Fine, -20);
  // Saved at once.
  const std::string saved = ReadData("users/unreg/user.cfg");
  EXPECT_NE(saved.find("semitones"), std::string::npos) << saved;

  // Back to concert pitch: the offset stays stored, the synthesiser plays
  // untransposed and the A4 button reads 440 Hz.
  page->cbxTunerModeCP->Click();
  EXPECT_TRUE(admin->GETTUNINGCONCERTPITCH());
  EXPECT_EQ(admin->GETTUNINGSEMITONES(), 1);
  EXPECT_EQ(THESYNTH->Coarse, 0);
  EXPECT_EQ(THESYNTH->Fine, 0);
  EXPECT_EQ(page->btnA4->Caption(), "440 Hz");
  EXPECT_FALSE(page->tbSemitones->Enabled());
  EXPECT_EQ(page->lbSemitonesValue->Font().Color(), 0xC0C0C0);
  // The stored offset still shows here although it is not in use: +1 semitone and -20 cents make
  // 80 cents, and 440 * 2^(80 / 1200) = 460.81.
  EXPECT_EQ(page->cbxTunerModeUser->Caption(), "Custom: 460.81 Hz");
}

TEST_F(TunerPage, StoredOffsetIsReadAtCreationWithoutWritingIt) {
  MakeSynth();
  admin->SETTUNINGCONCERTPITCH(false);
  admin->SETTUNINGSEMITONES(-5);
  admin->SETTUNINGCENT(-50);
  // Counted after the three setters, so that anything they sent is not blamed on the page.
  const size_t batches = synth->Batches.size();
  Open();
  EXPECT_TRUE(page->cbxTunerModeUser->Checked());
  EXPECT_EQ(page->tbSemitones->Position(), -5);
  EXPECT_EQ(page->tbCents->Position(), -50);
  EXPECT_EQ(page->btnA4->Caption(), "320.24 Hz");
  EXPECT_EQ(page->cbxTunerModeUser->Caption(), "Custom: 320.24 Hz");
  EXPECT_EQ(page->lbSemitonesValue->Caption(), "-5");
  // Building the page changed nothing and sent nothing.
  EXPECT_EQ(synth->Batches.size(), batches);
  EXPECT_EQ(admin->GETTUNINGSEMITONES(), -5);
}

TEST_F(TunerPage, RepeatsSpinnerStartsFromTheStoredOptions) {
  // Only "1" turns the repeats on; "yes" counts as off. A stored count below 2, missing or not a
  // number gives 3, while a usable count is shown even when the repeats are off, as with "0" and
  // "7".
  const struct {
    const char* rep;
    const char* reps;
    bool disabled;
    int32_t number;
  } cases[] = {{"1", "5", false, 5}, {"1", "0", false, 3}, {"1", "1", false, 3},
               {"1", nullptr, false, 3}, {"1", "x", false, 3}, {"0", "7", true, 7},
               {"yes", "2", true, 2}, {nullptr, nullptr, true, 3}};
  for (const auto& c : cases) {
    // Without this the options of the previous case would remain, and the cases with a null
    // pointer would not test a missing option.
    admin->FUserLocal->OPTIONS()->CLEARDATA(false);
    if (c.rep) Option("TuningRep", c.rep);
    if (c.reps) Option("TuningReps", c.reps);
    Open();
    EXPECT_EQ(page->AutoRep->Disabled(), c.disabled) << (c.rep ? c.rep : "-");
    EXPECT_EQ(page->AutoRep->Number(), c.number) << (c.reps ? c.reps : "-");
    // Reading them wrote nothing back.
    EXPECT_EQ(admin->FUserLocal->GETOPTION("TuningReps"), c.reps ? c.reps : "");
    RELEASEFRAME(page);
    page = nullptr;
  }
}

TEST_F(TunerPage, SpinnerChangesAreStored) {
  Open();
  page->AutoRep->SETDISABLED(false);
  EXPECT_EQ(admin->FUserLocal->GETOPTION("TuningRep"), "1");
  // Turning the repeats on stores the count as well, though the number itself was not touched.
  EXPECT_EQ(admin->FUserLocal->GETOPTION("TuningReps"), "3");
  page->AutoRep->SETNUMBER(6);
  EXPECT_EQ(admin->FUserLocal->GETOPTION("TuningReps"), "6");
  page->AutoRep->SETDISABLED(true);
  EXPECT_EQ(admin->FUserLocal->GETOPTION("TuningRep"), "0");
  EXPECT_NE(ReadData("users/unreg/user.cfg").find("TuningReps"), std::string::npos);
}

TEST_F(TunerPage, KeyClickSoundsItsNoteAsOftenAsTheSpinnerSays) {
  MakeSynth();
  Option("TuningRep", "1");
  Option("TuningReps", "3");
  Open();
  // A press on the key's middle, as the user gives it.
  page->Keyboard->BUILDKEYDATA();
  const TRect r = page->Keyboard->KEY(62)->KeyRect;
  // The middle is meant across the key only; the point lies 5 above the bottom edge, away from the
  // black keys on either side of this D.
  cvntest::Move(page->Keyboard->Widget(), (r.Left + r.Right) / 2, r.Bottom - 5);
  cvntest::Press(page->Keyboard->Widget(), (r.Left + r.Right) / 2, r.Bottom - 5);
  cvntest::Release(page->Keyboard->Widget(), (r.Left + r.Right) / 2, r.Bottom - 5);
  EXPECT_TRUE(THESYNTH->Playing);
  EXPECT_TRUE(page->Timer1->Enabled());
  std::vector<int64_t> cleared;
  // The three notes start within about 10.2 s and the last mark is gone by about 14.7 s. The
  // remaining time would reveal a fourth note, due at about 15 s.
  WatchMark(62, 20000, cleared);

  const std::vector<Sent> ons = Notes(true);
  ASSERT_EQ(ons.size(), 3u);
  for (const Sent& s : ons) EXPECT_EQ(s.Param, 80u * 256 + 62);
  // The press only queues the note; it sounds at the next timer tick.
  EXPECT_LE(ons[0].At - 100000, 55);
  for (size_t i = 1; i < ons.size(); ++i) {
    EXPECT_GE(ons[i].At - ons[i - 1].At, 5000);
    // A pause of 5000 ms can end only on a tick. Ticks of 55 ms pass it at the 91st, after 5005
    // ms, and one whole interval is the most that can be added.
    EXPECT_LE(ons[i].At - ons[i - 1].At, 5055);
  }
  // Each mark goes 4,400 to 4,455 ms after its note-on.
  ASSERT_EQ(cleared.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GE(cleared[i] - ons[i].At, 4400) << i;
    EXPECT_LE(cleared[i] - ons[i].At, 4455) << i;
  }
  // The last note was released; the timer idles.
  int offs = 0;
  // A parameter of exactly 62 is key 62 with velocity 0. Releases sent up to the moment of the
  // first note belong to the preparation and are left out.
  for (const Sent& s : Notes(false)) offs += s.Param == 62 && s.At > ons[0].At;
  EXPECT_EQ(offs, 3);
  EXPECT_EQ(page->CurrentNote, 0);
  EXPECT_TRUE(page->Timer1->Enabled());
  // The patch and the volume came first.
  bool patch = false, volume = false;
  for (const Sent& s : trace) {
    // Relies on the trace being in order of time. Events of the same 5 ms step as the first note
    // are still accepted, so the order within that step is not checked.
    if (s.At > ons[0].At) break;
    patch |= s.Type == snd::kMidiEventProgram && s.Param == 0;
    // Volume 90 percent on the MIDI scale, in whole numbers: 11430 / 100 = 114.
    volume |= s.Type == snd::kMidiEventVolume && s.Param == 90 * 127 / 100;
  }
  EXPECT_TRUE(patch);
  EXPECT_TRUE(volume);
}

TEST_F(TunerPage, RepeatsOffOrAtZeroSoundTheNoteOnce) {
  for (const char* rep : {"0", "1"}) {
    MakeSynth();
    Option("TuningRep", rep);
    Option("TuningReps", "4");
    Open();
    // Zero has to be set on the open page, because a stored "0" would be read as 3.
    if (std::string(rep) == "1") page->AutoRep->SETNUMBER(0);
    page->ONVKEY(page->Keyboard, mbLeft, 60);
    // Long enough for three more notes at 5 s intervals, had the stored count of 4 been used.
    Run(16000);
    EXPECT_EQ(Notes(true).size(), 1u) << rep;
    RELEASEFRAME(page);
    page = nullptr;
  }
}

TEST_F(TunerPage, A4SoundsUntilStop) {
  MakeSynth();
  Open();
  page->btnA4->Click();
  // No Run is needed first: the A4 button sends its note within the click, without waiting for a
  // tick.
  Collect();
  // What the click's own stop sent does not count.
  trace.erase(trace.begin(), std::find_if(trace.begin(), trace.end(), [](const Sent& s) {
                // The program change marks where the new note's own events begin. If there were
                // none, the whole trace would be erased and the next assertion would fail.
                return s.Type == snd::kMidiEventProgram;
              }));
  ASSERT_EQ(Notes(true).size(), 1u);
  EXPECT_EQ(Notes(true)[0].Param, 80u * 256 + 69);
  EXPECT_EQ(page->CurrentNote, 69);
  Run(30000);
  EXPECT_TRUE(Notes(false).empty());
  EXPECT_TRUE(THESYNTH->Playing);
  page->btnUtStop->Click();
  Collect();
  EXPECT_FALSE(THESYNTH->Playing);
  EXPECT_EQ(page->CurrentNote, 0);
  // The channel was silenced.
  EXPECT_FALSE(Notes(false).empty());
}

TEST_F(TunerPage, CentsChangeKeepsTheNoteASemitoneChangeStopsIt) {
  MakeSynth();
  Option("TuningRep", "1");
  Option("TuningReps", "2");
  Open();
  page->cbxTunerModeUser->Click();
  page->ONVKEY(page->Keyboard, mbLeft, 57);
  // Covers the first tick at 55 ms, so the note is sounding when the sliders move.
  Run(100);
  ASSERT_EQ(page->CurrentNote, 57);
  page->tbCents->SetPosition(30);
  EXPECT_TRUE(THESYNTH->Playing);
  EXPECT_EQ(page->CurrentNote, 57);
  EXPECT_EQ(THESYNTH->Fine, 30);
  EXPECT_EQ(page->Keyboard->GETMARK(57), 6);
  page->tbSemitones->SetPosition(-2);
  EXPECT_FALSE(THESYNTH->Playing);
  EXPECT_EQ(page->CurrentNote, 0);
  // One repeat was still waiting; the semitone change has to drop it along with the sounding note.
  EXPECT_TRUE(page->Queue.empty());
  EXPECT_FALSE(page->Timer1->Enabled());
  EXPECT_EQ(page->Keyboard->GETMARK(57), 0);
  EXPECT_EQ(THESYNTH->Coarse, -2);
}

TEST_F(TunerPage, RoundStopButtonEndsTheRepeats) {
  MakeSynth();
  Option("TuningRep", "1");
  Option("TuningReps", "5");
  Open();
  page->ONVKEY(page->Keyboard, mbLeft, 64);
  // Time for the first two notes, the second at 5.11 s at the latest, but not for the third at
  // about 10 s.
  Run(6000);
  ASSERT_EQ(Notes(true).size(), 2u);
  page->btnTunerStopRound->Click();
  // The other three of the five notes would all have fallen into this time.
  Run(20000);
  EXPECT_EQ(Notes(true).size(), 2u);
  EXPECT_FALSE(THESYNTH->Playing);
  EXPECT_EQ(page->Keyboard->GETMARK(64), 0);
  // Escape stops it too, through the page base.
  page->ONVKEY(page->Keyboard, mbLeft, 64);
  Run(100);
  EXPECT_TRUE(page->ONESCAPE());
  EXPECT_FALSE(THESYNTH->Playing);
}

// MakeSynth is not called, so THESYNTH stays null. The key is still marked by the timer, and STOP
// answers false.
TEST_F(TunerPage, WithoutASynthesiserThePageStillWorks) {
  Open();
  page->btnA4->Click();
  page->ONVKEY(page->Keyboard, mbLeft, 60);
  Run(200);
  EXPECT_EQ(page->Keyboard->GETMARK(60), 6);
  EXPECT_FALSE(page->STOP());
}

// The pitch of A4 rendered offline, in Hz.
double RenderedA4(TCvnHomeTuner* page) {
  page->btnA4->Click();
  // Two seconds of stereo: 88200 frames of two samples, 176400 floats. The render call below is
  // given frames, not samples.
  std::vector<float> out(size_t(44100) * 2 * 2);
  snd::EngineRender(44100 * 2, out.data());
  // A4 sounds until it is stopped, so it is ended here before the next measurement.
  page->STOP();
  return cvntest::PitchEstimate(out, 44100, 44100 / 2, 44100 * 3 / 2, 0, 200, 1000);
}

TEST_F(TunerPage, RenderedA4FollowsTheOffset) {
  MakeSynth(kFont);
  Open();
  const double concert = RenderedA4(page);
  // Guards the logarithm below, which has no usable value for a pitch of zero or less.
  ASSERT_GT(concert, 0);
  // The difference in cents; 15 cents around 440 Hz allow about 436.2 to 443.8 Hz.
  EXPECT_NEAR(1200 * std::log2(concert / 440.0), 0, 15);
  page->cbxTunerModeUser->Click();
  page->tbSemitones->SetPosition(1);
  const double raised = RenderedA4(page);
  ASSERT_GT(raised, 0);
  // Compared with the measured concert pitch instead of 440 Hz, so a constant deviation of the
  // font cancels out. One semitone is 100 cents.
  EXPECT_NEAR(1200 * std::log2(raised / concert), 100, 10);
}

TEST_F(TunerPage, Picture) {
  MakeSynth();
  Open();
  page->cbxTunerModeUser->Click();
  page->tbSemitones->SetPosition(1);
  page->tbCents->SetPosition(-20);
  page->ONVKEY(page->Keyboard, mbLeft, 60);
  // Just past the first 55 ms tick, so the picture shows the page with the note started.
  Run(60);
  form->SetBounds(0, 0, 760, 600);
  form->Show();
  page->SetVisible(true);
  Pump();
  const QImage img = page->Widget()->grab().toImage();
  EXPECT_TRUE(cvntest::MatchesGolden(img, "tests/home/golden/tuning_page.png", {8, 0.02}));
}

}  // namespace
}  // namespace hometest
