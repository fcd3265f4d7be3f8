// The trainer running questions on the recording synthesiser: start, the
// markers, answers and their outcome, repeats, the idle stop, commands and
// links, manual presets and modes, the note input.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/appbassmidi.h"
#include "data/apppages.h"
#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_screen.h"
#include "platform/html/htmlview.h"
#include "tests/eartraining/envelope_play_fixture.h"

namespace {

// A note travels as a single byte in a string. Going through uint8_t keeps numbers above 127, such
// as 200, well defined.
std::string Note(int n) { return std::string(1, static_cast<char>(static_cast<uint8_t>(n))); }

// The reverse of Note for whole strings. Without the unsigned cast a byte like 186 would come out
// negative where char is signed.
std::vector<int> Codes(const std::string& text) {
  std::vector<int> codes;
  for (char c : text) codes.push_back(static_cast<uint8_t>(c));
  return codes;
}

}  // namespace

// ------------------------------------------------------------ a scripted run

TEST_F(PlayTest, StartPlaysTheFirstEdgeAndAHitMovesOnAfterTheDelay) {
  auto t = MakePlay();
  ASSERT_TRUE(t->DOCMD("start"));
  TEdge* edge = t->CurrentEdge;
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->NICK(), "1A");
  // Two marks of a fresh start. "first_q" is gone once the second question is asked, and "restart"
  // is false on an edge that the trainer reaches by itself.
  EXPECT_EQ(edge->VAL("first_q"), "1");
  EXPECT_TRUE(edge->BVAL("restart", false));

  // The first marker: the question plays.
  UiCodes.clear();
  // One marker is delivered at a time to look at the states in between. The node "~qp" exists from
  // "question_playing=1" until "question_playing=0", and answers are accepted from the marker in
  // the middle.
  ASSERT_EQ(synth->RunToEnd(1), 1);
  EXPECT_NE(edge->FINDCHILD("~qp"), nullptr);
  EXPECT_NE(std::find(UiCodes.begin(), UiCodes.end(), 2124), UiCodes.end());
  // Not answerable before "can_answer=1".
  EXPECT_FALSE(edge->CANANSWER(false));
  ASSERT_EQ(synth->RunToEnd(1), 1);
  EXPECT_TRUE(edge->CANANSWER(false));
  Deliver();
  EXPECT_EQ(edge->FINDCHILD("~qp"), nullptr);
  CompareGolden(Trace(), "play_first_question.txt");

  const size_t records = t->History->Records.size();
  // The text scores a hit without any note, so the result comes from the trainer's own rules and
  // not from the test question's note check.
  t->PROCESSANSWER("force_hit", asNone);
  TQuestion* q = edge->CURRENTQUESTION();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->GETRES(), "Y");
  EXPECT_EQ(q->GETSTATUS(), qsPerfect);
  EXPECT_EQ(t->History->Records.size(), records + 1);
  EXPECT_EQ(Events, std::vector<int32_t>{teQuestionResult});
  EXPECT_EQ(t->Action, qaNext);

  // The delay has to be exceeded, not just reached: at exactly 1,000 ms the question stays, and
  // one more millisecond brings the next.
  Tick(*t, 1000);
  EXPECT_EQ(edge->CURRENTQUESTION(), q) << "not before 1,000 ms have passed";
  Tick(*t, 1);
  EXPECT_NE(edge->CURRENTQUESTION(), q);
  EXPECT_EQ(t->LASTQ(), q);
  // The finished question is renamed from "q" to "a", which frees the name for the new one. The
  // pointer stays valid because the node is kept as history.
  EXPECT_EQ(q->Name, "a");
  EXPECT_EQ(edge->FINDCHILD("first_q"), nullptr);
}

// Every pass of the loop is a full cycle: markers delivered, right note, then 1,001 ms to get past
// the delay. The edge has to stay current for all eight questions, and the change to the next
// level comes with the tick after the eighth hit.
TEST_F(PlayTest, EightHitsPassTheFirstEdgeAndTheNextQuestionRunsTheNextLevel) {
  auto t = MakePlay();
  ASSERT_TRUE(t->DOCMD("start"));
  TEdge* first = t->CurrentEdge;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(t->CurrentEdge, first) << i;
    // Needed before the note, because a question takes no answer until "can_answer=1" has arrived.
    Deliver();
    t->ONPITCHREC(4, 60, "");
    ASSERT_EQ(first->CURRENTQUESTION()->GETRES(), "Y") << i;
    Tick(*t, 1001);
  }
  EXPECT_TRUE(first->ISPASSED());
  ASSERT_NE(t->CurrentEdge, nullptr);
  EXPECT_EQ(t->CurrentEdge->NICK(), "2A");
  EXPECT_FALSE(t->CurrentEdge->BVAL("restart", true));
  EXPECT_EQ(t->OLDEDGES()->LASTEDGE(), first);
}

TEST_F(PlayTest, AWrongNoteIsRepeatedAfterTheDelayAndFourEmptyRepeatsStop) {
  auto t = MakePlay();
  t->RepeatDelay = 700;
  ASSERT_TRUE(t->DOCMD("start"));
  TEdge* edge = t->CurrentEdge;
  Deliver();
  t->ONPITCHREC(4, 61, "");
  TQuestion* q = edge->CURRENTQUESTION();
  EXPECT_EQ(q->GETSTATUS(), qsError);
  EXPECT_EQ(t->Action, qaRepeat);
  // Empties the recording, so that events seen afterwards can only come from the repeat.
  synth->Clear();
  Tick(*t, 700);
  EXPECT_TRUE(synth->Events().empty());
  Tick(*t, 1);
  EXPECT_EQ(q->GETSTATUS(), qsRetry);
  // The wrong answer is kept as "answer1", which leaves "answer" free for the second attempt.
  EXPECT_EQ(q->VAL("answer1"), Note(61));
  EXPECT_FALSE(synth->Events().empty()) << "played again";
  // A retry is answerable at once.
  t->PROCESSANSWER(Note(60), asMidiKeyboardFull);
  EXPECT_EQ(q->GETSTATUS(), qsRightAfterRetry);

  // Repeats without answers: the fifth leaves four empty answers behind,
  // the sixth stops.
  ASSERT_TRUE(t->DOCMD("next_question"));
  q = t->CurrentEdge->CURRENTQUESTION();
  int calls = 0;
  // Stopping clears CurrentEdge and so ends the loop. The limit of 10 keeps the test from hanging
  // if the stop does not come. The question survives the stop, so its status can still be read
  // afterwards.
  while (t->CurrentEdge && calls < 10) {
    t->CurrentEdge->REPEATQUESTION();
    ++calls;
  }
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(q->EMPTYANSWERS(), 4);
  EXPECT_EQ(q->GETSTATUS(), qsStopped);
  EXPECT_FALSE(synth->Synth()->Playing);
}

