// The speed-curve editor frame: layout, dragging corners and flags, taps,
// the settling of the plain tempo, control states, the painted grid and the
// image's ownership.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "audio/appspeedcurve.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"
#include "speedtraining/cvn_speedcurve.h"
#include "tests/support/image_compare.h"
#include "tests/support/widget_events.h"

namespace {

const std::string kGolden = "tests/speedtraining/golden/";
const cvntest::ImageTolerance kText{255, 0.02};

// Holds one frame on a form with what could vary between machines pinned down: timers and tick
// count move by Advance, and text sizes come from simple formulas. The curve data belongs to
// admin, the frame to form, and the frame writes its settings as attributes into node. Tests start
// with Bind or BindMetronome, act through controls or mouse handlers, and then read the model, the
// attributes and the change counters.
class SpeedCurveFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    TTimer::SETMANUALMODE(true);
    SETTICKCOUNTSOURCE([this] { return now; });
    // Height and width follow from the font size and the number of characters, so the pixel
    // positions expected below do not depend on installed fonts. At size 10 a line is 16 high and
    // four characters are 28 wide.
    platform::SetTextMeasurerForTests(
        [](const std::string&, int32_t size, const std::string&) { return size + size / 2 + 1; });
    platform::SetTextWidthMeasurerForTests(
        [](const std::string&, int32_t size, const std::string& text) {
          return int32_t(text.size()) * (size * 6 / 10 + 1);
        });
    // Records where the frame puts the mouse pointer; TapTempo compares it.
    platform::SetMousePosRecorderForTests([this](int32_t x, int32_t y) { pointer = TPoint{x, y}; });
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 600, 700);
    image = new TSpeedCurveData(&admin);
    frame = new TfrSpeedCurve(form.get(), image);
    frame->SetParent(form.get());
    frame->SetBounds(0, 0, 400, 600);
    frame->SETSHOWCUEBEATS(true);
    frame->SETSHOWLOOPBEATS(true);
    frame->SETSHOWLOOPS(true);
    frame->CellSize = 8;
    frame->SetVisible(true);
    frame->OnChange = [this](TObject*) { ++changes; };
    // Stores the tempo as it reads when the event arrives, so a test sees both how often it fired
    // and with which value.
    frame->OnMMChange = [this](TObject*) { mmChanges.push_back(frame->GETPLAINMM()); };
  }
  void TearDown() override {
    // The form goes first and takes the frame along, while admin, node and the clocks it may still
    // use are there. By member order alone, node would be destroyed before the frame.
    form.reset();
    CVN_SPEEDCURVE_DONE();
    platform::SetMousePosRecorderForTests(nullptr);
    platform::SetTextMeasurerForTests(nullptr);
    platform::SetTextWidthMeasurerForTests(nullptr);
    SETTICKCOUNTSOURCE(nullptr);
    TTimer::SETMANUALMODE(false);
  }
  void Bind(int mode = 1) {
    frame->LOAD(&node, mode);
    // Whatever loading reported is dropped, so tests count their own changes.
    changes = 0;
  }
  // Bound, then switched to metronome mode by its button.
  void BindMetronome() {
    Bind();
    frame->btnMetronome->Click();
    ASSERT_FALSE(frame->USESPEEDCURVE());
    ASSERT_TRUE(frame->TapMM->Visible());
    changes = 0;
  }
  // Moves both clocks on.
  void Advance(int64_t ms) {
    // Goes one millisecond at a time with now ahead of the timers, so a timer that fires in the
    // middle of a longer step sees the tick count of its own moment.
    for (int64_t i = 0; i < ms; ++i) {
      ++now;
      TTimer::ADVANCE(1);
    }
  }
  QImage Grid() {
    QImage picture(frame->pbGrid->Width(), frame->pbGrid->Height(), QImage::Format_ARGB32);
    frame->pbGrid->PaintTo(picture);
    return picture;
  }
  // Press, a single move and release, all given straight to the handlers. The release passes 0 as
  // shift state because the button is no longer down.
  void Drag(int x0, int y0, int x1, int y1) {
    frame->PBGRIDMOUSEDOWN(frame->pbGrid, mbLeft, ssLeft, x0, y0);
    frame->PBGRIDMOUSEMOVE(frame->pbGrid, ssLeft, x1, y1);
    frame->PBGRIDMOUSEUP(frame->pbGrid, mbLeft, 0, x1, y1);
  }
  // Taken from the model at each call, so the coordinates stay right after a corner has moved or
  // the cell size has changed.
  int CornerX(int k) { return frame->COLX(frame->Model.CornerN[size_t(k)]); }
  int CornerY(int k) { return frame->ROWY(frame->Model.GETPOINTS(frame->Model.CornerN[size_t(k)])); }

  int64_t now = 0;
  TComponent admin;
  TSpeedCurveData* image = nullptr;
  std::unique_ptr<TForm> form;
  TfrSpeedCurve* frame = nullptr;
  TXMLNode node;
  int changes = 0;
  std::vector<int> mmChanges;
  // Starts at a place no tap would choose, so a pointer that was never moved is noticed.
  TPoint pointer{-1, -1};
};

