// Both ear trainers through the program's synthesiser and the General MIDI
// font, rendered offline: the melodic phrase on its beats and in tune, and
// the note-on-chord note a beat after the chord, panned to the right.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "eartraining/et_iet.h"
#include "eartraining/et_noc.h"
#include "foundation/apputils.h"
#include "platform/sound/sound.h"
#include "shell/appadmin.h"
#include "tests/support/audio_measure.h"
#include "tests/support/temp_dir.h"

namespace {

namespace snd = platform::sound;
// Frames rendered at a time. Synthesiser callbacks are delivered between blocks, so events can
// shift by up to a block, about 5.8 ms at 44,100 frames a second.
constexpr uint32_t kBlock = 256;

// Stands in for the settings: 1102 answers the chord's volume, 1101 the note's, and any other
// number 0. By default the chord is silent and only the note is heard.
class TVolumeAdmin : public TAppAdmin {
public:
  using TAppAdmin::TAppAdmin;
  int64_t GETINT(int32_t id) override { return id == 1102 ? Chord : id == 1101 ? Note : 0; }
  int64_t Chord = 0, Note = 100;
};

class TrainerRender : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    // The offline engine must be in place before the device is opened, so that the test pulls the
    // sound itself, block by block. TearDown takes things down in the reverse order.
    appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
    BASSOPEN(-1);
    BASSSETMASTERVOL100(100);
    owner = std::make_unique<TComponent>();
    appbassmidi::INITIALIZE(owner.get(), "/usr/share/sounds/sf2/TimGM6mb.sf2");
  }
  void TearDown() override {
    SETETRANDOMSOURCE(nullptr);
    owner.reset();
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER(nullptr);
  }
  std::vector<float> Render(uint32_t blocks) {
    // Interleaved stereo, hence two floats a frame. The count is widened before multiplying so
    // that the size is not computed in 32 bits.
    std::vector<float> out(size_t(blocks) * kBlock * 2);
    for (uint32_t b = 0; b < blocks; ++b) {
      snd::EngineRender(kBlock, out.data() + size_t(b) * kBlock * 2);
      // Delivers the callbacks that have come due during the block, so playback moves on with
      // rendered time instead of the wall clock.
      if (THESYNTH) THESYNTH->DELIVERYSTEP();
    }
    return out;
  }
  std::unique_ptr<TComponent> owner;
};

TEST_F(TrainerRender, TheMelodicPhraseOnItsBeatsAndInTune) {
  ASSERT_TRUE(THESYNTH);
  // A fixed seed makes the random choice of question repeatable from run to run.
  SETETRANDOMSEED(2);
  auto t = TEnvelopeTrainer::CREATE<TETInteractiveEarTrainer>("zqkt_lines", nullptr);
  TEdge* edge = t->FINDEDGE("e_i3_j0_l3_sb");
  ASSERT_NE(edge, nullptr);
  t->FORCERUN(edge);
  TQuestion* q = edge->CURRENTQUESTION();
  ASSERT_NE(q, nullptr);
  const std::string phrase = q->PHRASE();
  ASSERT_EQ(phrase.size(), 3u);
  const auto out = Render(uint32_t(44100 * 3.0 / kBlock));
  const auto first = cvntest::OnsetFrames(out, 2e-3f, 4410);
  ASSERT_GE(first.size(), 1u);
  // 720 ticks a beat at 90 per minute: 29,400 frames. Each later note's
  // attack is the block where the level jumps, near its beat.
  std::vector<int64_t> onsets = {first[0]};
  for (size_t i = 1; i < 3; ++i) {
    const int64_t due = first[0] + int64_t(29400 * i);
    int64_t found = -1;
    // Looks three blocks to either side of the beat and stops at the first match. With the first
    // onset at 1,000, the second note is due at 30,400, which is block 118, so blocks 115 to 121
    // are tried.
    for (int64_t b = due / kBlock - 3; b <= due / kBlock + 3 && found < 0; ++b) {
      const double prev = cvntest::Levels(out, size_t(b - 1) * kBlock, size_t(b) * kBlock).PeakLeft;
      const double cur = cvntest::Levels(out, size_t(b) * kBlock, size_t(b + 1) * kBlock).PeakLeft;
      // The level must rise by half over the block before, since the previous note may still be
      // ringing. The absolute floor keeps tiny changes in near silence from counting.
      if (cur > prev * 1.5 && cur > 1e-3) found = b * kBlock;
    }
    ASSERT_GE(found, 0) << i;
    EXPECT_NEAR(double(found), double(due), 2.0 * kBlock) << i;
    onsets.push_back(found);
  }
  for (size_t i = 0; i < 3; ++i) {
    // Equal temperament from note 69 at 440 Hz, so note 60 gives about 261.6 Hz.
    const double want = 440.0 * std::pow(2.0, (static_cast<uint8_t>(phrase[i]) - 69) / 12.0);
    // Skips 50 ms of attack and then measures 200 ms, which ends well before the next beat. The
    // search range of a factor 1.5 either way shuts out octave errors.
    const size_t from = size_t(onsets[i] + 2205);
    const double hz = cvntest::PitchEstimate(out, 44100, from, from + 8820, 0, want / 1.5, want * 1.5);
    ASSERT_GT(hz, 0) << i;
    // Converts the ratio to cents, 1,200 to the octave. The tolerance of 20 is a fifth of a
    // semitone.
    EXPECT_NEAR(1200.0 * std::log2(hz / want), 0.0, 20.0) << i << " note " << int(static_cast<uint8_t>(phrase[i]));
  }
}

