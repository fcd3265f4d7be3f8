// The training host frame: keys, MIDI notes, posted notes and answer links
// become the trainer's answers; its commands, start and stop, its timer and
// its parts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/appbassaudioclip.h"
#include "data/cvn_global.h"
#include "eartraining/cvn_te_frame.h"
#include "eartraining/et_clip_player.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "instruments/cvn_keyboard2.h"
#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"
#include "tests/eartraining/envelope_play_fixture.h"
#include "ui/cvn_hv.h"

namespace {

// One answer as an edge received it. The source is kept as a plain number so that tests can
// compare it with literals, such as 3 for a left click on the keyboard.
struct Given {
  std::string Answer;
  int32_t Source;
};
// At file scope because the trainer makes the edges itself and a test holds no recorder to ask. It
// outlives each test, so SetUp empties it.
std::vector<Given> given;

// An edge that records the answers it is given.
class TRecEdge : public TEdge {
public:
  std::string CLASSNAME() const override { return "TRecEdge"; }
  bool PROCESSANSWER(const std::string& answer, TAnswerSource source) override {
    // Recorded before the base class judges the answer, so an entry shows that the answer arrived,
    // not that it was right.
    given.push_back({answer, static_cast<int32_t>(source)});
    return TEdge::PROCESSANSWER(answer, source);
  }
};

class TRecTrainer : public TPlayTrainer {
public:
  std::string CLASSNAME() const override { return "TRecTrainer"; }
  // Edges the trainer creates through this hook are recorders, which is how answers sent to the
  // frame become visible in the list.
  std::unique_ptr<TEdge> CREATEEDGE(const std::string& name) override {
    return TXMLNode::CREATE<TRecEdge>(name);
  }
  void NEXTQUESTION() override {
    ++asked;
    TPlayTrainer::NEXTQUESTION();
  }
  // Starting already asks a question, so tests save this count and compare the difference instead
  // of expecting an absolute number.
  int asked = 0;
};

class FrameTest : public PlayTest {
protected:
  void SetUp() override {
    PlayTest::SetUp();
    APPSTARTING(true);
    SETINIDEFORTESTS(1);
    given.clear();
    // The frame enters its info panel in this list and takes it out when deleted. The list belongs
    // to the fixture, so the global pointer must be cleared before the fixture goes.
    THEMEDOBJECTS = &themed;
    CREATECLIPPLAYER();
    host = std::make_unique<TFrame>();
    host->SetBounds(0, 0, 800, 500);
  }
  void TearDown() override {
    // The frame goes first: its parent, the clip player and the themed list must still be there
    // while it is torn down. A test that has deleted the frame itself sets the pointer to null,
    // which makes this delete harmless.
    delete frame;
    frame = nullptr;
    host.reset();
    FREECLIPPLAYER();
    THEMEDOBJECTS = nullptr;
    SETINIDEFORTESTS(-1);
    PlayTest::TearDown();
  }
  // The frame with its own keyboard, on the two-by-two trainer.
  void MakeFrame() {
    TTestTrainer::Lines = TwoByTwoLines;
    auto t = TEnvelopeTrainer::CREATE<TRecTrainer>("zqkt_test", nullptr);
    // Taken before the move hands the trainer to the frame. The pointer is borrowed and must not
    // be used once the frame is deleted.
    rec = t.get();
    frame = new TfrTrainingEnvelope(nullptr, host.get(), std::move(t), synth->Synth(), nullptr,
                                    nullptr);
    // Keeps the sender and the code of each update and drops the value, which no test here looks
    // at.
    frame->OnUpdateUI = [this](TObject* sender, int32_t code, int64_t value) -> int64_t {
      updates.push_back({sender, code});
      return 0;
    };
  }
  void StartRunning() {
    ASSERT_TRUE(frame->START());
    // Whatever the start sets off is delivered first and the list emptied after it, so a test
    // counts only the answers it gives itself.
    Deliver();
    given.clear();
  }

  std::vector<TObject*> themed;
  std::unique_ptr<TFrame> host;
  // Owned by the fixture through a plain pointer, so a test can delete the frame early and look at
  // what remains.
  TfrTrainingEnvelope* frame = nullptr;
  TRecTrainer* rec = nullptr;
  std::vector<std::pair<TObject*, int32_t>> updates;
};

}  // namespace