TEST_F(SpeedCurveFrameTest, LayoutFollowsTheCellSize) {
  struct Case {
    int c, r, t, b, glyph;
  };
  // The figures fit R = c + c / 4, T = R + 8, B = 3c + 1 and a glyph of 2c + 2. For a cell of 10
  // that is 12, 20, 31 and 22.
  for (const Case& k : {Case{8, 10, 18, 25, 18}, Case{10, 12, 20, 31, 22}, Case{16, 20, 28, 49, 34}}) {
    frame->CellSize = k.c;
    frame->POSITIONCONTROLS(true);
    EXPECT_EQ(frame->R, k.r) << k.c;
    EXPECT_EQ(frame->T, k.t) << k.c;
    EXPECT_EQ(frame->B, k.b) << k.c;
    EXPECT_EQ(frame->GlyphSize, k.glyph) << k.c;
    EXPECT_EQ(frame->btnPlus->Glyph().Width(), k.glyph);
  }
  frame->CellSize = 8;
  frame->POSITIONCONTROLS(true);
  EXPECT_EQ(frame->GridRect.Left, 22);
  EXPECT_EQ(frame->GridRect.Top, 18);
  // The grid is 16 cells of 8 pixels in both directions: 22 + 128 = 150 across and 18 + 128 = 146
  // down.
  EXPECT_EQ(frame->GridRect.Right, 150);
  EXPECT_EQ(frame->GridRect.Bottom, 146);
  EXPECT_EQ(frame->pbGrid->Left(), 1);
  EXPECT_EQ(frame->pbGrid->Top(), 37);
  EXPECT_EQ(frame->pbGrid->Width(), 154);
  EXPECT_EQ(frame->pbGrid->Height(), 150);
  // The buttons follow at steps of 25, the value of B at this cell size.
  EXPECT_EQ(frame->btnUp->Left(), 54);
  EXPECT_EQ(frame->btnDown->Left(), 79);
  EXPECT_EQ(frame->btnPlus->Left(), 104);
  EXPECT_EQ(frame->btnMinus->Left(), 129);
  EXPECT_EQ(frame->btnMetronome->Left(), 23);
  // The spinners stack below the label; one not shown takes y without advancing.
  frame->SETSHOWLOOPBEATS(false);
  frame->POSITIONCONTROLS(true);
  const int y = frame->lbEstTime->Top() + frame->lbEstTime->Height() + 4;
  // With the loop beats off, ns2 is the spinner not shown, so ns3 lands on the same place. ns3m,
  // its metronome counterpart, shares the position of ns3.
  EXPECT_EQ(frame->ns1->Top(), y);
  EXPECT_EQ(frame->ns2->Top(), y + frame->ns1->Height() + 4);
  EXPECT_EQ(frame->ns3->Top(), frame->ns2->Top());
  EXPECT_EQ(frame->ns3m->Top(), frame->ns3->Top());
  frame->AutoHeight = true;
  frame->POSITIONCONTROLS(true);
  // Without a node the loops count as not shown.
  EXPECT_EQ(frame->Height(), frame->BottomPadding + frame->ns3->Top());
  Bind();
  frame->POSITIONCONTROLS(true);
  // With a node the loop spinner counts, so the frame grows by its height and the gap of 4.
  EXPECT_EQ(frame->Height(), frame->BottomPadding + frame->ns3->Top() + frame->ns3->Height() + 4);
}

