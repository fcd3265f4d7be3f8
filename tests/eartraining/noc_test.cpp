// The note-on-chord trainer: its graph and interval titles, the questions
// it draws, playing, judging, the corrective playback and the review.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "audio/appbassmidi.h"
#include "eartraining/et_noc.h"
#include "foundation/apputils.h"
#include "instruments/appmusic.h"
#include "shell/appadmin.h"
#include "tests/eartraining/envelope_play_fixture.h"

namespace {

// One byte per code, so that chords, phrases and marks can be written as sums of such strings.
std::string Ch(int32_t code) { return std::string(1, static_cast<char>(static_cast<uint8_t>(code))); }
// Reads the byte back as 0 to 255, whatever the sign of char.
int32_t Code(char c) { return static_cast<uint8_t>(c); }

// The module administrator's two velocities.
class TFakeAdmin : public TAppAdmin {
public:
  using TAppAdmin::TAppAdmin;
  // The trainer asks for its volumes by id: 1102 is the chord's, 1101 the note's. Other ids give
  // 0.
  int64_t GETINT(int32_t id) override { return id == 1102 ? Chord : id == 1101 ? Note : 0; }
  // Open to the tests, which change the values to see that the trainer asks for them again.
  int64_t Chord = 70, Note = 82;
};

using NocPtr = TEnvelopeTrainer::Ptr<TEtNoteOnChord>;

class NocTest : public PlayTest {
protected:
  NocPtr MakeNoc() {
    NocPtr trainer = TEnvelopeTrainer::CREATE<TEtNoteOnChord>("zqkt_nocs", nullptr);
    trainer->Synth = synth->Synth();
    // A plain pointer: the fixture owns the administrator, and it outlives the trainer, which is a
    // local of each test.
    trainer->Admin = admin.get();
    return trainer;
  }
  TNocEdge* Edge(TEnvelopeTrainer& t, const std::string& id) {
    auto* edge = dynamic_cast<TNocEdge*>(t.FINDEDGE(id));
    EXPECT_NE(edge, nullptr) << id;
    return edge;
  }
  TQuestion* Generate(TNocEdge* edge) {
    // The same question is fetched, filled by GENERATEQUESTION and returned. No playing is
    // involved, so hundreds can be drawn in a row.
    TQuestion* q = edge->QUESTION(true);
    edge->GENERATEQUESTION();
    return q;
  }
  // Events of type on channel ch, as tick:value, from the queue's start.
  std::vector<std::string> Of(uint32_t type, int32_t ch) {
    std::vector<std::string> out;
    // The base is subtracted to make ticks start at 0. A negative ch takes all channels. The value
    // is the raw Param, so a note appears as velocity * 256 + key.
    const int64_t base = synth->Synth()->BaseTick;
    for (const auto& e : synth->Events())
      if (e.Type == type && (ch < 0 || int32_t(e.Channel) == ch))
        out.push_back(std::to_string(int64_t(e.Tick) - base) + ":" + std::to_string(e.Param));
    return out;
  }
  std::unique_ptr<TFakeAdmin> admin = std::make_unique<TFakeAdmin>(nullptr);
};

TEST_F(NocTest, GraphAndIntervalTitles) {
  auto t = MakeNoc();
  // Four chords, two speeds, timbres, phrase modes and references, ten intervals.
  EXPECT_EQ(t->EDGES()->Count(), 640);
  EXPECT_EQ(t->MinRotation, 20);
  EXPECT_EQ(t->GETCORRECTIONLOOPS(), 2);
  EXPECT_EQ(t->FINDSTEP("Sa4")->GETTITLE(), "All min ");
  TLine* l5 = t->FINDLINE("L5");
  ASSERT_NE(l5, nullptr);
  EXPECT_EQ(l5->GETATTRIBUTE("inclusive"), "1");
  // STemp tells the steps which kind of chord they stand on, and their titles change with it: Si4
  // is m7 on a minor chord and M7 on a major one. It must be set before the titles are read.
  l5->STemp = "minor";
  EXPECT_EQ(t->FINDSTEP("Si3")->GETTITLE(), "P5");
  EXPECT_EQ(t->FINDSTEP("Si4")->GETTITLE(), "m7");
  EXPECT_EQ(t->FINDSTEP("Si12")->GETTITLE(), "M3");
  l5->STemp = "major";
  EXPECT_EQ(t->FINDSTEP("Si4")->GETTITLE(), "M7");
  EXPECT_EQ(dynamic_cast<TNocStep*>(t->FINDSTEP("Si5"))->TIP().rfind("Practice with ", 0), 0u);
  EXPECT_EQ(dynamic_cast<TNocStep*>(t->FINDSTEP("SRf1"))->TIP(), "Play note/phrase before chord.");
}

TEST_F(NocTest, IntervalListsWeightTheNewest) {
  // The first nine entries are the intervals in the order they are learnt; the rest repeat the
  // later ones. Of 17 entries 8, 6 and 9 hold three each and the root one, so a random draw
  // favours what is new.
  EXPECT_EQ(TNocEdge::INTERVALLIST(9, "min"),
            (std::vector<int32_t>{0, 3, 7, 10, 2, 5, 9, 6, 8, 8, 6, 9, 8, 6, 9, 5, 2}));
  // Three intervals are drawn evenly, without repeats. With five, the two newest come twice: 10
  // and 11 each get two of seven entries, the root one.
  EXPECT_EQ(TNocEdge::INTERVALLIST(3, "maj"), (std::vector<int32_t>{0, 4, 7}));
  EXPECT_EQ(TNocEdge::INTERVALLIST(5, "maj"), (std::vector<int32_t>{0, 4, 7, 11, 10, 10, 11}));
}

TEST_F(NocTest, CMajorThreeIntervalsNeverTwiceAndFarFromTheLastNote) {
  auto t = MakeNoc();
  TNocEdge* edge = Edge(*t, "e_rf0_a1_i3_p0_s0_t0");
  // One seed for the whole run, because the rules under test link each question to the one before
  // it.
  SETETRANDOMSEED(5);
  int32_t lastInterval = -1, lastNote = 0;
  for (int i = 0; i < 300; ++i) {
    TQuestion* q = Generate(edge);
    EXPECT_EQ(q->VAL("chord"), Ch(60) + Ch(64) + Ch(67));
    const int32_t interval = int32_t(q->IVAL("interval", -1));
    EXPECT_TRUE(interval == 0 || interval == 4 || interval == 7) << interval;
    EXPECT_NE(interval, lastInterval);
    const int32_t note = int32_t(q->IVAL("note", 0));
    // The root is C, pitch class 0, so the note's pitch class is the interval itself.
    EXPECT_EQ(note % 12, interval);
    EXPECT_GE(note, 36);
    EXPECT_LE(note, 84);
    // Skipped for the first question, when lastNote is still 0. After that the note must lie more
    // than an octave from the previous one, so the last note gives no close reference.
    if (lastNote) EXPECT_GT(std::abs(note - lastNote), 12);
    lastInterval = interval;
    lastNote = note;
    EXPECT_TRUE(q->VAL("phrase").empty());
  }
}

TEST_F(NocTest, RandomRootsAndTheirChords) {
  auto t = MakeNoc();
  TNocEdge* minor = Edge(*t, "e_rf0_a4_i3_p0_s0_t0");
  SETETRANDOMSEED(8);
  std::vector<int32_t> roots;
  for (int i = 0; i < 200; ++i) roots.push_back(int32_t(Generate(minor)->IVAL("root", -1)));
  // Starts at the third root because each is compared with the two before it: none of the three in
  // a row may be equal.
  for (size_t i = 2; i < roots.size(); ++i) {
    EXPECT_NE(roots[i], roots[i - 1]);
    EXPECT_NE(roots[i], roots[i - 2]);
  }
  TNocEdge* major = Edge(*t, "e_rf0_a2_i3_p0_s0_t0");
  bool seen = false;
  // Root 11 comes up by chance, so questions are drawn until it does, 500 at most; seen then
  // proves that the chord was really checked.
  for (int i = 0; i < 500 && !seen; ++i) {
    TQuestion* q = Generate(major);
    if (q->IVAL("root", -1) == 11) {
      seen = true;
      // Root 11 is placed on 59, just below middle C, and not on 71. The major third and fifth
      // follow at 63 and 66.
      EXPECT_EQ(q->VAL("chord"), Ch(59) + Ch(63) + Ch(66));
      EXPECT_EQ(q->VAL("third"), "maj");
    }
  }
  EXPECT_TRUE(seen);
}

TEST_F(NocTest, SlowPhrasesHoldTheNoteEightSteps) {
  auto t = MakeNoc();
  TNocEdge* edge = Edge(*t, "e_rf0_a1_i5_p1_s0_t1");
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SETETRANDOMSEED(seed);
    TQuestion* q = Generate(edge);
    const std::string p = q->VAL("phrase");
    const int32_t e = int32_t(q->IVAL("note", 0));
    // Eight steps belong to the held note, which leaves three to five other notes in a phrase of
    // 11 to 13.
    ASSERT_GE(p.size(), 11u);
    ASSERT_LE(p.size(), 13u);
    // An 'x' continues the note before it, so the note and seven of them make eight steps.
    const size_t at = p.find(Ch(e) + std::string(7, 'x'));
    ASSERT_NE(at, std::string::npos);
    // Together with the count of seven this shows that the held note is the only one held: the
    // first 'x' follows it at once and none is left for another note.
    EXPECT_EQ(p.find('x'), at + 1);
    EXPECT_EQ(std::count(p.begin(), p.end(), 'x'), 7);
    // The other notes, before and after the held block, stay within four semitones of it. The
    // block itself is skipped, since 'x' is a character code there and not a key.
    for (size_t i = 0; i < p.size(); ++i)
      if (i < at || i > at + 7) EXPECT_LE(std::abs(Code(p[i]) - e), 4);
    const int32_t patch = int32_t(q->IVAL("patch_note", 0));
    EXPECT_TRUE(patch >= 24 && patch <= 27);
  }
}

