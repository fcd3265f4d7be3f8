// Clip playback on the offline engine: play buffers, fades and seams, the
// plain and the tempo path, speed-curve runs and the sync notices.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassaudioclip.h"
#include "audio/appspeedcurve.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"
#include "tests/shell/shell_log.h"
#include "tests/support/audio_measure.h"
#include "tests/support/temp_dir.h"

namespace snd = platform::sound;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kTickFrames = 3308;  // 75 ms of sound

// The raised-cosine fade of a value at step i of n.
int16_t FadeIn(int16_t v, int64_t i, int64_t n) {
  return int16_t(std::trunc(double(v) * (std::cos(kPi * double(i) / double(n) + kPi) + 1) / 2));
}
int16_t FadeOut(int16_t v, int64_t i, int64_t n) {
  return int16_t(std::trunc(double(v) * (std::cos(kPi * double(i) / double(n)) + 1) / 2));
}

std::vector<int16_t> Sine(int64_t frames, double hz, double amp, int32_t channels = 1) {
  std::vector<int16_t> v(size_t(frames * channels));
  for (int64_t i = 0; i < frames; ++i)
    for (int32_t c = 0; c < channels; ++c)
      v[size_t(i * channels + c)] = int16_t(std::lround(amp * 32767 * std::sin(2 * kPi * hz * i / 44100)));
  return v;
}

class ClipPlay : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    log = std::make_unique<shelltest::TestLog>(tmp.Path());
    appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
    BASSOPEN(-1);
    ASSERT_TRUE(BASSRUNNING());
    BASSSETMASTERVOL100(100);
    SETTICKCOUNTSOURCE([this] { return now; });
    clip = TXMLNode::CREATE<TAudioClip>("src");
    clip->SETVOL100(100);
    baseline = snd::LiveObjectCount();
  }
  void TearDown() override {
    clip.reset();
    SETTICKCOUNTSOURCE(nullptr);
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER(nullptr);
  }
  // The clip holds values of a 44.1 kHz file.
  void Load(std::vector<int16_t> values, int32_t channels = 1) {
    clip->ChannelInfo = TClipChannelInfo{44100, channels, 0};
    clip->SampleCount = int64_t(values.size());
    clip->Pcm = std::move(values);
    clip->LengthMsec = clip->SampleCount * 1000 / (44100 * channels);
  }
  void Set(const std::string& name, int64_t v) {
    clip->CURRENTPRESET()->FOCN(name)->SETVALUE(std::to_string(v));
  }
  std::vector<float> Render(int64_t frames) {
    std::vector<float> out(size_t(2 * frames));
    snd::EngineRender(uint32_t(frames), out.data());
    rendered += frames;
    return out;
  }
  // Renders 75 ms, moves the clock on and ticks the clip.
  void Step() {
    Render(kTickFrames);
    now += 75;
    clip->TICK();
  }
  // The last frame of stereo whose left side is not silent, -1 none.
  static int64_t LastSound(const std::vector<float>& out) {
    for (int64_t i = int64_t(out.size() / 2) - 1; i >= 0; --i)
      if (std::fabs(out[size_t(2 * i)]) > 1e-4f) return i;
    return -1;
  }

  std::unique_ptr<shelltest::TestLog> log;
  std::unique_ptr<TAudioClip> clip;
  int64_t now = 1000;
  int64_t rendered = 0;
  size_t baseline = 0;
};

// ------------------------------------------------------------ play buffers

TEST_F(ClipPlay, ExportFadesAndSeamOnARamp) {
  std::vector<int16_t> ramp(20000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i);
  Load(ramp);
  std::vector<int16_t> b;

  // A fade-in ending at from, a fade-out starting at to.
  EXPECT_EQ(clip->EXPORTSAMPLES(b, 5000, 9000, -1000, 500, 0, 0), 4000);
  ASSERT_EQ(b.size(), 5500u);
  for (int64_t i : {0, 1, 499, 999}) EXPECT_EQ(b[size_t(i)], FadeIn(int16_t(4000 + i), i, 1000)) << i;
  EXPECT_EQ(b[1000], 5000);
  for (int64_t i : {0, 250, 499}) EXPECT_EQ(b[size_t(5000 + i)], FadeOut(int16_t(9000 + i), i, 500)) << i;

  // The seam: the values after the loop end fade out into the buffer's end,
  // those before the loop start fade in at its beginning.
  EXPECT_EQ(clip->EXPORTSAMPLES(b, 5000, 9000, 0, 0, -300, 200), 5000);
  ASSERT_EQ(b.size(), 4000u);
  const int32_t h = 500;
  for (int32_t i : {0, 150, 299, 300, 420, 499}) {
    const int32_t mix = MulDiv(5000 - 300 + i, i, h) + MulDiv(9000 - 300 + i, h - 1 - i, h);
    const size_t at = i < 300 ? size_t(4000 - 300 + i) : size_t(i - 300);
    EXPECT_EQ(b[at], mix) << i;
  }
  EXPECT_EQ(b[200], 5200);  // past the mix

  // A cross-fade reaching before the file or past it plays nothing.
  EXPECT_EQ(clip->EXPORTSAMPLES(b, 200, 9000, 0, 0, -300, 0), -1);
  EXPECT_EQ(clip->EXPORTSAMPLES(b, 200, 19900, 0, 0, 0, 200), -1);
  EXPECT_EQ(clip->EXPORTSAMPLES(b, 9000, 9000, 0, 0, 0, 0), -1);
}

