// The edge info panel: its layout, its pictures by mode (against reference
// PNGs) and the mouse rules, on a two-by-two trainer with five days of
// answers on a fake clock.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>

#include "eartraining/appenvelopetrainer.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_winctrls.h"
#include "tests/eartraining/envelope_fixture.h"
#include "tests/support/image_compare.h"
#include "tests/support/widget_events.h"
#include "ui/appscorepainter.h"

namespace {

// Steps with a tip of their own.
class TTipStep : public TStep {
public:
  // Builds the tip from the title, so that each step's tip is known and differs from that of steps
  // with another title.
  std::string TIP() override { return "Tip of " + GETTITLE(); }
};
class TTipTrainer : public TTestTrainer {
public:
  // Has TTipStep made for every step of the graph, whatever its line. The graph rules themselves
  // stay those of TTestTrainer.
  std::unique_ptr<TStep> CREATESTEP(const std::string&, const std::string& name) override {
    return TXMLNode::CREATE<TTipStep>(name);
  }
};

class InfoPanelTest : public EnvelopeTest {
protected:
  void SetUp() override {
    EnvelopeTest::SetUp();
    APPSTARTING(true);
    // The lambda reads Ms through this, so a test moves the tick count just by changing the
    // member. It has to be taken out again before the fixture goes.
    SETTICKCOUNTSOURCE([this] { return Ms; });
    data = std::make_unique<TXmlDataFile>();
    data->Name = "app_data_local";
    // The settings file lies in the test's temporary folder, where the preset tests read back what
    // a click has saved.
    data->FileName = tmp.Path() + "zqktadmin.cfg";
  }
  void TearDown() override {
    // Order matters: the panel goes before the trainer it shows, and the trainer before the data
    // its AdminData points to.
    panel.reset();
    trainer.reset();
    data.reset();
    // Removes the lambda that captured this before the fixture is destroyed; a later tick count
    // would otherwise read a dead object.
    SETTICKCOUNTSOURCE(nullptr);
    EnvelopeTest::TearDown();
  }

  // Sets the fixture's wall clock to a day of one fixed month, at nine unless told otherwise. Ms,
  // the tick count, is separate and is not touched.
  void Day(int d, int hour = 9) {
    double when = 0;
    TRYENCODEDATETIME(2024, 3, d, hour, 0, 0, 0, when);
    Now = when;
  }
  // Answers on the edge, with the activity clock running.
  void Answers(TEdge* edge, int hits, int misses) {
    // The right answers come first, then the wrong ones: 9 and 1 give nine hits and a miss at the
    // end. Each answer moves the tick count by 5000 ms, so these ten add 50 seconds of practice.
    for (int i = 0; i < hits + misses; ++i) {
      trainer->History->ACTIVITY("default", 60, false);
      Answer(edge, i < hits);
      Ms += 5000;
    }
  }
  // The trainer with five days of answers; the clock ends on the fifth day.
  void MakeTrainer(bool history = true) {
    // Lines is shared by all test trainers, so it is set before CREATE to give this one the
    // two-by-two graph.
    TTestTrainer::Lines = TwoByTwoLines;
    trainer = TEnvelopeTrainer::CREATE<TTipTrainer>("zqkt_test", nullptr);
    trainer->AdminData = data.get();
    if (history) {
      // Edge 0 gets 10 answers on one day, edge 1 gets 7 and then 9, edge 2 gets 8 and then 3.
      // Edge 3 stays untouched. This gives the pictures days of different height and edges in
      // different states.
      TEdges* edges = trainer->EDGES();
      Day(10);
      Answers(edges->GETEDGE(0), 9, 1);
      Day(11);
      Answers(edges->GETEDGE(1), 4, 3);
      Day(12);
      Answers(edges->GETEDGE(1), 9, 0);
      Day(13);
      Answers(edges->GETEDGE(2), 2, 6);
      Day(14);
      Answers(edges->GETEDGE(2), 3, 0);
    }
  }
  void Mode(const char* letter) {
    // The mode is kept in the settings under the trainer's own id, so the trainer must exist
    // before this is called. The tests use "m" for manual, "c" for the neural network and "i" for
    // guidelines; without a call the mode is automatic.
    data->FOCN("options")->FOCN(trainer->MYID())->FOCN("mode")->SETVALUE(letter);
  }
  void MakePanel(int w = 600, int h = 300) {
    // The panel has no parent and belongs to the fixture. Both links are set by hand: the panel
    // learns its trainer and the trainer its panel.
    panel = std::make_unique<TEdgeInfoPanel>(nullptr);
    panel->SetBounds(0, 0, w, h);
    panel->SetVisible(true);
    panel->SETTRAINER(trainer.get());
    trainer->InfoPanel = panel.get();
  }
  QImage Picture() {
    // Painting also fills in the rectangles of blocks, steps, presets and chart days. Tests that
    // aim the mouse at them therefore call Picture first, even when they ignore the image.
    QImage picture(panel->Width(), panel->Height(), QImage::Format_ARGB32);
    panel->PaintTo(picture);
    return picture;
  }
  ::testing::AssertionResult Golden(const std::string& name) {
    // Text through the toolkit's fonts: a few pixels may differ.
    return cvntest::MatchesGolden(Picture(), "tests/eartraining/golden/" + name,
                                  cvntest::ImageTolerance{64, 0.01});
  }
  QWidget* W() { return panel->Widget(); }