TEST_F(NocTest, FirstQuestionPlaysVolumesCountInChordThenNote) {
  SETETRANDOMSEED(3);
  auto t = MakeNoc();
  TNocEdge* edge = Edge(*t, "e_rf0_a1_i3_p0_s0_t0");
  t->FORCERUN(edge);
  Deliver();
  TQuestion* q = edge->CURRENTQUESTION();
  ASSERT_NE(q, nullptr);
  // The last volume event of the channel counts. Chords sound on channels 0 and 2 at the
  // administrator's 70, notes on 1 and 3 at 82.
  EXPECT_EQ(Of(12, 0).back(), "0:70");
  EXPECT_EQ(Of(12, 2).back(), "0:70");
  EXPECT_EQ(Of(12, 1).back(), "0:82");
  EXPECT_EQ(Of(12, 3).back(), "0:82");
  // Integer arithmetic: 30 * 64 / 100 is 19, so the value is 45.
  EXPECT_EQ(Of(13, 0), std::vector<std::string>{"0:" + std::to_string(64 - 30 * 64 / 100)}) ;
  CompareGolden(Trace(), "noc_first_question.txt");
  // The chord after the count-in, "show_chord" with it, the note a beat later.
  const std::vector<std::string> chord = Of(1, 0);
  ASSERT_GE(chord.size(), 3u);
  // The part before the colon is the tick. The test takes the chord's start from the queue, so it
  // does not depend on the length of the count-in.
  const int64_t chordTick = std::stoll(chord[0].substr(0, chord[0].find(':')));
  // The velocity 125 stands in the high byte and the key 60, the chord's lowest, in the low one.
  EXPECT_EQ(chord[0].substr(chord[0].find(':') + 1), std::to_string(125 * 256 + 60));
  const std::vector<std::string> note = Of(1, 1);
  ASSERT_GE(note.size(), 1u);
  EXPECT_EQ(std::stoll(note[0].substr(0, note[0].find(':'))), chordTick + 720);
  // -1 means not seen, so a marker that does not arrive fails the comparison with the chord's
  // tick.
  int64_t can = -1, show = -1;
  for (const auto& d : synth->Delivered) {
    if (d.Text == "can_answer=1") can = int64_t(d.Tick) - synth->Synth()->BaseTick;
    if (d.Text == "show_chord") show = int64_t(d.Tick) - synth->Synth()->BaseTick;
  }
  EXPECT_NEAR(show, chordTick, 1);  // after the count-in's marker at the same tick
  // Two beats of 720 ticks after the chord, which is one beat after the note has started.
  EXPECT_EQ(can, chordTick + 2 * 720);
  EXPECT_EQ(q->VAL("show_chord"), "1");
}