TEST_F(ClipPlay, OverlongFadesCoverTheBufferAndOverlongSeamsRefuse) {
  Load(std::vector<int16_t>(20000, 10000));
  std::vector<int16_t> b;
  // A fade-in of 3,000 values over a buffer of 1,000 covers the buffer.
  EXPECT_EQ(clip->EXPORTSAMPLES(b, 1000, 2000, 3000, 0, 0, 0), 1000);
  ASSERT_EQ(b.size(), 1000u);
  for (int64_t i : {0, 500, 999}) EXPECT_EQ(b[size_t(i)], FadeIn(10000, i, 1000));
  EXPECT_EQ(clip->EXPORTSAMPLES(b, 1000, 2000, 0, -5000, 0, 0), 1000);
  for (int64_t i : {0, 999}) EXPECT_EQ(b[size_t(i)], FadeOut(10000, i, 1000));
  // A cross-fade longer than the loop has no place in the buffer.
  EXPECT_EQ(clip->EXPORTSAMPLES(b, 5000, 6000, 0, 0, -800, 300), -1);
  EXPECT_TRUE(b.empty());
  Set("l1", 500);
  Set("l2", 6000);
  Set("d1", -800);
  EXPECT_FALSE(clip->PLAY(cpmLoop, true, 0));
  EXPECT_FALSE(clip->GETPLAYING());
}

// ------------------------------------------------------------ the plain path

