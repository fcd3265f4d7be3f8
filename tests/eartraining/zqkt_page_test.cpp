// The ear-training page: the fresh user's course mode, the top bar's layout,
// mode switching, the mode buttons, Start and Stop, the answer pad's place,
// keys and Space, the volume knobs, the idle stop and a whole training run
// from Start to the first passed block; the pictures of its bars. On the
// central administrator of the shell's fixture with a fake 1920 x 1080
// screen, the recording synthesiser and fake clocks.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "audio/appbassmidi.h"
#include "audio/cvn_audioservices.h"
#include "audio/cvn_input.h"
#include "eartraining/cvn_te_frame.h"
#include "eartraining/cvn_zqkt.h"
#include "eartraining/et_clip_player.h"
#include "eartraining/zqkt_admin.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "instruments/cvn_instrumentservices.h"
#include "instruments/cvn_keyboard2.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/sound/sound_midiin.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_services.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/fake_synth.h"
#include "tests/support/image_compare.h"
#include "tests/support/widget_events.h"
#include "ui/appbuttons.h"
#include "ui/appscorepainter.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_volumeknob.h"

namespace {

// The same string names the port the fake MIDI side lists and the sender in Send, so the two must
// stay identical for a key to arrive.
const std::string kKeys = "USB Keys 24:0";

// Time stands still unless a test moves it: timers are manual, ticks come from Ms, and a waiting
// page advances Ms through the message hook. Tests call Open, then Click or the page's methods;
// TearDown closes whatever page is left.
class ZqktPage : public shelltest::AdminTest {
protected:
  // The clock, the synthesiser and the MIDI side go in before Start, so whatever the shell creates
  // there meets the fakes. The two factories must be set before Open, as the tests count on the
  // page having its keyboard and note input.
  void SetUp() override {
    AdminTest::SetUp();
    TTimer::SETMANUALMODE(true);
    // Both this lambda and the hook below capture the fixture, so TearDown has to replace them
    // before the fixture is destroyed.
    SETTICKCOUNTSOURCE([this] { return Ms; });
    // DELAY's pump moves the fake clock on.
    SETPROCESSMESSAGESHOOK([this] {
      Ms += 10;
      ++pumps;
      if (onPump) onPump();
    });
    synth = std::make_unique<cvntest::FakeSynth>();
    THESYNTH = synth->Synth();
    // MIDI keys through the fake input port.
    auto midi = std::make_unique<platform::sound::TFakeMidiInSide>();
    // The raw pointer is taken first because midi is empty once it has been moved into
    // MidiInSetSide. It must not be used after TearDown installs the null side.
    midiSide = midi.get();
    midiSide->Names = {kKeys};
    platform::sound::MidiInSetSide(std::move(midi));
    // The active user's node is empty, so nothing is stored for the page and the tests see its
    // first-run defaults.
    Start("<config><users active=\"u7\"><u7></u7></users></config>");
    APPSTARTING(false);
    CVNSERVICES.CreateKeyboard = NEWPAGEKEYBOARD;
    CVNSERVICES.CreateNoteInput = NEWPAGENOTEINPUT;
  }
  // The page closes first, while the synthesiser, the clock and the hook are still there for it to
  // use. THESYNTH is cleared before the fake that the fixture owns is destroyed.
  void TearDown() override {
    Close();
    FREECLIPPLAYER();
    platform::sound::MidiInSetSide(nullptr);
    THESYNTH = nullptr;
    synth.reset();
    platform::SetKeyboardModifiersForTests(nullptr);
    SETPROCESSMESSAGESHOOK(nullptr);
    SETTICKCOUNTSOURCE(nullptr);
    TTimer::SETMANUALMODE(false);
    AdminTest::TearDown();
  }
  // The bounds are set before LOAD, so loading already has the final size. A failed ASSERT_NE
  // returns from this helper alone; the calling test would carry on with a null page.
  void Open(int32_t w = 1920, int32_t h = 1000) {
    page = TCvnModule::CREATEMODULE<TCvnZQKT>(nullptr);
    ASSERT_NE(page, nullptr);
    page->SetBounds(0, 0, w, h);
    page->LOAD();
  }
  // Setting page to null makes a second call harmless, which TearDown relies on when a test has
  // already closed its page.
  void Close() {
    if (page) RELEASEFRAME(page);
    page = nullptr;
  }
  // Calls the handler directly, so a disabled button can be clicked too, as the course mode test
  // does with Start. The tag indexes MainButtons, which has null entries; the tests use 0 for the
  // course, 3 for lines, 6 for note-on-chord and 8 for Start.
  void Click(int32_t tag) { page->BTNCLICK(page->MainButtons[tag]); }
  // Posted page messages arrive.
  void Pump() {
    // Several rounds give a message posted while another is being handled its turn as well.
    for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
  }
  TGraphicButton* Main(int32_t tag) { return page->MAINBUTTON(tag); }
  // The pointer is borrowed from the frame and is valid only while the page is open.
  TEnvelopeTrainer* Trainer(TZqktModule m) { return page->Frames[m]->Trainer.get(); }
  // Needs an open page: ZQKTADMIN is null after Close.
  std::string Data(const std::string& name) { return ZQKTADMIN->GETDATA()->VAL(name); }
  // Lines mode, trainer started and its markers delivered.
  void StartLines() {
    // START is called directly, so no posted message has to be pumped here. RunToEnd must come
    // before the check, because the tests treat the trainer as playing only after it.
    Click(3);
    page->START();
    synth->RunToEnd();
    ASSERT_TRUE(page->ISPLAYING());
  }