TEST_F(NocTest, WrongThenRightCorrectsOverEveryOctaveAndReviews) {
  SETETRANDOMSEED(4);
  auto t = MakeNoc();
  TNocEdge* edge = Edge(*t, "e_rf0_a1_i3_p0_s0_t0");
  t->FORCERUN(edge);
  Deliver();
  TQuestion* q = edge->CURRENTQUESTION();
  const int32_t note = int32_t(q->IVAL("note", 0));
  t->PROCESSANSWER(Ch(note + 1), static_cast<TAnswerSource>(1));
  EXPECT_EQ(q->GETSTATUS(), qsError);
  EXPECT_EQ(q->GETRES(), "R");
  Tick(*t, 1001);
  EXPECT_EQ(q->GETSTATUS(), qsRetry);
  Deliver();
  // Another octave of the right note: 12 up, or 12 down where that would pass 84. The octave does
  // not matter for the judging.
  t->PROCESSANSWER(Ch(note + 12 <= 84 ? note + 12 : note - 12), static_cast<TAnswerSource>(1));
  EXPECT_EQ(q->GETSTATUS(), qsRightAfterRetry);
  EXPECT_EQ(q->GETRES(), "RX");
  EXPECT_EQ(t->Action, qaCorrection);
  // Leaves just the corrective playback in the record; it starts 351 ms after the right answer.
  synth->Clear();
  Tick(*t, 351);
  EXPECT_EQ(q->GETSTATUS(), qsCorrecting);
  EXPECT_EQ(q->VAL("corrected"), "1");
  // The note in every octave 36..89, twice, after the first pass.
  std::vector<int32_t> played;
  // Channel 3 carries the notes of the correction, and a velocity above 0 keeps starts and drops
  // releases.
  for (const auto& e : synth->Events())
    if (e.Type == 1 && e.Channel == 3 && (e.Param >> 8) > 0) played.push_back(int32_t(e.Param & 0xFF));
  // The asked note comes once in the first pass, then its octaves from 36 to 89 upwards, twice, as
  // GETCORRECTIONLOOPS says. For a G that is 43, 55, 67, 79 in each loop, nine notes in all.
  std::vector<int32_t> want = {note};
  for (int loop = 0; loop < 2; ++loop)
    for (int32_t k = 36; k <= 89; ++k)
      if (k % 12 == note % 12) want.push_back(k);
  EXPECT_EQ(played, want);
  // The end_reveal marker at the end of the queue turns the correction into the reviewed state,
  // clears the marks and allows the next question.
  Deliver();
  EXPECT_EQ(synth->Texts().back(), "end_reveal");
  EXPECT_EQ(q->GETSTATUS(), qsReviewed);
  EXPECT_EQ(edge->GETAXEMARKS(), "");
  EXPECT_TRUE(t->CANNEXTNOW());
  // The pause before the next question is 500 ms and must have passed completely: at 500 the
  // question is still there, one millisecond later it is replaced.
  Tick(*t, 500);
  EXPECT_EQ(edge->CURRENTQUESTION(), q);
  Tick(*t, 1);
  EXPECT_NE(edge->CURRENTQUESTION(), q);
}