TEST_F(ClipPlay, SectionFadesSampleBySample) {
  Load(std::vector<int16_t>(44100 * 4, 16384));
  Set("t1", 44100);
  Set("t2", 88200);
  Set("f1", clip->MSEC2SAMPLE(-500));
  Set("f2", clip->MSEC2SAMPLE(500));
  ASSERT_TRUE(clip->PLAY(cpmSection, true, 0));
  EXPECT_EQ(clip->BufferStart, 44100 - 22050);
  const std::vector<float> out = Render(44100 * 3);
  for (int64_t i : {0, 1, 100, 11025, 22049})
    EXPECT_FLOAT_EQ(out[size_t(2 * i)], FadeIn(16384, i, 22050) / 32768.0f) << i;
  for (int64_t i : {22050, 40000, 66149}) EXPECT_FLOAT_EQ(out[size_t(2 * i)], 0.5f) << i;
  for (int64_t i : {0, 11025, 22049})
    EXPECT_FLOAT_EQ(out[size_t(2 * (66150 + i))], FadeOut(16384, i, 22050) / 32768.0f) << i;
  for (size_t i = 2 * 88200; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i / 2;
  EXPECT_TRUE(clip->GETSTOPPED());
  EXPECT_EQ(clip->Sample, 0u);
  EXPECT_EQ(snd::LiveObjectCount(), baseline);
}

TEST_F(ClipPlay, DefaultFadesOfARepetition) {
  Load(std::vector<int16_t>(44100 * 2, 16384));
  Set("t1", 10000);
  Set("t2", 10000 + 17640);  // 400 ms
  ASSERT_TRUE(clip->PLAY(cpmSpeedCurve, true, 0));
  const std::vector<float> out = Render(20000);
  EXPECT_FLOAT_EQ(out[2 * 4407], FadeIn(16384, 4407, 4408) / 32768.0f);
  EXPECT_FLOAT_EQ(out[2 * 4408], 0.5f);
  EXPECT_FLOAT_EQ(out[2 * (17640 - 4409)], 0.5f);
  EXPECT_FLOAT_EQ(out[2 * (17640 - 4408)], FadeOut(16384, 0, 4408) / 32768.0f);
  EXPECT_FLOAT_EQ(out[2 * 17639], FadeOut(16384, 4407, 4408) / 32768.0f);
  EXPECT_EQ(out[2 * 17640], 0.0f);
}

TEST_F(ClipPlay, SectionLoopsOnlyAtTheRecordedSpeed) {
  Load(std::vector<int16_t>(44100 * 3, 16384));
  Set("t1", 22050);
  Set("t2", 44100);
  ASSERT_TRUE(clip->PLAY(cpmSectionLoop, true, 0));
  std::vector<float> out = Render(22050 * 3);
  EXPECT_GT(cvntest::Levels(out, 22050 * 2 + 5000, 22050 * 3 - 5000).RmsLeft, 0.4);
  ASSERT_TRUE(clip->PLAY(cpmSectionLoop, true, 10));
  out = Render(22050 * 3);
  EXPECT_GT(cvntest::Levels(out, 2000, 15000).RmsLeft, 0.4);
  EXPECT_LT(LastSound(out), 22050);
}

TEST_F(ClipPlay, SeamPreviewAndFirstSound) {
  // l1 1 s from the start: the 4 s and 2 s half-windows do not fit.
  std::vector<int16_t> v(44100 * 10, 0);
  for (size_t i = 30001; i < v.size(); ++i) v[i] = 1000;
  Load(v);
  Set("l1", 44100);
  Set("l2", 44100 * 5);
  ASSERT_TRUE(clip->PLAY(cpmSeamLong, true, 0));
  EXPECT_EQ(clip->BufferStart, 44100 * 5 - 44100);
  ASSERT_TRUE(clip->PLAY(cpmSeamShort, true, 0));
  EXPECT_EQ(clip->BufferStart, 44100 * 4);
  Set("l1", 9000);  // no window of 20,000 positions fits
  EXPECT_FALSE(clip->PLAY(cpmSeamLong, true, 0));

  v[20000] = 31;  // magnitudes up to 30 are silence
  v[20001] = -30;
  v[25001] = -31;
  Load(v);
  ASSERT_TRUE(clip->PLAY(cpmFromSound, true, 0));
  EXPECT_EQ(clip->BufferStart, 20000);
  clip->Pcm[20000] = 30;
  ASSERT_TRUE(clip->PLAY(cpmFromSound, true, 0));
  EXPECT_EQ(clip->BufferStart, 25000);
}

TEST_F(ClipPlay, BeatAtThePlayPosition) {
  Load(std::vector<int16_t>(44100 * 2, 16384));
  clip->SETBEAT(1, 0);
  EXPECT_EQ(clip->GETTX(71), 0);  // not playing: the position as given
  ASSERT_TRUE(clip->PLAY(cpmWhole, true, 0));
  Render(2560);
  const int64_t at = clip->SAMPLENOW();
  EXPECT_GT(at, 0);
  clip->SETBEAT(1, -5);
  EXPECT_EQ(clip->GETTX(71), at);
  clip->SETBEAT(2, 700);
  EXPECT_EQ(clip->GETTX(72), 700);
}

// ------------------------------------------------------------ the tempo path

TEST_F(ClipPlay, TempoPathKeepsPitchAndLasts) {
  struct Case {
    float change;
    int64_t frames;
  };
  Load(Sine(44100 * 12, 440, 0.5));
  Set("t1", 44100);
  Set("t2", 44100 * 11);
  for (const Case c : {Case{25, 44100 * 8}, Case{-20, 44100 * 25 / 2}}) {
    ASSERT_TRUE(clip->PLAY(cpmSection, true, c.change));
    EXPECT_NE(clip->TempoStream, 0u);
    std::vector<float> out = Render(44100 * 14);
    EXPECT_NEAR(double(LastSound(out)), double(c.frames), 2205.0) << c.change;
    EXPECT_NEAR(cvntest::PitchEstimate(out, 44100, 44100 * 2, 44100 * 3), 440.0, 4.4) << c.change;
    EXPECT_EQ(clip->SAMPLENOW(), -1);  // the stream played out and freed itself
  }
  // Mid-way the position is inside the section; at the end it is its end.
  ASSERT_TRUE(clip->PLAY(cpmSection, true, 25));
  Render(44100 * 4);
  EXPECT_GT(clip->SAMPLENOW(), 44100 * 4);
  EXPECT_LT(clip->SAMPLENOW(), 44100 * 7);
  Render(44100 * 4 - 2000);
  EXPECT_NEAR(double(clip->SAMPLENOW()), 44100.0 * 11, 4410.0);
  EXPECT_TRUE(clip->STOP());
  EXPECT_EQ(snd::LiveObjectCount(), baseline);
}

// A file of six channels loads with them and plays its section on the
// plain and the tempo path, positions on whole frames.
TEST_F(ClipPlay, ASixChannelFilePlaysOnBothPaths) {
  const int32_t channels = 6;
  std::vector<int16_t> values(size_t(44100 * 4 * channels), 0);
  const std::vector<int16_t> tone = Sine(44100 * 4, 440, 0.5);
  for (size_t f = 0; f < tone.size(); ++f) {
    values[f * channels] = tone[f];
    values[f * channels + 1] = tone[f];
    values[f * channels + 2] = tone[f];  // the centre
  }
  const std::string path = tmp.Path() + "six.wav";
  std::string error;
  ASSERT_TRUE(snd::EncodeAudio(path, "wav", values, 44100, channels, 0, error)) << error;
  ASSERT_TRUE(clip->LOAD(path));
  EXPECT_EQ(clip->ChannelInfo.Chans, channels);
  EXPECT_EQ(clip->SampleCount, int64_t(values.size()));
  EXPECT_EQ(clip->LengthMsec, 4000);
  EXPECT_EQ(clip->MSEC2SAMPLE(1001) % channels, 0);
  EXPECT_EQ(clip->VALIDATEPOSITION(44100 * channels + 4), 44100 * channels);
  clip->SETTX(31, 44100 * channels + 1);
  EXPECT_EQ(clip->GETTX(31), 44100 * channels + channels);
  Set("t1", 44100 * channels);
  Set("t2", 44100 * 3 * channels);
  for (float change : {0.0f, 25.0f}) {
    ASSERT_TRUE(clip->PLAY(cpmSection, true, change)) << change;
    std::vector<float> out = Render(44100 * 4);
    const double frames = change == 0 ? 44100 * 2 : 44100 * 2 / 1.25;
    EXPECT_NEAR(double(LastSound(out)), frames, 2205.0) << change;
    EXPECT_NEAR(cvntest::PitchEstimate(out, 44100, 22050, 44100), 440.0, 4.4) << change;
    clip->STOP();
  }
}

// ------------------------------------------------------------ speed-curve runs

class ClipCurve : public ClipPlay {
protected:
  void SetUp() override {
    ClipPlay::SetUp();
    Load(std::vector<int16_t>(44100 * 2, 16384));
    Set("t1", 22050);
    Set("t2", 44100);
    data.Tempi.assign(18, 100);
    data.Tempi[17] = 0;
    data.SETAUDIOVOL100(100);
    clip->OnSpeedCurve = [this](TObject*, int32_t point, int32_t loop) {
      events.push_back({point, loop});
      startFrames.push_back(rendered);
    };
  }
  // Steps until the run ends (at most limit steps).
  void RunOut(int limit = 400) {
    for (int i = 0; i < limit && clip->ISSPEEDCURVEPLAYING(); ++i) {
      Step();
      peak = std::max(peak, snd::LiveObjectCount() - baseline);
    }
  }

  TSpeedCurveData data;
  std::vector<std::pair<int32_t, int32_t>> events;
  std::vector<int64_t> startFrames;
  size_t peak = 0;
};

TEST_F(ClipCurve, CurveRunPlaysEachPointItsLoops) {
  data.UseCurve = true;
  data.BeginPoint = 3;
  data.EndPoint = 4;
  data.LoopsPerPoint = 2;
  data.Tempi[4] = 125;
  data.Hold = true;
  ASSERT_TRUE(clip->PLAYSPEEDCURVE(&data));
  EXPECT_FALSE(data.Hold);
  RunOut();
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(events, (std::vector<P>{{3, 1}, {3, 2}, {4, 1}, {4, 2}, {-1, 0}}));
  // Each repetition follows the one before within a tick and a block.
  ASSERT_EQ(startFrames.size(), 5u);
  for (size_t i = 1; i < 3; ++i)
    EXPECT_LE(startFrames[i] - startFrames[i - 1], 22050 + kTickFrames + 256) << i;
  EXPECT_LE(startFrames[3] - startFrames[2], 22050 * 4 / 5 + kTickFrames + 256);
  EXPECT_EQ(snd::LiveObjectCount(), baseline);
}

TEST_F(ClipCurve, PlainRunHonoursItsCountAndTempo100UsesTheTempoStream) {
  data.UseCurve = false;
  data.PlainMM = 100;
  data.LoopsPerPoint = 3;
  ASSERT_TRUE(clip->PLAYSPEEDCURVE(&data));
  EXPECT_NE(clip->TempoStream, 0u);
  EXPECT_FLOAT_EQ(clip->TempoChange, 0.0001f);
  RunOut();
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(events, (std::vector<P>{{-1, 1}, {-1, 2}, {-1, 3}, {-1, 0}}));
}

TEST_F(ClipCurve, AStalledStreamCountsAsFinishedAfterMoreThan100ms) {
  data.UseCurve = false;
  data.PlainMM = 100;
  data.LoopsPerPoint = 0;  // goes on until stopped
  ASSERT_TRUE(clip->PLAYSPEEDCURVE(&data));
  Render(11025);
  clip->TICK();  // the fraction moved: remembered now
  ASSERT_EQ(events.size(), 1u);
  now += 100;
  clip->TICK();
  EXPECT_EQ(events.size(), 1u);
  now += 1;
  clip->TICK();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], std::make_pair(-1, 2));
  clip->STOP();
}

