// The progress screen on chart nodes built by hand: its metrics, the
// hovered point and column, the right click's line steps, the cached
// chart, the pictures of F5 to F7, and its two pictures (700 high hovered,
// a 200-high demo).
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>

#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_controls.h"
#include "speedtraining/cvn_kxv_progress.h"
#include "speedtraining/kxv_images.h"
#include "tests/support/image_compare.h"
#include "tests/support/widget_events.h"
#include "ui/appcolors.h"

namespace {

// Three days of profiles of every class, and the current ones.
std::unique_ptr<TXMLNode> ChartNode(bool demo) {
  // Class c starts from base 60 + 10 * (5 - c), so class 1 has base 100 and class 5 has base 60.
  // The tests on ColumnKeys[1] rely on class 1's numbers.
  auto node = TXMLNode::CREATE("~chart");
  if (demo) node->SETATTRIBUTE("demo", "1");
  node->SETATTRIBUTE("id", "3");
  TXMLNode* current = node->FOCN("~current");
  for (int32_t c = 1; c <= 5; ++c) {
    const int32_t base = 60 + 10 * (5 - c);
    current->FOCN("C" + std::to_string(c))
        ->SETVALUE("M" + std::to_string(base + 20) + "," + std::to_string(base + 40));
    // The days carry an "@" prefix in the full chart and none in the demo.
    const std::string at = demo ? "" : "@";
    // Three triplets of a day and two values. For class 1 they are 45000,100,115, then
    // 45003,110,130, then 45010,120,140; the last pair equals the one under "~current".
    node->FOCN("C" + std::to_string(c))
        ->SETVALUE(at + "45000," + std::to_string(base) + "," + std::to_string(base + 15) + "," +
                   at + "45003," + std::to_string(base + 10) + "," + std::to_string(base + 30) +
                   "," + at + "45010," + std::to_string(base + 20) + "," +
                   std::to_string(base + 40));
  }
  return node;
}

// The fixture owns the node and the form, while the chart is made with the form as its owner and
// is not deleted here. A test calls Bind first, because until then the chart has no node.
class KxvProgressTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The lambda compares with the node member at the time of the call, so the check stays right
    // when Bind replaces the node.
    kxv_images::SETCHARTNODECHECK([this](TXMLNode* n) { return n == node.get(); });
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 1100, 700);
    chart = new TKxvProgress(form.get());
    chart->SetParent(form.get());
    form->Show();
  }
  void TearDown() override {
    // The form goes first, so the chart is torn down while its node and the node check still
    // exist.
    form.reset();
    kxv_images::SETCHARTNODECHECK(nullptr);
  }
  void Bind(bool demo, int32_t w, int32_t h) {
    // The assignment frees the former tree, and chart->Node points at it until the next line.
    // Nothing may paint or measure between the two.
    node = ChartNode(demo);
    chart->Node = node.get();
    chart->SetBounds(0, 0, w, h);
  }
  // Grabbing the widget paints it, so tests also call this just to bring ColumnKeys, ChartRedraws
  // and the metrics up to date.
  QImage Picture() { return chart->Widget()->grab().toImage(); }
  QWidget* W() { return chart->Widget(); }

  std::unique_ptr<TXMLNode> node;
  std::unique_ptr<TForm> form;
  TKxvProgress* chart = nullptr;
};

