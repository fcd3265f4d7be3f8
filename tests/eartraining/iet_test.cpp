// The melodic line trainer: its graph, the phrases it makes, the judging of
// the played answer, the timeouts and the help marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "audio/appbassmidi.h"
#include "eartraining/et_iet.h"
#include "foundation/apputils.h"
#include "tests/eartraining/envelope_play_fixture.h"

namespace {

using IetPtr = TEnvelopeTrainer::Ptr<TETInteractiveEarTrainer>;

// Goes through uint8_t so that codes above 127 keep their bit pattern, and gives a one-byte string
// that can be joined with + into phrases and mark sequences.
std::string Ch(int32_t code) { return std::string(1, static_cast<char>(static_cast<uint8_t>(code))); }
// The inverse of Ch. Without the uint8_t step a signed char would turn codes from 128 up into
// negative numbers.
int32_t Code(char c) { return static_cast<uint8_t>(c); }

class IetTest : public PlayTest {
protected:
  IetPtr MakeIet() {
    // The trainer is pointed at the fixture's synth, so what it queues can be read back through
    // synth->Events(), Texts() and Delivered.
    IetPtr trainer = TEnvelopeTrainer::CREATE<TETInteractiveEarTrainer>("zqkt_lines", nullptr);
    trainer->Synth = synth->Synth();
    return trainer;
  }
  // A fresh question generated on the edge (the trainer's last question is
  // whatever was archived before).
  TQuestion* Generate(TIetEdge* edge) {
    // The question is fetched before GENERATEQUESTION fills it, so the returned pointer is the one
    // the tests inspect. Nothing is played and no marker is delivered; tests that answer use Run
    // instead.
    TQuestion* q = edge->QUESTION(true);
    edge->GENERATEQUESTION();
    return q;
  }
  TIetEdge* Edge(TEnvelopeTrainer& t, const std::string& id) {
    // The cast gives null both for an unknown id and for an edge of another type. EXPECT is used
    // because the ASSERT macros cannot stand in a function that returns a value.
    auto* edge = dynamic_cast<TIetEdge*>(t.FINDEDGE(id));
    EXPECT_NE(edge, nullptr) << id;
    return edge;
  }
  // Runs the edge and delivers its markers: the question can be answered.
  TQuestion* Run(TEnvelopeTrainer& t, TEdge* edge) {
    t.FORCERUN(edge);
    Deliver();
    return edge->CURRENTQUESTION();
  }
  void Answer(TEnvelopeTrainer& t, int32_t note) {
    // The clock moves 100 ms before each key, so that answers carry different times. A test that
    // counts a timeout from the last answer starts from this moved time.
    Ms += 100;
    t.PROCESSANSWER(Ch(note), static_cast<TAnswerSource>(1));
  }
};

TEST_F(IetTest, GraphLinesTitlesAndTheExtraRequirement) {
  auto t = MakeIet();
  EXPECT_EQ(t->EDGES()->Count(), 240);
  EXPECT_EQ(t->NextDelay, 800);
  EXPECT_EQ(t->RepeatDelay, 800);
  TLine* l4 = t->FINDLINE("L4");
  ASSERT_NE(l4, nullptr);
  EXPECT_EQ(l4->GETATTRIBUTE("inclusive"), "1");
  std::vector<std::string> titles;
  for (int32_t i = 0; i < l4->STEPCOUNT(); ++i) titles.push_back(l4->STEPS()->GETSTEP(i)->GETTITLE());
  EXPECT_EQ(titles, (std::vector<std::string>{"2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th"}));
  TEdge* first = t->EDGES()->FINDEDGE("e_i2_j0_l1_sb");
  // The id spells out one step of each line: interval 2, j0, one note, step sb. The tests below
  // pick their edges by such ids.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->NICK(), "1A");
  TEdge* chromatic = t->EDGES()->FINDEDGE("e_i2_j0_l1_sc");
  TEdge* required = t->EDGES()->FINDEDGE("e_i4_j0_l3_sd");
  ASSERT_NE(chromatic, nullptr);
  ASSERT_NE(required, nullptr);
  bool forced = false;
  // GETFORCEDREQUIRES returns null past its last entry, which ends the loop. The chromatic edge
  // with the smallest interval must list the three-note e_i4_j0_l3_sd edge among its forced
  // requirements.
  for (int32_t i = 0; chromatic->GETFORCEDREQUIRES(i); ++i)
    if (chromatic->GETFORCEDREQUIRES(i) == required) forced = true;
  EXPECT_TRUE(forced);
  auto* step = dynamic_cast<TIetStep*>(t->FINDSTEP("Ssc"));
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->GETTITLE(), "Chromatic");
  EXPECT_EQ(step->TIP(), "Create phrases using the chromatic scale (harder).");
  EXPECT_EQ(dynamic_cast<TIetStep*>(t->FINDSTEP("Si5"))->TIP(),
            "Select max interval used in phrases (larger intervals = harder).");
}