TEST_F(NocTest, SpaceDuringTheReviewMovesOn) {
  SETETRANDOMSEED(6);
  auto t = MakeNoc();
  TNocEdge* edge = Edge(*t, "e_rf0_a1_i3_p0_s0_t0");
  t->FORCERUN(edge);
  Deliver();
  TQuestion* q = edge->CURRENTQUESTION();
  // Set by hand to reach the review without playing a wrong and a right answer first.
  q->SETSTATUS(qsCorrecting);
  EXPECT_TRUE(edge->ISSPACENEXT());
  EXPECT_TRUE(edge->ONSPACE());
  // Space ends the correction at once, but the usual pause of 500 ms still runs before the
  // question changes.
  EXPECT_EQ(q->GETSTATUS(), qsRightAfterRetry);
  Tick(*t, 500);
  EXPECT_EQ(edge->CURRENTQUESTION(), q);
  Tick(*t, 1);
  EXPECT_NE(edge->CURRENTQUESTION(), q);
}

TEST_F(NocTest, NoteFirstAnyOctaveOfTheRootIsRight) {
  SETETRANDOMSEED(7);
  auto t = MakeNoc();
  TNocEdge* edge = Edge(*t, "e_rf1_a2_i3_p0_s0_t0");
  t->FORCERUN(edge);
  Deliver();
  TQuestion* q = edge->CURRENTQUESTION();
  ASSERT_TRUE(q->BVAL("n2c", false));
  EXPECT_EQ(q->VAL("show_note"), "1");
  // With the note first, the answer is the chord's root and not the note. Root is a pitch class
  // from 0 to 11, so 36 + root + 24 is the key two octaves up: root 2 gives 62.
  const int32_t root = int32_t(q->IVAL("root", 0));
  t->PROCESSANSWER(Ch(36 + root + 24), static_cast<TAnswerSource>(1));
  EXPECT_EQ(q->GETSTATUS(), qsPerfect);
  EXPECT_EQ(q->GETRES(), "Y");
}