  // Milliseconds. Tests add to it by hand, and a pump adds 10, so a wait of 100 takes ten pumps.
  int64_t Ms = 50000000;
  // Tests set this to 0 before a call; if it is still 0 afterwards, the call did not wait.
  int pumps = 0;
  // Runs after Ms and pumps have moved on, so a test can make something happen in the middle of a
  // wait, at a pump number it chooses.
  std::function<void()> onPump;
  std::unique_ptr<cvntest::FakeSynth> synth;
  platform::sound::TFakeMidiInSide* midiSide = nullptr;
  TCvnZQKT* page = nullptr;
};

}  // namespace

TEST_F(ZqktPage, AFreshUserOpensInCourseModeWithTheTopBarLaidOut) {
  Open();
  EXPECT_EQ(CVNZQKT, page);
  EXPECT_EQ(page->GETACTIVEMODULE(), ZQKT_Course);
  EXPECT_EQ(Data("active_module"), "Course");
  EXPECT_TRUE(page->ISCOURSEOPEN());
  EXPECT_EQ(page->pnlSideBar->Width(), 384);
  EXPECT_EQ(page->pbLogo->Width(), 384);
  const struct {
    // The first button starts 4 pixels right of the 384 wide side bar. Tags 8 and 9, Start and
    // Stop, share the left edge 680 because they take turns in one place.
    int32_t Tag, Left;
  } places[] = {{0, 388}, {1, 478}, {3, 487}, {6, 581}, {7, 671}, {8, 680}, {9, 680}};
  for (const auto& p : places) {
    ASSERT_NE(page->MainButtons[p.Tag], nullptr) << p.Tag;
    EXPECT_EQ(page->MainButtons[p.Tag]->Left(), p.Left) << p.Tag;
    EXPECT_EQ(page->MainButtons[p.Tag]->Top(), 2);
    EXPECT_EQ(page->MainButtons[p.Tag]->Height(), 68);
  }
  for (int32_t tag : {2, 4, 5}) EXPECT_EQ(page->MainButtons[tag], nullptr) << tag;
  EXPECT_TRUE(Main(0)->Down);
  EXPECT_TRUE(Main(8)->Visible());
  EXPECT_FALSE(Main(8)->Enabled());
  EXPECT_FALSE(Main(9)->Visible());
  ASSERT_NE(page->Keyboard, nullptr);
  EXPECT_EQ(page->Keyboard->Height(), 216);
  EXPECT_EQ(page->Keyboard->KeyLow, 24);
  EXPECT_EQ(page->Keyboard->KeyHigh, 95);
  // The keyboard begins right under the top bar: button top 2 plus height 68 plus 2 more pixels is
  // 72.
  EXPECT_EQ(page->Keyboard->Top(), 72);
  ASSERT_NE(page->NoteInput, nullptr);
  EXPECT_FALSE(page->NoteInput->GETUSEPR());
  EXPECT_EQ(page->NoteInput->Height(), 70);
  EXPECT_FALSE(page->pnlModes->Visible());
  EXPECT_FALSE(page->KnobNC->Visible());
  // Counted from the right edge with a margin of 8 and a width of 50 per knob: 1862 for this one,
  // 1804 for its neighbour.
  EXPECT_EQ(page->KnobA->Left(), 1920 - 8 - 50);
  EXPECT_EQ(page->KnobQ->Left(), 1920 - 8 - 50 - 8 - 50);
  // Course mode: Start does nothing.
  Click(8);
  // Start works through a posted message, so without the pump the next check would pass even if a
  // start were waiting in the queue.
  Pump();
  EXPECT_FALSE(page->ISPLAYING());
}