// The limit of 120 seconds must be exceeded: at 120,000 ms the trainer still runs, and one
// millisecond later it stops.
TEST_F(PlayTest, NoInputFor120SecondsStopsAtTheNextTickAndAStoppedTrainerNeverTimesOut) {
  auto t = MakePlay();
  ASSERT_TRUE(t->DOCMD("start"));
  Deliver();
  Tick(*t, 120000);
  EXPECT_NE(t->CurrentEdge, nullptr);
  Tick(*t, 1);
  EXPECT_EQ(t->CurrentEdge, nullptr);
  Tick(*t, 10000000);
  EXPECT_EQ(t->CurrentEdge, nullptr);
  // Starting has to reset the idle time. If it still counted from the last input, over 10,000
  // seconds ago, the next tick would stop the trainer at once.
  ASSERT_TRUE(t->DOCMD("onkey=32"));
  Tick(*t, 100);
  EXPECT_NE(t->CurrentEdge, nullptr);
}

// The status text is two lines, the state and one link. The link carries the trainer's instance
// number padded to three digits, and its command changes between start and stop with the state.
TEST_F(PlayTest, StatusLineRunningAndStopped) {
  auto t = MakePlay();
  std::vector<std::string> lines;
  t->ONLOADHV(lines);
  const std::string handle = ZFILL(t->MYINSTANCE(), 3);
  EXPECT_EQ(t->HREF("start"), "envtrn:" + handle + "=start");
  EXPECT_EQ(lines,
            (std::vector<std::string>{"<p>Envelope Trainer ready.",
                                      "<p><a href=\"envtrn:" + handle + "=start\">START</a>"}));
  ASSERT_TRUE(t->DOCMD("start"));
  lines.clear();
  t->ONLOADHV(lines);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"<p>Active edge: e_a1_s0",
                                      "<p><a href=\"envtrn:" + handle + "=stop\">STOP</a>"}));
  // Nothing open and too few edges to review: complete, no candidate.
  ASSERT_TRUE(t->STOP());
  // Marks the edges as passed by hand, after which the list of open edges has to be worked out
  // anew. With none open and none running the status reads "complete", yet a start still finds
  // edges to review.
  for (TXMLNode* e : t->EDGES()->Children()) e->FOCN("status")->SETVALUE("pass");
  t->UPDATEOPENEDGELIST();
  lines.clear();
  t->ONLOADHV(lines);
  EXPECT_EQ(lines[0], "<p>Envelope Trainer complete.");
  // Four passed edges are still reviewed (two at a time).
  ASSERT_TRUE(t->DOCMD("start"));
  EXPECT_NE(t->CurrentEdge, nullptr);
}

// ------------------------------------------------------------ commands and links

TEST_F(PlayTest, KeysStartAndStop) {
  auto t = MakePlay();
  EXPECT_FALSE(t->DOCMD("onkey=27"));
  EXPECT_FALSE(t->DOCMD("next_question")) << "stopped";
  EXPECT_TRUE(t->DOCMD("onkey=32"));
  ASSERT_NE(t->CurrentEdge, nullptr);
  EXPECT_FALSE(t->DOCMD("start")) << "running: the edge does not take it";
  EXPECT_TRUE(t->DOCMD("onkey=27"));
  EXPECT_EQ(t->CurrentEdge, nullptr);
  EXPECT_TRUE(t->DOCMD("onkey=start"));
  EXPECT_NE(t->CurrentEdge, nullptr);
  EXPECT_TRUE(t->DOCMD("stop"));
  EXPECT_TRUE(t->DOCMD("stop"));
}

// A link has to hold the prefix, the number of a live trainer, an equals sign and a command. The
// refused ones lack one of these, or name an object that exists but is a plain node or an edge
// list, so the kind of object is checked too.
TEST_F(PlayTest, LinksReachOnlyLiveTrainers) {
  auto t = MakePlay();
  ASSERT_TRUE(t->DOCMD("start"));
  EXPECT_TRUE(ENVELOPETRAINERCMD(t->HREF("stop")));
  EXPECT_EQ(t->CurrentEdge, nullptr);
  EXPECT_EQ(t->LINK("stop", "STOP"), "<a href=\"" + t->HREF("stop") + "\">STOP</a>");

  EXPECT_FALSE(ENVELOPETRAINERCMD("envtrn:12=x"));
  EXPECT_FALSE(ENVELOPETRAINERCMD("envtrn:=start"));
  EXPECT_FALSE(ENVELOPETRAINERCMD("envtrn:" + t->MYINSTANCE()));
  EXPECT_FALSE(ENVELOPETRAINERCMD("other:" + t->MYINSTANCE() + "=start"));
  std::unique_ptr<TXMLNode> plain = GETXMLNODE("plain");
  EXPECT_FALSE(ENVELOPETRAINERCMD("envtrn:" + ZFILL(plain->MYINSTANCE(), 3) + "=start"));
  EXPECT_FALSE(ENVELOPETRAINERCMD("envtrn:" + ZFILL(t->EDGES()->MYINSTANCE(), 3) + "=start"));
  EXPECT_FALSE(ENVELOPETRAINERCMD("envtrn:abc=start"));
  const std::string handle = ZFILL(t->MYINSTANCE(), 3);
  EXPECT_TRUE(ENVELOPETRAINERCMD("envtrn:" + handle + "=start"));
  // The same link worked one line earlier. After the trainer is gone its number must lead nowhere,
  // since a page may still show the old link.
  t.reset();
  EXPECT_FALSE(ENVELOPETRAINERCMD("envtrn:" + handle + "=start"));
}

