// The graph views' geometry: flow and block rectangles, the caption, hit
// tests, and the step cells of a line.
#include <gtest/gtest.h>

#include "eartraining/appenvelopetrainer.h"
#include "platform/gui/gui_screen.h"
#include "tests/eartraining/envelope_fixture.h"

namespace {

class LayoutTest : public EnvelopeTest {
protected:
  // The width measurer is global to the process, so one left behind would change the text widths
  // in later tests.
  void TearDown() override {
    platform::SetTextWidthMeasurerForTests(nullptr);
    EnvelopeTest::TearDown();
  }
  // A trainer without lines whose edges the test places on levels.
  TestTrainerPtr WithLevels(const std::vector<int>& levels, int count) {
    // With no lines the build makes no edges, so the levels written below are not overwritten. The
    // number of levels is passed separately from the edges, which lets a test claim zero levels
    // while edges exist.
    TestTrainerPtr t = Make(nullptr);
    TEdges* edges = t->EDGES();
    for (size_t i = 0; i < levels.size(); ++i) {
      TXMLNode* e = edges->ADDNODE(t->CREATEEDGE("e_" + std::to_string(i)));
      e->SETATTRIBUTEINT("level", levels[i]);
    }
    edges->SETATTRIBUTEINT("levels", count);
    return t;
  }
};

// Two levels split the width of 300 into columns of 150 with centres at 75 and 225. The edges of a
// level share the height of 120: one sits at 60, two sit at 30 and 90. A flow rectangle is 40 by
// 40 around that centre, hence 55 to 95 and 40 to 80 for the first edge.
TEST_F(LayoutTest, ThreeEdgesOnTwoLevels) {
  TestTrainerPtr t = WithLevels({0, 1, 1}, 2);
  TEdges* edges = t->EDGES();
  const TRect area{0, 0, 300, 120};
  edges->FITFLOWR(area);
  EXPECT_EQ(edges->GETEDGE(0)->FlowRect, (TRect{55, 40, 95, 80}));
  EXPECT_EQ(edges->GETEDGE(1)->FlowRect, (TRect{205, 10, 245, 50}));
  EXPECT_EQ(edges->GETEDGE(2)->FlowRect, (TRect{205, 70, 245, 110}));
  edges->FITBLOCKR(area);
  // Blocks fill their column and overlap their neighbours by one pixel: this one ends at 151 where
  // the next column starts at 150. At the outer border nothing is added, so the right side stays
  // 300 and the bottom 120.
  EXPECT_EQ(edges->GETEDGE(0)->BlockRect, (TRect{0, 29, 151, 90}));
  EXPECT_EQ(edges->GETEDGE(1)->BlockRect, (TRect{150, 0, 300, 61}));
  EXPECT_EQ(edges->GETEDGE(2)->BlockRect, (TRect{150, 60, 300, 120}));

  // Moved by the rectangle's corner.
  edges->FITFLOWR(TRect{10, 20, 310, 140});
  EXPECT_EQ(edges->GETEDGE(0)->FlowRect, (TRect{65, 60, 105, 100}));
}

// Left and top belong to a rectangle, right and bottom do not: 94 hits the first edge and 95
// misses it. Because blocks overlap, (150, 60) lies in all three, (151, 60) in the last two and
// (151, 61) in the third alone.
TEST_F(LayoutTest, HitTestsAreHalfOpen) {
  TestTrainerPtr t = WithLevels({0, 1, 1}, 2);
  t->EDGES()->FITFLOWR(TRect{0, 0, 300, 120});
  t->EDGES()->FITBLOCKR(TRect{0, 0, 300, 120});
  TEdge* e0 = t->EDGES()->GETEDGE(0);
  TEdge* e2 = t->EDGES()->GETEDGE(2);
  struct Case {
    TPoint P;
    TGraphType Type;
    TEdge* Hit;
  } cases[] = {
      {{55, 40}, gtFlow, e0},
      {{94, 79}, gtFlow, e0},
      {{95, 60}, gtFlow, nullptr},
      {{75, 80}, gtFlow, nullptr},
      {{54, 60}, gtFlow, nullptr},
      {{225, 100}, gtFlow, e2},
      {{150, 60}, gtBlock, e0},  // blocks share a column: the first in list order wins
      {{151, 60}, gtBlock, t->EDGES()->GETEDGE(1)},
      {{151, 61}, gtBlock, e2},
      {{0, 29}, gtBlock, e0},
      {{0, 28}, gtBlock, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(t->FINDEDGE(c.P, c.Type), c.Hit) << c.P.X << "," << c.P.Y;
  // The point lies inside the first edge in both views, so the null comes from the unknown graph
  // type.
  EXPECT_EQ(t->FINDEDGE(TPoint{75, 60}, static_cast<TGraphType>(2)), nullptr);
}

// The caption takes its link counts and the sort mode from stored nodes, which the test sets by
// hand because no graph was built. The last numbers are the edges on each level: 1 + 3 + 5 + 3 =
// 12.
TEST_F(LayoutTest, CaptionOfTheFlowView) {
  std::vector<int> levels;
  int v = 0;
  for (int n : {1, 3, 5, 3}) {
    for (int i = 0; i < n; ++i) levels.push_back(v);
    ++v;
  }
  TestTrainerPtr t = WithLevels(levels, 4);
  t->History->Values->SETINT("sort_mode", 1);
  t->FOCN("~count_requires")->SETIVALUE(17);
  t->FOCN("~count_redundant")->SETIVALUE(2);
  EXPECT_EQ(t->EDGES()->FITFLOWR(TRect{0, 0, 400, 300}),
            "12 edges, (sorted by level), 17 (-2) links [msec], 4 levels: 1, 3, 5, 3");
  t->History->Values->SETINT("sort_mode", 0);
  // Without the redundant count the part in brackets is left out altogether, not shown as zero.
  t->DELETENODE("~count_redundant");
  EXPECT_EQ(t->EDGES()->FITFLOWR(TRect{0, 0, 400, 300}),
            "12 edges, (sorted by original), 17 links [msec], 4 levels: 1, 3, 5, 3");
}

// Zero levels give no column width, so both layouts return without touching a rectangle: the one
// set by hand keeps its values and the other stays empty.
TEST_F(LayoutTest, NoLevelsPlaceNothing) {
  TestTrainerPtr t = WithLevels({0, 0}, 0);
  t->EDGES()->GETEDGE(0)->FlowRect = {1, 2, 3, 4};
  t->EDGES()->FITFLOWR(TRect{0, 0, 300, 120});
  t->EDGES()->FITBLOCKR(TRect{0, 0, 300, 120});
  EXPECT_EQ(t->EDGES()->GETEDGE(0)->FlowRect, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(t->EDGES()->GETEDGE(1)->BlockRect, (TRect{}));
}

// The result is the index of the day whose x range holds the point, or -1. The ranges are 10 to
// 30, 30 to 50 and 50 to 70 with the right end excluded, so 30 already belongs to day 1 and 70 to
// none.
TEST_F(LayoutTest, HistoryDayUnderThePoint) {
  TestTrainerPtr t = Make(nullptr);
  const TRect area{0, 0, 100, 50};
  EXPECT_EQ(t->FINDHISTDAY(area, TPoint{10, 10}), -1) << "no days";
  TDailyStats* stats = t->History->DailyStats;
  ASSERT_NE(stats, nullptr);
  for (int i = 0; i < 3; ++i) {
    TXMLNode* day = stats->ADDNEWNODE("D2024031" + std::to_string(i));
    day->SETATTRIBUTEINT("x1", 10 + 20 * i);
    day->SETATTRIBUTEINT("x2", 30 + 20 * i);
  }
  EXPECT_EQ(t->FINDHISTDAY(area, TPoint{10, 10}), 0);
  EXPECT_EQ(t->FINDHISTDAY(area, TPoint{29, 10}), 0);
  EXPECT_EQ(t->FINDHISTDAY(area, TPoint{30, 10}), 1);
  EXPECT_EQ(t->FINDHISTDAY(area, TPoint{69, 10}), 2);
  EXPECT_EQ(t->FINDHISTDAY(area, TPoint{70, 10}), -1);
  EXPECT_EQ(t->FINDHISTDAY(area, TPoint{5, 10}), -1);
  // The border of the rectangle is outside.
  for (TPoint p : {TPoint{0, 10}, TPoint{100, 10}, TPoint{20, 0}, TPoint{20, 50}})
    EXPECT_EQ(t->FINDHISTDAY(area, p), -1) << p.X << "," << p.Y;
}

// The outer 100 pixels on each side are kept free as LeftR and RightR. The cells start 8 pixels
// into the middle part, at 108, and CenterIndex is the place of the given step within its line.
TEST_F(LayoutTest, CellsAroundAStep) {
  TestTrainerPtr t = Make([](TTestTrainer& tr) {
    TLine* one = tr.ADDLINE("Lo", "One");
    one->ADDSTEP("So1", "only", 0);
    TLine* four = tr.ADDLINE("Lf", "Four");
    for (int i = 1; i <= 4; ++i)
      four->ADDSTEP("Sf" + std::to_string(i), "f" + std::to_string(i), 0);
  });
  TLineInfo info;
  info.CALCLINEMETRICSAUTO(t->FINDSTEP("So1"), TRect{0, 0, 300, 30});
  EXPECT_EQ(info.LeftR, (TRect{0, 0, 100, 30}));
  EXPECT_EQ(info.RightR, (TRect{200, 0, 300, 30}));
  ASSERT_EQ(info.Count, 1);
  EXPECT_EQ(info.CenterIndex, 0);
  EXPECT_EQ(info.Steps[0].R, (TRect{108, 0, 199, 30}));
  EXPECT_EQ(info.Steps[0].Step, t->FINDSTEP("So1"));

  info.CALCLINEMETRICSAUTO(t->FINDSTEP("Sf3"), TRect{0, 0, 300, 30});
  ASSERT_EQ(info.Count, 4);
  EXPECT_EQ(info.CenterIndex, 2);
  EXPECT_EQ(info.Line, t->FINDLINE("Lf"));
  // Area 108..200: 92 pixels in four cells.
  EXPECT_EQ(info.Steps[0].R, (TRect{108, 0, 130, 30}));
  // A cell takes 92 / 4 = 23 pixels, the last of them a gap. The second starts at 108 + 23 = 131
  // and the fourth at 108 + 3 * 23 = 177.
  EXPECT_EQ(info.Steps[1].R, (TRect{131, 0, 153, 30}));
  EXPECT_EQ(info.Steps[3].R, (TRect{177, 0, 199, 30}));
  EXPECT_EQ(info.Steps[3].Step, t->FINDSTEP("Sf4"));
}

TEST_F(LayoutTest, ManualCellsAreBoldCaptions) {
  TestTrainerPtr t = Make([](TTestTrainer& tr) {
    TLine* a = tr.ADDLINE("La", "A");
    a->ADDSTEP("Sa1", "a1", 0);
    a->ADDSTEP("Sa2", "a22", 0);
  });
  // Seven pixels a character make the widths independent of the fonts installed on the machine.
  platform::SetTextWidthMeasurerForTests([](const std::string&, int32_t, const std::string& text) {
    return int32_t(text.size()) * 7;
  });
  TCanvas canvas;
  TLineInfo info;
  info.CALCLINEMETRICSMANUAL(t->FINDLINE("La"), "Sa2", TRect{0, 5, 100, 25}, &canvas);
  EXPECT_TRUE(canvas.Font.Style & fsBold);
  ASSERT_EQ(info.Count, 2);
  // m = 7: a cell is the caption and 2 m, the gap m.
  EXPECT_EQ(info.Steps[0].R, (TRect{108, 5, 136, 25}));
  // The cell starts at 136 + 7 = 143 and is 3 * 7 + 14 = 35 wide, so it ends at 178. The area's
  // right side of 100 does not limit it: in this mode the captions decide the width.
  EXPECT_EQ(info.Steps[1].R, (TRect{143, 5, 178, 25}));
  EXPECT_EQ(info.Steps[1].Caption, "a22");
  EXPECT_FALSE(info.Steps[0].Selected);
  EXPECT_TRUE(info.Steps[1].Selected);
  EXPECT_EQ(info.Step, t->FINDSTEP("Sa2"));
  // An empty or unknown step id falls back to the first step, so one cell is selected in either
  // case.
  for (const char* id : {"", "S9"}) {
    info.CALCLINEMETRICSMANUAL(t->FINDLINE("La"), id, TRect{0, 5, 100, 25}, &canvas);
    EXPECT_TRUE(info.Steps[0].Selected) << id;
    EXPECT_FALSE(info.Steps[1].Selected) << id;
    EXPECT_EQ(info.Step, t->FINDSTEP("Sa1")) << id;
  }
}

}  // namespace