TEST_F(FrameTest, CreationBuildsTheViewsInOrder) {
  MakeFrame();
  EXPECT_EQ(frame->Name(), "EtFrame" + OBJ2STR(frame));
  EXPECT_EQ(frame->Parent(), host.get());
  EXPECT_EQ(frame->Align(), alClient);
  EXPECT_TRUE(frame->Timer1->Enabled());
  EXPECT_EQ(frame->Timer1->Interval(), 1000u);
  ASSERT_NE(frame->HV, nullptr);
  EXPECT_EQ(rec->GuideViewer, frame->HV);
  EXPECT_EQ(frame->HV->MarginWidth(), 30);
  EXPECT_FALSE(frame->HV->Visible());
  ASSERT_NE(frame->Keyboard, nullptr);
  EXPECT_EQ(frame->Keyboard->KeyLow, 24);
  EXPECT_EQ(frame->Keyboard->KeyHigh, 93);
  EXPECT_EQ(rec->AXE()->KEYBOARD(), frame->Keyboard);
  EXPECT_EQ(rec->Synth, synth->Synth());
  ASSERT_NE(frame->InfoPanel, nullptr);
  EXPECT_EQ(frame->InfoPanel, rec->InfoPanel);
  EXPECT_EQ(frame->InfoPanel->Parent(), frame);
  EXPECT_EQ(frame->InfoPanel->Align(), alClient);
  EXPECT_TRUE(frame->InfoPanel->FlowLabelNick);
  ASSERT_NE(THEMEDOBJECTS, nullptr);
  EXPECT_NE(std::find(THEMEDOBJECTS->begin(), THEMEDOBJECTS->end(), frame->InfoPanel),
            THEMEDOBJECTS->end());
  EXPECT_TRUE(static_cast<bool>(rec->OnUpdateUI));
  EXPECT_TRUE(frame->CANSTART());
  EXPECT_FALSE(frame->ACTIVE());
  // The address is saved for the search after the delete. From then on it is only compared, never
  // followed.
  TObject* panel = frame->InfoPanel;
  delete frame;
  frame = nullptr;
  EXPECT_EQ(std::find(THEMEDOBJECTS->begin(), THEMEDOBJECTS->end(), panel), THEMEDOBJECTS->end());
}

// The left button gives source 3, while the right and the extra button both give 4. Key 12 lies
// below the keyboard's lowest key, 24, so four clicks leave three answers.
TEST_F(FrameTest, KeysAnswerWithTheButtonsSource) {
  MakeFrame();
  StartRunning();
  frame->ONVKEY(frame->Keyboard, mbLeft, 60);
  // A note travels as a one-character string whose character code is the note number, both in
  // answers and in the list of sounding clips.
  EXPECT_EQ(SOUNDINGCLIPS(), std::string(1, char(60)));
  frame->ONVKEY(frame->Keyboard, mbRight, 62);
  EXPECT_EQ(SOUNDINGCLIPS(), std::string(1, char(62)));  // the others fall silent first
  frame->ONVKEY(frame->Keyboard, mbExtra1, 64);
  frame->ONVKEY(frame->Keyboard, mbLeft, 12);
  ASSERT_EQ(given.size(), 3u);
  EXPECT_EQ(given[0].Answer, std::string(1, char(60)));
  EXPECT_EQ(given[0].Source, 3);
  EXPECT_EQ(given[1].Source, 4);
  EXPECT_EQ(given[2].Source, 4);
  EXPECT_EQ(given[2].Answer, std::string(1, char(64)));
}

// Event 4 starts a note and event 6 ends it. The log must show the raw event, the note and the
// detailed line in that order, with the tab in the text turned into a space.
TEST_F(FrameTest, MidiNotesPlayAnswerAndLog) {
  MakeFrame();
  StartRunning();
  frame->ONPITCHREC(4, 62, "x\ty");
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].Answer, std::string(1, char(62)));
  EXPECT_EQ(given[0].Source, 5);
  EXPECT_NE(SOUNDINGCLIPS().find(char(62)), std::string::npos);
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  const size_t a = log.find("OnPitchRec Event=4 Data=62");
  const size_t b = log.find("MIDI ON 62");
  // The search starts at the event name so that an earlier 62 cannot match. If the name is absent,
  // the inner search yields npos, the outer one then finds nothing, and the assertion below fails.
  const size_t c = log.find(" 62 x y", log.find("PR_EVENT_MIDI_ON"));
  ASSERT_NE(a, std::string::npos) << log;
  ASSERT_NE(b, std::string::npos) << log;
  ASSERT_NE(c, std::string::npos) << log;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);

  frame->ONPITCHREC(6, 62, "");
  EXPECT_EQ(SOUNDINGCLIPS().find(char(62)), std::string::npos);
  EXPECT_EQ(LogLines("MIDI OFF 62").size(), 1u);
  // Event 1 is logged as unhandled. Note 9 with the valid event 4 is dropped without a log line.
  // Neither adds an answer, and nor did the note-off before them.
  frame->ONPITCHREC(1, 64, "");
  frame->ONPITCHREC(4, 9, "");
  EXPECT_EQ(given.size(), 1u);
  EXPECT_EQ(LogLines("Unhandled MIDI event").size(), 1u);
  EXPECT_EQ(LogLines("Data=9").size(), 0u);
}

// The first argument uses the same event numbers as the MIDI path, 4 for on and 6 for off, but the
// answer carries source 6 instead of 5. Note 0 and event 5 give no answer.
TEST_F(FrameTest, PostedNotesAnswerWithTheMessageSource) {
  MakeFrame();
  StartRunning();
  frame->LMUSER(4, 65);
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].Source, 6);
  EXPECT_NE(SOUNDINGCLIPS().find(char(65)), std::string::npos);
  frame->LMUSER(6, 65);
  EXPECT_EQ(SOUNDINGCLIPS().find(char(65)), std::string::npos);
  frame->LMUSER(4, 0);
  frame->LMUSER(5, 65);
  EXPECT_EQ(given.size(), 1u);
}