// The test commands score the question and go on to the next at once, without a tick. The scored
// question is therefore read through LASTQ and no longer through the edge.
TEST_F(PlayTest, EdgeTestCommandsScoreAndMoveOn) {
  auto t = MakePlay();
  ASSERT_TRUE(t->DOCMD("start"));
  TEdge* edge = t->CurrentEdge;
  const size_t records = t->History->Records.size();
  ASSERT_FALSE(edge->CANANSWER(false)) << "not while the question plays";
  Deliver();
  ASSERT_TRUE(t->DOCMD("test_answer_right"));
  TQuestion* right = t->LASTQ();
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->GETRES(), "Y");
  EXPECT_EQ(right->GETSTATUS(), qsPerfect);
  EXPECT_EQ(right->VAL("a_src"), "h");
  EXPECT_EQ(t->History->Records.size(), records + 1);
  // The second question is new and has to become answerable by its own markers.
  Deliver();
  ASSERT_TRUE(t->DOCMD("test_answer_wrong"));
  EXPECT_EQ(t->LASTQ()->GETRES(), "X");
  // Unlike a wrong note, which gives qsError and a repeat, this command ends the question as a
  // miss. The edge stays current, and its new question stands at status 1.
  EXPECT_EQ(t->LASTQ()->GETSTATUS(), qsMiss);
  EXPECT_EQ(t->CurrentEdge, edge);
  EXPECT_EQ(edge->VAL("qq > q > status"), "1");
}

// ------------------------------------------------------------ answers

TEST_F(PlayTest, ForceHitReplacesUnscoredTextAndASecondIsIgnored) {
  auto t = MakePlay();
  ASSERT_TRUE(t->DOCMD("start"));
  Deliver();
  TEdge* edge = t->CurrentEdge;
  TQuestion* q = edge->CURRENTQUESTION();
  EXPECT_TRUE(edge->PROCESSANSWER("zz", asNone));
  EXPECT_EQ(q->VAL("answer"), "zz");
  EXPECT_FALSE(q->HASRESULT());
  EXPECT_FALSE(edge->PROCESSANSWER("yy", asNone)) << "one answer only";
  EXPECT_FALSE(edge->PROCESSANSWER("", asNone));
  const size_t records = t->History->Records.size();
  EXPECT_TRUE(edge->PROCESSANSWER("force_hit", asNone));
  EXPECT_EQ(q->VAL("answer"), "force_hit");
  EXPECT_EQ(q->GETRES(), "Y");
  EXPECT_FALSE(edge->PROCESSANSWER("force_hit", asNone));
  EXPECT_FALSE(edge->PROCESSANSWER("force_miss", asNone));
  EXPECT_EQ(q->GETRES(), "Y");
  EXPECT_EQ(t->History->Records.size(), records + 1);
  EXPECT_EQ(q->VAL("saved"), "1");
}

TEST_F(PlayTest, QuestionFieldsAndArchive) {
  auto t = MakePlay();
  ASSERT_TRUE(t->DOCMD("start"));
  TEdge* edge = t->CurrentEdge;
  TQuestion* q = edge->CURRENTQUESTION();
  EXPECT_EQ(q->GETATTRIBUTE("tm").size(), 14u);
  EXPECT_EQ(q->YESORNO(), " ");
  EXPECT_EQ(q->LASTNOTE(), 0);
  EXPECT_EQ(q->ANSWERCHAR(), '\0');
  // LASTNOTE reads the last byte of the phrase as unsigned, so 200 must not come back as a
  // negative number.
  q->FOCN("phrase")->SETVALUE(Note(60) + Note(200));
  EXPECT_EQ(q->LASTNOTE(), 200);
  // A letter that stands for no source reads as asNone, so odd stored data does no harm here.
  q->FOCN("a_src")->SETVALUE("q");
  EXPECT_EQ(q->GETANSWERSOURCE(), asNone);
  // The stored letter is the one at the source's enum value in this string. Changing the order of
  // the enum would change the meaning of saved answers.
  for (int v = 0; v < 10; ++v) {
    q->SETANSWERSOURCE(static_cast<TAnswerSource>(v));
    EXPECT_EQ(q->VAL("a_src"), std::string(1, "ncglomrbhd"[v]));
    EXPECT_EQ(q->GETANSWERSOURCE(), v);
  }
  // A Y behind an X does not make a result right: "XY" reads as N, and "Y" alone as Y.
  q->SETRES("XY");
  EXPECT_EQ(q->YESORNO(), "N");
  q->SETRES("Y");
  EXPECT_EQ(q->YESORNO(), "Y");
  q->INCPLAYCOUNT();
  q->INCPLAYCOUNT();
  q->INCHELPLEVEL();
  EXPECT_EQ(q->PLAYCOUNT(), 2);
  EXPECT_EQ(q->HELPLEVEL(), 1);
  // The old question stays under "qq", archived.
  TQuestion* fresh = edge->QUESTION(true);
  EXPECT_NE(fresh, q);
  EXPECT_EQ(fresh->GETSTATUS(), qsAsked);
  EXPECT_EQ(q->Name, "a");
  EXPECT_EQ(q->Parent, edge->QUESTIONS());
  EXPECT_EQ(t->OLDQUESTIONS()->GETQ(0), q);
  EXPECT_EQ(t->OLDQUESTIONS()->GETQ(1), nullptr);
  EXPECT_EQ(t->OLDQUESTIONS()->GETQ(-1), nullptr);
  t->OLDQUESTIONS()->ADDQ(q);
  EXPECT_EQ(t->OLDQUESTIONS()->Count(), 1) << "never twice in a row";
}

// A missed question is told apart by adding 120 to its key: 66 becomes 186. The order is newest
// first, and asking for more than there are returns what exists.
TEST_F(PlayTest, RecentKeysNewestFirstMissesRaisedBy120) {
  auto t = MakePlay();
  TEdge* edge = t->EDGES()->GETEDGE(0);
  const int keys[] = {65, 66, 67};
  const bool perfect[] = {true, false, true};
  for (int i = 0; i < 3; ++i) {
    // Each new question archives the one before it, so after the loop the third is still current
    // and has to be archived by hand.
    TQuestion* q = edge->QUESTION(true);
    q->SETKEY(keys[i]);
    q->FOCN("status")->SETIVALUE(perfect[i] ? qsPerfect : qsMiss);
  }
  t->ARCHIVEQUESTION(edge->CURRENTQUESTION());
  EXPECT_EQ(Codes(t->OLDQUESTIONS()->RECENTKEYS(3)), (std::vector<int>{67, 186, 65}));
  EXPECT_EQ(Codes(t->OLDQUESTIONS()->RECENTKEYS(1)), (std::vector<int>{67}));
  EXPECT_EQ(Codes(t->OLDQUESTIONS()->RECENTKEYS(9)), (std::vector<int>{67, 186, 65}));
}