TEST_F(ClipCurve, TwentyRepetitionsHoldAtMostTwoStreamPairs) {
  data.UseCurve = false;
  data.PlainMM = 100;
  data.LoopsPerPoint = 20;
  ASSERT_TRUE(clip->PLAYSPEEDCURVE(&data));
  RunOut(2000);
  EXPECT_EQ(events.size(), 21u);
  // A pair is a push stream, its tempo stream and the tempo stream's sync.
  EXPECT_LE(peak, 6u);
  EXPECT_GT(peak, 0u);
  EXPECT_EQ(snd::LiveObjectCount(), baseline);

  // Stopped or unloaded mid-run: nothing stays.
  for (bool unload : {false, true}) {
    ASSERT_TRUE(clip->PLAYSPEEDCURVE(&data));
    for (int i = 0; i < 12; ++i) Step();
    if (unload)
      clip->UNLOAD(true);
    else
      EXPECT_TRUE(clip->STOP());
    EXPECT_FALSE(clip->ISSPEEDCURVEPLAYING());
    EXPECT_EQ(snd::LiveObjectCount(), baseline) << unload;
  }
}

// Closing the engine frees every stream it still holds: a run stopped just
// before (the engine has not yet taken its free) and a run still playing,
// each with a repetition draining.
TEST_F(ClipCurve, ClosingTheEngineFreesEveryStream) {
  data.UseCurve = false;
  data.PlainMM = 100;
  data.LoopsPerPoint = 0;
  for (bool stop : {true, false}) {
    ASSERT_TRUE(clip->PLAYSPEEDCURVE(&data));
    for (int i = 0; i < 12; ++i) Step();
    ASSERT_GE(events.size(), 2u);
    events.clear();
    if (stop) clip->STOP();
    appbass::SHUTDOWN();
    EXPECT_EQ(snd::LiveObjectCount(), 0u) << stop;
    BASSOPEN(-1);
    ASSERT_TRUE(BASSRUNNING());
  }
}

