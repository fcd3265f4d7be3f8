// The shared note-sample player: made once, the custom notes before the
// bundled ones, and the sounding list that silences what was played.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/appbass.h"
#include "audio/appbassaudioclip.h"
#include "data/cvn_global.h"
#include "data/apphistory.h"
#include "eartraining/et_clip_player.h"
#include "eartraining/et_iet.h"
#include "foundation/apputils.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"
#include "tests/support/temp_dir.h"

namespace snd = platform::sound;

namespace {

// CLIPPLAYER, DIRCUSTOMNOTES and the engine are shared by the whole process. Each test therefore
// starts with an open offline engine and without a player, and has to leave them that way.
class ClipPlayerTest : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    // Must be set before BASSOPEN, so that opening the engine needs no sound device.
    appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
    BASSOPEN(-1);
    saved = DIRCUSTOMNOTES;
  }
  void TearDown() override {
    // Freed while the engine is still up, and before the fixture goes, because OnLog may hold a
    // pointer to it.
    FREECLIPPLAYER();
    DIRCUSTOMNOTES = saved;
    appbass::SHUTDOWN();
    appbass::SETENGINEOPENER(nullptr);
  }
  // Writes one tone file for each note from low to high, both included, named by its number, such
  // as "60.mp3". The content is wav despite the ending. A failed ASSERT leaves only this helper;
  // the calling test goes on.
  void Notes(const std::string& dir, int32_t low, int32_t high) {
    FORCEDIRECTORIES_W(tmp.Path() + dir);
    for (int32_t note = low; note <= high; ++note) {
      std::string error;
      ASSERT_TRUE(snd::EncodeToneFile(tmp.Path() + dir + "/" + std::to_string(note) + ".mp3", "wav", 44100,
                                      1, 2205, 440, error))
          << error;
    }
  }
  std::string saved;
  std::vector<std::string> lines;
};

TEST_F(ClipPlayerTest, MadeOnceAndFiftyCustomNotesAreEnough) {
  // 40 to 89 makes 50 files, and a count of exactly 50 shows that no bundled notes were added.
  Notes("custom", 40, 89);
  DIRCUSTOMNOTES = tmp.Path() + "custom/";
  EXPECT_EQ(CLIPPLAYER, nullptr);
  CREATECLIPPLAYER();
  ASSERT_NE(CLIPPLAYER, nullptr);
  TClipPlayer* first = CLIPPLAYER;
  EXPECT_EQ(CLIPPLAYER->CLIPCOUNT(), 50);
  EXPECT_EQ(CLIPPLAYER->Volume, 50);
  CREATECLIPPLAYER();
  EXPECT_EQ(CLIPPLAYER, first);
  EXPECT_EQ(CLIPPLAYER->CLIPCOUNT(), 50);
}

TEST_F(ClipPlayerTest, SilenceClipsSilencesWhatWasPlayed) {
  Notes("custom", 60, 64);
  DIRCUSTOMNOTES = tmp.Path() + "custom/";
  CREATECLIPPLAYER();
  ASSERT_NE(CLIPPLAYER, nullptr);
  CLIPPLAYER->OnLog = [this](const std::string& line) { lines.push_back(line); };
  PLAYCLIP(60);
  PLAYCLIP(62);
  PLAYCLIPVOL100(64, 80);
  PLAYCLIP(60);  // once in the list
  // Each byte is a note number in the order of first playing: 0x3c is 60, 0x3e is 62, 0x40 is 64.
  EXPECT_EQ(SOUNDINGCLIPS(), std::string("\x3c\x3e\x40"));
  SILENCECLIP(62);
  EXPECT_EQ(SOUNDINGCLIPS(), std::string("\x3c\x40"));
  // Silencing took 62 out, so it now joins at the end, which is why it is silenced last below.
  PLAYCLIP(62);
  lines.clear();
  SILENCECLIPS();
  EXPECT_EQ(SOUNDINGCLIPS(), "");
  EXPECT_EQ(lines, (std::vector<std::string>{"Silence clip M60_0", "Silence clip M64_0", "Silence clip M62_0"}));
  lines.clear();
  SILENCECLIPS();
  EXPECT_TRUE(lines.empty());
}

TEST_F(ClipPlayerTest, NothingWithoutAPlayerOrSamples) {
  // Without a player the note is not even listed, unlike the case below with a player that has no
  // samples.
  PLAYCLIP(60);
  SILENCECLIPS();
  EXPECT_EQ(SOUNDINGCLIPS(), "");
  DIRCUSTOMNOTES = tmp.Path() + "none/";
  CREATECLIPPLAYER();
  ASSERT_NE(CLIPPLAYER, nullptr);
  const int32_t count = CLIPPLAYER->CLIPCOUNT();  // the bundled notes only, when present
  if (count == 0) {
    PLAYCLIP(60);
    EXPECT_EQ(SOUNDINGCLIPS(), std::string("\x3c"));  // listed; the player has nothing to sound
  }
  SILENCECLIPS();
  EXPECT_EQ(SOUNDINGCLIPS(), "");
}

TEST_F(ClipPlayerTest, ANewQuestionSilencesTheSoundingSamples) {
  Notes("custom", 60, 62);
  DIRCUSTOMNOTES = tmp.Path() + "custom/";
  const std::string folder = tmp.Path();
  SETUSERHISTORYDIRHOOK([folder] { return folder; });
  CREATECLIPPLAYER();
  PLAYCLIP(60);
  PLAYCLIP(62);
  // Without sounding notes at this point, the empty list below would prove nothing.
  ASSERT_EQ(SOUNDINGCLIPS().size(), 2u);
  {
    // The inner block destroys the trainer while the history hook is still set.
    auto t = TEnvelopeTrainer::CREATE<TETInteractiveEarTrainer>("zqkt_lines", nullptr);
    t->NEXTQUESTION();
    EXPECT_EQ(SOUNDINGCLIPS(), "");
    EXPECT_NE(t->CurrentEdge, nullptr);
  }
  SETUSERHISTORYDIRHOOK(nullptr);
}

}  // namespace