TEST_F(IetTest, MaxIntervalTable) {
  // Pairs of interval number and widest size in semitones: a 5th gives 7, an octave 12, a 9th 14.
  // The ends are covered too: -1 gives the same 15 as 10, and 0 the same 2 as a 2nd.
  const int32_t expected[][2] = {{-1, 15}, {0, 2}, {2, 2}, {3, 4}, {4, 5}, {5, 7}, {6, 9},
                                 {7, 11}, {8, 12}, {9, 14}, {10, 15}};
  for (const auto& c : expected) EXPECT_EQ(IETMAXSEMITONES(c[0]), c[1]) << c[0];
}

TEST_F(IetTest, FirstQuestionInCMajorStartsOnMiddleC) {
  SETETRANDOMSEED(3);
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i3_j0_l4_sb");
  TQuestion* q = Run(*t, edge);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->GETKEY(), 60);
  EXPECT_EQ(edge->CueNote, 60);
  // The l4 step asks for four notes. A phrase of more than one note needs no added reference, so
  // PHRASE2 equals PHRASE, and CHORD is just its first note.
  const std::string phrase = q->PHRASE();
  ASSERT_EQ(phrase.size(), 4u);
  EXPECT_EQ(Code(phrase[0]), 60);
  EXPECT_EQ(q->PHRASE2(), phrase);
  EXPECT_EQ(q->CHORD(), phrase.substr(0, 1));
  // C major from 36 to 84 spans four octaves of seven notes, 28, plus the closing C at 84, which
  // makes 29. Both ends of the range are included.
  EXPECT_EQ(TEnvelopeTrainer::BUILDSCALE(60, 36, 84).size(), 29u);
}

TEST_F(IetTest, AOneNotePhraseHasItsReferenceAndPlaysThreeBeatsWithHelp) {
  SETETRANDOMSEED(5);
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i2_j0_l1_sb");
  TQuestion* q = Run(*t, edge);
  ASSERT_NE(q, nullptr);
  const std::string phrase = q->PHRASE();
  ASSERT_EQ(phrase.size(), 1u);
  // A single note gives nothing to compare with, so PHRASE2 puts the reference 60 and the code 1,
  // a silent beat, in front of it.
  EXPECT_EQ(q->PHRASE2(), Ch(60) + Ch(1) + phrase);
  // With help: reference, a silent beat, the note.
  q->INCHELPLEVEL();
  // Drops what Run queued, so that only the notes of the replay with help are collected below.
  synth->Clear();
  edge->PLAYQUESTION();
  std::vector<std::pair<int64_t, int32_t>> ons;
  // Event ticks are absolute. BaseTick is read after PLAYQUESTION so that it belongs to the
  // replay's queue.
  const int64_t base = synth->Synth()->BaseTick;
  // A note event has the key in the low byte of Param and the velocity above it. Velocity 0 is the
  // release, so the filter keeps the two note starts.
  for (const auto& e : synth->Events())
    if (e.Type == 1 && (e.Param >> 8) > 0) ons.push_back({int64_t(e.Tick) - base, int32_t(e.Param & 0xFF)});
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[0].second, 60);
  EXPECT_EQ(ons[1].second, Code(phrase[0]));
  // A beat is 720 ticks. The silent beat between reference and note puts their starts two beats,
  // or 1440 ticks, apart.
  EXPECT_EQ(ons[1].first - ons[0].first, 2 * 720);
}