TEST_F(SpeedCurveFrameTest, DraggingCornersAndFlags) {
  Bind();
  // Corner 3 (point 12) dragged to point 7, left of corner 2 (point 8).
  Drag(CornerX(3), CornerY(3), frame->COLX(7), CornerY(3));
  // The dragged corner gets the point it was dropped on, and its neighbour makes room: corner 2
  // moves from 8 to 6, one point to the left of it.
  EXPECT_EQ(frame->Model.CornerN[3], 7);
  EXPECT_EQ(frame->Model.CornerN[2], 6);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(node.GETATTRIBUTE("u"), "1");

  // Corner 2 dragged far right stops at 14 and pushes corner 3.
  Bind();
  // The node still carries the corners moved by the first drag, so the shape is set back before
  // the next one; the counter is cleared after that.
  frame->DEFAULTCURVESHAPE(false);
  changes = 0;
  Drag(CornerX(2), CornerY(2), frame->COLX(16), CornerY(2));
  // The pointer asks for 16, but corner 2 stops at 14 so that corner 3 still has point 15 before
  // the last point.
  EXPECT_EQ(frame->Model.CornerN[2], 14);
  EXPECT_EQ(frame->Model.CornerN[3], 15);
  EXPECT_EQ(changes, 1);

  // Corner 1 up by three rows.
  Bind();
  // Read before the drag, since the expected level is counted from it.
  const int level = frame->Model.CornerM[1];
  Drag(CornerX(1) + 1, CornerY(1), CornerX(1) + 1, frame->ROWY(level + 3));
  EXPECT_EQ(frame->Model.CornerM[1], level + 3);
  EXPECT_EQ(node.GETATTRIBUTE("m1"), std::to_string(level + 3));

  // Begin flag to the far right: 13, the end pushed to 16.
  TXMLNode fresh;
  frame->LOAD(&fresh, 1);
  // Begin and end keep at least three points apart. With the end at 14, dragging begin past the
  // right edge gives 13, and the end has to move to 13 + 3 = 16.
  frame->SETPOSITION(0, 14);
  changes = 0;
  Drag(frame->BeginTab.Left + 2, frame->BeginTab.Top + 2, frame->COLX(16) + 30, 10);
  EXPECT_EQ(frame->Model.BeginPoint, 13);
  EXPECT_EQ(frame->Model.EndPoint, 16);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(fresh.GETATTRIBUTE("u"), "1");

  // End flag left of begin + 3 moves begin.
  frame->SETPOSITION(5, 16);
  changes = 0;
  Drag(frame->EndTab.Right - 2, frame->EndTab.Top + 2, frame->COLX(5) + 1, 10);
  // One pixel to the right of column 5 already gives point 6, and begin follows to 6 - 3 = 3.
  EXPECT_EQ(frame->Model.EndPoint, 6);
  EXPECT_EQ(frame->Model.BeginPoint, 3);
  EXPECT_EQ(changes, 1);
}

TEST_F(SpeedCurveFrameTest, WithoutANodeNothingChanges) {
  // A copy, not a reference, so it keeps the levels from before the drag and the click.
  const auto levels = frame->Model.Levels;
  Drag(CornerX(2), CornerY(2), frame->COLX(12), frame->ROWY(2));
  frame->btnUp->Click();
  EXPECT_EQ(frame->Model.Levels, levels);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(frame->MouseOverObject, mooNone);
}