// Both limits are included, and the first note need not be the scale's root: kind 62 from 60 to 64
// gives 61, 62 and 64, the notes of D major in that range. Kind 36 yields a melodic minor scale on
// C and kind 50 a harmonic minor on D. A lower limit above the upper one gives an empty text.
TEST_F(PlayTest, BuildScale) {
  struct Case {
    int Kind, Low, High;
    std::vector<int> Notes;
  } cases[] = {
      {60, 60, 72, {60, 62, 64, 65, 67, 69, 71, 72}},
      {5, 60, 62, {60, 61, 62}},
      {12, 60, 62, {60, 61, 62}},
      {1, 60, 66, {60, 61, 63, 64, 66}},
      {9, 60, 65, {61, 62, 64, 65}},
      {7, 60, 65, {61, 63, 65}},
      {36, 60, 72, {60, 62, 63, 65, 67, 69, 71, 72}},
      {50, 60, 72, {61, 62, 64, 65, 67, 69, 70}},
      {62, 60, 64, {61, 62, 64}},
      {60, 64, 60, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Codes(TEnvelopeTrainer::BUILDSCALE(c.Kind, c.Low, c.High)), c.Notes) << c.Kind;
}

// Two beats are asked for and appear 240 ticks apart, at 360 and 600. The second argument, 77,
// comes back as the value of event 12 on the same channel.
TEST_F(PlayTest, BatonQueuesACountIn) {
  auto t = MakePlay();
  TEdge* edge = t->EDGES()->GETEDGE(0);
  TQuestion* q = edge->QUESTION(true);
  TBassSynth2* s = synth->Synth();
  s->QSTART(0, 0, 0);
  q->BATON(2, 77);
  s->FLUSH();
  std::vector<std::string> events;
  for (const auto& e : synth->Events())
    events.push_back(std::to_string(e.Tick) + " " + std::to_string(e.Channel) + " " +
                     std::to_string(e.Type) + " " + std::to_string(e.Param));
  EXPECT_NE(std::find(events.begin(), events.end(), "360 36 12 77"), events.end());
  // A note event packs the key into the low byte and the velocity into the next one, so this is
  // key 76 with velocity 90.
  EXPECT_NE(std::find(events.begin(), events.end(), "360 36 1 " + std::to_string(90 * 256 + 76)),
            events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "600 36 1 " + std::to_string(90 * 256 + 76)),
            events.end());
  // A pending marker is stored as its tick, padded to eight digits, followed by its text. The
  // padding makes the sorted set run in time order.
  EXPECT_EQ(s->PendingCallbacks, (std::set<std::string>{"00000000baton=1", "00000618baton=0"}));
}

// The return value tells whether the marker is known, not whether it had an effect: "can_answer"
// for an edge that is not current returns true and changes nothing. The baton is the exception
// here and is stored on an edge that is not current as well.
TEST_F(PlayTest, MarkersOfTheSynthesiser) {
  auto t = MakePlay();
  ASSERT_TRUE(t->DOCMD("start"));
  Deliver();
  TEdge* edge = t->CurrentEdge;
  TQuestion* q = edge->CURRENTQUESTION();
  EXPECT_FALSE(edge->ONSYNTHCALLBACKS("unknown=1", 0));
  EXPECT_TRUE(edge->ONSYNTHCALLBACKS("baton=1", 0));
  EXPECT_EQ(edge->VAL("baton"), "1");
  EXPECT_TRUE(edge->ONSYNTHCALLBACKS("axe_marks=abc", 0));
  EXPECT_EQ(t->AXEMARKS(), "abc");
  EXPECT_TRUE(edge->ONSYNTHCALLBACKS("next_question=250", 0));
  // The number is a delay in milliseconds, added to the present clock to give the time at which
  // the action falls due.
  EXPECT_EQ(t->ActionDue, Ms + 250);
  EXPECT_EQ(edge->FINDCHILD("axe_marks"), nullptr) << "a next action clears the marks";
  // A value that is no number counts 0 ms, with one warning.
  EXPECT_TRUE(edge->ONSYNTHCALLBACKS("next_question=soon", 0));
  EXPECT_EQ(t->ActionDue, Ms);
  EXPECT_EQ(LogLines("next_question=soon").size(), 1u);
  // The end of a reveal takes the next status, without a refresh.
  q->SETSTATUS(qsRevealing);
  // Status 11 is held back while the answer is being revealed. The marker moves it into place, and
  // it then reads as qsMiss.
  q->FOCN("next_status")->SETVALUE("11");
  UiCodes.clear();
  EXPECT_TRUE(edge->ONSYNTHCALLBACKS("end_reveal_next_question=300", 0));
  EXPECT_EQ(q->GETSTATUS(), qsMiss);
  EXPECT_EQ(t->ActionDue, Ms + 300);
  EXPECT_TRUE(UiCodes.empty());
  // A marker for an edge that is no longer current.
  ASSERT_TRUE(t->STOP());
  EXPECT_TRUE(edge->ONSYNTHCALLBACKS("can_answer=0", 0));
  EXPECT_EQ(q->VAL("can_answer"), "1") << "not current: unchanged";
  TEdge* other = t->EDGES()->GETEDGE(1);
  TQuestion* oq = other->QUESTION(true);
  EXPECT_TRUE(other->ONSYNTHCALLBACKS("can_answer=1", 0));
  EXPECT_EQ(oq->FINDCHILD("can_answer"), nullptr);
  EXPECT_TRUE(other->ONSYNTHCALLBACKS("baton=0", 0));
  EXPECT_EQ(other->VAL("baton"), "0");
}

// The queued markers outlive the edge they were meant for. Delivering them must not reach the
// deleted object, though they still count as delivered.
TEST_F(PlayTest, MarkersOfAGoneEdgeReachNobody) {
  auto t = MakePlay();
  ASSERT_TRUE(t->DOCMD("start"));
  TEdge* edge = t->CurrentEdge;
  // The edges are rebuilt while markers are pending.
  t->CurrentEdge = nullptr;
  // The list holds plain pointers to edges, so it is emptied, like CurrentEdge, before the edges
  // themselves go.
  t->OpenEdges.clear();
  t->EDGES()->CLEARDATA(false);
  (void)edge;
  Deliver();
  EXPECT_FALSE(synth->Delivered.empty());
}

