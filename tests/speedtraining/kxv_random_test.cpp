// Random phrases: the same seed gives the same phrase; the shapes of the
// catalogue's calls; the walk along the neck; the phrase numbers.
#include <gtest/gtest.h>

#include <set>

#include "foundation/apputils.h"
#include "speedtraining/kxv_tune.h"
#include "tests/shell/shell_log.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds random phrases with CREATERANDOMLICK and checks the tune each call leaves behind: its
// notes, bar layout, fret range and number. The fixture gives each test a fresh tune and log, but
// the random generator and the phrase counter are global, so a test that depends on their exact
// state sets it first.
class RandomLickTest : public cvntest::TempDirTest {
protected:
  void SetUp() override { log = std::make_unique<shelltest::TestLog>(tmp.Path()); }
  std::unique_ptr<shelltest::TestLog> log;
  TKxvTune tune;
};

// Flattens the phrase to its pitches, so that two phrases compare in one step; strings and frets
// are left out.
std::vector<int> NotesOf(const TKxvTune& t) {
  std::vector<int> v;
  for (const TNoteRec& n : t.Notes) v.push_back(n.Note);
  return v;
}

TEST_F(RandomLickTest, ASeedRepeatsItsPhrase) {
  RANDSEED(4711);
  tune.CREATERANDOMLICK(1, 3, 3, 3, 2, 4, 4, 2, false, true);
  const auto first = NotesOf(tune);
  RANDSEED(4711);
  tune.CREATERANDOMLICK(1, 3, 3, 3, 2, 4, 4, 2, false, true);
  EXPECT_EQ(NotesOf(tune), first);
  // Two empty phrases would also be equal, so the length is pinned as well.
  ASSERT_EQ(first.size(), 32u);
  // The same numbers on every build.
  RANDSEED(1);
  std::vector<int32_t> draws;
  for (int i = 0; i < 5; ++i) draws.push_back(RANDOM(100));
  EXPECT_EQ(draws, (std::vector<int32_t>{41, 99, 72, 93, 0}));
  EXPECT_EQ(RANDOM(0), 0);
}

TEST_F(RandomLickTest, LinearPhraseOfPage3601) {
  RANDSEED(99);
  tune.CREATERANDOMLICK(1, 3, 3, 3, 1, 3, 2, 2, true, false);
  ASSERT_EQ(tune.NoteCount, 32);
  EXPECT_EQ(tune.BarCount, 4);
  EXPECT_EQ(tune.BarTo, 3);
  EXPECT_EQ(tune.LineSize, 2);
  EXPECT_EQ(tune.BeatDiv, 4);
  EXPECT_EQ(tune.BarSize, 2);
  // BeatDiv 4 times BarSize 2 makes eight notes a bar: notes 0, 8, 16 and 24 carry the bar numbers
  // 1 to 4, and the rest carry 0.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(tune.Notes[size_t(i)].BarInf, i % 8 == 0 ? i / 8 + 1 : 0) << i;
  const auto n = NotesOf(tune);
  for (int i = 1; i < 8; ++i) EXPECT_LE(n[size_t(i - 1)], n[size_t(i)]) << i;
  for (int i = 9; i < 16; ++i) EXPECT_GE(n[size_t(i - 1)], n[size_t(i)]) << i;
  // The turning note sounds twice: note 8 starts the way down on the pitch that ended the way up.
  EXPECT_EQ(n[8], n[7]);
  EXPECT_EQ(std::vector<int>(n.begin() + 16, n.end()), std::vector<int>(n.begin(), n.begin() + 16));
  for (const TNoteRec& r : tune.Notes) {
    EXPECT_GE(r.String, 1);
    EXPECT_LE(r.String, 3);
    EXPECT_GE(r.Fret, 3);
    EXPECT_LE(r.Fret, 6);
    // One finger a fret from fret 3 on: fret 3 takes finger 1 and fret 6 takes finger 4.
    EXPECT_EQ(r.Finger, r.Fret - 2);
    EXPECT_EQ(r.Note7, 0);
    EXPECT_TRUE(r.Marks.empty());
  }
}

TEST_F(RandomLickTest, ThePhraseWalksUpAndDown) {
  tune.CREATERANDOMLICK(1, 3, 5, 3, 2, 4, 1, 1, false, false);
  ASSERT_EQ(tune.NoteCount, 40);
  EXPECT_EQ(tune.BarCount, 5);
  EXPECT_EQ(tune.LineSize, 4);
  // Frets added to each eight-note copy: up one, up two and back again, five copies of 8 making
  // the 40 notes.
  const int shifts[] = {0, 1, 2, 1, 0};
  for (int copy = 0; copy < 5; ++copy) {
    for (int k = 0; k < 8; ++k) {
      const TNoteRec& a = tune.Notes[size_t(k)];
      const TNoteRec& b = tune.Notes[size_t(copy * 8 + k)];
      EXPECT_EQ(b.Note, a.Note + shifts[copy]);
      EXPECT_EQ(b.Fret, a.Fret + shifts[copy]);
      EXPECT_EQ(b.String, a.String);
    }
  }
  // The highest copy starts from fret 5 and spans four frets, 5 to 8.
  EXPECT_LE(tune.MAXFRET(), 8);
}

TEST_F(RandomLickTest, SmallPoolsAndShortPhrases) {
  // One string: four positions, every pick among them.
  tune.CREATERANDOMLICK(2, 5, 5, 5, 1, 1, 1, 4, false, true);
  ASSERT_EQ(tune.NoteCount, 16);
  std::set<int> frets;
  for (const TNoteRec& r : tune.Notes) frets.insert(r.Fret);
  EXPECT_LE(*frets.rbegin(), 8);
  EXPECT_GE(*frets.begin(), 5);
  // No picks: nothing to shuffle, one warning.
  tune.CREATERANDOMLICK(0, 3, 3, 3, 1, 3, 1, 4, false, true);
  EXPECT_EQ(tune.NoteCount, 0);
  EXPECT_EQ(tune.BarCount, 0);
  int warnings = 0;
  for (const auto& l : log->Lines()) warnings += l.find("too short to shuffle") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

TEST_F(RandomLickTest, PhrasesAreNumberedFromTheCounter) {
  RandomPhraseCounter = 0;
  for (int id = 0; id < 3; ++id) {
    tune.CREATERANDOMLICK(1, 3, 3, 3, 1, 3, 1, 4, true, false);
    EXPECT_EQ(tune.TuneID, id);
  }
  EXPECT_EQ(RandomPhraseCounter, 3);
}

}  // namespace