TEST_F(SpeedCurveFrameTest, HoverTargetsAndCursors) {
  Bind();
  // Six pixels left of and above the corner is the first place that still hits; six to the right
  // no longer does.
  frame->PBGRIDMOUSEMOVE(frame->pbGrid, 0, CornerX(2) - 6, CornerY(2) - 6);
  EXPECT_EQ(frame->MouseOverObject, mooCorner2);
  EXPECT_EQ(frame->pbGrid->Cursor(), crHandPoint);
  // The hit rectangle is half-open.
  frame->PBGRIDMOUSEMOVE(frame->pbGrid, 0, CornerX(2) + 6, CornerY(2));
  EXPECT_EQ(frame->MouseOverObject, mooNone);
  frame->PBGRIDMOUSEMOVE(frame->pbGrid, 0, frame->BeginTab.Left + 1, frame->BeginTab.Top + 1);
  EXPECT_EQ(frame->MouseOverObject, mooBeginTab);
  EXPECT_EQ(frame->pbGrid->Cursor(), crSizeWE);
  frame->PBGRIDMOUSEDOWN(frame->pbGrid, mbLeft, ssLeft, CornerX(3), CornerY(3));
  // The cursor changes to the drag shape on a move with the button down, even when the pointer has
  // not left the corner.
  frame->PBGRIDMOUSEMOVE(frame->pbGrid, ssLeft, CornerX(3), CornerY(3));
  EXPECT_EQ(frame->MouseOverObject, mooCorner3);
  EXPECT_EQ(frame->pbGrid->Cursor(), crDrag);
  // The point (300, 300) lies outside the grid's 154 by 150 pixels, so after the release nothing
  // is hovered.
  frame->PBGRIDMOUSEUP(frame->pbGrid, mbLeft, 0, 300, 300);
  EXPECT_EQ(frame->MouseOverObject, mooNone);
  EXPECT_EQ(frame->pbGrid->Cursor(), crDefault);
}

TEST_F(SpeedCurveFrameTest, TapTempo) {
  BindMetronome();
  struct Case {
    std::vector<uint64_t> gaps;
    bool ctrl;
    int tempo;
    int count;
  };
  // A gap of 500 ms is 60000 / 500 = 120. For 500, 520 and 480 the mean is 500, hence 120 with
  // Ctrl; without it the result is 125, which is what the last gap alone gives. A jump to 700 ms
  // starts the count again at 1, and 85.7 comes out as 85.
  const Case cases[] = {{{500}, false, 120, 1},
                        {{500, 500, 500}, false, 120, 3},
                        {{500, 520, 480}, true, 120, 3},
                        {{500, 520, 480}, false, 125, 3},
                        {{500, 500, 700}, false, 85, 1}};
  for (const Case& c : cases) {
    // The series is cleared by hand because the clock of each case starts at 10000 again, behind
    // the last tap of the case before.
    frame->Taps = {};
    frame->TapCount = 0;
    // None of the cases expects 60, so a tempo that was not set at all is noticed.
    frame->SETPLAINMM(60);
    uint64_t t = 10000;
    frame->DOTAPMM(t, c.ctrl);
    for (uint64_t g : c.gaps) frame->DOTAPMM(t += g, c.ctrl);
    EXPECT_EQ(frame->GETPLAINMM(), c.tempo);
    EXPECT_EQ(frame->slMM->Position(), c.tempo);
    EXPECT_EQ(frame->TapCount, c.count);
  }
  // A tap puts the pointer in the middle of the tap area's width and at a third of its height, in
  // screen coordinates.
  const TPoint expected = frame->TapMM->ClientToScreen(TPoint{frame->TapMM->Width() / 2, frame->TapMM->Height() / 3});
  EXPECT_EQ(pointer, expected);
  // A pause over 1.8 s starts a new series; a 150 ms gap (400) is refused.
  frame->DOTAPMM(20000, false);
  // 1801 ms after the tap before, just over the limit, so this tap is the first of a new series
  // and has no gap to count.
  frame->DOTAPMM(21801, false);
  EXPECT_EQ(frame->TapCount, 0);
  frame->SETPLAINMM(90);
  frame->DOTAPMM(22000, false);
  frame->DOTAPMM(22150, false);
  EXPECT_EQ(frame->TapCount, 0);
  EXPECT_EQ(frame->GETPLAINMM(), 90);
  // Still the 85 of the last table case: neither SETPLAINMM(90) nor the refused taps wrote to the
  // node.
  EXPECT_EQ(node.GETATTRIBUTE("mm"), "85");
}

