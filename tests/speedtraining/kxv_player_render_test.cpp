// The player through the program's synthesiser and the General MIDI font,
// rendered offline and measured: silence before the count-in, the clicks a
// second apart, the notes on their sixteenths, the first note's pitch, and
// no bar after a stop.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "audio/appspeedcurve.h"
#include "platform/sound/sound.h"
#include "speedtraining/kxv_player.h"
#include "speedtraining/kxv_tune.h"
#include "tests/speedtraining/player_fixture.h"
#include "tests/support/audio_measure.h"

namespace kxvtest {
namespace {

namespace snd = platform::sound;

constexpr uint32_t kBlock = 256;
// A note's onset level: 0.01 at the synthesiser's former gain of 0.2, 15
// times that at its gain of 3.
constexpr float kNoteOnset = 0.15f;

class PlayerRenderTest : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    log = std::make_unique<shelltest::TestLog>(tmp.Path());
    appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
    BASSOPEN(-1);
    BASSSETMASTERVOL100(100);
    owner = std::make_unique<TComponent>();
    appbassmidi::INITIALIZE(owner.get(), "/usr/share/sounds/sf2/TimGM6mb.sf2");
    appbassmidi::SETFLUSHSPY([this](const snd::TMidiEvent*, size_t n) { flushed += n; });
    curve = std::make_unique<TSpeedCurveData>();
    curve->PlainMM = 60;
    curve->InitialCueBeats = 4;
    curve->LoopCueBeats = 4;
    curve->LoopsPerPoint = 1;
    curve->PlainLoopLimit = 0;
    host.Curve = curve.get();
    player = std::make_unique<TKxvPlayer>();
    host.Player = player.get();
    player->Tune = &tune;
    player->CurveData = curve.get();
    player->Synth = THESYNTH;
    player->Host = &host;
    std::vector<std::string> lines = CMajor();
    ASSERT_TRUE(tune.STRINGLISTTODATA(lines, 1011, nullptr));
  }
  void TearDown() override {
    appbassmidi::SETFLUSHSPY(nullptr);
    player.reset();
    owner.reset();  // frees THESYNTH
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER(nullptr);
  }
  // Renders blocks, delivering the due callback strings after each one.
  std::vector<float> Render(uint32_t blocks) {
    std::vector<float> out(size_t(blocks) * kBlock * 2);
    for (uint32_t b = 0; b < blocks; ++b) {
      snd::EngineRender(kBlock, out.data() + size_t(b) * kBlock * 2);
      if (THESYNTH) THESYNTH->DELIVERYSTEP();
    }
    return out;
  }
  // The first block at or after from whose peak rises to level.
  static int64_t RiseBlock(const std::vector<float>& out, size_t fromBlock, double level) {
    for (size_t b = fromBlock; (b + 1) * kBlock * 2 <= out.size(); ++b)
      if (cvntest::Levels(out, b * kBlock, (b + 1) * kBlock).PeakLeft >= level) return int64_t(b);
    return -1;
  }

  std::unique_ptr<shelltest::TestLog> log;
  std::unique_ptr<TComponent> owner;
  std::unique_ptr<TSpeedCurveData> curve;
  TKxvTune tune;
  FakeHost host;
  std::unique_ptr<TKxvPlayer> player;
  size_t flushed = 0;
};

TEST_F(PlayerRenderTest, CountInClicksThenTheNotesOnTheirSixteenths) {
  ASSERT_TRUE(THESYNTH);
  host.MM = 100;
  host.Lead = 0;  // clicks first: the notes alone afterwards
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  const auto out = Render(uint32_t(44100 * 4.6 / kBlock));
  const int64_t first = cvntest::OnsetFrames(out, 1e-3f, 4410).empty() ? -1 : cvntest::OnsetFrames(out, 1e-3f, 4410)[0];
  ASSERT_GT(first, 0);
  EXPECT_LT(cvntest::Levels(out, 0, size_t(first)).PeakLeft, 1e-3);
  const auto onsets = cvntest::OnsetFrames(out, 1e-3f, 4410);
  ASSERT_GE(onsets.size(), 4u);
  for (int j = 1; j < 4; ++j) EXPECT_NEAR(double(onsets[size_t(j)] - first), 44100.0 * j, kBlock) << j;
}

TEST_F(PlayerRenderTest, NotesFollowTheClicksOnTheirSixteenths) {
  host.MM = 0;  // no beat clicks: after the count-in every onset is a note
  host.Lead = 100;
  host.Patch = 115;  // a wood block: short notes with sharp onsets
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  const auto out = Render(uint32_t(44100 * 6.5 / kBlock));
  const auto onsets = cvntest::OnsetFrames(out, kNoteOnset, 2205);
  ASSERT_GE(onsets.size(), 12u);  // 4 clicks, 8 notes (then the next count-in)
  for (int j = 1; j < 4; ++j) EXPECT_NEAR(double(onsets[size_t(j)] - onsets[0]), 44100.0 * j, kBlock) << j;
  for (int k = 0; k < 8; ++k)
    EXPECT_NEAR(double(onsets[size_t(4 + k)] - onsets[0]), 44100.0 * (4 + 0.25 * k), kBlock) << k;
}

TEST_F(PlayerRenderTest, TheFirstNoteSoundsC3) {
  host.MM = 0;
  host.Lead = 100;
  host.Patch = 24;
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  const auto out = Render(uint32_t(44100 * 4.6 / kBlock));
  const auto onsets = cvntest::OnsetFrames(out, kNoteOnset, 2205);
  ASSERT_FALSE(onsets.empty());
  const int64_t note0 = onsets[0] + 4 * 44100;
  EXPECT_LT(cvntest::Levels(out, size_t(note0 - 4410), size_t(note0 - 2 * kBlock)).PeakLeft, 1e-2);
  const double hz = cvntest::PitchEstimate(out, 44100, size_t(note0 + 1000), size_t(note0 + 9000));
  EXPECT_NEAR(1200.0 * std::log2(hz / 130.81), 0.0, 20.0) << hz;
}

TEST_F(PlayerRenderTest, AfterStopNoFurtherBarIsQueued) {
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  Render(uint32_t(44100 * 4.5 / kBlock));
  ASSERT_TRUE(player->Playing);
  EXPECT_TRUE(player->STOP());
  const size_t before = flushed;
  Render(uint32_t(44100 * 4.0 / kBlock));
  EXPECT_EQ(flushed, before);
}

}  // namespace
}  // namespace kxvtest
