// The synthesiser's queue, cursor and transport against the queue and the
// batches sent, and a few offline renders through TimGM6mb.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "platform/sound/sound.h"
#include "tests/shell/shell_log.h"
#include "tests/support/audio_measure.h"
#include "tests/support/temp_dir.h"

namespace snd = platform::sound;

namespace {

// The font is read from the system's folder, so the tests that listen to the output need it
// installed there.
const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The result is interleaved stereo, two floats for each frame. Rendering is also what makes time
// pass: 44100 frames move the synthesiser on by one second.
std::vector<float> Render(uint32_t frames) {
  std::vector<float> out(size_t(frames) * 2);
  snd::EngineRender(frames, out.data());
  return out;
}

class SynthTest : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    log = std::make_unique<shelltest::TestLog>(tmp.Path());
    appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
    BASSOPEN(-1);
    BASSSETMASTERVOL100(70);
    synth = std::make_unique<TBassSynth2>(nullptr, kFont);
    // The spy copies each batch, because the pointer is good only during the call. It is set after
    // the synthesiser is built, so batches holds nothing sent while building it.
    appbassmidi::SETFLUSHSPY([this](const snd::TMidiEvent* e, size_t n) { batches.emplace_back(e, e + n); });
  }
  void TearDown() override {
    // The spy writes into this fixture, so it is removed before the synthesiser closes and the
    // members go.
    appbassmidi::SETFLUSHSPY(nullptr);
    synth.reset();
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER(nullptr);
  }
  std::unique_ptr<shelltest::TestLog> log;
  std::unique_ptr<TBassSynth2> synth;
  std::vector<std::vector<snd::TMidiEvent>> batches;
};

TEST_F(SynthTest, QueueCursorCases) {
  struct Step {
    int32_t Num, Den, Beat, Clik;
  };
  // A beat has 720 cliks, so a third is 240. Three thirds carry into beat 1 with nothing left
  // over, and two steps back, -480, become beat -1 plus 240. A denominator of 0 moves nothing.
  const std::vector<std::vector<Step>> runs = {
      {{1, 3, 0, 240}, {1, 3, 0, 480}, {1, 3, 1, 0}},
      {{-1, 3, 0, -240}, {-1, 3, -1, 240}},
      {{5, 0, 0, 0}},
  };
  for (const auto& run : runs) {
    synth->QSTART(0, 0, 0);
    for (const Step& s : run) {
      synth->QADVANCE(s.Num, s.Den);
      EXPECT_EQ(synth->Beat, s.Beat) << s.Num << "/" << s.Den;
      EXPECT_EQ(synth->Clik, s.Clik) << s.Num << "/" << s.Den;
    }
  }
  // Beat 4 stands at tick 10000, so beat 5 is 10720. An offset of -1000 cliks takes off only 720,
  // giving 10000 and not 9720, while beat 3 still lies before the start at 9280.
  synth->QSTART(10000, 4, 0);
  EXPECT_EQ(synth->BC2T(5, 0), 10720u);
  EXPECT_EQ(synth->BC2T(5, -1000), 10000u);
  EXPECT_EQ(synth->BC2T(3, 0), 9280u);
  EXPECT_EQ(CLIKFRACTION(1, 3), 240);
  EXPECT_EQ(CLIKFRACTION(1, 0), 0);
}

TEST_F(SynthTest, QTempoQueuesFortyEventsOneClikBeforeTheCursor) {
  // Two beats are 1440 ticks, and one clik earlier is 5000 + 1439. At the very start there is no
  // room for that clik, and the events stay on 5000.
  for (const auto& [beat, tick] : {std::pair{2, 5000u + 1439u}, std::pair{0, 5000u}}) {
    synth->QueueCount = 0;
    synth->QSTART(5000, 0, 0);
    synth->QADVANCE(beat);
    synth->QTEMPO(120, 0);
    ASSERT_EQ(synth->QueueCount, 40);
    for (int c = 0; c < 40; ++c) {
      EXPECT_EQ(synth->Queue[size_t(c)].Type, 62u);
      // The tempo is stored as microseconds per beat: 60000000 / 120 = 500000. Each of the
      // channels 0 to 39 gets its own event.
      EXPECT_EQ(synth->Queue[size_t(c)].Param, 500000u);
      EXPECT_EQ(synth->Queue[size_t(c)].Channel, uint32_t(c));
      EXPECT_EQ(synth->Queue[size_t(c)].Tick, tick);
    }
  }
}

