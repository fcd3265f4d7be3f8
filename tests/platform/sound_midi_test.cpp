// MIDI streams over FluidSynth with Debian's TimGM6mb, rendered offline.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sound/sound.h"
#include "platform/sound/sound_midi.h"
#include "tests/platform/sound_test_util.h"
#include "tests/support/audio_measure.h"
#include "tests/support/temp_dir.h"

namespace snd = platform::sound;
using cvntest::Render;

namespace {

// Plays short lists of MIDI events through a stream and measures the sound that comes out. The
// fixture opens the engine offline and makes this font the default; Stream() starts a stream that
// has its channels set up but no notes, Send() adds events, and Render() moves time on. Event
// ticks count from the start of the stream, not from the moment of sending. At 720 ticks and 44100
// frames a second, one tick is 61.25 frames, which is how the tests turn ticks into expected
// frames.
const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// FluidSynth's reverb leaves values near 1e-8 in a silent stream: below
// -120 dB counts as silence.
constexpr double kSilence = 1e-6;

// The arguments are not in the order of the struct: channel comes before param here, but param
// before channel in TMidiEvent.
snd::TMidiEvent Ev(uint32_t type, uint32_t channel, uint32_t param, uint32_t tick) {
  return snd::TMidiEvent{type, param, channel, tick, 0};
}
// The note is in the low byte and the velocity above it: note 60 at velocity 100 is 100 * 256 + 60
// = 25660. Velocity 0 releases the note.
snd::TMidiEvent Note(uint32_t channel, uint32_t note, uint32_t vel, uint32_t tick) {
  return Ev(snd::kMidiEventNote, channel, vel * 256 + note, tick);
}

class SoundMidiTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(snd::EngineInitOffline());
    font = snd::MidiFontLoad(kFont);
    ASSERT_NE(font, 0u);
    ASSERT_TRUE(snd::MidiSetDefaultFont(font));
  }
  void TearDown() override {
    // The engine goes first, so that no stream is still playing the font when it is freed. The
    // default is cleared before that too.
    snd::EngineFree();
    snd::MidiSetDefaultFont(0);
    snd::MidiFontFree(font);
  }
  // A stream at 60 beats per minute (720 ticks a second) with drums on
  // channels 33..39, playing.
  uint32_t Stream() {
    std::vector<snd::TMidiEvent> init;
    // The tempo is in microseconds per beat, so 1000000 is one beat a second; with the 720 ticks
    // per beat given below, a tick lasts 1/720 second.
    for (uint32_t c = 0; c < 40; ++c) init.push_back(Ev(snd::kMidiEventTempo, c, 1000000, 0));
    for (uint32_t c = 33; c < 40; ++c) init.push_back(Ev(snd::kMidiEventDrums, c, 1, 0));
    // The end event carries the largest tick there is, about 69 days away at this tempo, so the
    // stream does not reach it during a test.
    init.push_back(Ev(snd::kMidiEventEnd, 0, 0, 0xFFFFFFFFu));
    const uint32_t s = snd::MidiStreamCreate(init.data(), init.size(), 720);
    EXPECT_NE(s, 0u);
    EXPECT_TRUE(snd::ChannelPlay(s, true));
    return s;
  }
  // A failed ASSERT in here returns from this helper, not from the test that called it.
  static void Send(uint32_t s, std::vector<snd::TMidiEvent> events) {
    ASSERT_TRUE(snd::MidiStreamEvents(s, events.data(), events.size()));
  }
  uint32_t font = 0;
};

TEST_F(SoundMidiTest, ANoteSoundsAtTheFrameOfItsTickAndOnlyThen) {
  const uint32_t s = Stream();
  // Tick 720 is one second, frame 44100, and the release at 1080 comes half a second later. The
  // first second must therefore be silent.
  Send(s, {Note(0, 60, 100, 720), Note(0, 60, 0, 1080)});
  const auto out = Render(2 * 44100);
  EXPECT_LT(cvntest::Levels(out, 0, 44100).PeakLeft, kSilence);
  const auto on = cvntest::OnsetFrames(out, 0.001f, 1000);
  ASSERT_FALSE(on.empty());
  EXPECT_NEAR(double(on[0]), 44100.0, 256.0);
  // Two seconds are 1440 ticks. The 5 ticks allowed are about 306 frames, a little more than one
  // 256-frame block.
  EXPECT_NEAR(double(snd::MidiStreamGetTick(s)), 1440.0, 5.0);
}