TEST_F(ClipCurve, AnUnfilledCurveStopsWithOneLine) {
  data.UseCurve = true;
  data.BeginPoint = 17;  // entry 17 stays 0
  data.EndPoint = 17;
  data.LoopsPerPoint = 1;
  EXPECT_TRUE(clip->PLAYSPEEDCURVE(&data));
  EXPECT_FALSE(clip->ISSPEEDCURVEPLAYING());
  data.Tempi.clear();  // never filled
  data.BeginPoint = 2;
  EXPECT_TRUE(clip->PLAYSPEEDCURVE(&data));
  EXPECT_FALSE(clip->ISSPEEDCURVEPLAYING());
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(events, (std::vector<P>{{-1, 0}, {-1, 0}}));
  int lines = 0;
  for (const std::string& line : log->Lines())
    if (line.find("Clip.SpeedCurve") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(snd::LiveObjectCount(), baseline);
}

// ------------------------------------------------------------ sync notices

TEST_F(ClipPlay, SyncNoticesReachTheMainThreadWhileTheClipLives) {
  Load(std::vector<int16_t>(44100 * 2, 16384));
  Set("t1", 0);
  Set("t2", 22050);
  std::vector<int32_t> kinds;
  clip->OnSync = [&](int32_t kind, uint32_t, uint32_t, uint32_t) { kinds.push_back(kind); };
  ASSERT_TRUE(clip->PLAY(cpmSectionLoop, true, 0));
  Render(22050 * 3 + 1000);
  platform::Application().ProcessMessages();
  EXPECT_EQ(kinds, (std::vector<int32_t>{80, 80, 80}));

  kinds.clear();
  ASSERT_TRUE(clip->PLAY(cpmSection, true, 20));
  Render(44100);
  platform::Application().ProcessMessages();
  EXPECT_EQ(kinds, (std::vector<int32_t>{90}));

  // A clip freed before the main thread comes to its notice gets none.
  kinds.clear();
  ASSERT_TRUE(clip->PLAY(cpmSection, true, 0));
  Render(22050);
  clip.reset();
  platform::Application().ProcessMessages();
  EXPECT_TRUE(kinds.empty());
}

}  // namespace

// ------------------------------------------------------------ note samples