  // Milliseconds on the tick count that SetUp installs.
  int64_t Ms = 1000000;
  std::unique_ptr<TXmlDataFile> data;
  TEnvelopeTrainer::Ptr<TEnvelopeTrainer> trainer;
  std::unique_ptr<TEdgeInfoPanel> panel;
};

// Integer centre of a rectangle, a point well inside it for mouse events: left 120 and right 570
// give 345.
TPoint mid(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

}  // namespace

TEST_F(InfoPanelTest, DefaultsAndModeNames) {
  MakeTrainer(false);
  MakePanel();
  EXPECT_EQ(panel->BackgroundColor, 0xFFFFFFu);
  EXPECT_EQ(panel->SelectedColor, TColor(153 | (102 << 8)));
  EXPECT_EQ(panel->PresetCount, 4);
  // -1 stands for no hovered day, since days count from 0; the hover rectangle starts out with the
  // same mark.
  EXPECT_EQ(panel->HoverDay, -1);
  EXPECT_EQ(panel->HoverRect.Left, -1);
  EXPECT_TRUE(panel->StreakPainter->ShrinkTail);
  EXPECT_EQ(TRAINERMODENAME(tmNeuralNetwork), "Neural Network");
  // A value outside the enumeration gives an empty name.
  EXPECT_EQ(TRAINERMODENAME(static_cast<TTrainerMode>(9)), "");
}

TEST_F(InfoPanelTest, LayoutBandsOfASmallPanel) {
  MakeTrainer(false);
  MakePanel();
  panel->LAYOUT();
  EXPECT_EQ(panel->BlocksRect.Top, 2);
  // The blocks take 210 of the 300 pixels and the lower band begins right where they end, so the
  // two do not overlap.
  EXPECT_EQ(panel->BlocksRect.Bottom, 210);
  EXPECT_EQ(panel->BlocksRect.Left, 120);
  EXPECT_EQ(panel->BlocksRect.Right, 570);
  EXPECT_EQ(panel->ChartRect.Top, 210);
  // The lower band does not shrink with the panel: its end at 348 lies below the 300 pixel height.
  // The tests that look at the whole chart therefore make the panel 400 high.
  EXPECT_EQ(panel->ChartRect.Bottom, 348);
  EXPECT_EQ(panel->DayTextRect.Top, 210);
  EXPECT_EQ(panel->DayTextRect.Bottom, 350);
  // The lower band runs from left to right as day text, pie and chart, with 20 pixels between
  // neighbours, so moving one shifts those after it.
  EXPECT_EQ(panel->PieRect.Left, panel->DayTextRect.Right + 20);
  EXPECT_EQ(panel->ChartRect.Left, panel->PieRect.Right + 20);
  EXPECT_EQ(panel->StreakRect.Right - panel->StreakRect.Left, 200);
  EXPECT_EQ(panel->StreakRect.Top, 2);
}

TEST_F(InfoPanelTest, ChartColumnsAndPens) {
  struct Case {
    int Width, Days, Column, Pen;
  } cases[] = {{304, 100, 3, 1}, {304, 10, 12, 7}, {304, 300, 1, 1}, {104, 20, 5, 3}, {104, 0, 1, 1}};
  for (const Case& c : cases) {
    int32_t column = 0, pen = 0;
    TEdgeInfoPanel::CHARTCOLUMNS(c.Width, c.Days, column, pen);
    EXPECT_EQ(column, c.Column) << c.Width << "/" << c.Days;
    EXPECT_EQ(pen, c.Pen) << c.Width << "/" << c.Days;
  }
}

TEST_F(InfoPanelTest, NoEdgesPaintsTheBackgroundOnly) {
  trainer = Make(nullptr);
  MakePanel(120, 60);
  // The image starts with undefined pixels, so this also proves that the background covers the
  // whole panel up to its edges.
  const QImage p = Picture();
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) ASSERT_EQ(p.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST_F(InfoPanelTest, AutomaticStoppedPicture) {
  MakeTrainer();
  MakePanel();
  EXPECT_TRUE(Golden("panel_auto_stopped.png"));
}

TEST_F(InfoPanelTest, AutomaticRunningWithAHoveredDayPicture) {
  MakeTrainer();
  MakePanel();
  // Set directly instead of starting the trainer: the panel then draws its running state without a
  // question being played.
  trainer->CurrentEdge = trainer->EDGES()->GETEDGE(2);
  Picture();  // the chart's days get their columns
  // Days count from 0, so this is the second of the five.
  panel->SETHOVERDAY(1);
  EXPECT_TRUE(Golden("panel_auto_hover_day.png"));
  trainer->CurrentEdge = nullptr;
}

TEST_F(InfoPanelTest, ManualPictureWithAHoveredStep) {
  MakeTrainer();
  Mode("m");
  MakePanel();
  Picture();
  // Both lines and both steps must have been laid out before they are indexed below.
  ASSERT_GE(panel->LineInfos.size(), 2u);
  ASSERT_GE(panel->LineInfos[1].Steps.size(), 2u);
  // Goes through the panel's own hit test, with the move kind that mouse motion uses, instead of
  // setting HoverStep by hand.
  panel->CHECKHOVERRECT(mid(panel->LineInfos[1].Steps[1].R), TEdgeInfoPanel::hkMove);
  EXPECT_EQ(panel->HoverStep, panel->LineInfos[1].Steps[1].Step);
  EXPECT_TRUE(Golden("panel_manual_hover_step.png"));
}

TEST_F(InfoPanelTest, NeuralNetworkPictureWithAHoveredNode) {
  MakeTrainer();
  Mode("c");
  MakePanel();
  panel->FlowLabelNick = true;
  TEdge* top = trainer->EDGES()->GETEDGE(3);
  // The top edge must have a requirement, because the next line takes the first one and marks it
  // as forced so that the picture includes such a link.
  ASSERT_GT(top->REQUIRESCOUNT(), 0);
  top->FINDNODE("requires", false)->Items(0)->SETATTRIBUTE("forced", "1");
  EXPECT_TRUE(Golden("panel_flow.png"));
  // The same graph a second time, now with one node hovered; the only difference between the two
  // pictures should come from this.
  panel->FlowHoverEdge = trainer->EDGES()->GETEDGE(2);
  EXPECT_TRUE(Golden("panel_flow_hover.png"));
}

TEST_F(InfoPanelTest, GuidelinesShowTheNameOnly) {
  MakeTrainer();
  Mode("i");
  MakePanel();
  EXPECT_TRUE(Golden("panel_guidelines.png"));
}

TEST_F(InfoPanelTest, DaysWithoutActivityDrawNoBars) {
  MakeTrainer(false);
  for (int d = 10; d <= 14; ++d) {
    Day(d);
    // The entry is added without a call to ACTIVITY. The day then exists in the statistics but
    // holds no practice time, so its bar has no height.
    trainer->History->ADD("Ea1_s0Sfail", false, false);
  }
  // Tall enough for the chart's baseline.
  MakePanel(600, 400);
  EXPECT_TRUE(Golden("panel_chart_zero_days.png"));
}

TEST_F(InfoPanelTest, OneDayShowsTheNotEnoughDataText) {
  MakeTrainer(false);
  Day(14);
  Answers(trainer->EDGES()->GETEDGE(0), 3, 1);
  MakePanel(600, 400);
  EXPECT_TRUE(Golden("panel_chart_one_day.png"));
  // The statistics do hold the day. The text appears because one day is too few for a chart, not
  // because the answers were lost.
  EXPECT_EQ(trainer->History->DailyStats->Count(), 1);
}

TEST_F(InfoPanelTest, ASingleEdgeDrawsNoSector) {
  trainer = Make([](TTestTrainer& t) {
    t.ADDLINE("La", "A")->ADDSTEP("Sa1", "a1", 0);
    t.SETLEVELUP(8, 10, 6, 10);
  });
  trainer->AdminData = data.get();
  ASSERT_EQ(trainer->EDGES()->Count(), 1);
  Day(14);
  Answers(trainer->EDGES()->GETEDGE(0), 10, 0);
  // Makes sure that the edge really counts as passed, as otherwise the absence of lime below would
  // prove nothing.
  ASSERT_TRUE(trainer->EDGES()->GETEDGE(0)->ISPASSED());
  MakePanel(600, 400);
  const QImage p = Picture();
  const TRect& pie = panel->PieRect;
  int lime = 0, silver = 0;
  for (int y = pie.Top; y < pie.Bottom; ++y)
    for (int x = pie.Left; x < pie.Right; ++x) {
      // The comparison adds 1 for each matching pixel, so both colours are counted in a single
      // pass over the pie's rectangle.
      lime += p.pixel(x, y) == qRgb(0, 255, 0);
      silver += p.pixel(x, y) == qRgb(192, 192, 192);
    }
  EXPECT_EQ(lime, 0);
  // Silver in quantity shows that the pie itself was painted; without this check an empty
  // rectangle would pass the test for lime.
  EXPECT_GT(silver, 100);
}

TEST_F(InfoPanelTest, CtrlClickOnABlockStartsItOnlyWhileStopped) {
  MakeTrainer();
  MakePanel();
  // Gives the blocks their rectangles; before the first painting BlockRect is not a place to
  // click.
  Picture();
  TEdge* edge = trainer->EDGES()->GETEDGE(3);
  const TPoint p = mid(edge->BlockRect);
  cvntest::Press(W(), p.X, p.Y);  // no Ctrl: nothing
  EXPECT_EQ(trainer->CurrentEdge, nullptr);
  cvntest::Press(W(), p.X, p.Y, Qt::ControlModifier);
  EXPECT_EQ(trainer->CurrentEdge, edge);
  trainer->STOP();
  // Puts the trainer in the running state on another edge. A Ctrl click on block 3 must then leave
  // edge 0 in place.
  trainer->CurrentEdge = trainer->EDGES()->GETEDGE(0);
  cvntest::Press(W(), p.X, p.Y, Qt::ControlModifier);
  EXPECT_EQ(trainer->CurrentEdge, trainer->EDGES()->GETEDGE(0));
  trainer->CurrentEdge = nullptr;
}

TEST_F(InfoPanelTest, TwoRightClicksRestoreTheSortMode) {
  MakeTrainer();
  Mode("c");
  MakePanel();
  // The test compares with the mode found at the start and not with a fixed value, so it does not
  // depend on the default order.
  const int32_t before = trainer->EDGES()->GETSORTMODE();
  cvntest::SendMouse(W(), QEvent::MouseButtonPress, 5, 5, Qt::NoModifier, Qt::RightButton);
  EXPECT_NE(trainer->EDGES()->GETSORTMODE(), before);
  cvntest::SendMouse(W(), QEvent::MouseButtonPress, 5, 5, Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(trainer->EDGES()->GETSORTMODE(), before);
}

TEST_F(InfoPanelTest, CtrlClickOnAPresetCopiesTheSelectedOneAndSaves) {
  MakeTrainer();
  Mode("m");
  MakePanel();
  TXMLNode* presets = trainer->PRESETS();
  // Gives the selected preset p1 a value of its own, so that the copy in p3 can be told from an
  // empty preset.
  presets->FOCN("p1")->FOCN("La")->SETATTRIBUTE("step", "Sa2");
  Picture();
  // Preset rectangles count from 0 like the preset names, so index 3 is p3, the last of the four.
  const TPoint p3 = mid(panel->PresetRects[3]);
  cvntest::Press(W(), p3.X, p3.Y, Qt::ControlModifier);
  EXPECT_EQ(presets->GETATTRIBUTE("preset"), "p3");
  EXPECT_EQ(presets->FOCN("p3")->FOCN("La")->GETATTRIBUTE("step"), "Sa2");
  const std::string saved = cvntest::ReadBytes(tmp.Path() + "zqktadmin.cfg");
  EXPECT_NE(saved.find("preset=\"p3\""), std::string::npos) << saved;
  // The selected preset again: nothing changes, nothing is saved.
  STRINGTOFILE("untouched", tmp.Path() + "zqktadmin.cfg");
  // Painted again so that the second click meets rectangles that match the new selection.
  Picture();
  cvntest::Press(W(), p3.X, p3.Y, Qt::ControlModifier);
  EXPECT_EQ(presets->GETATTRIBUTE("preset"), "p3");
  // The placeholder text survives only if the click wrote nothing; comparing the preset alone
  // would not show a needless save.
  EXPECT_EQ(cvntest::ReadBytes(tmp.Path() + "zqktadmin.cfg"), "untouched");
}

TEST_F(InfoPanelTest, ClickOnAStepStoresItInThePreset) {
  MakeTrainer();
  Mode("m");
  MakePanel();
  Picture();
  const TStepInfo& cell = panel->LineInfos[1].Steps[1];
  const TPoint p = mid(cell.R);
  // No Ctrl here: in manual mode a plain click is enough to choose a step, unlike starting a block
  // in automatic mode.
  cvntest::Press(W(), p.X, p.Y);
  // The second line of the panel is Ls, and the preset stores the chosen step under the line's
  // name by its id.
  EXPECT_EQ(trainer->MANUALPRESET()->FOCN("Ls")->GETATTRIBUTE("step"), cell.Step->ID());
  EXPECT_EQ(panel->HoverRect.Left, 0);
}

TEST_F(InfoPanelTest, HoveredDayAndHoveredBlockClearEachOther) {
  MakeTrainer();
  MakePanel();
  Picture();
  TEdge* edge = trainer->EDGES()->GETEDGE(1);
  panel->SETHOVEREDGE(edge);
  panel->SETHOVERDAY(2);
  // A day and a block exclude each other: setting one clears the other, in both directions, so the
  // panel has a single hover subject at a time.
  EXPECT_EQ(panel->HoverEdge, nullptr);
  panel->SETHOVEREDGE(edge);
  EXPECT_EQ(panel->HoverDay, -1);
  // By the mouse: a block, then a day of the chart.
  const TPoint b = mid(edge->BlockRect);
  cvntest::Move(W(), b.X, b.Y);
  EXPECT_EQ(panel->HoverEdge, edge);
  TXMLNode* day = trainer->History->DailyStats->Items(3);
  // Painting left the column's left and right edge on the day's node as x1 and x2. Their middle,
  // at half the chart's height, is sure to hit day 3.
  const int32_t x = int32_t(day->GETATTRIBUTEINT("x1") + day->GETATTRIBUTEINT("x2")) / 2;
  cvntest::Move(W(), x, (panel->ChartRect.Top + panel->ChartRect.Bottom) / 2);
  EXPECT_EQ(panel->HoverDay, 3);
  EXPECT_EQ(panel->HoverEdge, nullptr);
}

TEST_F(InfoPanelTest, LeavingClearsTheHoverEdge) {
  MakeTrainer();
  MakePanel();
  // Hover set by hand, so that the leave event is the only thing that can clear it.
  panel->SETHOVEREDGE(trainer->EDGES()->GETEDGE(0));
  cvntest::Leave(W());
  EXPECT_EQ(panel->HoverEdge, nullptr);
}

TEST_F(InfoPanelTest, TrainerCreatesItsPanelOnceAndPlacesItEachTime) {
  MakeTrainer(false);
  TFrame a, b;
  TEdgeInfoPanel* first = trainer->CREATEINFOPANEL(&a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Trainer, trainer.get());
  EXPECT_EQ(first->Parent(), &a);
  // A second call makes no new panel but moves the existing one to the given frame.
  EXPECT_EQ(trainer->CREATEINFOPANEL(&b), first);
  EXPECT_EQ(first->Parent(), &b);
  trainer.reset();  // the panel outlives its trainer
  // Destroying the trainer must clear the panel's pointer to it, as the panel lives on in its
  // frame and may still be painted.
  EXPECT_EQ(first->Trainer, nullptr);
  // Taken out of frame b before it is deleted, so that the frame no longer holds it when it is
  // destroyed at the end of the test.
  first->SetParent(nullptr);
  delete first;
}