TEST_F(SpeedCurveFrameTest, PlainTempoSettles) {
  BindMetronome();
  now = 1000;
  // Changes at 0, 50 and 100 ms: each saved at once, delivered once at 120 ms.
  for (int v : {70, 75, 80}) {
    // The first value comes at 0 ms, so the clock moves before the second and the third.
    if (v != 70) Advance(50);
    frame->slMM->SETINT(0, v);
    EXPECT_EQ(node.GETATTRIBUTE("mm"), std::to_string(v));
  }
  // The wait runs from the first change and is not restarted by later ones: 50 + 50 + 19 = 119 ms
  // have passed, and the next millisecond delivers the latest value, 80.
  Advance(19);
  EXPECT_TRUE(mmChanges.empty());
  Advance(1);
  ASSERT_EQ(mmChanges.size(), 1u);
  EXPECT_EQ(mmChanges[0], 80);
  EXPECT_EQ(image->PlainMM, 80);
  Advance(200);
  EXPECT_EQ(mmChanges.size(), 1u);
  // The finished timer is released through a posted message, not inside its own tick, so it is
  // gone after the messages have run.
  platform::Application().ProcessMessages();
  EXPECT_EQ(frame->SettleTimer, nullptr);

  // A change just after a tick, before its message arrives, still comes 120 ms later.
  frame->slMM->SETINT(0, 90);
  Advance(120);
  ASSERT_EQ(mmChanges.size(), 2u);
  // This change falls between the tick and the message that would release the timer. The message
  // must leave the timer alone now, or the new tempo would never be delivered.
  frame->slMM->SETINT(0, 100);
  platform::Application().ProcessMessages();
  ASSERT_NE(frame->SettleTimer, nullptr);
  Advance(119);
  EXPECT_EQ(mmChanges.size(), 2u);
  Advance(1);
  ASSERT_EQ(mmChanges.size(), 3u);
  EXPECT_EQ(mmChanges[2], 100);
  EXPECT_EQ(image->PlainMM, 100);
  platform::Application().ProcessMessages();
  EXPECT_EQ(frame->SettleTimer, nullptr);
  // The font query.
  EXPECT_EQ(platform::SendUserMessage(frame, 1123, 0), 1);
}