TEST_F(SynthTest, The1025thEventSends1024InOneBatch) {
  for (int i = 0; i < 1025; ++i) synth->NOTE(0, 60, 0, 0, i);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].size(), 1024u);
  // The queue holds 1024 events. The next one first sends the full queue and is then stored alone,
  // so no event is lost.
  EXPECT_EQ(synth->QueueCount, 1);
}

TEST_F(SynthTest, WritersScaleTheirValues) {
  struct Case {
    uint32_t (TBassSynth2::*Write)(int32_t, int32_t, int32_t, int32_t);
    int32_t Value;
    uint32_t Param;
  };
  // Bend maps -200..200 to 0..16383 with 8192 as the middle: 100 gives 8192 + 4096 = 12288, and
  // the top is held at 16383. Pan has its middle at 64, volume 50 is 63.5 cut to 63, and 200 of
  // 128 stops at 127.
  const Case cases[] = {{&TBassSynth2::PITCH, 200, 16383}, {&TBassSynth2::PITCH, -200, 0},
                        {&TBassSynth2::PITCH, 100, 12288}, {&TBassSynth2::PAN100, 100, 127},
                        {&TBassSynth2::PAN100, -100, 0},   {&TBassSynth2::PAN100, 0, 64},
                        {&TBassSynth2::VOL100, 50, 63},    {&TBassSynth2::VOL128, 200, 127}};
  for (const Case& c : cases) {
    // Emptying the queue by hand lets each case find its event at index 0.
    synth->QueueCount = 0;
    (synth.get()->*c.Write)(3, c.Value, 0, 0);
    ASSERT_EQ(synth->QueueCount, 1);
    EXPECT_EQ(synth->Queue[0].Param, c.Param) << c.Value;
  }
  synth->QueueCount = 0;
  synth->QSTART(0, 0, 0);
  EXPECT_EQ(synth->QNOTE(0, 0, 100, 0), 0u);
  EXPECT_EQ(synth->CHORD("", 0, 100, 1, 0), 0u);
  EXPECT_EQ(synth->QueueCount, 0);
  // With velocity 0 there is nothing to end later, so one event is queued. With velocity 90 an on
  // and an off are added, making three.
  synth->NOTELEN(0, 60, 0, 0, 0, 1, 0);
  EXPECT_EQ(synth->QueueCount, 1);
  synth->NOTELEN(0, 60, 90, 0, 0, 1, 0);
  ASSERT_EQ(synth->QueueCount, 3);
  // A note of one beat ends 3 ticks early, 720 - 3 = 717. Its Param is the bare key 60 with no
  // velocity in it.
  EXPECT_EQ(synth->Queue[2].Tick, 717u);
  EXPECT_EQ(synth->Queue[2].Param, 60u);
}

TEST_F(SynthTest, TransportSpeedAndTicks) {
  ASSERT_TRUE(synth->START(false, false, 0));
  // A speed of 0 is replaced by 10000, the normal speed.
  EXPECT_EQ(synth->Speed, 10000);
  EXPECT_FALSE(synth->START(false, false, 10000));
  const int64_t sent = appbassmidi::SPEEDSSENT();
  synth->SETSPEED(8000, false);
  // Repeating the same speed sends nothing, so two calls add one. Passing true sends it even when
  // it is unchanged.
  synth->SETSPEED(8000, false);
  EXPECT_EQ(appbassmidi::SPEEDSSENT(), sent + 1);
  synth->SETSPEED(8000, true);
  EXPECT_EQ(appbassmidi::SPEEDSSENT(), sent + 2);
  synth->ADDTEMPO(120, 0);
  // At 120 beats a minute 1440 ticks pass in a second, so 5 ms are 7.2 ticks, cut to 7.
  EXPECT_EQ(synth->GETTICK(5) - synth->GETTICK(0), 7u);
  // With no tempo the milliseconds ahead count for nothing, and both calls give the current tick.
  synth->fTempo = 0;
  EXPECT_EQ(synth->GETTICK(5), synth->GETTICK(0));
  EXPECT_TRUE(synth->STOP());
  EXPECT_FALSE(synth->STOP());
}