TEST_F(ZqktPage, LinesShowsItsModesAndNocStopsTheRunningTrainerFirst) {
  Open();
  Click(3);
  EXPECT_EQ(page->GETACTIVEMODULE(), ZQKT_Line);
  EXPECT_EQ(Data("active_module"), "Line");
  EXPECT_TRUE(page->pnlModes->Visible());
  // Modes 4 to 6 have buttons that stay hidden here; Ctrl and a click on the automatic button
  // bring up the fourth.
  for (int32_t mode = 1; mode <= 6; ++mode)
    EXPECT_EQ(page->ModeButtons[mode]->Visible(), mode <= 3) << mode;
  EXPECT_EQ(page->ModeButtons[2]->Caption(), "Automatic (A.I.)");
  EXPECT_TRUE(page->ModeButtons[2]->Down);
  EXPECT_TRUE(page->pnlModes->Top() > page->NoteInput->Top());
  EXPECT_EQ(page->lbModule->Caption(), Trainer(ZQKT_Line)->GETTITLE());
  EXPECT_TRUE(Main(3)->Down);
  EXPECT_TRUE(Main(8)->Enabled());
  EXPECT_FALSE(page->FCourseList->Visible());
  // Start goes through the posted message.
  Click(8);
  // Still not playing right after the click: the handler has only posted the request, and the pump
  // below carries it out.
  EXPECT_FALSE(page->ISPLAYING());
  Pump();
  ASSERT_TRUE(page->ISPLAYING());
  EXPECT_TRUE(Main(9)->Visible());
  EXPECT_FALSE(Main(8)->Visible());
  EXPECT_TRUE(page->DC->VISIBLE());
  // The note-on-chord trainer was left in a mode without a button.
  Trainer(ZQKT_NOC)->SETMODE(tmNeuralNetwork);
  Click(6);
  EXPECT_FALSE(page->Frames[ZQKT_Line]->ACTIVE());
  EXPECT_FALSE(page->Frames[ZQKT_Line]->Visible());
  EXPECT_FALSE(page->DC->VISIBLE());
  EXPECT_TRUE(page->Frames[ZQKT_NOC]->Visible());
  EXPECT_TRUE(page->KnobNC->Visible());
  // A mode whose button is hidden falls back to automatic on entry, so the panel has a pressed
  // button that matches the trainer's mode.
  EXPECT_EQ(Trainer(ZQKT_NOC)->GETMODE(), tmAutomatic);
  EXPECT_TRUE(page->ModeButtons[2]->Down);
  // Back to the course.
  Click(0);
  EXPECT_EQ(Data("active_module"), "Course");
  EXPECT_FALSE(page->pnlModes->Visible());
  EXPECT_TRUE(page->FCourseList->Visible());
  EXPECT_FALSE(page->KnobNC->Visible());
}