// ------------------------------------------------------------ note input

namespace {

// Records marks, lit keys and repaints instead of drawing. The code under test reaches it only
// through the function table made by FakeOps.
class TFakeKeyboard : public TComponent {
public:
  TFakeKeyboard() : TComponent(nullptr) {}
  std::string Marks;
  std::set<int32_t> Lit;
  int Repaints = 0;
};

// The functions cast the object back without a check, so the table may be used only with a
// TFakeKeyboard. Its keys run from 48 to 72.
TAxeKeyboardOps FakeOps() {
  TAxeKeyboardOps ops;
  ops.Marks = [](TObject* k) { return static_cast<TFakeKeyboard*>(k)->Marks; };
  ops.SetMarks2 = [](TObject* k, const std::string& m) {
    static_cast<TFakeKeyboard*>(k)->Marks = m;
  };
  ops.LowKey = [](TObject*) { return 48; };
  ops.HighKey = [](TObject*) { return 72; };
  ops.Highlight = [](TObject* k, int32_t key, bool on) {
    auto* kb = static_cast<TFakeKeyboard*>(k);
    if (on)
      kb->Lit.insert(key);
    else
      kb->Lit.erase(key);
  };
  ops.Repaint = [](TObject* k) { ++static_cast<TFakeKeyboard*>(k)->Repaints; };
  return ops;
}

}  // namespace

TEST_F(PlayTest, MidiKeysAnswerAndTheInputStateLightsKeys) {
  auto t = MakePlay();
  auto keyboard = std::make_unique<TFakeKeyboard>();
  t->AXE()->SETKEYBOARD(keyboard.get(), FakeOps());
  ASSERT_TRUE(t->DOCMD("start"));
  Deliver();
  t->ONPITCHREC(4, 60, "");
  TQuestion* q = t->CurrentEdge->CURRENTQUESTION();
  EXPECT_EQ(q->VAL("answer"), Note(60));
  EXPECT_EQ(q->GETANSWERSOURCE(), asMidiKeyboardFull);
  EXPECT_EQ(t->CurrentEdge->LastAnswerChar, 60);

  // Key 50 is lit beforehand to show that the new state replaces the old one. The text lists the
  // held keys as pairs of hex digits: 3C is 60 and 40 is 64, so 50 goes out and these two light
  // up.
  keyboard->Lit = {50};
  t->ONPITCHREC(10, 0, "<midi_in><active>3C40</active></midi_in>");
  EXPECT_EQ(keyboard->Lit, (std::set<int32_t>{60, 64}));
  EXPECT_EQ(t->VAL("midi_in > active"), "3C40");
  t->ONPITCHREC(10, 0, "<midi_in><active>3C");
  EXPECT_EQ(t->VAL("midi_in > active"), "3C40") << "a text that does not parse changes nothing";
  EXPECT_EQ(keyboard->Lit, (std::set<int32_t>{60, 64}));

  // Marks reach the keyboard while an edge runs.
  EXPECT_TRUE(t->CurrentEdge->ONSYNTHCALLBACKS("axe_marks=xy", 0));
  EXPECT_EQ(keyboard->Marks, "xy");
  const int repaints = keyboard->Repaints;
  t->AXE()->INVALIDATE();
  EXPECT_GT(keyboard->Repaints, repaints);
  // A keyboard that is gone is left alone.
  keyboard.reset();
  t->AXE()->UPDATEKEYSPRESSED("<");
  t->AXE()->SETMARKS("z");
}

// ------------------------------------------------------------ choice and rotation

TEST_F(PlayTest, SelectionTakesTheSecondEdgeOneTimeInFive) {
  auto t = MakePlay([](TTestTrainer& tr) {
    TLine* a = tr.ADDLINE("La", "A");
    for (int i = 1; i <= 6; ++i) a->ADDSTEP("Sa" + std::to_string(i), "a" + std::to_string(i), 0);
  });
  // Selecting changes the list and the "_index" values, so both are set up again before a draw,
  // with indexes counted from 1.
  auto reset = [&](size_t n) {
    t->OpenEdges.clear();
    for (size_t i = 0; i < n; ++i) {
      TXMLNode* e = t->EDGES()->Items(int32_t(i));
      e->FOCN("_index")->SETIVALUE(int32_t(i) + 1);
      t->OpenEdges.push_back(e);
    }
  };
  TXMLNode* first = t->EDGES()->Items(0);
  TXMLNode* second = t->EDGES()->Items(1);
  reset(5);
  SETETRANDOMSOURCE([](int32_t) { return 19; });
  EXPECT_EQ(t->SELECTNEXTEDGE(), second);
  // The chosen edge moves back in the queue: the second goes from 2 to 5, while the first, when
  // chosen below, goes from 1 to 4.
  EXPECT_EQ(second->IVAL("_index", 0), 5);
  reset(5);
  SETETRANDOMSOURCE([](int32_t) { return 20; });
  EXPECT_EQ(t->SELECTNEXTEDGE(), first);
  EXPECT_EQ(first->IVAL("_index", 0), 4);
  reset(4);
  SETETRANDOMSOURCE([](int32_t) { return 0; });
  EXPECT_EQ(t->SELECTNEXTEDGE(), first);

  SETETRANDOMSOURCE(nullptr);
  SETETRANDOMSEED(4711);
  int seconds = 0;
  for (int i = 0; i < 10000; ++i) {
    reset(5);
    seconds += t->SELECTNEXTEDGE() == second;
  }
  // For 10,000 draws at 20 percent the standard deviation is about 0.004, so the margin of 0.015
  // is wide. The fixed seed makes the result repeatable.
  EXPECT_NEAR(seconds / 10000.0, 0.20, 0.015);
  for (int i = 0; i < 1000; ++i) {
    reset(4);
    ASSERT_EQ(t->SELECTNEXTEDGE(), first);
  }
}