TEST_F(NocTest, UpdateSynthVolumeSetsFourVolumesAtOnce) {
  auto t = MakeNoc();
  synth->Synth()->START(false, false, 10000);
  synth->Clear();
  // Changed after the trainer was made, so the events below show that the volumes are read at the
  // time of the call.
  admin->Chord = 10;
  admin->Note = 120;
  t->UPDATESYNTHVOLUME();
  // The four changes go out as a single batch, the chord channels 0 and 2 before the note channels
  // 1 and 3.
  ASSERT_EQ(synth->Batches.size(), 1u);
  std::vector<std::string> got;
  for (const auto& e : synth->Batches[0]) got.push_back(std::to_string(e.Channel) + "=" + std::to_string(e.Param));
  EXPECT_EQ(got, (std::vector<std::string>{"0=10", "2=10", "1=120", "3=120"}));
}

TEST_F(NocTest, StatusPageAndMarksByMode) {
  SETETRANDOMSEED(9);
  auto t = MakeNoc();
  TNocEdge* edge = Edge(*t, "e_rf0_a1_i3_p0_s0_t0");
  t->FORCERUN(edge);
  Deliver();
  TQuestion* q = edge->CURRENTQUESTION();
  const int32_t note = int32_t(q->IVAL("note", 0));
  std::vector<std::string> lines;
  edge->ONLOADHV(lines);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "<center>");
  EXPECT_EQ(lines[1], "<p>The chord is Cmaj");
  EXPECT_EQ(lines[2], "<p>Click the note");
  EXPECT_EQ(lines[3], "Edge: " + edge->ID() + " (" + edge->NICK() + ")");
  // Chord first, chord shown, nothing answered: the chord's notes small.
  const std::string chordMarks = Ch(6) + Ch(4) + Ch(60) + Ch(7) + Ch(4) + Ch(64) + Ch(7) + Ch(4) + Ch(67);
  EXPECT_EQ(edge->GETAXEMARKS(), chordMarks);
  // A wrong answer: silver, other shape.
  const int32_t wrong = note + 1;
  t->PROCESSANSWER(Ch(wrong), static_cast<TAnswerSource>(1));
  // The answered key's mark goes in front; the chord's marks stay as they were.
  EXPECT_EQ(edge->GETAXEMARKS(), Ch(10) + Ch(5) + Ch(wrong) + chordMarks);
  // The review page.
  q->SETSTATUS(qsCorrecting);
  lines.clear();
  edge->ONLOADHV(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"<center>", "<h2>", "Review:", edge->INTERVALNAME() + " on maj",
                                             "<p>SPACE = Next question now", "</h2>"}));
  const int32_t interval = int32_t(q->IVAL("interval", 0));
  // On C major with three intervals the question can ask for 0, 4 or 7, which the page names as
  // root, major third and perfect fifth.
  EXPECT_EQ(edge->INTERVALNAME(), interval == 0 ? "Root" : interval == 4 ? "Maj 3rd" : "Perf 5th");
}

TEST_F(NocTest, NoteFirstStatusPageAndManualMinorTitles) {
  SETETRANDOMSEED(10);
  auto t = MakeNoc();
  TNocEdge* edge = Edge(*t, "e_rf1_a1_i3_p0_s0_t0");
  t->FORCERUN(edge);
  Deliver();
  TQuestion* q = edge->CURRENTQUESTION();
  const int32_t note = int32_t(q->IVAL("note", 0));
  std::vector<std::string> lines;
  edge->ONLOADHV(lines);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "<p>The note is " + GETNOTENAME(note, true, false));
  EXPECT_EQ(lines[2], "<p>Click the root of the chord");
  // Note first: the note shown lime, the answer red, the chord hidden until a result.
  t->PROCESSANSWER(Ch(note + 1 == 60 ? 62 : 61), static_cast<TAnswerSource>(1));
  // Both possible answers, 61 and 62, miss the root C. The test looks just at the first two bytes:
  // the given note must come first in the marks.
  EXPECT_EQ(edge->GETAXEMARKS().substr(0, 2), Ch(8) + Ch(note));
  t->ONLANGUAGE();
  // Read after ONLANGUAGE, which must leave the title and the line descriptions in place.
  EXPECT_EQ(t->GETTITLE(), "Note On Chord Trainer");
  EXPECT_EQ(t->FINDLINE("L6")->GETDESCRIPTION(), "Play the chords first (easier) or the notes first (harder).");
}

}  // namespace