TEST_F(IetTest, AllKeysWithARestartAskOnlyKeysHoldingAC) {
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i3_j0_l3_sd");
  std::set<int32_t> keys;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SETETRANDOMSEED(seed);
    // Generating the question removes the restart node, as the check on FINDCHILD shows, so it has
    // to be set again for each seed. With it the phrase must start on a C, in whatever octave.
    edge->FOCN("restart")->SETVALUE("1");
    TQuestion* q = Generate(edge);
    keys.insert(q->GETKEY());
    EXPECT_EQ(edge->FINDCHILD("restart"), nullptr);
    EXPECT_EQ(Code(q->PHRASE()[0]) % 12, 0);
  }
  for (int32_t key : keys) EXPECT_TRUE(key == 60 || key == 61 || key == 63 || key == 65 || key == 68 || key == 70) << key;
  // Guards against a generator stuck on one or two keys, which the check on the single keys would
  // let through.
  EXPECT_GE(keys.size(), 4u);
}

TEST_F(IetTest, ChromaticFourthStepsAfterAReference) {
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i4_j1_l5_sc");
  std::set<int32_t> sizes;
  int32_t firstMax = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SETETRANDOMSEED(seed);
    // Each seed makes two questions: the first only supplies the reference, its last note, and the
    // second is the one under test. CueNote 0 confirms that the second did not restart on a cue.
    TQuestion* previous = Generate(edge);
    previous->SETSTATUS(qsPerfect);  // no restart for the next
    const int32_t reference = previous->LASTNOTE();
    TQuestion* q = Generate(edge);
    ASSERT_EQ(edge->CueNote, 0);
    const std::string p = q->PHRASE();
    ASSERT_EQ(p.size(), 5u);
    firstMax = std::max(firstMax, std::abs(Code(p[0]) - reference));
    EXPECT_GE(std::abs(Code(p[0]) - reference), 1);
    for (size_t i = 1; i < p.size(); ++i) sizes.insert(std::abs(Code(p[i]) - Code(p[i - 1])));
    // Marks the tested question right as well, so that the next seed's first question also follows
    // a right answer.
    q->SETSTATUS(qsPerfect);
  }
  // Equality checks both sides: over all seeds the first note gets as far as 3 semitones from the
  // reference and no further.
  EXPECT_EQ(firstMax, 3);
  // The sizes run up to IETMAXSEMITONES(4), which is 5. Every size from 1 must turn up, and 0 is
  // absent because a note does not directly repeat.
  EXPECT_EQ(sizes, (std::set<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(IetTest, PhrasesStayInRangeAndKeyAndHoldTheirLargestIntervalOnce) {
  auto t = MakeIet();
  for (const char* id : {"e_i5_j0_l5_sb", "e_i7_j1_l5_sd", "e_i6_j0_l4_sc", "e_i9_j1_l5_sb"}) {
    TIetEdge* edge = Edge(*t, id);
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
      SETETRANDOMSEED(seed);
      TQuestion* q = Generate(edge);
      // Every third question stays without a right answer, so the phrase rules are checked both
      // after a success and without one.
      if (seed % 3 != 0) q->SETSTATUS(qsPerfect);
      const std::string scale = TEnvelopeTrainer::BUILDSCALE(q->GETKEY(), 36, 84);
      const std::string p = q->PHRASE();
      std::vector<int32_t> pos;
      for (char c : p) {
        ASSERT_GE(Code(c), 36);
        ASSERT_LE(Code(c), 84);
        // The index in the scale serves as the unit of distance. In C major, C to E is two
        // positions, the distance of a 3rd. A note outside the key is not found and fails here.
        const size_t at = scale.find(c);
        ASSERT_NE(at, std::string::npos) << id << " key " << q->GETKEY();
        pos.push_back(int32_t(at));
      }
      // A phrase may not return to the note before last: C D C would fail, C D E passes.
      for (size_t i = 2; i < pos.size(); ++i) ASSERT_NE(pos[i], pos[i - 2]) << id << " seed " << seed;
      const bool chromatic = q->GETKEY() == 12;
      // atoi starts after "e_i" and stops at the next underscore, so "e_i5_j0_l5_sb" gives 5.
      const int32_t n = std::atoi(id + 3);
      // Key 12 marks the chromatic scale, whose positions are semitones. For a 6th that gives
      // IETMAXSEMITONES(6) + 1 = 10, so k - 1 is 9 semitones. In a major key a 5th has k = 5, a
      // distance of four scale positions.
      const int32_t k = chromatic ? IETMAXSEMITONES(n) + 1 : n;
      int32_t largest = 0;
      // Adds 1 for each step of the largest allowed size, up or down. The sum must be exactly 1:
      // the asked interval has to occur, but not twice.
      for (size_t i = 1; i < pos.size(); ++i) largest += std::abs(pos[i] - pos[i - 1]) == k - 1;
      ASSERT_EQ(largest, 1) << id << " seed " << seed;
    }
  }
}

TEST_F(IetTest, JudgingByPitchClassOnceAKeyAndTheResults) {
  SETETRANDOMSEED(11);
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i3_j0_l4_sb");
  TQuestion* q = Run(*t, edge);
  ASSERT_NE(q, nullptr);
  const std::string p = q->PHRASE();
  ASSERT_EQ(p.size(), 4u);
  // 72 answers 60; the same key twice counts once.
  Answer(*t, 72);
  EXPECT_EQ(q->GETSTATUS(), qsPartly);
  Answer(*t, 72);
  // Length 1 after two presses of 72: the repeated key is not taken as the second note of the
  // phrase.
  EXPECT_EQ(q->VAL("answer").size(), 1u);
  // A wrong second note.
  const int32_t wrong = Code(p[1]) + 1;
  Answer(*t, wrong);
  EXPECT_EQ(q->GETSTATUS(), qsError);
  EXPECT_EQ(q->GETRES(), "R");
  // The repeat: status 2, then wrong again keeps one "R".
  Tick(*t, 801);
  // The trainer waits its RepeatDelay of 800 ms after an error, so 801 ms is enough to bring the
  // question back for a retry.
  EXPECT_EQ(q->GETSTATUS(), qsRetry);
  // One semitone above the first note is another pitch class, so the retry fails at its first key.
  // The result does not grow to "RR".
  Answer(*t, Code(p[0]) + 1);
  EXPECT_EQ(q->GETSTATUS(), qsErrorRetry);
  EXPECT_EQ(q->GETRES(), "R");
  Tick(*t, 801);
  ASSERT_EQ(q->GETSTATUS(), qsRetry);
  // The retry starts again from the first note, so the whole phrase is played. The "R" of the
  // first failure stays and "X" is appended to it.
  for (char c : p) Answer(*t, Code(c));
  EXPECT_EQ(q->GETSTATUS(), qsRightAfterRetry);
  EXPECT_EQ(q->GETRES(), "RX");
}

TEST_F(IetTest, AllRightFirstTimeIsPerfect) {
  SETETRANDOMSEED(12);
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i3_j0_l3_sb");
  TQuestion* q = Run(*t, edge);
  ASSERT_NE(q, nullptr);
  for (char c : q->PHRASE()) Answer(*t, Code(c) + 12);
  EXPECT_EQ(q->GETSTATUS(), qsPerfect);
  EXPECT_EQ(q->GETRES(), "Y");
  // The mark shows the key that was pressed, an octave above the phrase's last note, not the note
  // that was asked.
  EXPECT_EQ(edge->GETAXEMARKS(), Ch(8) + Ch(Code(q->PHRASE().back()) + 12));
}

TEST_F(IetTest, TheQuestionTrace) {
  SETETRANDOMSEED(21);
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i3_j0_l3_sb");
  TQuestion* q = Run(*t, edge);
  ASSERT_NE(q, nullptr);
  const std::string trace = Trace();
  CompareGolden(trace, "iet_first_question.txt");
  const int64_t base = synth->Synth()->BaseTick;
  std::vector<std::pair<int64_t, std::string>> markers;
  for (const auto& d : synth->Delivered) markers.push_back({int64_t(d.Tick) - base, d.Text});
  // The first note starts at tick 180 and ends at 900, which is when answers are first accepted.
  // The third ends at 180 + 3 * 720 = 2340, together with question_playing=0.
  const std::vector<std::pair<int64_t, std::string>> expected = {
      {0, "question_playing=1"}, {900, "can_answer=1"}, {180 + 720 * 3, "question_playing=0"}};
  EXPECT_EQ(markers, expected);
  std::vector<std::string> notes;
  for (const auto& e : synth->Events())
    if (e.Type == 1)
      notes.push_back(std::to_string(int64_t(e.Tick) - base) + ":" + std::to_string(e.Param & 0xFF) + "/" +
                      std::to_string(e.Param >> 8));
  const std::string p = q->PHRASE();
  std::vector<std::string> want;
  // Each note lasts a full beat and ends on the tick where the next begins: note 0 covers 180 to
  // 900, note 1 900 to 1620. The release comes before the next start in the queue.
  for (size_t i = 0; i < p.size(); ++i) {
    want.push_back(std::to_string(180 + 720 * i) + ":" + std::to_string(Code(p[i])) + "/90");
    want.push_back(std::to_string(900 + 720 * i) + ":" + std::to_string(Code(p[i])) + "/0");
  }
  EXPECT_EQ(notes, want);
}

TEST_F(IetTest, TwoPlayingsWithoutAnAnswerRevealTenSecondsAfterTheLast) {
  SETETRANDOMSEED(22);
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i3_j0_l3_sb");
  TQuestion* q = Run(*t, edge);
  // The gap tells the two playings apart: if the ten seconds ran from the first one, the reveal
  // would come 8000 ms after the second and the check at 9999 would fail.
  Ms += 2000;
  edge->PLAYQUESTION();
  Deliver();
  const int64_t played = Ms;
  Tick(*t, 9999);
  EXPECT_EQ(q->GETSTATUS(), qsAsked);
  Tick(*t, 1);
  EXPECT_EQ(Ms - played, 10000);
  EXPECT_EQ(q->GETSTATUS(), qsRevealing);
  EXPECT_NE(q->GETSTATE().find("[timeout]"), std::string::npos);
  EXPECT_NE(q->GETSTATE().find("[play2]"), std::string::npos);
  // The markers of the reveal are delivered here; the last step opens the question for another
  // try.
  Deliver();
  EXPECT_EQ(q->GETSTATUS(), qsRetry) << "can_answer_again";
}

TEST_F(IetTest, OneNoteThenSilenceRevealsSevenSecondsAfterIt) {
  SETETRANDOMSEED(23);
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i3_j0_l3_sb");
  TQuestion* q = Run(*t, edge);
  Answer(*t, Code(q->PHRASE()[0]));
  ASSERT_EQ(q->GETSTATUS(), qsPartly);
  EXPECT_EQ(edge->GETAXEMARKS(), Ch(8) + q->PHRASE().substr(0, 1));
  // After a first note the limit is 7000 ms from that key, not the 10000 ms of an unanswered
  // question.
  Tick(*t, 6999);
  EXPECT_EQ(q->GETSTATUS(), qsPartly);
  Tick(*t, 1);
  EXPECT_EQ(q->GETSTATUS(), qsRevealing);
}

TEST_F(IetTest, TheFourthEmptyTimeoutStopsTheTrainer) {
  SETETRANDOMSEED(24);
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i3_j0_l3_sb");
  TQuestion* q = Run(*t, edge);
  int reveals = 0;
  // The trainer clears CurrentEdge when it stops, which ends the loop. The bound of ten rounds
  // keeps a trainer that does not stop from hanging the test.
  for (int round = 0; round < 10 && t->CurrentEdge; ++round) {
    Tick(*t, 10000);
    if (q->GETSTATUS() == qsRevealing) {
      ++reveals;
      Deliver();
    }
  }
  // The first three timeouts reveal the answer and are counted as empty. The fourth is counted too
  // but stops the trainer instead of revealing.
  EXPECT_EQ(reveals, 3);
  EXPECT_EQ(q->EMPTYANSWERS(), 4);
  EXPECT_EQ(q->GETSTATUS(), qsStopped);
}

TEST_F(IetTest, MarksByStatusAndEachHelpReplayShowsOneMoreNote) {
  SETETRANDOMSEED(25);
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i3_j0_l4_sb");
  TQuestion* q = Run(*t, edge);
  const std::string p = q->PHRASE();
  EXPECT_EQ(edge->GETAXEMARKS(), Ch(4) + Ch(6) + Ch(60));
  Answer(*t, Code(p[0]));
  Answer(*t, Code(p[1]));
  // The older right note has an extra code 4 in front and the latest one does not. Once a third
  // key follows, the second note gets the 4 as well.
  EXPECT_EQ(edge->GETAXEMARKS(), Ch(8) + Ch(4) + p.substr(0, 1) + Ch(8) + p.substr(1, 1));
  // A semitone up is wrong, except that a note of 84 is answered with 83 to keep the key inside
  // the range 36 to 84.
  const int32_t wrong = Code(p[2]) == 84 ? 83 : Code(p[2]) + 1;
  Answer(*t, wrong);
  ASSERT_EQ(q->GETSTATUS(), qsError);
  EXPECT_EQ(edge->GETAXEMARKS(),
            Ch(4) + Ch(8) + p.substr(0, 1) + Ch(4) + Ch(8) + p.substr(1, 1) + Ch(6) + Ch(5) + Ch(wrong));
  // Space: a retry with help, one more note revealed each time.
  std::vector<size_t> shown;
  for (int i = 0; i < 3; ++i) {
    synth->Clear();
    ASSERT_TRUE(edge->ONSPACE());
    EXPECT_EQ(q->GETSTATUS(), qsRetry);
    Deliver();
    std::string last;
    // Keeps the last axe_marks text of the replay. rfind at position 0 tests for the prefix, and
    // substr(10) skips its ten characters.
    for (const std::string& text : synth->Texts())
      if (text.rfind("axe_marks=", 0) == 0) last = text.substr(10);
    // A revealed note takes three bytes, two codes and the key, so the length divided by 3 counts
    // the notes shown.
    shown.push_back(last.size() / 3);
    EXPECT_EQ(edge->GETAXEMARKS(), last);
  }
  EXPECT_EQ(shown, (std::vector<size_t>{1, 2, 3}));
}

TEST_F(IetTest, EightTestAnswersPassTheFirstEdgeAndItsHistoryIsWritten) {
  SETETRANDOMSEED(26);
  auto t = MakeIet();
  ASSERT_TRUE(t->DOCMD("start"));
  TEdge* first = t->CurrentEdge;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name, "e_i2_j0_l1_sb");
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(t->CurrentEdge, first) << i;
    // The question's markers must arrive first, so that it accepts answers when the test command
    // plays them.
    Deliver();
    ASSERT_TRUE(first->DOCMD("test_answer_right"));
    // The command answers and moves on at once.
    TQuestion* answered = t->LASTQ();
    ASSERT_NE(answered, nullptr);
    ASSERT_EQ(answered->GETRES(), "Y") << i;
    EXPECT_EQ(answered->VAL("answer"), answered->PHRASE());
  }
  EXPECT_TRUE(first->ISPASSED());
  ASSERT_NE(t->CurrentEdge, nullptr);
  EXPECT_EQ(t->CurrentEdge->NICK(), "2A");
  EXPECT_EQ(t->CurrentEdge->Name, "e_i2_j0_l2_sb");
  EXPECT_EQ(t->CurrentEdge->CURRENTQUESTION()->PHRASE().size(), 2u);
  std::vector<std::string> texts = Texts(*t);
  // A history entry is "E", the edge name without its "e_", and the result. Eight right answers
  // give eight "Y" entries and a single pass entry.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Ei2_j0_l1_sbY"), 8);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Ei2_j0_l1_sbSpass"), 1);
  t->History->SAVEFILE();
  const std::string dir = t->History->DIR();
  EXPECT_NE(dir.find("zqkt/zqkt_lines/"), std::string::npos) << dir;
}