TEST_F(FrameTest, ResetIsAFrameCommandOnlyInLowerCase) {
  MakeFrame();
  // A status is set first so that there is something to lose: the capitalised command must leave
  // it alone and the lower-case one must clear it.
  rec->EDGES()->GETEDGE(0)->SETSTATUS("pass");
  EXPECT_FALSE(frame->DOCMD("Reset"));
  EXPECT_EQ(rec->EDGES()->GETEDGE(0)->GETSTATUS(), "pass");
  updates.clear();
  EXPECT_TRUE(frame->DOCMD("reset"));
  for (int32_t i = 0; i < rec->EDGES()->Count(); ++i)
    EXPECT_EQ(rec->EDGES()->GETEDGE(i)->GETSTATUS(), "") << i;
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back().first, frame);
  EXPECT_FALSE(frame->DOCMD("nothing"));
}

TEST_F(FrameTest, AnswerLinksAnswerAskAgainAndSilenceLater) {
  MakeFrame();
  StartRunning();
  // A clip that is already sounding shows that the answer does not silence it at once, only after
  // a delay.
  PLAYCLIP(50);
  const int asked = rec->asked;
  bool handled = false;
  // The text before the command is skipped and the answer is cut to 100 characters, so 120 letters
  // arrive as 100.
  frame->HVCLICK(frame->HV, "x cmd:answer=" + std::string(120, 'a'), handled);
  EXPECT_TRUE(handled);
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].Answer, std::string(100, 'a'));
  EXPECT_EQ(given[0].Source, 8);
  EXPECT_EQ(rec->asked, asked + 1);
  EXPECT_FALSE(SOUNDINGCLIPS().empty());
  // The limit itself still counts as sounding: after 300 nothing has changed, and one more lets
  // the tick silence the clips and reset the deadline to 0.
  Ms += 300;
  frame->TICK();
  EXPECT_FALSE(SOUNDINGCLIPS().empty());
  Ms += 1;
  frame->TICK();
  EXPECT_TRUE(SOUNDINGCLIPS().empty());
  EXPECT_EQ(frame->SilenceDeadline, 0);

  // Without an equals sign the whole command is the answer, cut at the same length: the 10
  // characters of the prefix and then 90 letters.
  const std::string bare = "cmd:answer" + std::string(120, 'b');
  EXPECT_TRUE(frame->DOCMD(bare));
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[1].Answer, bare.substr(0, 100));
}

TEST_F(FrameTest, StartAndStopAnswerWhetherTheyChangedAnything) {
  MakeFrame();
  PLAYCLIP(50);
  EXPECT_FALSE(frame->STOP());
  EXPECT_EQ(SOUNDINGCLIPS(), std::string(1, char(50)));  // untouched
  const int asked = rec->asked;
  EXPECT_TRUE(frame->START());
  EXPECT_TRUE(frame->ACTIVE());
  EXPECT_TRUE(SOUNDINGCLIPS().empty());
  EXPECT_EQ(rec->asked, asked + 1);
  EXPECT_FALSE(frame->START());
  EXPECT_EQ(rec->asked, asked + 1);
  // The mark and the clip give the stop something to clear, unlike the idle stop above, which must
  // leave the clip sounding.
  frame->Keyboard->SETMARK(60, 1);
  PLAYCLIP(50);
  EXPECT_TRUE(frame->STOP());
  EXPECT_FALSE(frame->ACTIVE());
  EXPECT_TRUE(SOUNDINGCLIPS().empty());
  EXPECT_EQ(frame->Keyboard->GETMARK(60), 0);
  EXPECT_TRUE(frame->DOCMD("start"));
  EXPECT_TRUE(frame->ACTIVE());
  EXPECT_TRUE(frame->DOCMD("stop"));
  EXPECT_FALSE(frame->ACTIVE());
}

TEST_F(FrameTest, TimerRunsTheTrainersDueAction) {
  MakeFrame();
  StartRunning();
  // The next question is due after 200, so the tick at 100 must do nothing and the one at 250 must
  // ask exactly once.
  rec->DONEXT(qaNext, 200);
  const int asked = rec->asked;
  Ms += 100;
  frame->TICK();
  EXPECT_EQ(rec->asked, asked);
  Ms += 150;
  frame->TICK();
  EXPECT_EQ(rec->asked, asked + 1);
  EXPECT_TRUE(static_cast<bool>(frame->Timer1->OnTimer));  // attached again
}

TEST_F(FrameTest, TheTimerSwitchesItselfOffWhileClosing) {
  MakeFrame();
  // The body runs in a child process, so the closing flag cannot leak into other tests. The exit
  // code carries the result back: 0 when the tick has switched the timer off.
  EXPECT_EXIT(
      {
        APPCLOSING(true);
        frame->TICK();
        _exit(frame->Timer1->Enabled() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}