TEST_F(SpeedCurveFrameTest, ControlStates) {
  Bind();
  EXPECT_TRUE(frame->btnMetronome->Visible());
  EXPECT_FALSE(frame->btnSpeedCurve->Visible());
  EXPECT_TRUE(frame->pbGrid->Visible());
  EXPECT_FALSE(frame->slMM->Visible());
  // The curve at its top: level 16 over the highest bottom speed.
  ASSERT_TRUE(frame->ALLPOINTSMOVE(4, false));
  frame->CALCCURVE();
  frame->SETBOTTOMSPEED(frame->GETMAXBOTTOMSPEED());
  frame->UPDATEUI(false);
  EXPECT_FALSE(frame->btnUp->Enabled());
  // A click on the disabled button must have no effect; the curve's top stays at 240.
  frame->btnUp->Click();
  EXPECT_EQ(frame->GETCURVEMM(8), 240);
  EXPECT_TRUE(frame->btnDown->Enabled());
  frame->btnPlus->Click();
  EXPECT_EQ(frame->Model.Step, 1000);
  EXPECT_FALSE(frame->btnPlus->Enabled());
  // Three clicks bring the step from its largest value, 1000, down to its smallest, 100.
  for (int i = 0; i < 3; ++i) frame->btnMinus->Click();
  EXPECT_EQ(frame->Model.Step, 100);
  EXPECT_FALSE(frame->btnMinus->Enabled());

  // Metronome mode: slider and tap area.
  frame->btnMetronome->Click();
  EXPECT_FALSE(image->UseCurve);
  EXPECT_EQ(node.GETATTRIBUTE("sc"), "0");
  EXPECT_TRUE(frame->slMM->Visible());
  EXPECT_TRUE(frame->TapMM->Visible());
  EXPECT_FALSE(frame->pbGrid->Visible());
  EXPECT_TRUE(frame->btnSpeedCurve->Visible());
  // The metronome mode has its own spinners, so ns1m takes the place of ns1.
  EXPECT_TRUE(frame->ns1m->Visible());
  EXPECT_FALSE(frame->ns1->Visible());

  frame->SETHOVERMODE(true);
  // The element type is written out because the controls are of different classes and a plain
  // braced list could not settle on one pointer type.
  for (TControl* c : std::initializer_list<TControl*>{frame->btnSpeedCurve, frame->btnMetronome, frame->btnUp,
                                                      frame->ns1m, frame->ns2m, frame->ns3m})
    EXPECT_FALSE(c->Visible());
  frame->SETHOVERMODE(false);

  frame->btnSpeedCurve->Click();
  EXPECT_TRUE(image->UseCurve);
  // The time label needs a beat count before it shows, which makes the check in hover mode
  // meaningful.
  frame->SETSELBEATCOUNT(8);
  EXPECT_TRUE(frame->lbEstTime->Visible());
  frame->SETHOVERMODE(true);
  EXPECT_FALSE(frame->lbEstTime->Visible());
  EXPECT_FALSE(frame->ns3->Visible());
  frame->SETHOVERMODE(false);

  struct Loop {
    int n;
    const char* text;
  };
  for (const Loop& l : {Loop{0, "Non-stop"}, Loop{1, "1 Loop"}, Loop{5, "5 loops"}}) {
    frame->SETLOOPCOUNT(l.n);
    EXPECT_EQ(frame->ns3->RESOLVECAPTION(), l.text);
  }
  // A spinner change saves; the loop count goes back to 1 and its attribute away.
  frame->ns3->SETNUMBER(4);
  EXPECT_EQ(node.GETATTRIBUTE("loop"), "4");
  frame->ns3->SETNUMBER(1);
  // One loop is the default, so it is stored by removing the attribute rather than by writing "1".
  EXPECT_EQ(node.GETATTRIBUTE("loop"), "");
}

TEST_F(SpeedCurveFrameTest, PlayMarkerFollowsTheImage) {
  Bind();
  image->LoopsPerPoint = 4;
  // Starting the run through the data object puts the frame's marker on point 0, without a call to
  // the frame itself.
  image->RT_START(false, nullptr);
  EXPECT_EQ(frame->CurrentPoint, 0);
  EXPECT_EQ(frame->CurrentMM, 60);
  // The points run from 0 to 16, so 17 is outside and takes the marker away.
  frame->POSITIONTO(17, 0);
  EXPECT_EQ(frame->CurrentPoint, -1);
  EXPECT_EQ(frame->CurrentMM, 0);
  image->RT_STOP();
  EXPECT_EQ(frame->CurrentPoint, -1);
}