TEST_F(SynthTest, TuningRaisesMelodicChannelsAndRestartDropsTheLastRun) {
  ASSERT_TRUE(synth->START(false, false, 10000));
  synth->SETTUNING(1, 0);
  synth->QSTART(synth->GETTICK(0), 0, 0);
  synth->QPATCH(0, 73, 0);  // a flute
  synth->QNOTE(0, 69, 100, 10);
  synth->QNOTE(34, 38, 110, 10);
  synth->FLUSH();
  const auto out = Render(44100);
  // One semitone above 440 Hz is 466.16 Hz, allowed to be off by about 20 cents. Measuring from
  // frame 22050 leaves the attacks of both notes out.
  EXPECT_NEAR(cvntest::PitchEstimate(out, 44100, 22050, 40000), 466.16, 466.16 * 0.012);
  // Notes queued for later, then a restart: they never sound.
  synth->NOTE(0, 60, 100, 8, 0);
  // The flush matters: the note has already left the queue for the stream, so emptying the queue
  // alone would not keep it from sounding.
  synth->FLUSH();
  synth->STOP();
  Render(44100);
  ASSERT_TRUE(synth->START(false, false, 10000));
  Render(256);
  // Ticks count from zero again after a restart. 256 frames at 720 ticks a second are about 4.
  EXPECT_LT(synth->GETTICK(0), 10u);
  const auto later = Render(10 * 44100);
  // The old note was due eight beats on, 8 s at 60 beats a minute, and so would fall between
  // second 4 and 10. The first 4 s are skipped so that fading tails do not count.
  EXPECT_LT(cvntest::Levels(later, 4 * 44100).PeakLeft, 1e-6);
}

TEST_F(SynthTest, DumpListsItsLinesInOrder) {
  std::vector<std::string> list;
  synth->DUMP(list);
  ASSERT_GT(list.size(), 140u);
  EXPECT_EQ(list.front(), "<pre>");
  EXPECT_EQ(list.back(), "</pre>");
  EXPECT_EQ(list[1], "HMidiStream = " + std::to_string(synth->HMidiStream));
  EXPECT_EQ(list[3], "Playing = NO");
  // The lambda gives the index of the first line beginning with head, or list.size() when there is
  // none. The last check of this test uses that to show that a line exists.
  const auto at = [&](const std::string& head) {
    return std::find_if(list.begin(), list.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }) -
           list.begin();
  };
  EXPECT_LT(at("Font.presets="), at("Font.0000x0000="));
  EXPECT_LT(at("BASS.freq=44100"), at("Device.Count=1"));
  EXPECT_EQ(at("Device.Count=1") + 1, at("Device.0=No sound,,5"));
  EXPECT_LT(at("Device.0="), at("Device.Selected=0"));
  EXPECT_LT(at("Device.Selected=0"), at("BASS_GetVolume/100=100"));
  EXPECT_LT(size_t(at("Font.0000x0025=")), list.size());
}

TEST_F(SynthTest, BrokenFontsAndNoEngine) {
  // A font that cannot be loaded leaves the handle at 0 and a line in the log, and the synthesiser
  // object stays usable for the calls that follow.
  synth->LOADSF("@0", 0xB0000);
  EXPECT_EQ(synth->HMidiFont, 0u);
  EXPECT_NE(log->Text().find("MIDI font @0 cannot be loaded"), std::string::npos);
  synth.reset();
  // The engine is shut down between two synthesisers, so the second is built with none. It has no
  // stream, refuses to start and answers tick 0 even for 100 ms ahead.
  appbass::SHUTDOWN();
  synth = std::make_unique<TBassSynth2>(nullptr, kFont);
  EXPECT_EQ(synth->HMidiStream, 0u);
  EXPECT_FALSE(synth->START(false, false, 10000));
  EXPECT_EQ(synth->GETTICK(100), 0u);
  EXPECT_GE(log->Find("ERROR: MIDI STREAM NOT OPEN"), 0);
  EXPECT_GE(log->Find("ERROR: START: there is no MIDI stream"), 0);
}

}  // namespace