// Once a note and the reverb's tail have died away the synthesiser rests:
// the stream gives exact silence (a running synthesiser leaves values near
// 1e-8), its ticks go on, and the next note sounds at the frame of its tick.
TEST_F(SoundMidiTest, AQuietStreamRestsAndTheNextNoteSoundsOnItsTick) {
  const uint32_t s = Stream();
  Send(s, {Note(0, 60, 100, 0), Note(0, 60, 0, 360)});
  const auto out = Render(8 * 44100);
  EXPECT_GT(cvntest::Levels(out, 0, 22050).PeakLeft, 0.01);
  const auto rest = cvntest::Levels(out, 6 * 44100, 8 * 44100);
  EXPECT_EQ(rest.PeakLeft, 0.0);
  EXPECT_EQ(rest.PeakRight, 0.0);
  EXPECT_NEAR(double(snd::MidiStreamGetTick(s)), 8.0 * 720, 5.0);
  // Tick 6120 is 8.5 seconds into the stream. Eight seconds are already rendered, so the note is
  // due half a second into the next render, at frame 22050.
  Send(s, {Note(0, 64, 100, 8 * 720 + 360)});
  const auto on = cvntest::OnsetFrames(Render(44100), 0.001f, 1000);
  ASSERT_FALSE(on.empty());
  EXPECT_NEAR(double(on[0]), 22050.0, 256.0);
}

TEST_F(SoundMidiTest, HalfSpeedPlaysTheSameTickTwiceAsLate) {
  const uint32_t s = Stream();
  // 5000 halves the speed, so 720 ticks take two seconds, 88200 frames.
  ASSERT_TRUE(snd::MidiStreamSetSpeed(s, 5000));
  Send(s, {Note(0, 60, 100, 720)});
  const auto on = cvntest::OnsetFrames(Render(3 * 44100), 0.001f, 1000);
  ASSERT_FALSE(on.empty());
  EXPECT_NEAR(double(on[0]), 88200.0, 256.0);
}

TEST_F(SoundMidiTest, PanVolumeAndDrums) {
  const uint32_t s = Stream();
  // Channel 0 is panned fully left. Channel 1 has no pan, so its note would show on the right if
  // volume 0 did not mute it.
  Send(s, {Ev(snd::kMidiEventPan, 0, 0, 0), Note(0, 60, 100, 10), Ev(snd::kMidiEventVolume, 1, 0, 0),
           Note(1, 64, 100, 10)});
  const auto l = cvntest::Levels(Render(44100), 2000, 44100);
  EXPECT_GT(l.RmsLeft, 0.001);
  EXPECT_GE(l.RmsLeft, 10.0 * l.RmsRight);
  // A fresh engine keeps the earlier notes out of the drum measurement. The default font outlives
  // the restart.
  snd::EngineFree();
  ASSERT_TRUE(snd::EngineInitOffline());
  const uint32_t d = Stream();
  Send(d, {Note(34, 38, 120, 10)});  // a snare on a drum channel
  EXPECT_GT(cvntest::Levels(Render(22050)).PeakLeft, 0.01);
}

TEST_F(SoundMidiTest, BendAndCoarseTuneMoveThePitch) {
  struct Case {
    snd::TMidiEvent Change;
    double Hz;
  };
  // 8192 is the centre of the bend and 16383 its top, two semitones up: 440 * 2^(2/12) = 493.88.
  // For coarse tune 64 is the centre, so 65 is one semitone up, 466.16. The tolerance of 1.2
  // percent is well below a semitone's 6.
  for (const Case c : {Case{Ev(snd::kMidiEventPitch, 0, 8192, 0), 440.0},
                       Case{Ev(snd::kMidiEventPitch, 0, 16383, 0), 493.88},
                       Case{Ev(snd::kMidiEventCoarseTune, 0, 65, 0), 466.16}}) {
    snd::EngineFree();
    ASSERT_TRUE(snd::EngineInitOffline());
    const uint32_t s = Stream();
    Send(s, {Ev(snd::kMidiEventProgram, 0, 73, 0), c.Change, Note(0, 69, 100, 10)});  // a flute's A4
    const auto out = Render(44100);
    EXPECT_NEAR(cvntest::PitchEstimate(out, 44100, 11025, 33075), c.Hz, c.Hz * 0.012) << c.Hz;
  }
}