namespace {

class NotePlayer : public ClipPlay {
protected:
  // A 0.2 s tone file (WAV inside, whatever the name says).
  std::string Note(const std::string& dir, const std::string& name, double hz = 440) {
    const std::string path = tmp.Path() + dir + "/" + name;
    FORCEDIRECTORIES_W(tmp.Path() + dir);
    std::string error;
    EXPECT_TRUE(snd::EncodeToneFile(path, "wav", 44100, 1, 8820, hz, error)) << error;
    return path;
  }
  std::vector<std::string> lines;
};

TEST_F(NotePlayer, NamesGiveNotes) {
  struct Case {
    const char* name;
    int32_t note;
  };
  for (const Case c : {Case{"C4", 60}, {"A4", 69}, {"Bb3", 58}, {"F#2", 42}, {"Piano C#5", 73},
                       {"C0", 12}, {"11", 11}, {"60", 60}, {"M60_0", 60}, {"9", 0}, {"10", 0},
                       {"c4", 0}, {"E2 soft", 40}, {"no digits", 0},
                       {"123456789012345678901234567890", 0}, {"4294967307", 0}})
    EXPECT_EQ(TClipPlayer::NOTEOFNAME(c.name), c.note) << c.name;
  EXPECT_EQ(TClipPlayer::NOTEID(60, 0), "M60_0");
}

TEST_F(NotePlayer, FoldersLoadInPathOrderAndTheFirstNoteWins) {
  Note("custom", "C4.mp3", 523.25);
  Note("bundled", "C4.mp3", 261.63);
  Note("bundled", "E2.mp3");
  Note("bundled", "E2 soft.mp3");
  Note("bundled", "9.mp3");
  Note("bundled", "c4.mp3");
  Note("bundled", "D4.wav");  // not matched by the mask
  tmp.Write("bundled/A4.mp3", "not a sound file");

  TClipPlayer player;
  player.OnLog = [this](const std::string& line) { lines.push_back(line); };
  player.LOADFOLDER(tmp.Path() + "custom/", "*.mp3", 0);
  player.LOADFOLDER(tmp.Path() + "bundled/", "*.mp3", 0);
  player.LOADFOLDER(tmp.Path() + "missing/", "*.mp3", 0);
  EXPECT_EQ(player.CLIPCOUNT(), 3);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1 samples loaded from dir: " + tmp.Path() + "custom/",
                       "2 samples loaded from dir: " + tmp.Path() + "bundled/",
                       "Samples dir not found: " + tmp.Path() + "missing/"}));
  TAudioClip* c4 = dynamic_cast<TAudioClip*>(player.Clips->FINDCHILD("M60_0"));
  ASSERT_NE(c4, nullptr);
  TAudioClip* e2 = dynamic_cast<TAudioClip*>(player.Clips->FINDCHILD("M40_0"));
  ASSERT_NE(e2, nullptr);
  EXPECT_TRUE(e2->ISLOADED());
  // The undecodable A4 stays as a silent note.
  TAudioClip* a4 = dynamic_cast<TAudioClip*>(player.Clips->FINDCHILD("M69_0"));
  ASSERT_NE(a4, nullptr);
  EXPECT_FALSE(a4->ISLOADED());

  // The custom C4 sounds (its pitch), in the next block.
  lines.clear();
  player.PLAY(60, 0, 100);
  std::vector<float> out = Render(256);
  EXPECT_GT(cvntest::Levels(out).PeakLeft, 0.01);
  out = Render(4000);
  EXPECT_NEAR(cvntest::PitchEstimate(out, 44100, 0, 4000), 523.25, 5.0);
  player.PLAY(69, 0, 80);  // silent note
  player.PLAY(61, 0, 80);  // none loaded
  player.PLAY(60, 0, 0);
  EXPECT_FALSE(c4->GETPLAYING());
  Render(256);  // the rest of the block already mixed
  EXPECT_EQ(cvntest::Levels(Render(512)).PeakLeft, 0.0);
  EXPECT_EQ(lines, (std::vector<std::string>{"Play (Vol=100) clip M60_0",
                                             "Play (Vol=80) clip M69_0", "Silence clip M60_0"}));

  player.SETVOL100(120);
  EXPECT_EQ(player.Volume, 100);
  EXPECT_EQ(c4->Volume, 100);
  player.CLEAR();
  EXPECT_EQ(player.CLIPCOUNT(), 0);
  EXPECT_EQ(snd::LiveObjectCount(), baseline);
}

TEST_F(NotePlayer, WithoutAListenerOnlyTheFolderLinesAreLogged) {
  Note("n", "G3.mp3");
  TClipPlayer player;
  player.LOADFOLDER(tmp.Path() + "n/", "*.mp3", 0);
  player.LOADFOLDER(tmp.Path() + "gone/", "*.mp3", 0);
  player.PLAY(55, 0, 50);
  player.PLAY(55, 0, 0);
  int folder = 0, play = 0;
  for (const std::string& line : log->Lines()) {
    if (line.find("samples loaded from dir: ") != std::string::npos ||
        line.find("Samples dir not found: ") != std::string::npos)
      ++folder;
    if (line.find(" clip M55_0") != std::string::npos) ++play;
  }
  EXPECT_EQ(folder, 2);
  EXPECT_EQ(play, 0);
}