namespace {

// Named callbacks on the offline clock; the test calls the delivery step.
class SynthCallbackTest : public SynthTest {
protected:
  void SetUp() override {
    // Manual timers come first, before the synthesiser exists, so its delivery timer never fires
    // between the steps a test makes.
    TTimer::SETMANUALMODE(true);
    SynthTest::SetUp();
    ASSERT_TRUE(synth->START(false, false, 10000));
    synth->ADDTEMPO(60, 0);  // 720 ticks a second
    // The tempo must be sent before QSTART reads the tick, so that the beats of the test are
    // counted at 720 ticks a second.
    synth->FLUSH();
    synth->QSTART(synth->GETTICK(0), 0, 0);
  }
  void TearDown() override {
    SynthTest::TearDown();
    TTimer::SETMANUALMODE(false);
  }
  void Install() {
    synth->SETONCALLBACKS([this](const std::string& text, int64_t late) {
      // The text is noted before onCall runs, so a handler that throws still leaves its text in
      // got.
      got.push_back(text);
      lateness.push_back(late);
      if (onCall) onCall(text);
      return true;
    });
  }
  std::vector<std::string> got;
  std::vector<int64_t> lateness;
  std::function<void(const std::string&)> onCall;
};

TEST_F(SynthCallbackTest, SameTickTextsArriveInOrderATickApartAndATextTwiceOnce) {
  Install();
  EXPECT_EQ(synth->CALLBACKS("A", 1, 0), 720u);
  EXPECT_EQ(synth->CALLBACKS("B", 1, 0), 720u);
  EXPECT_EQ(synth->CALLBACKS("A", 1, 0), 720u);
  // The key is the tick as eight hex digits followed by the text, so the set sorts by time. 720 is
  // 2D0; B finds that tick taken and moves to 2D1, although all three calls return 720. The second
  // A falls on the first.
  EXPECT_EQ(synth->PendingCallbacks, (std::set<std::string>{"000002D0A", "000002D1B"}));
  // Half a second is tick 360, before 720. The next render brings it to tick 900, some 250 ms late
  // for A.
  Render(44100 / 2);
  synth->DELIVERYSTEP();
  EXPECT_TRUE(got.empty());
  Render(44100 * 3 / 4);
  synth->DELIVERYSTEP();
  ASSERT_EQ(got, (std::vector<std::string>{"A", "B"}));
  EXPECT_GE(lateness[0], 5);
  EXPECT_LT(lateness[0], 400);
  EXPECT_EQ(lateness[0] - lateness[1], 1);  // B one tick later: 1.4 ms
  EXPECT_TRUE(synth->PendingCallbacks.empty());
}

TEST_F(SynthCallbackTest, ACallbackDueExactlyFiveMillisecondsAheadComesInThisPass) {
  Install();
  Render(4410);
  // The step looks 5 ms ahead with the same GETTICK(5), so this tick is the last one to be
  // delivered, and a single tick more has to wait.
  const uint32_t due = synth->GETTICK(5);
  synth->ADDCALLBACKS("now", due);
  synth->ADDCALLBACKS("later", due + 1);
  synth->DELIVERYSTEP();
  EXPECT_EQ(got, std::vector<std::string>{"now"});
}

TEST_F(SynthCallbackTest, WithoutAHandlerNothingArrivesAndStopDropsThem) {
  synth->CALLBACKS("A", 0, 10);
  Render(44100);
  synth->DELIVERYSTEP();
  // Tick 10 is long past after a second, but without a handler the entry is kept instead of being
  // thrown away.
  EXPECT_EQ(synth->PendingCallbacks.size(), 1u);
  synth->STOP();
  EXPECT_TRUE(synth->PendingCallbacks.empty());
}

TEST_F(SynthCallbackTest, AHandlerCallingStopGetsTheRestOfThePassOnly) {
  Install();
  onCall = [this](const std::string& t) {
    if (t == "A") synth->STOP();
  };
  synth->CALLBACKS("A", 0, 10);
  synth->CALLBACKS("B", 0, 20);
  synth->CALLBACKS("C", 5, 0);
  Render(44100 / 2);
  synth->DELIVERYSTEP();
  // B was due in the pass that was running and still arrives. C lies at tick 3600, ten times past
  // the 360 reached, and is dropped by the stop.
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(synth->CallbackTimer, nullptr);
  EXPECT_FALSE(synth->OnCallbacks);
}

TEST_F(SynthCallbackTest, AFailingHandlerGetsItsTextOnceMoreThenTheNextEntryFlows) {
  Install();
  onCall = [](const std::string& t) {
    if (t == "A") throw std::runtime_error("handler failed");
  };
  synth->CALLBACKS("A", 0, 10);
  synth->CALLBACKS("B", 0, 20);
  Render(44100 / 2);
  synth->DELIVERYSTEP();
  // The exception ends the pass with A still waiting, so B is held back. The second step tries A
  // once more, gives it up when it fails again and goes on to B.
  EXPECT_EQ(got, std::vector<std::string>{"A"});
  synth->DELIVERYSTEP();
  EXPECT_EQ(got, (std::vector<std::string>{"A", "A", "B"}));
  EXPECT_NE(log->Text().find("TheSynth callback: A"), std::string::npos);
  // The depth is back at 0 although the handler left by an exception twice. If it stayed raised,
  // the synthesiser would seem to be still inside a delivery.
  EXPECT_EQ(synth->DeliveryDepth, 0);
}

TEST(CallbackTimer, ATimerReleasedInItsOwnEventIsFreedAfterIt) {
  TTimer::SETMANUALMODE(true);
  // The timer frees itself after the event, so the test must neither delete t nor touch it once
  // ADVANCE has returned.
  auto* t = new TTimer(nullptr);
  int calls = 0;
  t->SetInterval(10);
  t->OnTimer = [&](TObject*) {
    ++calls;
    t->Release();
    EXPECT_TRUE(t->InEvent());  // still alive here
  };
  TTimer::ADVANCE(10);
  EXPECT_EQ(calls, 1);
  // With an interval of 10 a living timer would fire ten more times here.
  TTimer::ADVANCE(100);  // freed: no further ticks
  EXPECT_EQ(calls, 1);
  TTimer::SETMANUALMODE(false);
}

}  // namespace