TEST_F(SoundMidiTest, RestartGoesBackToTickZeroAndDropsPendingEvents) {
  const uint32_t s = Stream();
  // Tick 2000 is not reached by the first second. After the restart, 256 frames and three seconds
  // bring the stream to about tick 2164, so the note would be heard if it were still queued.
  Send(s, {Note(0, 60, 100, 2000)});
  Render(44100);
  EXPECT_GT(snd::MidiStreamGetTick(s), 700u);
  ASSERT_TRUE(snd::ChannelPlay(s, true));
  Render(256);
  EXPECT_LT(snd::MidiStreamGetTick(s), 10u);
  EXPECT_LT(cvntest::Levels(Render(3 * 44100)).PeakLeft, kSilence);
}

TEST_F(SoundMidiTest, AMemoryFontListsItsPresetsAndInfo) {
  const std::string bytes = cvntest::ReadBytes(kFont);
  const uint32_t m = snd::MidiFontLoadMemory(bytes.data(), bytes.size(), "@gm.sf2");
  ASSERT_NE(m, 0u);
  snd::TMidiFontInfo info;
  ASSERT_TRUE(snd::MidiFontGetInfo(m, info));
  EXPECT_FALSE(info.Name.empty());
  EXPECT_GT(info.SampleSize, 1000000u);
  std::vector<snd::TMidiPreset> presets;
  ASSERT_TRUE(snd::MidiFontGetPresets(m, presets));
  EXPECT_EQ(info.Presets, presets.size());
  EXPECT_NE(std::find_if(presets.begin(), presets.end(),
                         [](const snd::TMidiPreset& p) { return p.Bank == 0 && p.Program == 25; }),
            presets.end());
  const uint32_t s = Stream();
  ASSERT_TRUE(snd::MidiStreamSetFont(s, m));
  Send(s, {Note(0, 60, 100, 10)});
  EXPECT_GT(cvntest::Levels(Render(22050)).PeakLeft, 0.01);
  // The free must succeed although a stream is still set to this font.
  EXPECT_TRUE(snd::MidiFontFree(m));
}

TEST_F(SoundMidiTest, BrokenFontsAreLoggedByNameAndAStreamWithoutOnePlaysSilence) {
  cvntest::TempDir tmp;
  const std::string bytes = cvntest::ReadBytes(kFont);
  const std::string cut = tmp.Write("cut.sf2", bytes.substr(0, bytes.size() / 2));
  cvntest::SoundLog log;
  EXPECT_EQ(snd::MidiFontLoad(cut), 0u);
  EXPECT_EQ(snd::MidiFontLoad(tmp.Path() + "missing.sf2"), 0u);
  // One hundred bytes are too few for a font. Memory has no path, so the name passed in is what
  // the log shows.
  EXPECT_EQ(snd::MidiFontLoadMemory(bytes.data(), 100, "@gm.sf2"), 0u);
  ASSERT_EQ(log.Lines.size(), 3u);
  EXPECT_NE(log.Lines[0].find("cut.sf2"), std::string::npos);
  EXPECT_NE(log.Lines[1].find("missing.sf2"), std::string::npos);
  EXPECT_NE(log.Lines[2].find("@gm.sf2"), std::string::npos);
  // With no default font the stream must still be created and its ticks must still run; just the
  // sound is missing.
  snd::MidiSetDefaultFont(0);
  const uint32_t s = Stream();
  Send(s, {Note(0, 60, 100, 10)});
  EXPECT_LT(cvntest::Levels(Render(44100)).PeakLeft, kSilence);
  EXPECT_NEAR(double(snd::MidiStreamGetTick(s)), 720.0, 5.0);
}

TEST_F(SoundMidiTest, MidiInputNamesAnswerWithoutASequencer) {
  cvntest::SoundLog log;
  const auto names = snd::MidiInputNames();
  EXPECT_TRUE(!names.empty() || log.Lines.size() == 1u);
}

}  // namespace