TEST_F(KxvProgressTest, AFullScreenSevenHundredHigh) {
  Bind(false, 1100, 700);
  chart->CALCMETRICS();
  EXPECT_EQ(chart->StepH, 9);
  EXPECT_EQ(chart->Header.Bottom - chart->Header.Top, 50);
  EXPECT_EQ(chart->ColumnsArea.Right - chart->ColumnsArea.Left, 445);
  // 36 steps of 9 pixels make 324.
  EXPECT_EQ(chart->ColumnsArea.Bottom - chart->ColumnsArea.Top, 324);
  EXPECT_EQ(chart->ChartArea.Top, chart->ColumnsArea.Top + 4);
  EXPECT_EQ(chart->ChartArea.Left, 445);
  EXPECT_EQ(chart->Columns[5].Right, 445 - 12);
  // The columns are 75 wide and 87 apart, which leaves gaps of 12. Column 5 runs from 358 to 433,
  // and column 1 starts at 358 - 348 = 10.
  EXPECT_EQ(chart->Columns[1].Left, 445 - 12 - 75 - 4 * 87);
  EXPECT_EQ(chart->LineBottom - chart->LineTop, 34 * 9);
}

TEST_F(KxvProgressTest, ALowScreenTakesSmallerStepsAndKeepsItsHelpInside) {
  // 0 for a step below 9 and above 6; the least step is 5.
  struct Case {
    int32_t W, H, Step;
  } cases[] = {{1100, 700, 9}, {800, 420, 0}, {800, 300, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.H);
    Bind(false, c.W, c.H);
    chart->CALCMETRICS();
    // A Step of 0 in the table means that only the range is checked, not an exact step.
    if (c.Step > 0) {
      EXPECT_EQ(chart->StepH, c.Step);
    } else {
      EXPECT_LT(chart->StepH, 9);
      EXPECT_GT(chart->StepH, 6);
    }
    EXPECT_EQ(chart->ColumnsArea.Bottom - chart->ColumnsArea.Top, 36 * chart->StepH);
    const int32_t room = chart->ChartArea.Right - chart->ChartArea.Left - 12;
    // Step 5 is the smallest, so at 300 high the steps cannot shrink further to make room, and the
    // help is not required to fit there.
    if (c.Step != 5) EXPECT_LE(chart->ChartArea.Bottom + chart->HELPHEIGHT(room), c.H);
    // Every help line fits the chart's width.
    TCanvas measure;
    measure.Font.Size = 10;
    for (const std::string& line : chart->HELPLINES(room)) EXPECT_LE(measure.TextWidth(line), room) << line;
  }
  // A width of 0 gives the help unwrapped, as its four lines; 300 is narrow enough to break some
  // of them.
  EXPECT_GT(chart->HELPLINES(300).size(), chart->HELPLINES(0).size());
  EXPECT_EQ(chart->HELPLINES(0).size(), 4u);
  // At width 800 the help has 800 - 445 - 12 = 343 pixels, and the least height is 50 + 180 + 2
  // plus the help's height at that width.
  EXPECT_EQ(chart->LEASTHEIGHT(800), 50 + 36 * 5 + 2 + chart->HELPHEIGHT(800 - 445 - 12));
}

TEST_F(KxvProgressTest, ADemoTwoHundredHighHasNoNamesOrHelp) {
  Bind(true, 300, 200);
  // A real paint rather than CALCMETRICS, since the check on Columns[1].Bottom below is about the
  // columns as painting leaves them.
  Picture();
  EXPECT_EQ(chart->StepH, 5);
  EXPECT_EQ(chart->ColumnsArea.Bottom - chart->ColumnsArea.Top, 180);
  EXPECT_EQ(chart->Header.Bottom, 10);
  EXPECT_EQ(chart->Columns[1].Right - chart->Columns[1].Left, 25);
  EXPECT_EQ(chart->Columns[2].Left - chart->Columns[1].Right, 5);
  // No class names: the columns were not extended below them.
  EXPECT_EQ(chart->Columns[1].Bottom, chart->ColumnsArea.Bottom);
  EXPECT_TRUE(cvntest::MatchesGolden(
      Picture(), "tests/speedtraining/golden/kxv_progress_demo_200.png", {255, 0.02}));
}

TEST_F(KxvProgressTest, ADemoTooLowForOneStepPaintsItsTitleOnly) {
  Bind(true, 300, 30);
  Picture();
  // With no step that fits, the chart is not drawn even once and column 1 gets no picture.
  EXPECT_EQ(chart->ChartRedraws, 0);
  EXPECT_FALSE(chart->ColumnPictures[1]);
}