TEST_F(ZqktPage, CtrlClickTogglesNeuralNetworkAndGuidelinesCannotStart) {
  Open();
  Click(3);
  // The faked Ctrl key applies to every later click until it is cleared, which must happen before
  // the plain click on mode 1 below.
  platform::SetKeyboardModifiersForTests([] {
    platform::TShiftKeys k;
    k.Ctrl = true;
    return k;
  });
  page->MODEBUTTONCLICK(page->ModeButtons[2]);
  EXPECT_TRUE(page->ModeButtons[4]->Visible());
  // Measured while the extra button shows, so the second Ctrl click has to make the panel smaller
  // again.
  const int32_t tall = page->pnlModes->Height();
  page->MODEBUTTONCLICK(page->ModeButtons[2]);
  EXPECT_FALSE(page->ModeButtons[4]->Visible());
  EXPECT_LT(page->pnlModes->Height(), tall);
  platform::SetKeyboardModifiersForTests(nullptr);
  page->MODEBUTTONCLICK(page->ModeButtons[1]);
  EXPECT_EQ(Trainer(ZQKT_Line)->GETMODE(), tmGuidelines);
  EXPECT_TRUE(Main(8)->Visible());
  EXPECT_FALSE(Main(8)->Enabled());
  // START and ONSPACE are called past the disabled button and must refuse by themselves, returning
  // false.
  EXPECT_FALSE(page->START());
  EXPECT_FALSE(page->ONSPACE());
  EXPECT_FALSE(page->ISPLAYING());
  EXPECT_FALSE(page->DC->VISIBLE());
}

TEST_F(ZqktPage, AnExceptionInTheModeSwitchIsLoggedAndThePageStays) {
  Open();
  StartLines();
  // A library throws while the running trainer stops.
  page->Frames[ZQKT_Line]->OnUpdateUI = [](TObject*, int32_t, int64_t) -> int64_t {
    throw std::runtime_error("broken");
  };
  Click(6);
  EXPECT_NE(log->Text().find("TCvnZQKT.BtnClick: broken"), std::string::npos) << log->Text();
  EXPECT_EQ(page->GETACTIVEMODULE(), ZQKT_Line);
  EXPECT_EQ(Data("active_module"), "Line");
  EXPECT_TRUE(page->Frames[ZQKT_Line]->Visible());
  EXPECT_FALSE(page->Frames[ZQKT_NOC]->Visible());
  EXPECT_TRUE(Main(3)->Down);
  // Removed so that it cannot throw again while TearDown closes the page, outside the click
  // handler that catches it.
  page->Frames[ZQKT_Line]->OnUpdateUI = nullptr;
}