namespace {

// Frames where the peak of a 256-frame block rises to twice the block
// before it (and above floor): the attacks of percussive notes.
std::vector<int64_t> BlockAttacks(const std::vector<float>& stereo, double floor) {
  std::vector<int64_t> out;
  double before = 0;
  // Only whole blocks of 256 frames are read, and a shorter rest at the end is left out. An attack
  // is therefore placed at the start of its block, up to 255 frames early.
  for (size_t b = 0; (b + 1) * 256 <= stereo.size() / 2; ++b) {
    const double peak = cvntest::Levels(stereo, b * 256, (b + 1) * 256).PeakLeft;
    // After a peak of 0.001 a block of 0.003 counts, while 0.005 after 0.003 does not. The
    // comparison is with the block just before, so a steady or fading tone gives no attacks.
    if (peak > floor && peak > 2 * before) out.push_back(int64_t(b * 256));
    before = peak;
  }
  return out;
}

TEST_F(SynthTest, TheRiffsHiHatSoundsAtTheFramesOfItsTicks) {
  for (const int32_t speed : {10000, 5000}) {
    // A fresh engine and synthesiser each time: no tails of the last run.
    synth.reset();
    appbass::SHUTDOWN();
    BASSOPEN(-1);
    synth = std::make_unique<TBassSynth2>(nullptr, kFont);
    ASSERT_TRUE(synth->START(false, false, speed));
    synth->SMOKEONTHEWATER();
    // Only the drums: the other channels silenced at the riff's first tick.
    for (int32_t c = 1; c <= 5; ++c) synth->VOL128(c, 0, 0, 0);
    synth->FLUSH();
    // At speed 5000 the music takes twice as long, so 6 s are rendered instead of 3 and both runs
    // hear the same part of the riff.
    const auto out = Render(uint32_t(44100 * 3 * 10000 / speed));
    const auto attacks = BlockAttacks(out, 0.0005);

    // 300 ms at 60 beats a minute (the stream's first tempo) to the base
    // tick, then sixteenths at 112 beats a minute.
    const double scale = 10000.0 / speed;
    // At normal speed the first beat lies at frame 13230 and a sixteenth lasts 5906.25 frames. At
    // half speed both double.
    const double first = 0.3 * 44100 * scale, sixteenth = 60.0 / 112 / 4 * 44100 * scale;
    // A closed hi-hat right after the open one on the beat is masked by it;
    // every attack heard stands on a sixteenth.
    ASSERT_GE(attacks.size(), 8u) << speed;
    EXPECT_NEAR(double(attacks[0]), first, 256.0) << speed;
    for (const int64_t a : attacks) {
      // k is the nearest sixteenth, so an attack could be up to 2953 frames away from it. Allowing
      // 256, one block, keeps the check strict.
      const double k = std::round((double(a) - first) / sixteenth);
      EXPECT_NEAR(double(a), first + k * sixteenth, 256.0) << speed << " attack at " << a;
    }
  }
}

}  // namespace