// Own notes that do not decode (a text file named like a sound, an empty
// file) leave their pitches to the next files of those pitches: the bundled
// notes sound there; an own note that decodes keeps its pitch. The
// unusable files are handed on once, with the decoder's reason, also
// where the notes decode on their thread and one is played before its turn.
class UnusableOwnNotes : public NotePlayer, public ::testing::WithParamInterface<bool> {};

TEST_P(UnusableOwnNotes, TheBundledNotesOfTheirPitchesSound) {
  const bool background = GetParam();
  tmp.Write("custom/C4.mp3", "Notes for the lesson on Tuesday\n");
  tmp.Write("custom/G4.mp3", "");
  Note("custom", "E4.mp3", 500);
  Note("bundled", "C4.mp3", 261.63);
  Note("bundled", "E4.mp3", 329.63);
  Note("bundled", "G4.mp3", 392.0);
  std::vector<std::vector<TClipPlayer::TUnusableFile>> told;
  TClipPlayer player;
  player.DecodeInBackground = background;
  player.OnUnusable = [&told](const std::vector<TClipPlayer::TUnusableFile>& files) { told.push_back(files); };
  player.LOADFOLDER(tmp.Path() + "custom/", "*.mp3", 0);
  player.LOADFOLDER(tmp.Path() + "bundled/", "*.mp3", 0);
  EXPECT_EQ(player.CLIPCOUNT(), 3);
  const struct {
    int32_t note;
    double hz;
  } sounds[] = {{60, 261.63}, {67, 392.0}, {64, 500.0}};
  for (const auto& s : sounds) {
    // The first one played before the thread got to it.
    player.PLAY(s.note, 0, 100);
    Render(256);
    const std::vector<float> out = Render(4000);
    EXPECT_GT(cvntest::Levels(out).PeakLeft, 0.01) << s.note << " is silent";
    EXPECT_NEAR(cvntest::PitchEstimate(out, 44100, 0, 4000), s.hz, 5.0) << s.note;
    player.PLAY(s.note, 0, 0);
    Render(512);
  }
  player.WAITFORSAMPLES();
  ASSERT_EQ(told.size(), 1u) << "told more than once, or never";
  ASSERT_EQ(told[0].size(), 2u);
  EXPECT_EQ(told[0][0].File, tmp.Path() + "custom/C4.mp3");
  EXPECT_EQ(told[0][1].File, tmp.Path() + "custom/G4.mp3");
  for (const TClipPlayer::TUnusableFile& f : told[0]) {
    EXPECT_FALSE(f.Reason.empty()) << f.File;
    // The log names the file and why.
    const std::string line = "ERROR: Note sample not used: " + f.File + ": " + f.Reason;
    EXPECT_NE(std::find(log->Lines().begin(), log->Lines().end(), line), log->Lines().end()) << line;
  }
  player.CLEAR();
  EXPECT_EQ(snd::LiveObjectCount(), baseline);
}

INSTANTIATE_TEST_SUITE_P(Decoded, UnusableOwnNotes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? std::string("OnTheirThread") : std::string("AtOnce");
                         });