// The pad opens where it covers no block of the graph, its place and size
// in the node; a place the user drags it to stays for later runs while the
// training area keeps its size, and a training area of another size gets
// the pad placed anew.
TEST_F(ZqktPage, ThePadOpensClearOfTheGraphAndStaysWhereTheUserDraggedIt) {
  Open();
  StartLines();
  TXMLNode* node = ZQKTADMIN->GETDATA()->FINDCHILD("drill_controller");
  ASSERT_NE(node, nullptr);
  // Both lambdas below capture this variable by reference, so assigning it again after the
  // reopening makes them measure the new page's pad. Between Close and that assignment it points
  // to a pad that is gone, and neither lambda may be called.
  TDrillController* pad = page->DC;
  ASSERT_TRUE(pad->VISIBLE());
  EXPECT_EQ(pad->View->Parent(), page->pnlClient);
  const auto place = [&] {
    return TRect{pad->View->Left(), pad->View->Top(), pad->View->Left() + pad->View->Width(),
                 pad->View->Top() + pad->View->Height()};
  };
  const auto clearOfTheGraph = [&]() -> ::testing::AssertionResult {
    TEdgeInfoPanel* panel = page->ACTIVEFRAME()->InfoPanel;
    // Block rectangles are relative to the info panel, the pad's place to pnlClient. Going through
    // screen coordinates gives the shift: with the panel at 400 and the host at 384, a block at 10
    // lies at 26.
    const TPoint at = panel->ClientToScreen({0, 0}), host = page->pnlClient->ClientToScreen({0, 0});
    const TRect r = place();
    int32_t blocks = 0;
    for (int32_t i = 0; i < panel->Trainer->EDGES()->Count(); ++i) {
      const TRect& b = panel->Trainer->EDGES()->GETEDGE(i)->BlockRect;
      // An edge with an empty rectangle has no block on the graph and cannot be covered.
      if (b.Right <= b.Left) continue;
      ++blocks;
      const int32_t l = b.Left - 3 + at.X - host.X, t = b.Top - 3 + at.Y - host.Y;
      const int32_t rr = b.Right + 3 + at.X - host.X, bb = b.Bottom + 3 + at.Y - host.Y;
      // Touching is allowed, overlapping is not. With no shift, a block ending at 100 grows to
      // 103; a pad starting at 103 is clear, one at 102 covers it.
      if (l < r.Right && r.Left < rr && t < r.Bottom && r.Top < bb)
        return ::testing::AssertionFailure() << "the pad covers the block of edge " << i;
    }
    // Without a minimum number of blocks, a graph that drew nothing would count as clear.
    if (blocks < 10) return ::testing::AssertionFailure() << "the graph shows " << blocks << " blocks";
    return ::testing::AssertionSuccess();
  };
  EXPECT_TRUE(clearOfTheGraph());
  const TRect first = place();
  EXPECT_EQ(node->IVAL("left", 0), first.Left);
  EXPECT_EQ(node->IVAL("top", 0), first.Top);
  EXPECT_EQ(node->IVAL("width", 0), first.Right - first.Left);
  EXPECT_EQ(node->IVAL("height", 0), first.Bottom - first.Top);
  const TRect bounds = page->CONTROLLERRECT();
  EXPECT_GE(first.Left, bounds.Left);
  EXPECT_GE(first.Top, bounds.Top);
  EXPECT_LE(first.Right, bounds.Right);
  EXPECT_LE(first.Bottom, bounds.Bottom);
  // Dragged by its empty corner to the training area's top left.
  ASSERT_EQ(pad->OBJECTAT({3, 3}), objNone);
  pad->View->OnMouseDown(pad->View, mbLeft, 0, 3, 3);
  // Mouse positions are relative to the pad. From a left edge of 900 the pointer goes to 3 - 900 =
  // -897, a move of -900, which asks for place 0 in the host; the checks expect the corner of the
  // allowed area.
  pad->View->OnMouseMove(pad->View, 0, 3 - first.Left, 3 - first.Top);
  pad->View->OnMouseUp(pad->View, mbLeft, 0, 3 - first.Left, 3 - first.Top);
  EXPECT_EQ(pad->View->Left(), bounds.Left);
  EXPECT_EQ(pad->View->Top(), bounds.Top);
  EXPECT_TRUE(pad->MOVEDIN(bounds));
  page->STOP();
  // The page is destroyed and built again, so the dragged place can only come back from the stored
  // data, not from the old pad.
  Close();
  Open();
  StartLines();
  EXPECT_EQ(page->DC->View->Left(), bounds.Left);
  EXPECT_EQ(page->DC->View->Top(), bounds.Top);
  // Another size of the training area: placed anew, clear of the graph.
  page->SetBounds(0, 0, 1500, 900);
  page->ONRESIZED();
  pad = page->DC;
  // A dragged place counts only for the area it was dragged in, so with the new rectangle the pad
  // no longer passes as moved.
  EXPECT_FALSE(pad->MOVEDIN(page->CONTROLLERRECT()));
  EXPECT_TRUE(clearOfTheGraph());
  EXPECT_FALSE(pad->View->Left() == bounds.Left && pad->View->Top() == bounds.Top);
}