TEST_F(TrainerRender, TheNoteComesABeatAfterTheChordOnTheRight) {
  ASSERT_TRUE(THESYNTH);
  SETETRANDOMSEED(3);
  // Declared before the trainer, which keeps a pointer to it, so that it is destroyed after the
  // trainer.
  TVolumeAdmin admin(nullptr);
  auto t = TEnvelopeTrainer::CREATE<TEtNoteOnChord>("zqkt_nocs", nullptr);
  t->Admin = &admin;
  TEdge* edge = t->FINDEDGE("e_rf0_a1_i3_p0_s0_t0");
  ASSERT_NE(edge, nullptr);
  edge->DELETENODE("first_q");
  t->FORCERUN(edge);
  edge->DELETENODE("first_q");
  ASSERT_NE(edge->CURRENTQUESTION(), nullptr);
  const auto out = Render(uint32_t(44100 * 2.5 / kBlock));
  const auto onsets = cvntest::OnsetFrames(out, 2e-3f, 4410);
  ASSERT_GE(onsets.size(), 1u);
  // The chord is silent (volume 0): the first sound is the note.
  const cvntest::SideLevels before = cvntest::Levels(out, 0, size_t(onsets[0]));
  EXPECT_LT(before.PeakLeft, 2e-3);
  // Half a second from the onset. Comparing average levels over that span makes the panning test
  // independent of single peaks.
  const cvntest::SideLevels note = cvntest::Levels(out, size_t(onsets[0]), size_t(onsets[0]) + 22050);
  EXPECT_GT(note.RmsRight, note.RmsLeft * 1.2);
}

TEST_F(TrainerRender, WithAnAudibleChordTheNoteComesOneBeatLater) {
  ASSERT_TRUE(THESYNTH);
  SETETRANDOMSEED(4);
  TVolumeAdmin admin(nullptr);
  // The note is set twice as high as the chord so that its entry stands out as a jump while the
  // chord is still sounding.
  admin.Chord = 60;
  admin.Note = 120;
  auto t = TEnvelopeTrainer::CREATE<TEtNoteOnChord>("zqkt_nocs", nullptr);
  t->Admin = &admin;
  TEdge* edge = t->FINDEDGE("e_rf0_a1_i3_p0_s0_t0");
  ASSERT_NE(edge, nullptr);
  t->FORCERUN(edge);
  edge->DELETENODE("first_q");
  const auto out = Render(uint32_t(44100 * 4.5 / kBlock));
  // The count-in clicks come first; the chord is the first onset on the left
  // after them, the note the level jump on the right a beat (667 ms) later.
  const auto onsets = cvntest::OnsetFrames(out, 2e-3f, 4410, 0);
  ASSERT_GE(onsets.size(), 1u);
  // The last onset on the left, so the count-in clicks before the chord are passed over.
  const int64_t chord = onsets.back();
  const int64_t due = chord + 29400;
  int64_t found = -1;
  for (int64_t b = due / kBlock - 3; b <= due / kBlock + 3 && found < 0; ++b) {
    const double prev = cvntest::Levels(out, size_t(b - 1) * kBlock, size_t(b) * kBlock).PeakRight;
    // The right channel is used because the note is panned there, with the same jump test as for
    // the melodic phrase.
    const double cur = cvntest::Levels(out, size_t(b) * kBlock, size_t(b + 1) * kBlock).PeakRight;
    if (cur > prev * 1.5 && cur > 1e-3) found = b * kBlock;
  }
  ASSERT_GE(found, 0);
  EXPECT_NEAR(double(found), double(due), 2.0 * kBlock);
}

}  // namespace