// A gate the decoding thread waits at before each file, so that the test
// knows what was decoded where.
class DecodeGate {
public:
  void Wait(const std::string& path) {
    std::unique_lock<std::mutex> lock(m_);
    arrived_.push_back(path);
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool WaitArrived(size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return arrived_.size() >= n; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> Arrived() {
    std::lock_guard<std::mutex> lock(m_);
    return arrived_;
  }

private:
  std::mutex m_;
  std::condition_variable changed_;
  std::vector<std::string> arrived_;
  bool open_ = false;
};

TEST_F(NotePlayer, NotesDecodedOnTheirThreadAndAPlayedNoteWaitsOnlyForItsOwn) {
  const double hz[5] = {261.63, 293.66, 329.63, 349.23, 392.0};
  const char* names[5] = {"C4", "D4", "E4", "F4", "G4"};
  for (int i = 0; i < 5; ++i) Note("n", std::string(names[i]) + ".mp3", hz[i]);
  tmp.Write("n/A4.mp3", "not a sound file");
  DecodeGate gate;
  {
    TClipPlayer player;
    player.DecodeInBackground = true;
    player.OnDecode = [&gate](const std::string& path) { gate.Wait(path); };
    player.OnLog = [this](const std::string& line) { lines.push_back(line); };
    player.LOADFOLDER(tmp.Path() + "n/", "*.mp3", 0);
    // Every note is listed at once; none is decoded yet: the thread holds
    // at the first file (A4, in path order).
    EXPECT_EQ(player.CLIPCOUNT(), 6);
    EXPECT_EQ(lines, std::vector<std::string>{"6 samples loaded from dir: " + tmp.Path() + "n/"});
    ASSERT_TRUE(gate.WaitArrived(1));
    EXPECT_EQ(player.PENDINGSAMPLES(), 6);
    auto* e4 = dynamic_cast<TAudioClip*>(player.Clips->FINDCHILD("M64_0"));
    ASSERT_NE(e4, nullptr);
    EXPECT_FALSE(e4->ISLOADED());
    // E4 is played first: it is decoded then and there (the thread still
    // holds at A4) and sounds in the next block at its pitch.
    player.PLAY(64, 0, 100);
    EXPECT_TRUE(e4->ISLOADED());
    EXPECT_TRUE(e4->GETPLAYING());
    EXPECT_EQ(gate.Arrived().size(), 1u);
    std::vector<float> out = Render(4096);
    EXPECT_GT(cvntest::Levels(out).PeakLeft, 0.01);
    EXPECT_NEAR(cvntest::PitchEstimate(out, 44100, 0, 4096), 329.63, 5.0);
    EXPECT_EQ(player.PENDINGSAMPLES(), 5);
    // The rest come from the thread, handed over on the main thread.
    gate.Open();
    player.WAITFORSAMPLES();
    EXPECT_EQ(player.PENDINGSAMPLES(), 0);
    EXPECT_EQ(gate.Arrived().size(), 5u);  // E4 was not decoded twice
    for (int i = 0; i < 5; ++i) {
      auto* clip = dynamic_cast<TAudioClip*>(
          player.Clips->FINDCHILD(TClipPlayer::NOTEID(TClipPlayer::NOTEOFNAME(names[i]), 0)));
      ASSERT_NE(clip, nullptr) << names[i];
      EXPECT_TRUE(clip->ISLOADED()) << names[i];
    }
    // The undecodable A4 stays a silent note, told as a direct load tells it.
    auto* a4 = dynamic_cast<TAudioClip*>(player.Clips->FINDCHILD("M69_0"));
    ASSERT_NE(a4, nullptr);
    EXPECT_FALSE(a4->ISLOADED());
    EXPECT_FALSE(a4->LOADERROR().empty());
    player.PLAY(64, 0, 0);
  }
  // A player freed with notes still to decode stops its thread first; the
  // hand-over it posted finds no player.
  DecodeGate held;
  {
    TClipPlayer player;
    player.DecodeInBackground = true;
    player.OnDecode = [&held](const std::string& path) { held.Wait(path); };
    player.LOADFOLDER(tmp.Path() + "n/", "*.mp3", 0);
    ASSERT_TRUE(held.WaitArrived(1));
    held.Open();
  }
  platform::Application().ProcessMessages();
  EXPECT_EQ(snd::LiveObjectCount(), baseline);
}

}  // namespace

// ------------------------------------------------------------ the bundled notes

namespace {

TEST_F(NotePlayer, TheBuiltNotesAreTwoSecondsInTuneAndComplete) {
  const std::string dir = CVN_NOTES_DIR;
  TClipPlayer player;
  player.OnLog = [this](const std::string& line) { lines.push_back(line); };
  player.LOADFOLDER(dir, "*.mp3", 0);
  ASSERT_EQ(player.CLIPCOUNT(), 72);
  for (int32_t note = 24; note <= 95; ++note) {
    auto* clip = dynamic_cast<TAudioClip*>(player.Clips->FINDCHILD(TClipPlayer::NOTEID(note, 0)));
    ASSERT_NE(clip, nullptr) << note;
    ASSERT_TRUE(clip->ISLOADED()) << note;
    EXPECT_EQ(clip->ChannelInfo.Chans, 1);
    EXPECT_EQ(clip->ChannelInfo.Freq, 44100);
    EXPECT_NEAR(double(clip->SampleCount), 88200.0, 1152.0) << note;
    int32_t peak = 0;
    for (int16_t v : clip->Pcm) peak = std::max(peak, std::abs(int32_t(v)));
    EXPECT_LT(peak, 32767) << note;
    EXPECT_GT(peak, 300) << note;  // as loud as the synthesiser plays the font
    if (note < 48 || note > 84) continue;
    std::vector<float> stereo(2 * 22050);
    for (size_t i = 0; i < 22050; ++i) stereo[2 * i] = clip->Pcm[4410 + i] / 32768.0f;
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    const double got = cvntest::PitchEstimate(stereo, 44100, 0, 22050, 0, 50.0, 2000.0);
    EXPECT_NEAR(1200.0 * std::log2(got / hz), 0.0, 20.0) << note << " " << got;
  }
  EXPECT_TRUE(FILEEXISTS_W(dir + "copyright"));
}

}  // namespace