TEST_F(ZqktPage, TheBalanceKnobStoresAndReachesTheRunningChordAtOnce) {
  Open();
  Click(6);
  page->START();
  synth->RunToEnd();
  ASSERT_TRUE(page->ISPLAYING());
  EXPECT_EQ(page->KnobNC->GETPOSITION1(), 65);
  // Drops what the start of the chord sent, so the batch examined below comes from turning the
  // knob.
  synth->Clear();
  page->KnobNC->SetPosition1(20);
  // The balance is the knob position less 50: 20 - 50 = -30.
  EXPECT_EQ(ZQKTADMIN->GETBALNOC(), -30);
  EXPECT_EQ(Data("bal_noc"), "-30");
  // Guards the back() below, which is undefined on an empty list.
  ASSERT_FALSE(synth->Batches.empty());
  std::set<uint32_t> channels;
  for (const auto& e : synth->Batches.back()) channels.insert(e.Channel);
  EXPECT_EQ(channels, (std::set<uint32_t>{0, 1, 2, 3}));
  // While the page loads, a knob changes nothing.
  ++page->FLoading;
  page->KnobQ->SetPosition1(10);
  --page->FLoading;
  EXPECT_EQ(ZQKTADMIN->GETVOLQ(), 65);
  page->KnobQ->SetPosition1(30);
  EXPECT_EQ(ZQKTADMIN->GETVOLQ(), 30);
}

TEST_F(ZqktPage, ThePadsButtonsFollowTheTrainer) {
  Open();
  TControllerProps none = DEFAULTPROPS(btnUp);
  page->MYDCPROPS(page->DC, none);  // course mode: no trainer
  EXPECT_FALSE(none.Visible);
  StartLines();
  TEnvelopeTrainer* t = Trainer(ZQKT_Line);
  // The expected flags are read from the trainer itself, so the test checks that the page passes
  // its state on to the pad, whatever that state is.
  const struct {
    TControllerObject Obj;
    std::string Caption;
    bool Enabled;
  } rows[] = {
      {btnUp, "Repeat", t->CANREPLAYQUESTION()},
      {btnDown, t->CANNEXTNOW() ? "Next" : "Reveal", t->CANNEXTNOW() || t->CANREVEALANSWER()},
      {btnLeft, "Error", t->CANANSWER(true)},
      {btnRight, "Good", t->CANANSWER(true)},
  };
  for (const auto& r : rows) {
    TControllerProps p = DEFAULTPROPS(r.Obj);
    // Visible and SpaceMark start at the opposite of what is expected, so a field the page fails
    // to write shows up.
    p.Visible = false;
    p.SpaceMark = true;
    page->MYDCPROPS(page->DC, p);
    EXPECT_TRUE(p.Visible) << r.Obj;
    EXPECT_EQ(p.Caption, r.Caption);
    EXPECT_EQ(p.Enabled, r.Enabled) << r.Obj;
    if (r.Obj == btnLeft || r.Obj == btnRight) EXPECT_FALSE(p.SpaceMark);
  }
  TControllerProps stop = DEFAULTPROPS(btnStop);
  page->MYDCPROPS(page->DC, stop);
  EXPECT_FALSE(stop.Visible);  // the pad's default
  // Error answers the question as a miss from the pad.
  TQuestion* q = t->CurrentEdge->CURRENTQUESTION();
  ASSERT_NE(q, nullptr);
  // 37 is the left arrow, which stands for Error; 39, the right arrow, stands for Good. In the
  // streak they leave N and Y.
  EXPECT_TRUE(page->ONKEY(37, false));
  EXPECT_EQ(q->GETANSWERSOURCE(), 9);
  EXPECT_EQ(page->DC->Painter->Streak, "N");
}

TEST_F(ZqktPage, StopClearsTheKeyboardMarksAgainAfterTheWait) {
  Open();
  StartLines();
  page->Keyboard->SETMARK(60, 1);
  const int64_t before = Ms;
  // A late callback marks a key while Stop waits.
  onPump = [this] {
    // The third pump is 30 ms into a wait of at least 100. This mark appears after the first
    // clearing, so it goes away only if Stop clears the keyboard again at the end.
    if (pumps == 3) page->Keyboard->SETMARK(62, 1);
  };
  // The count must restart here: with earlier pumps included it could already be past 3 and the
  // late mark would not be set.
  pumps = 0;
  EXPECT_TRUE(page->STOP());
  onPump = nullptr;
  EXPECT_GE(Ms - before, 100);
  EXPECT_GE(pumps, 3);
  EXPECT_EQ(page->Keyboard->GETMARK(60), 0);
  EXPECT_EQ(page->Keyboard->GETMARK(62), 0);
  EXPECT_FALSE(page->DC->VISIBLE());
  EXPECT_TRUE(Main(8)->Visible());
  // Stopped: no wait.
  pumps = 0;
  // With nothing running, STOP returns false and skips the wait.
  EXPECT_FALSE(page->STOP());
  EXPECT_EQ(pumps, 0);
}