TEST_F(SpeedCurveFrameTest, PicturesAtCellSizes8And16) {
  for (int c : {8, 16}) {
    const std::string sfx = "_c" + std::to_string(c) + ".png";
    TXMLNode n;
    frame->CellSize = c;
    // Set back at the start of each round, so both cell sizes begin from the same mode.
    frame->SETAUDIOMODE(false);
    frame->LOAD(&n, 1);
    EXPECT_TRUE(cvntest::MatchesGolden(Grid(), kGolden + "curve_default" + sfx, kText));

    frame->LOADPROFILE(70, 90, false);
    frame->SETPOSITION(2, 14);
    image->LoopsPerPoint = 4;
    image->RT_START(false, nullptr);
    image->SETACTIVELOOP(2);
    frame->POSITIONTO(3, 1);
    EXPECT_EQ(frame->CurrentMM, 75);
    EXPECT_TRUE(cvntest::MatchesGolden(Grid(), kGolden + "curve_profile_marker" + sfx, kText));
    // Ends the run before the next picture, which must not show its marker.
    image->RT_STOP();

    // Audio mode: the 100 % row, a tag with "%".
    TXMLNode a;
    frame->SETAUDIOMODE(true);
    frame->LOAD(&a, 1);
    frame->DEFAULTCURVE();
    frame->LOAD(&a, 1);
    frame->POSITIONTO(12, 0);
    EXPECT_EQ(frame->CurrentMM, 100);
    frame->POSITIONTO(16, 0);
    frame->SETCORNERY(3, 12);
    // The marker is taken off and set again after the corner moved, and then reads the new speed
    // of 110.
    frame->POSITIONTO(-1, -1);
    frame->POSITIONTO(16, 0);
    EXPECT_EQ(frame->CurrentMM, 110);
    EXPECT_TRUE(cvntest::MatchesGolden(Grid(), kGolden + "curve_audio" + sfx, kText));
    frame->SETAUDIOMODE(false);

    // Step 500 over 4000: labels 40 ... 120 on every other row.
    TXMLNode s;
    frame->LOAD(&s, 1);
    // Speeds are held in hundredths: 4000 is the label 40, and 16 rows of 500 add 8000, which
    // gives 120 at the top.
    frame->SETBOTTOMSPEED(4000);
    EXPECT_TRUE(cvntest::MatchesGolden(Grid(), kGolden + "curve_scale" + sfx, kText));

    // No node: grey.
    frame->LOAD(nullptr, 1);
    EXPECT_TRUE(cvntest::MatchesGolden(Grid(), kGolden + "curve_nonode" + sfx, kText));

    // A hovered corner.
    TXMLNode h;
    frame->LOAD(&h, 1);
    // Removes the play marker, so the picture differs from the default curve by the hovered
    // corner.
    frame->POSITIONTO(-1, -1);
    frame->PBGRIDMOUSEMOVE(frame->pbGrid, 0, CornerX(2), CornerY(2));
    EXPECT_EQ(frame->MouseOverObject, mooCorner2);
    EXPECT_TRUE(cvntest::MatchesGolden(Grid(), kGolden + "curve_hover" + sfx, kText));
    // Moves the pointer off the corner again, so that the hover does not reach the first picture
    // of the next size.
    frame->PBGRIDMOUSEMOVE(frame->pbGrid, 0, 0, 0);
  }
  EXPECT_GE(CVN_SPEEDCURVE_TAGCOUNT(), 3u);
}