TEST_F(KxvProgressTest, HoveringAPointShowsItsDayAndLeavingRestores) {
  Bind(false, 1100, 700);
  // ChartNode builds no "~metrics", so the chart must be painted before the points can be looked
  // up.
  Picture();
  EXPECT_EQ(chart->ColumnKeys[1], "120x140");
  TXMLNode* metrics = node->FINDCHILD("~metrics");
  ASSERT_NE(metrics, nullptr);
  TXMLNode* first = metrics->FINDCHILD("XX")->GETNODE(1);
  // A point's "x" counts from the left edge of the chart area, while the mouse events need widget
  // coordinates.
  const int32_t x = chart->ChartArea.Left + int32_t(first->GETATTRIBUTEINT("x"));
  const int32_t y = chart->ChartArea.Top + 100;
  cvntest::Move(W(), x, y);
  ASSERT_NE(chart->HOVERNODE(), nullptr);
  EXPECT_EQ(chart->HOVERNODE()->GETATTRIBUTE("hover_id"), first->Name);
  const QImage hovered = Picture();
  // Class 1 now shows the values of day 45003, 100 + 10 and 100 + 30, in place of the current
  // 120x140.
  EXPECT_EQ(chart->ColumnKeys[1], "110x130");
  // The red line at the point's "xm".
  const int32_t xm = chart->ChartArea.Left + int32_t(chart->HOVERNODE()->GETATTRIBUTEINT("xm"));
  EXPECT_EQ(hovered.pixelColor(xm, chart->LineTop + 20), QColor(255, 0, 0));
  // A column under the mouse is picked and outlined.
  cvntest::Move(W(), chart->Columns[3].Left + 5, chart->Columns[3].Top + 5);
  EXPECT_EQ(chart->HoveredColumn, 3);
  // The class name under a column picks it too.
  cvntest::Move(W(), chart->Columns[4].Left + 20, chart->ColumnsArea.Bottom + 3);
  EXPECT_EQ(chart->HoveredColumn, 4);
  // The column checks took the mouse off the point, so it goes back there before the picture is
  // compared.
  cvntest::Move(W(), x, y);
  EXPECT_TRUE(cvntest::MatchesGolden(Picture(), "tests/speedtraining/golden/kxv_progress_700.png",
                                     {255, 0.02}));
  cvntest::Leave(W());
  Picture();
  EXPECT_EQ(chart->HoveredColumn, 0);
  EXPECT_EQ(chart->ColumnKeys[1], "120x140");
}