TEST_F(ZqktPage, ArrowKeysReachThePadAndSpaceStartsOrAnswers) {
  Open();
  Click(3);
  EXPECT_FALSE(page->ONKEY(39, false));  // no pad yet
  // Space starts the training directly, so no pump is needed before the synthesiser runs.
  page->ONSPACE();
  synth->RunToEnd();
  ASSERT_TRUE(page->ISPLAYING());
  TEdge* edge = Trainer(ZQKT_Line)->CurrentEdge;
  EXPECT_TRUE(page->ONKEY(39, false));
  EXPECT_EQ(page->DC->Painter->Streak, "Y");
  EXPECT_FALSE(page->ONKEY(39, true));  // key up
  // Started: Space is the trainer's, the training goes on.
  page->ONSPACE();
  EXPECT_TRUE(page->ISPLAYING());
  // The same edge shows that Space did not stop and restart the training.
  EXPECT_EQ(Trainer(ZQKT_Line)->CurrentEdge, edge);
}

TEST_F(ZqktPage, AfterAnIdleStopStartAndSpaceStartAgain) {
  Open();
  StartLines();
  TEnvelopeTrainer* t = Trainer(ZQKT_Line);
  // Two minutes and one second without input. Moving the clock alone stops nothing; the page
  // notices the idle time in TICK.
  Ms += 121000;
  page->TICK();
  ASSERT_FALSE(page->ISPLAYING());
  EXPECT_TRUE(Main(8)->Visible());
  EXPECT_TRUE(Main(8)->Enabled());
  page->START();
  EXPECT_TRUE(page->ISPLAYING());
  Ms += 121000;
  page->TICK();
  ASSERT_FALSE(page->ISPLAYING());
  page->ONSPACE();
  EXPECT_TRUE(page->ISPLAYING());
  EXPECT_NE(t->CurrentEdge, nullptr);
}

TEST_F(ZqktPage, UpdateValue1101StopsAndTheAdministratorGoesWithThePage) {
  Open();
  StartLines();
  page->UPDATEUI(nullptr, 0, 1101);
  EXPECT_FALSE(page->ISPLAYING());
  EXPECT_FALSE(page->DC->VISIBLE());
  StartLines();
  pumps = 0;
  // The page closes while still playing. Its stop must skip the wait that STOP makes, so the hook
  // is not called at all.
  Close();
  EXPECT_EQ(pumps, 0);  // no wait while the page goes
  EXPECT_EQ(ZQKTADMIN, nullptr);
  EXPECT_EQ(CVNZQKT, nullptr);
}