// Window is the number of hardest edges from which a review is drawn: 7 out of 30 and 6 out of 12,
// while 3 edges are too few and give null.
TEST_F(PlayTest, RecyclingReviewsTheHardestEdgesNeverTheLastTwice) {
  struct Case {
    int Edges, Window;
  } cases[] = {{30, 7}, {12, 6}, {3, 0}};
  for (const Case& c : cases) {
    auto t = MakePlay([&](TTestTrainer& tr) {
      TLine* a = tr.ADDLINE("La", "A");
      for (int i = 1; i <= c.Edges; ++i)
        a->ADDSTEP("Sa" + std::to_string(i), "a" + std::to_string(i), 0);
    });
    std::vector<TEdge*> byLevel;
    for (int32_t i = 0; i < t->EDGES()->Count(); ++i) byLevel.push_back(t->EDGES()->GETEDGE(i));
    std::stable_sort(byLevel.begin(), byLevel.end(),
                     [](TEdge* a, TEdge* b) { return a->LEVEL() > b->LEVEL(); });
    std::vector<int32_t> asked;
    // Records the range of the draw and returns its highest value, which has to pick the last edge
    // inside the window: for 30 edges that is index 6 in the order from hard to easy.
    SETETRANDOMSOURCE([&](int32_t n) {
      asked.push_back(n);
      return n - 1;
    });
    TEdge* chosen = t->RECYCLENEXTEDGE();
    if (c.Window == 0) {
      EXPECT_EQ(chosen, nullptr);
      continue;
    }
    EXPECT_EQ(asked, std::vector<int32_t>{c.Window}) << c.Edges;
    EXPECT_EQ(chosen, byLevel[c.Window - 1]);
    SETETRANDOMSOURCE(nullptr);
    SETETRANDOMSEED(99);
    TEdge* last = nullptr;
    for (int i = 0; i < 300; ++i) {
      // The edge just reviewed is put into the history, as a real run would do, because that is
      // where the selection sees which edge it must not repeat.
      if (last) t->OLDEDGES()->ADDE(last);
      TEdge* e = t->RECYCLENEXTEDGE();
      ASSERT_NE(e, nullptr);
      ASSERT_NE(e, last);
      ASSERT_LT(std::find(byLevel.begin(), byLevel.end(), e) - byLevel.begin(), c.Window);
      last = e;
    }
  }
}

// The length of a rotation falls with the level, from 20 at level 0 to 15 at level 7. A minimum of
// 20 lifts the short one, a maximum of 10 cuts both, and a minimum of 0 sets no lower limit.
TEST_F(PlayTest, RotationByLevelAndLimits) {
  auto t = MakePlay([](TTestTrainer& tr) {
    TLine* a = tr.ADDLINE("La", "A");
    for (int i = 1; i <= 8; ++i) a->ADDSTEP("Sa" + std::to_string(i), "a" + std::to_string(i), 0);
  });
  TEdge* low = nullptr;
  TEdge* high = nullptr;
  for (int32_t i = 0; i < t->EDGES()->Count(); ++i) {
    TEdge* e = t->EDGES()->GETEDGE(i);
    if (e->LEVEL() == 0) low = e;
    if (e->LEVEL() >= 7) high = e;
  }
  ASSERT_TRUE(low && high);
  EXPECT_EQ(low->EDGEROTATION(), 20);
  EXPECT_EQ(high->EDGEROTATION(), 15);
  t->MinRotation = 20;
  EXPECT_EQ(high->EDGEROTATION(), 20);
  t->MinRotation = 0;
  t->MaxRotation = 10;
  EXPECT_EQ(low->EDGEROTATION(), 10);
  EXPECT_EQ(high->EDGEROTATION(), 10);
  // A new rotation marks "recent" once.
  low->NEWROTATION();
  low->NEWROTATION();
  EXPECT_EQ(low->GETRECENT(), "^");
  low->ADDRECENT("^");
  EXPECT_EQ(low->GETRECENT(), "^") << "\"^^\" is not stored";
  // New marks go in front, so the text reads from newest to oldest.
  low->ADDRECENT("+");
  EXPECT_EQ(low->GETRECENT(), "+^");
}

// ------------------------------------------------------------ modes and presets

class PresetTest : public PlayTest {
protected:
  // The options live in a real file in the temporary folder, so a test can read what was saved. A
  // trainer does not use them until the test sets AdminData.
  void SetUp() override {
    PlayTest::SetUp();
    file = tmp.Write("zqkt.cfg", "<zqkt></zqkt>");
    data = TXMLNode::CREATEFROMFILE(file, true);
  }
  void TearDown() override {
    platform::SetKeyboardModifiersForTests(nullptr);
    data.reset();
    PlayTest::TearDown();
  }
  std::string file;
  std::unique_ptr<TXMLNode> data;
};

TEST_F(PresetTest, ModesComeFromTheOptionsAndSaveOnlyOnChange) {
  auto t = MakePlay();
  EXPECT_EQ(t->GETMODE(), tmAutomatic) << "no data";
  // Without data there is nowhere to keep the mode, so this call leaves no trace and the mode
  // reads as automatic again once the data is there.
  t->SETMODE(tmManual);
  t->AdminData = data.get();
  EXPECT_EQ(t->GETMODE(), tmAutomatic) << "missing";
  t->OPTIONSNODE()->FOCN("mode")->SETVALUE("q");
  EXPECT_EQ(t->GETMODE(), tmAutomatic) << "unknown letter";
  t->OPTIONSNODE()->FOCN("mode")->SETVALUE("i");
  EXPECT_EQ(t->GETMODE(), tmGuidelines);
  t->SETMODE(tmManual);
  EXPECT_EQ(t->GETMODE(), tmManual);
  EXPECT_TRUE(t->MANUALMODE());
  EXPECT_NE(ReadText(file).find("<mode>m</mode>"), std::string::npos);
  std::remove(file.c_str());
  // Foreign text in the file shows whether anything is saved: any save would replace it. Setting
  // the mode that is already set must leave it alone.
  tmp.Write("zqkt.cfg", "unchanged");
  t->SETMODE(tmManual);
  EXPECT_EQ(ReadText(file), "unchanged");
  // The node is named after the trainer's class, so different kinds of trainer keep separate
  // options.
  EXPECT_EQ(t->OPTIONSNODE()->Name, "TPlayTrainer");
  EXPECT_TRUE(t->ISSUPPORTED(tmGuidelines));
  EXPECT_TRUE(t->ISSUPPORTED(tmManual));
  EXPECT_FALSE(t->ISSUPPORTED(tmNeuralNetwork));
  EXPECT_FALSE(t->CANHOVERAI());
}