namespace {

// The writers' effect on what sounds: a flute's A4 on channel 0.
TEST_F(SynthTest, PanVolumeAndBendAsHeard) {
  struct Case {
    const char* Name;
    std::function<void(TBassSynth2&)> Write;
    std::function<void(const std::vector<float>&)> Check;
  };
  const Case cases[] = {
      {"pan -100", [](TBassSynth2& s) { s.QPAN100(0, -100); },
       [](const std::vector<float>& out) {
         const auto l = cvntest::Levels(out, 4410);
         EXPECT_GT(l.RmsLeft, 1e-3);
         // The reverb returns on both sides: a flute keeps about 7.5 : 1.
         EXPECT_GE(l.RmsLeft, 5 * l.RmsRight);
       }},
      {"volume 0", [](TBassSynth2& s) { s.QVOL100(0, 0, 0); },
       [](const std::vector<float>& out) { EXPECT_LT(cvntest::Levels(out).PeakLeft, 1e-4); }},
      {"bend +200", [](TBassSynth2& s) { s.QPITCH(0, 200); },
       [](const std::vector<float>& out) {
         // 2 semitones up from 440 Hz, within 20 cents.
         EXPECT_NEAR(cvntest::PitchEstimate(out, 44100, 11025, 33075), 493.88, 493.88 * 0.0116);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // STOP comes before every START because a running synthesiser refuses to start again. On the
    // first case it has nothing to stop.
    synth->STOP();
    ASSERT_TRUE(synth->START(false, false, 10000));
    synth->QSTART(synth->GETTICK(0), 0, 0);
    synth->QPATCH(0, 73, 0);
    // The setting is queued between the patch and the note, so it already holds when the note
    // begins.
    c.Write(*synth);
    synth->QNOTE(0, 69, 100, 10);
    synth->FLUSH();
    c.Check(Render(44100));
    // Pan, volume and bend belong to the channel and would carry over into the next case. They are
    // set back to neutral, and a second is rendered so that they take effect and the tail fades.
    synth->SILENCE(0);
    synth->QSTART(synth->GETTICK(0), 0, 0);
    synth->QPAN100(0, 0);
    synth->QVOL100(0, 100, 0);
    synth->QPITCH(0, 0);
    synth->FLUSH();
    Render(44100);
  }
}

TEST_F(SynthTest, ANoteFlushedAtTheCurrentTickSoundsWithinABlock) {
  ASSERT_TRUE(synth->START(false, false, 10000));
  Render(18 * 256);  // whole blocks: the tick read is where the output stands
  synth->QSTART(synth->GETTICK(0), 0, 0);
  synth->NOTE(0, 60, 110, 0, 0);
  synth->FLUSH();
  const auto out = Render(4410);
  const auto on = cvntest::OnsetFrames(out, 1e-4f, 1);
  ASSERT_FALSE(on.empty());
  // The note is due at the tick already reached. It must not be dropped as late, and it has to be
  // heard within the first 256 frames.
  EXPECT_LT(on[0], 256);
}

TEST_F(SynthTest, TuningLeavesTheDrumChannelsAlone) {
  ASSERT_TRUE(synth->START(false, false, 10000));
  synth->SETTUNING(1, 0);
  // The batch is there without a FLUSH, as SETTUNING sends its events itself. 66 events make two
  // for each of the channels 0 to 32, and drum channels such as 34 get none.
  for (const auto& e : batches.back()) EXPECT_LE(e.Channel, 32u);
  EXPECT_EQ(batches.back().size(), 66u);
}

}  // namespace