TEST_F(SpeedCurveFrameTest, TheSixGlyphs) {
  for (int c : {8, 16}) {
    frame->CellSize = c;
    frame->POSITIONCONTROLS(true);
    const int g = frame->GlyphSize;
    // With a cell of 8 the glyphs are 18 wide and start 20 apart, so the strip is 120 by 18.
    QImage strip(6 * (g + 2), g, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the gaps and transparent parts need a background
    // before anything is compared.
    strip.fill(Qt::white);
    QPainter p(&strip);
    int x = 0;
    for (TSpeedButton* b : {frame->btnMetronome, frame->btnSpeedCurve, frame->btnUp, frame->btnDown, frame->btnPlus,
                            frame->btnMinus}) {
      p.drawImage(x, 0, b->Glyph().Image());
      x += g + 2;
    }
    p.end();
    EXPECT_TRUE(cvntest::MatchesGolden(strip, kGolden + "curve_glyphs_c" + std::to_string(c) + ".png"));
  }
}

TEST(SpeedCurveFrameOwnership, TheImageIsFreedOnce) {
  // The administrator goes first.
  {
    auto form = std::make_unique<TForm>();
    auto* admin = new TComponent();
    auto* image = new TSpeedCurveData(admin);
    // The handle is a number that can be looked up after the object is gone, so the test need not
    // touch a freed pointer.
    const uint64_t handle = image->Handle();
    auto* frame = new TfrSpeedCurve(form.get(), image);
    delete admin;
    EXPECT_EQ(TObject::FromHandle(handle), nullptr);
    // The frame has noticed that its data was freed, and loading a node and clicking a button must
    // still work without it.
    EXPECT_EQ(frame->IMAGE(), nullptr);
    TXMLNode node;
    frame->LOAD(&node, 1);
    frame->btnUp->Click();
  }
  // The frame goes first: the image is unhooked and stays with its owner.
  {
    TComponent admin;
    auto* image = new TSpeedCurveData(&admin);
    {
      TForm form;
      new TfrSpeedCurve(&form, image);
      // Filled by building the frame; once the frame is gone it must be empty again, along with
      // the handler and the control pointer.
      EXPECT_FALSE(image->Tempi.empty());
    }
    EXPECT_FALSE(image->OnChange);
    EXPECT_EQ(image->Control, nullptr);
    EXPECT_TRUE(image->Tempi.empty());
    // Starting a run now must not reach the destroyed frame.
    image->RT_START(false, nullptr);
  }
  // An image without an owner belongs to the frame.
  {
    auto* image = new TSpeedCurveData();
    const uint64_t handle = image->Handle();
    {
      TForm form;
      auto* frame = new TfrSpeedCurve(&form, image);
      // The frame has made itself the owner, so freeing the form frees the frame and the data with
      // it.
      EXPECT_EQ(image->Owner(), frame);
    }
    EXPECT_EQ(TObject::FromHandle(handle), nullptr);
  }
  CVN_SPEEDCURVE_DONE();
}

}  // namespace

namespace {

TEST_F(SpeedCurveFrameTest, FailingHandlersAreLoggedAndTheFrameGoesOn) {
  BindMetronome();
  // The handlers throw plain integers, which a catch for std::exception would let through.
  frame->OnMMChange = [](TObject*) { throw 1; };
  frame->OnChange = [](TObject*) { throw 2; };
  now = 500;
  frame->slMM->SETINT(0, 77);
  // The attribute is written although OnChange throws during the same change.
  EXPECT_EQ(node.GETATTRIBUTE("mm"), "77");
  Advance(120);
  // The delivery at 120 ms also finishes its work when OnMMChange throws: the data takes the tempo
  // and the timer is released afterwards.
  EXPECT_EQ(image->PlainMM, 77);
  platform::Application().ProcessMessages();
  EXPECT_EQ(frame->SettleTimer, nullptr);
}

TEST_F(SpeedCurveFrameTest, EstimatedTimeInMetronomeMode) {
  Bind();  // a fresh node loads in curve mode
  frame->SETSELBEATCOUNT(8);
  EXPECT_TRUE(frame->lbEstTime->Visible());
  frame->btnMetronome->Click();
  EXPECT_FALSE(frame->lbEstTime->Visible());
  // A later recomputation shows the metronome-mode duration: 8 beats at
  // 60 with 4 cue beats, 12 s.
  frame->SETPLAINMM(60);
  // The count is the same as before, but setting it works the time out again and so brings the
  // label back.
  frame->SETSELBEATCOUNT(8);
  EXPECT_TRUE(frame->lbEstTime->Visible());
  EXPECT_EQ(frame->lbEstTime->Caption(), "00:12");
}

}  // namespace