TEST_F(PresetTest, PresetCommandsStoreCopyAndRefuseOtherNames) {
  auto t = MakePlay();
  t->AdminData = data.get();
  TXMLNode* presets = t->PRESETS();
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(presets->Count(), 4);
  EXPECT_EQ(t->MANUALPRESET()->Name, "p1");

  // The command names the preset, the line and, after the equals sign, the step. The choice is
  // stored as an attribute of the line's node within the preset and written to the file at once.
  EXPECT_TRUE(t->DOCMD("manual:step@p1.La=Sa2"));
  EXPECT_EQ(presets->FINDCHILD("p1")->FINDCHILD("La")->GETATTRIBUTE("step"), "Sa2");
  const std::string saved = ReadText(file);
  EXPECT_NE(saved.find("Sa2"), std::string::npos);

  // Selecting the selected one saves nothing.
  tmp.Write("zqkt.cfg", "marker");
  EXPECT_TRUE(t->DOCMD("manual:preset=p1"));
  EXPECT_EQ(ReadText(file), "marker");
  // Names that are no preset or line: nothing changes, one warning each.
  for (const char* bad :
       {"manual:preset=a b", "manual:preset=<x", "manual:preset=", "manual:step@p5.La=Sa1",
        "manual:step@p1.L a=Sa1", "manual:step@p1.Lq=Sa1", "manual:step@p1=Sa1",
        "manual:step@p1.La.x=Sa1"}) {
    // A bad command still returns true, as it was recognised and needs no other handler. The
    // refusal shows in the unchanged file and in the log: three for presets and five for steps.
    EXPECT_TRUE(t->DOCMD(bad)) << bad;
    EXPECT_EQ(ReadText(file), "marker") << bad;
  }
  EXPECT_EQ(LogLines("Manual preset command ignored").size(), 3u);
  EXPECT_EQ(LogLines("Manual step command ignored").size(), 5u);
  EXPECT_EQ(presets->GETATTRIBUTE("preset"), "p1");
  EXPECT_EQ(presets->Count(), 4);

  // Control-click copies the selected preset into the new one.
  platform::SetKeyboardModifiersForTests([] {
    platform::TShiftKeys keys;
    keys.Ctrl = true;
    return keys;
  });
  EXPECT_TRUE(t->DOCMD("manual:preset=p3"));
  EXPECT_EQ(t->MANUALPRESET()->Name, "p3");
  // The copied node has no text of its own. The chosen step is in its attribute, which the next
  // lines check.
  EXPECT_EQ(t->MANUALPRESET()->VAL("La"), "");
  ASSERT_NE(t->MANUALPRESET()->FINDCHILD("La"), nullptr);
  EXPECT_EQ(t->MANUALPRESET()->FINDCHILD("La")->GETATTRIBUTE("step"), "Sa2");
  EXPECT_NE(ReadText(file).find("preset=\"p3\""), std::string::npos);
  platform::SetKeyboardModifiersForTests(nullptr);
  EXPECT_TRUE(t->DOCMD("manual:preset=p2"));
  EXPECT_EQ(t->MANUALPRESET()->FINDCHILD("La"), nullptr) << "a plain click copies nothing";
}

// The steps chosen in the preset are joined into an edge name, so Sa2 and Ss2 give e_a2_s2. The
// step is not checked when it is stored: S9 is accepted, matches no edge, and the start falls back
// to the edge "e_manual".
TEST_F(PresetTest, ManualModeAsksThePresetsEdgeOrThePureManualEdge) {
  auto t = MakePlay();
  t->AdminData = data.get();
  t->SETMODE(tmManual);
  ASSERT_TRUE(t->DOCMD("manual:step@p1.La=Sa2"));
  ASSERT_TRUE(t->DOCMD("manual:step@p1.Ls=Ss2"));
  ASSERT_TRUE(t->DOCMD("start"));
  ASSERT_NE(t->CurrentEdge, nullptr);
  EXPECT_EQ(t->CurrentEdge->Name, "e_a2_s2");
  EXPECT_EQ(t->CurrentEdge->GETRECENT(), "") << "no rotation marks in manual mode";
  ASSERT_TRUE(t->DOCMD("stop"));
  ASSERT_TRUE(t->DOCMD("manual:step@p1.Ls=S9"));
  ASSERT_TRUE(t->DOCMD("start"));
  ASSERT_NE(t->CurrentEdge, nullptr);
  EXPECT_EQ(t->CurrentEdge->Name, "e_manual");
  std::vector<std::string> lines;
  t->ONLOADHV(lines);
  EXPECT_EQ(lines[0], "<p>Manual mode");
  ASSERT_TRUE(t->DOCMD("stop"));
  t->SETMODE(tmAutomatic);
  ASSERT_TRUE(t->DOCMD("start"));
  EXPECT_EQ(t->CurrentEdge->NICK(), "1A");
}

// The plus sign may also stand at the end of a line id. The commands then use the plain name,
// "La". The step is stored in p2 before p2 is selected, so a choice does not depend on the preset
// being active.
TEST_F(PresetTest, ManualPageGolden) {
  auto t = MakePlay([](TTestTrainer& tr) {
    tr.SETTITLE("Test trainer");
    TLine* a = tr.ADDLINE("La+", "Range");
    a->ADDSTEP("Sa1", "one", 0);
    a->ADDSTEP("Sa2", "two", 0);
    a->ADDSTEP("Sa3", "three", 0);
    a->SETATTRIBUTE("manual_prefix", "Up to ");
    a->SETDESCRIPTION("Every step up to the chosen one");
    TLine* s = tr.ADDLINE("Ls", "Speed");
    s->ADDSTEP("Ss1", "slow", 0);
    s->ADDSTEP("Ss2", "fast", 0);
  });
  t->AdminData = data.get();
  ASSERT_TRUE(t->DOCMD("manual:step@p2.La=Sa3"));
  ASSERT_TRUE(t->DOCMD("manual:preset=p2"));
  std::vector<std::string> lines;
  t->LOADMANUAL(lines);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  CompareGolden(text, "manual_page.html");
}

// ------------------------------------------------------------ the guideline page