TEST_F(IetTest, StatusPageByStatusAndTexts) {
  SETETRANDOMSEED(27);
  auto t = MakeIet();
  TIetEdge* edge = Edge(*t, "e_i3_j0_l3_sb");
  std::vector<std::string> lines;
  // The edge has not run yet, so the page has no question to describe and must say so. The vector
  // is cleared before each later load so that the fixed indexes below hold.
  edge->ONLOADHV(lines);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "Missing question!");
  TQuestion* q = Run(*t, edge);
  lines.clear();
  edge->ONLOADHV(lines);
  EXPECT_EQ(lines[0], "Edge: " + edge->ID() + " / " + edge->NICK());
  EXPECT_EQ(lines[2], "<p>Play it on the keyboard...");
  EXPECT_EQ(lines.back(), "<p>" + t->LINK("test_answer_wrong", "TEST ANSWER WRONG"));
  Answer(*t, Code(q->PHRASE()[0]) + 1);
  lines.clear();
  edge->ONLOADHV(lines);
  EXPECT_EQ(lines[2], "<p>" + t->LINK("restart_question", "TRY AGAIN"));
  EXPECT_EQ(lines[3], "<p>" + t->LINK("next_question", "NEXT"));
  t->ONLANGUAGE();
  EXPECT_EQ(t->GETTITLE(), "Melodic Line Trainer");
  EXPECT_EQ(t->FINDLINE("L4")->GETDESCRIPTION(), "Maximum interval from one note to the next");
}

}  // namespace