TEST_F(ZqktPage, EndToEndFromStartToTheFirstPassedBlock) {
  Open();
  Click(3);
  page->POSTMESSAGE(1110);
  Pump();
  synth->RunToEnd();
  ASSERT_TRUE(page->ISPLAYING());
  EXPECT_TRUE(page->DC->VISIBLE());
  TEnvelopeTrainer* t = Trainer(ZQKT_Line);
  TEdge* first = t->CurrentEdge;
  ASSERT_NE(first, nullptr);
  TQuestion* q = first->CURRENTQUESTION();
  ASSERT_NE(q, nullptr);
  // Phrase characters hold note numbers. The cast through uint8_t keeps the value from turning
  // negative where char is signed.
  const int32_t note = static_cast<uint8_t>(q->PHRASE()[0]);
  // A left click on the key of the phrase's first note.
  (void)page->Keyboard->Widget()->grab();
  const TRect key = page->Keyboard->KEY(note)->KeyRect;
  // Five pixels above the bottom edge is the part of a white key that no black key overlaps.
  const int32_t x = (key.Left + key.Right) / 2, y = key.Bottom - 5;
  cvntest::Move(page->Keyboard->Widget(), x, y);
  cvntest::Press(page->Keyboard->Widget(), x, y);
  cvntest::Release(page->Keyboard->Widget(), x, y);
  EXPECT_NE(SOUNDINGCLIPS().find(static_cast<char>(note)), std::string::npos);
  // The source tells where an answer came from: 3 is the keyboard on screen, 5 a MIDI key, 9 the
  // pad, and 0 means none yet.
  EXPECT_EQ(q->GETANSWERSOURCE(), 3);
  // Goods until the block passes; each result is a mark at the front.
  std::string streak = page->DC->Painter->Streak;
  // At most eight rounds, so a block that does not pass fails the check after the loop instead of
  // hanging. In each round two seconds, a tick and the finished playback bring the trainer on to
  // where it can take an answer.
  for (int i = 0; i < 8 && first->GETSTATUS() != "pass"; ++i) {
    Ms += 2000;
    page->TICK();
    synth->RunToEnd();
    ASSERT_TRUE(page->ISPLAYING());
    const size_t marks = page->DC->Painter->Streak.size();
    // The pad may refuse the key when no answer can be given yet; such a round is skipped, not
    // counted as a failure.
    if (!page->ONKEY(39, false)) continue;
    EXPECT_EQ(page->DC->Painter->Streak.size(), marks + 1);
    EXPECT_EQ(page->DC->Painter->Streak[0], 'Y');
  }
  EXPECT_EQ(first->GETSTATUS(), "pass");
  EXPECT_EQ(first->NICK(), "1A");
  // A MIDI note answers with its source.
  Ms += 2000;
  page->TICK();
  synth->RunToEnd();
  ASSERT_TRUE(page->ISPLAYING());
  TQuestion* next = t->CurrentEdge->CURRENTQUESTION();
  ASSERT_NE(next, nullptr);
  const uint8_t wanted = static_cast<uint8_t>(next->PHRASE()[0]);
  ASSERT_NE(page->NoteInput, nullptr);
  // A sung note is no answer here.
  page->NoteInput->MYPR(1, wanted, "");
  Pump();
  EXPECT_FALSE(next->HASRESULT());
  EXPECT_EQ(next->GETANSWERSOURCE(), 0);
  // A MIDI key is.
  page->NoteInput->START();
  // Sending makes sense only once the input has chosen MIDI; otherwise the note would reach no one
  // and the source check would mislead.
  ASSERT_EQ(page->NoteInput->STATUS(), prsMidi);
  // A note-on message on the first channel: status 0x90, the note, velocity 100. The velocity must
  // not be 0, which MIDI reads as note-off.
  midiSide->Send(kKeys, {0x90, wanted, 0x64});
  Pump();
  EXPECT_EQ(next->GETANSWERSOURCE(), 5);
  page->NoteInput->STOP();
}

TEST_F(ZqktPage, PicturesOfThePageInCourseAndLinesMode) {
  TMonitor m;
  m.Primary = true;
  m.BoundsRect = {0, 0, 1280, 800};
  m.WorkareaRect = m.BoundsRect;
  platform::SetFakeMonitors({m});
  form->SetBounds(0, 0, 1280, 760);
  Open(1280, 760);
  // The knobs paint only while they show.
  form->Show();
  page->SHOW();
  // The bounds are set once more after SHOW, so the pictures have the size of the stored ones
  // whatever showing the page did to the layout.
  page->SetBounds(0, 0, 1280, 760);
  // The whole page, as the window shows it: the top bar, the keyboard and
  // the side bar around the page's view.
  const cvntest::ImageTolerance text{64, 0.02};
  EXPECT_TRUE(cvntest::MatchesGolden(page->Widget()->grab().toImage(),
                                     "tests/eartraining/golden/zqkt_page_course.png", text));
  Click(3);
  EXPECT_TRUE(cvntest::MatchesGolden(page->Widget()->grab().toImage(),
                                     "tests/eartraining/golden/zqkt_page_lines.png", text));
}