namespace {

class GuideTest : public PresetTest {
protected:
  void SetUp() override {
    PresetTest::SetUp();
    // The string table is one global object. It has to be absent before the test makes its own,
    // and TearDown deletes it for the next one.
    ASSERT_EQ(THEAPPSTRINGS, nullptr);
    _S_SYSTEM_INIT(nullptr, nullptr, "", "en", 0);
    TXmlFilePtr<TXmlFile> unit(new TXmlFile());
    ASSERT_TRUE(
        unit->LOADFROMFILE(std::string(CVN_SOURCE_DIR) + "/resources/pack/zqkt/zqkt_course.pxml"));
    // Pages are looked up by this name, so it must equal the course id that the tests give to the
    // trainer.
    unit->Name = "zqkt_course";
    ASSERT_TRUE(THEAPPSTRINGS->ADD(std::move(unit)));
  }
  void TearDown() override {
    delete THEAPPSTRINGS;
    PresetTest::TearDown();
  }
};

}  // namespace

TEST_F(GuideTest, GuidelinesModeShowsTheGuidePageOnce) {
  auto t = MakePlay();
  t->AdminData = data.get();
  t->AdminCourseId = "zqkt_course";
  t->GuidePage = "info_line_trainer";
  THtmlViewer viewer;
  t->GuideViewer = &viewer;
  t->OPTIONSNODE()->FOCN("mode")->SETVALUE("i");
  t->UPDATEUI();
  EXPECT_TRUE(viewer.Visible());
  EXPECT_EQ(viewer.Tag, 123);
  const std::string page = viewer.DocumentSource();
  EXPECT_NE(page.find("The Melodic Line Trainer plays a short melodic phrase"), std::string::npos);
  EXPECT_NE(page.find("</body></html>"), std::string::npos) << page.substr(page.size() - 200);
  // Replaces the page by hand. If UPDATEUI loaded it again, this text would be lost, along with
  // the reader's place in a real page.
  viewer.LoadFromString("<p>kept");
  t->UPDATEUI();
  EXPECT_EQ(viewer.DocumentSource(), "<p>kept") << "loaded once";
  t->SETMODE(tmAutomatic);
  EXPECT_FALSE(viewer.Visible());
}

// A page that cannot be found leaves a valid but empty document. The attempt counts as done, so
// the repeated updates do not fill the log.
TEST_F(GuideTest, AMissingGuidePageShowsEmptyLoggedOnce) {
  auto t = MakePlay();
  t->AdminData = data.get();
  t->AdminCourseId = "zqkt_course";
  t->GuidePage = "no_such_page";
  THtmlViewer viewer;
  t->GuideViewer = &viewer;
  t->SETMODE(tmGuidelines);
  t->UPDATEUI();
  t->UPDATEUI();
  EXPECT_NE(viewer.DocumentSource().find("<body>\r\n</body></html>"), std::string::npos)
      << viewer.DocumentSource();
  EXPECT_EQ(LogLines("no_such_page").size(), 1u);
}

// The bodies are read straight from the course. They must hold at least five lines, mention the
// manual mode, and contain no links or calculated parts.
TEST_F(GuideTest, BothGuidePagesHaveEnglishBodies) {
  for (const char* id : {"info_line_trainer", "info_noc_trainer"}) {
    TPageLines body;
    _S_PAGE_BODY("zqkt_course", id, body, TTextFmtOptions());
    EXPECT_GE(body.size(), 5u) << id;
    std::string all;
    for (const TPageLine& line : body) all += line.Text;
    EXPECT_EQ(all.find("<a "), std::string::npos) << id;
    EXPECT_EQ(all.find("<calc"), std::string::npos) << id;
    EXPECT_NE(all.find("Manual"), std::string::npos) << id;
  }
  // Guide pages are never listed: the count holds the course's own pages only.
  int32_t listed = 0;
  for (TXMLNode* page : _S_PAGE_UNIT("zqkt_course")->FINDCHILD("pages")->Children()) {
    const std::string o = page->GETATTRIBUTE("o");
    const std::string id = page->GETATTRIBUTE("id");
    if (id == "info_line_trainer" || id == "info_noc_trainer")
      EXPECT_NE(o.find('D'), std::string::npos) << id;
    // A page is listed when its options contain none of the characters D, ! and I. Counting by
    // this rule has to agree with the course's own page count.
    if (o.find_first_of("D!I") == std::string::npos) ++listed;
  }
  EXPECT_EQ(_S_PAGE_COUNT("zqkt_course"), listed) << "guide pages are never listed";
}

// Replay and reveal need a running edge with a question that is not being revealed. During the
// reveal the trainer is busy and refuses both.
TEST_F(PlayTest, ReplayRevealBusyAndForcedRun) {
  auto t = MakePlay();
  EXPECT_FALSE(t->CANREPLAYQUESTION()) << "stopped";
  EXPECT_FALSE(t->CANREVEALANSWER());
  TEdge* forced = t->EDGES()->GETEDGE(2);
  t->FORCERUN(forced);
  ASSERT_EQ(t->CurrentEdge, forced);
  EXPECT_TRUE(forced->BVAL("restart", false));
  Deliver();
  TQuestion* q = forced->CURRENTQUESTION();
  EXPECT_TRUE(t->CANREPLAYQUESTION());
  EXPECT_TRUE(t->CANREVEALANSWER());
  EXPECT_FALSE(t->ISBUSY());
  // Clears the first playing from the record, so the events checked next belong to the replay.
  synth->Clear();
  t->REPLAYQUESTION();
  EXPECT_FALSE(synth->Events().empty());
  t->REVEALANSWER();
  EXPECT_EQ(q->GETSTATUS(), qsRevealing);
  EXPECT_TRUE(t->ISBUSY());
  EXPECT_FALSE(t->CANREPLAYQUESTION()) << "revealing";
  EXPECT_FALSE(t->CANREVEALANSWER());
  // A scheduled action falls due only while the edge has a question.
  t->DONEXT(qaNext, 100);
  // Takes the question away while an action is pending, after which q must not be used. The tick
  // past the 100 ms then resets the due time to 0 and does not ask a new question.
  forced->QUESTIONS()->DELETENODE(q);
  Tick(*t, 101);
  EXPECT_EQ(t->ActionDue, 0);
  EXPECT_EQ(forced->CURRENTQUESTION(), nullptr) << "dropped, not run";
  // Another running trainer takes no forced edge.
  t->FORCERUN(t->EDGES()->GETEDGE(0));
  EXPECT_EQ(t->CurrentEdge, forced);
}