TEST_F(KxvProgressTest, ThreeRightClicksBringTheFirstLinesBackAndTheChartIsCached) {
  Bind(false, 1100, 700);
  Picture();
  EXPECT_EQ(chart->ChartRedraws, 1);
  Picture();
  EXPECT_EQ(chart->ChartRedraws, 1);  // a plain repaint reuses the chart
  const QImage before = Picture();
  // The line steps repeat after three clicks: "paint_red" counts on to 3, yet the picture equals
  // the first one. Each click redraws the chart once, which takes ChartRedraws from 1 to 4 before
  // the next grab.
  for (int i = 0; i < 3; ++i)
    cvntest::SendMouse(W(), QEvent::MouseButtonPress, 600, 200, Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(node->GETATTRIBUTEINT("paint_red"), 3);
  EXPECT_EQ(chart->ChartRedraws, 4);
  EXPECT_TRUE(cvntest::SameImage(Picture(), before));
  // A changed id makes the cached chart stale. The first of the two paints redraws it and the
  // second reuses it, so the count rises by one only.
  node->SETATTRIBUTE("id", "4");  // a new measurement
  Picture();
  Picture();
  EXPECT_EQ(chart->ChartRedraws, 5);
}

TEST_F(KxvProgressTest, TheKeysPictures) {
  Bind(false, 1100, 700);
  Picture();
  // A fixed clock keeps the stamp's text, and with it the width of its box, the same on every run.
  SETNOWSOURCE([] {
    TDateTime at = 0;
    TRYENCODEDATETIME(2024, 3, 15, 10, 15, 0, 0, at);
    return at;
  });
  // The argument is a virtual key code: 116 is F5, 117 is F6 and 118 is F7. F6 gives the chart
  // part, F5 the 445 pixels of the columns and F7 the full width.
  std::unique_ptr<TBitmap> f6 = chart->VK2BMP(117);
  ASSERT_TRUE(f6);
  EXPECT_EQ(f6->Width(), chart->ChartArea.Right - chart->ChartArea.Left);
  EXPECT_EQ(f6->Height(), chart->ColumnsArea.Bottom);
  EXPECT_EQ(f6->PixelFormatBits(), 24);
  // The stamp's grey box is centred at the top.
  const QImage img = f6->Image();
  const TColor grey = CLTHEMEGRAYC0;
  // A TColor holds red in its lowest byte, then green, then blue, so it is unpacked in that order
  // for Qt.
  const QColor stamp(grey & 0xFF, (grey >> 8) & 0xFF, (grey >> 16) & 0xFF);
  int32_t first = -1, last = -1;
  for (int32_t x = 0; x < img.width(); ++x)
    if (img.pixelColor(x, 1) == stamp) {
      if (first < 0) first = x;
      last = x;
    }
  ASSERT_GE(first, 0);
  // The two margins may differ by one pixel, as an odd remainder cannot be halved: a box 3 wide in
  // a picture 10 wide leaves 3 and 4.
  EXPECT_LE(std::abs(first - (img.width() - 1 - last)), 1);
  std::unique_ptr<TBitmap> f5 = chart->VK2BMP(116), f7 = chart->VK2BMP(118);
  ASSERT_TRUE(f5 && f7);
  EXPECT_EQ(f5->Width(), 445);
  EXPECT_EQ(f7->Width(), 1100);
  // Another key, here 119, yields no picture, and neither does F6 once the chart has no node.
  EXPECT_FALSE(chart->VK2BMP(119));
  chart->Node = nullptr;
  EXPECT_FALSE(chart->VK2BMP(117));
  SETNOWSOURCE(nullptr);
}

}  // namespace

// The title "Speed Profiles" is green on both themes' grounds, reading at
// AA: #008000 on white, lightened on the dark theme's #404040.
TEST_F(KxvProgressTest, TheTitleReadsInBothThemes) {
  for (const char* theme : {"bright", "dark"}) {
    SCOPED_TRACE(theme);
    CLTHEMEINIT(theme);
    Bind(false, 1100, 700);
    const QImage img = Picture();
    // The title's most saturated ink: its colour where no edge blends it.
    QColor ink;
    int best = -1;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 300; ++x) {
        const QColor c = img.pixelColor(x, y);
        // The score is green minus the larger of red and blue: 128 for #008000 and 0 for white or
        // any grey. Blended edge pixels score lower than the pure ink.
        if (c.green() - std::max(c.red(), c.blue()) > best) best = c.green() - std::max(c.red(), c.blue()), ink = c;
      }
    ASSERT_GT(best, 60) << "no green title";
    // Packs the ink back into TColor order, red lowest, for CONTRASTRATIO.
    const TColor drawn = TColor(ink.red() | ink.green() << 8 | ink.blue() << 16);
    EXPECT_GE(CONTRASTRATIO(drawn, CLTHEMEBG), 4.5) << ink.name().toStdString();
    if (std::string(theme) == "bright") EXPECT_EQ(ink.name().toStdString(), "#008000");
  }
  // The theme is global, so the bright one is put back for the tests that follow.
  CLTHEMEINIT("bright");
}
