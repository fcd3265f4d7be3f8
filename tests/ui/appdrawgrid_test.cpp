// The list grid: loading, selection over static rows, click reporting through
// posted rounds, the wheel, hover, font sizing and the painted rows.
#include "ui/appdrawgrid.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "foundation/apputils.h"
#include "platform/gui/gui_colors.h"
#include "tests/support/image_compare.h"
#include "tests/support/widget_events.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"

namespace {

// The click fields of the grid as they were inside OnItemClick, with the round in which the call
// came. They have to be copied there, because ClickIndex is back at -1 once the report is over.
struct Report {
  int32_t index;
  bool dbl;
  TXMLNode* xml;
  int pass;
};

// A grid on a form (click reports need one), six nodes titled "Row 0" to
// "Row 5", a fake clock and a scripted key state.
class GridTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Clock and modifier keys are taken over by the fixture, so the outcome does not depend on the
    // speed of the machine or on the keyboard.
    SETTICKCOUNTSOURCE([this] { return now; });
    platform::SetKeyboardModifiersForTests([this] { return keys; });
    for (int i = 0; i < 6; ++i) {
      nodes.push_back(TXMLNode::CREATE("n" + std::to_string(i)));
      nodes.back()->ADDNEWNODE("title", "Row " + std::to_string(i));
      // The list holds plain pointers while nodes owns the objects; clearing nodes leaves the
      // entries of list dangling.
      list.push_back(nodes.back().get());
    }
  }
  void TearDown() override {
    // Both sources are program-wide and their lambdas hold a pointer to this fixture, so they must
    // be gone before it is destroyed.
    SETTICKCOUNTSOURCE(nullptr);
    platform::SetKeyboardModifiersForTests(nullptr);
  }

  // Places the grid on the form, 200 wide, five rows high, reporting clicks.
  void Place(TAppDrawGrid& g) {
    g.SetParent(&form);
    // With five rows in view, a list of six has to be scrolled before its last row can be clicked.
    g.SetBounds(0, 0, 200, 5 * g.GETITEMHEIGHT());
    g.OnItemClick = [this](TAppDrawGrid* s) {
      reports.push_back({s->ClickIndex, s->ClickDouble, s->ClickXML, pass});
    };
  }
  static QWidget* View(TAppDrawGrid& g) {
    // A Qt scroll area gets its mouse and wheel events on the viewport, so simulated events and
    // grabs go there and not to the outer widget.
    return static_cast<QAbstractScrollArea*>(g.Widget())->viewport();
  }
  static int Y(TAppDrawGrid& g, int row) {
    // The vertical middle of a row, counted from the top of the view. With a height of 20 and top
    // row 1, row 5 lies at 4 * 20 + 10 = 90. The row has to be in view, or the point falls
    // outside.
    return (row - g.TopRow()) * g.GETITEMHEIGHT() + g.GETITEMHEIGHT() / 2;
  }
  // A press and release on the row, then the rounds given.
  void ClickRow(TAppDrawGrid& g, int row, int rounds,
                Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Rounds may be 0, which leaves the click posted but not yet reported.
    cvntest::Click(View(g), 5, Y(g, row), mods);
    Pass(rounds);
  }
  // One round of posted messages.
  void Pass(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // The counter goes up before the events are sent, so a report carries the number of the
      // round that delivered it.
      ++pass;
      QCoreApplication::sendPostedEvents();
    }
  }

  // Time stands still unless a test adds to it.
  int64_t now = 1'000'000;
  platform::TShiftKeys keys;
  // The tests create their grids as locals, so a grid is destroyed before the form that is its
  // parent.
  TForm form;
  std::vector<std::unique_ptr<TXMLNode>> nodes;
  std::vector<TObject*> list;
  std::vector<Report> reports;
  int pass = 0;
};

TEST_F(GridTest, EmptyGridHasNoSelectionAndDoesNotMove) {
  TAppDrawGrid g;
  Place(g);
  EXPECT_EQ(g.GETII(), -1);
  EXPECT_FALSE(g.GOFIRST());
  EXPECT_FALSE(g.GOLAST());
  EXPECT_FALSE(g.GONEXT());
  // Row 3 does not exist here, so the request must not scroll the view.
  g.KEEPINVIEW(3);
  EXPECT_EQ(g.TopRow(), 0);
  EXPECT_EQ(g.GETII(), -1);
  EXPECT_EQ(g.GETSELXML(), nullptr);
}

TEST_F(GridTest, LoadClampsTheIndexAndReportsNoClick) {
  struct Case { int32_t index, selected; };
  // An index outside the five rows, 7 or -5, gives no selection and not the nearest row.
  for (const Case c : {Case{7, -1}, Case{-5, -1}, Case{2, 2}}) {
    TAppDrawGrid g;
    Place(g);
    g.LOAD(5, c.index);
    EXPECT_EQ(g.GETII(), c.selected) << c.index;
    // A click report needs four rounds, so ten would also reveal a late one.
    Pass(10);
    EXPECT_TRUE(reports.empty()) << c.index;
  }
}

TEST_F(GridTest, LoadingTheListAgainKeepsTheSelectedEntry) {
  TAppDrawGrid g;
  Place(g);
  g.LOAD(&list, 3);
  EXPECT_EQ(g.GETSELXML(), nodes[3].get());
  // Index -2 asks to keep the current selection: row 3 stays after the first load, and "nothing
  // selected" stays after a load with -1.
  g.LOAD(&list, -2);
  EXPECT_EQ(g.GETII(), 3);
  g.LOAD(&list, -1);
  g.LOAD(&list, -2);
  EXPECT_EQ(g.GETII(), -1);
  g.LOAD(nullptr, 2);  // detached: no rows
  EXPECT_EQ(g.GETCOUNT(), 0);
  EXPECT_EQ(g.Items, nullptr);
}

TEST_F(GridTest, StaticRowsAreNeverSelected) {
  TCvnDrawGrid g;
  Place(g);
  // The row numbers stand between commas, with one at each end as well.
  g.StaticRows = ",0,3,";
  g.LOAD(6, 2);
  g.SETII(3);
  EXPECT_EQ(g.GETII(), 4);  // stepped over downwards
  g.SETII(1);
  // Above row 1 there is only the static row 0, so there is no previous row to go to and the
  // selection stays.
  EXPECT_FALSE(g.CANPREV());
  EXPECT_FALSE(g.GOPREV());
  EXPECT_EQ(g.GETII(), 1);
  g.II = 3;  // even when stored, a static row is no selection
  EXPECT_EQ(g.GETII(), -1);
  // With no valid selection the search begins at the top: row 0 is static, so row 1 is the first
  // that can be taken.
  EXPECT_TRUE(g.GONEXT());
  EXPECT_EQ(g.GETII(), 1);
  // Both ends of the range count: 1 to 3 contains the static row 3. A reversed range such as 3 to
  // 2 is empty, although row 3 itself is static.
  EXPECT_TRUE(g.HASSTATIC(1, 3));
  EXPECT_FALSE(g.HASSTATIC(4, 5));
  EXPECT_FALSE(g.HASSTATIC(3, 2));

  TCvnDrawGrid h;
  Place(h);
  h.StaticRows = ",0,3,";
  h.LOAD(6, -1);
  cvntest::Click(View(h), 5, Y(h, 0));
  EXPECT_EQ(h.GETII(), -1);
  // The current row of the underlying grid does move to the clicked static row; only the selection
  // read by GETII ignores it.
  EXPECT_EQ(h.Row(), 0);
}

TEST_F(GridTest, HoldingTheButtonLongStopsTheStepOverStaticRows) {
  struct Case { int64_t held; int32_t selected; };
  // The limit lies between the two times. After 2999 ticks SETII(3) still steps past the static
  // row to 4; after 3001 ticks the step no longer happens and row 5 stays selected.
  for (const Case c : {Case{3001, 5}, Case{2999, 4}}) {
    TCvnDrawGrid g;
    Place(g);
    g.StaticRows = ",0,3,";
    g.LOAD(6, -1);
    // Brings rows 1 to 5 into view, so that the press on row 5 hits the grid.
    g.SetTopRow(1);
    cvntest::Press(View(g), 5, Y(g, 5));
    EXPECT_EQ(g.GETII(), 5);
    now += c.held;
    g.SETII(3);
    EXPECT_EQ(g.GETII(), c.selected) << c.held;
    // Ends the press while the grid still exists, so the next case begins with the button up.
    cvntest::Release(View(g), 5, Y(g, 5));
  }
}

TEST_F(GridTest, ClickArrivesInTheFourthRound) {
  TAppDrawGrid g;
  Place(g);
  g.LOAD(&list, -1);
  // Three rounds must pass without a report; the single round that follows delivers it.
  ClickRow(g, 2, 3);
  EXPECT_TRUE(reports.empty());
  Pass();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].index, 2);
  EXPECT_FALSE(reports[0].dbl);
  EXPECT_EQ(reports[0].xml, nodes[2].get());
  EXPECT_EQ(g.ClickIndex, -1);
  // Once delivered, the click must not be reported again by later rounds.
  Pass(10);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(GridTest, DoubleClickOnlyWithinTheWindow) {
  struct Case { int64_t after; bool reported; };
  // A double click 300 ticks after the first click is reported, one after 500 is not.
  for (const Case c : {Case{300, true}, Case{500, false}}) {
    reports.clear();
    TAppDrawGrid g;
    Place(g);
    g.LOAD(&list, -1);
    // Four rounds deliver the single click first, so the count below is 1 for that click plus 1 if
    // the double click is accepted.
    ClickRow(g, 2, 4);
    now += c.after;
    cvntest::DoubleClick(View(g), 5, Y(g, 2));
    Pass(4);
    ASSERT_EQ(reports.size(), c.reported ? 2u : 1u) << c.after;
    if (c.reported) {
      EXPECT_TRUE(reports[1].dbl);
      EXPECT_EQ(reports[1].index, 2);
    }
    // The flag has to be cleared in both cases, or the next single click would pass for a double
    // one.
    EXPECT_FALSE(g.ClickDouble);
  }
}

TEST_F(GridTest, TheSelectedRowAgainReportsOnlyWithAModifier) {
  TAppDrawGrid g;
  Place(g);
  g.LOAD(&list, -1);
  ClickRow(g, 2, 4);
  // The row is already selected and no key is held, so even ten rounds bring no second report.
  ClickRow(g, 2, 10);
  EXPECT_EQ(reports.size(), 1u);
  // The key state read through the platform and the modifier in the mouse event are set together,
  // as with a real key press.
  keys.Ctrl = true;
  ClickRow(g, 2, 10, Qt::ControlModifier);
  EXPECT_EQ(reports.size(), 2u);
}

TEST_F(GridTest, AClickOnFreedEntriesIsDropped) {
  TAppDrawGrid g;
  Place(g);
  g.LOAD(&list, -1);
  ClickRow(g, 2, 0);
  // Detaches the grid before the nodes are freed. The click is still waiting in the queue and must
  // then be dropped without touching the old entry.
  g.LOAD(nullptr, -1);
  nodes.clear();  // the owner frees its list before the report
  list.clear();
  Pass(10);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(g.ClickIndex, -1);
}

TEST_F(GridTest, AClickOfAGridThatWentIsDropped) {
  auto g = std::make_unique<TAppDrawGrid>();
  Place(*g);
  g->LOAD(&list, -1);
  cvntest::Click(View(*g), 5, Y(*g, 1));
  // Destroys the grid while its click is still queued. The fixture outlives it, so a report that
  // came anyway would show up in reports.
  g.reset();
  Pass(10);
  EXPECT_TRUE(reports.empty());
}

TEST_F(GridTest, WheelEventsAreDamped) {
  TCvnDrawGrid g;
  Place(g);
  g.LOAD(30, -1);
  // A delta of 120 is one notch in Qt, negative for downwards. Ten notches down move the view by a
  // single row.
  for (int i = 0; i < 10; ++i) cvntest::Wheel(View(g), 5, 5, -120);
  EXPECT_EQ(g.TopRow(), 1);
  TCvnDrawGrid h;
  Place(h);
  h.LOAD(30, -1);
  for (int i = 0; i < 5; ++i) cvntest::Wheel(View(h), 5, 5, 120);
  // Five notches down after five upwards at the top of the list are not enough to move the view.
  for (int i = 0; i < 5; ++i) cvntest::Wheel(View(h), 5, 5, -120);
  EXPECT_EQ(h.TopRow(), 0);
}

// Counts the repaints that the grid asks for.
class CountingGrid : public TCvnDrawGrid {
public:
  // Counts and then passes the call on, so the grid still repaints as usual.
  void Invalidate() override {
    ++invalidations;
    TCvnDrawGrid::Invalidate();
  }
  int invalidations = 0;
};

TEST_F(GridTest, HoverRepaintsOnlyWhenTheRowChanges) {
  CountingGrid g;
  Place(g);
  g.StaticRows = ",0,";
  g.LOAD(5, -1);
  // Placing and loading may ask for repaints as well; only those caused by the mouse are to be
  // counted.
  g.invalidations = 0;
  cvntest::Move(View(g), 5, Y(g, 3));
  // Still inside row 3, two pixels lower, so the hover index and the repaint count stay the same.
  cvntest::Move(View(g), 9, Y(g, 3) + 2);
  EXPECT_EQ(g.HoverIndex, 3);
  EXPECT_EQ(g.invalidations, 1);
  cvntest::Move(View(g), 5, Y(g, 0));
  // A static row takes no hover, and moving onto one clears the hover of the row before.
  EXPECT_EQ(g.HoverIndex, -1);
  cvntest::Move(View(g), 5, Y(g, 4));
  cvntest::Leave(View(g));
  EXPECT_EQ(g.HoverIndex, -1);
}

TEST_F(GridTest, FontSizeSetsTheRowAndControlHeight) {
  TCvnDrawGrid g;
  Place(g);
  g.LOAD(4, -1);
  g.SizeMode = 1;
  g.APPLYFONTSIZE(9);
  // The size passed in is not the size in use: 9 results in 11.
  EXPECT_EQ(g.GETFONTSIZE(), 11);
  EXPECT_GT(g.GETITEMHEIGHT(), 0);
  // In mode 1 the control becomes as high as its rows together, here four rows, and no longer the
  // five that Place gave it.
  EXPECT_EQ(g.Height(), 4 * g.GETITEMHEIGHT());
  EXPECT_FALSE(g.ParentFont());
}

TEST_F(GridTest, FontSizeUsesTheMeasuredTextAndTheWidestText) {
  // Answers only for "Hg" followed by the widest text, so the row height below proves that exactly
  // this string was measured at size 11.
  platform::SetTextMeasurerForTests([](const std::string&, int32_t size, const std::string& s) {
    return s == "HgCourse list" ? size + 4 : -1;  // 15 at size 11
  });
  platform::SetTextWidthMeasurerForTests(
      [](const std::string&, int32_t, const std::string& s) { return 10 * int32_t(s.size()); });
  // Declared before the grid, so the grid is destroyed first and never outlives its parent.
  TPanel side;
  side.SetBounds(0, 0, 50, 300);
  TCvnDrawGrid g;
  Place(g);
  g.SetParent(&side);
  g.LOAD(4, -1);
  g.SizeMode = 2;
  g.WidestText = "Course list";
  struct Case { TAlign grid, parent; int32_t gridWidth, parentWidth; };
  // The side panel lays the grid out: alLeft keeps the width APPLYFONTSIZE
  // sets, alClient fills the panel, which takes the width when it is alLeft.
  for (const Case c : {Case{alLeft, alNone, 110, 50}, Case{alClient, alNone, 50, 50},
                       Case{alClient, alLeft, 110, 110}}) {
    // Both widths are set back before the alignments change, because the case before may have left
    // them at 110.
    g.SetWidth(200);
    side.SetWidth(50);
    g.SetAlign(c.grid);
    side.SetAlign(c.parent);
    g.APPLYFONTSIZE(9);
    EXPECT_EQ(g.GETITEMHEIGHT(), 18);  // 1.2 x 15
    EXPECT_EQ(g.Width(), c.gridWidth);
    EXPECT_EQ(side.Width(), c.parentWidth);
  }
  EXPECT_EQ(g.Height(), 300);  // mode 2 leaves the height to the alignment
  // TearDown does not reset the two text measurers, so the test has to do it or later tests would
  // measure with these.
  platform::SetTextMeasurerForTests(nullptr);
  platform::SetTextWidthMeasurerForTests(nullptr);
}

TEST_F(GridTest, ARowHeightOfZeroShowsNoLines) {
  TAppDrawGrid g;
  Place(g);
  g.LOAD(6, -1);
  g.SETITEMHEIGHT(0);
  // With a height of zero the number of lines cannot come from a division; the answer has to be 0.
  EXPECT_EQ(g.VISIBLELINES(), 0);
  g.KEEPINVIEW(3);
  // As no line fits in the view, keeping row 3 in view means making it the top row.
  EXPECT_EQ(g.TopRow(), 3);
}

TEST_F(GridTest, PostedCodesRepairTheColourAndFollowTheWidth) {
  TAppDrawGrid g;
  Place(g);
  g.APPLYTHEME(1);
  g.SetColor(0x123456);
  g.WILLFIXCOLOR();
  Pass(3);
  // Three rounds after the request the foreign colour is still there; the fourth brings back the
  // list background of the theme.
  EXPECT_EQ(g.TDrawGrid::Color(), 0x123456);
  Pass();
  EXPECT_EQ(g.TDrawGrid::Color(), CLTHEMELISTBG);
  g.SetWidth(150);
  // The column follows a new width through posted messages too, so it is read only after four more
  // rounds.
  Pass(4);
  EXPECT_EQ(g.ColWidths(0), g.ClientWidth());
  EXPECT_EQ(g.ColWidths(0), 150);
}

// Row 4 is disabled besides the static rows.
class DisabledRowGrid : public TCvnDrawGrid {
public:
  // Replaces the test for disabled rows, so that one row has this state without further setup.
  bool ISDISABLED(int32_t row) override { return row == 4; }
};

TEST_F(GridTest, ItemStatesByPrecedence) {
  DisabledRowGrid g;
  Place(g);
  g.StaticRows = ",1,";
  g.LOAD(6, 2);
  cvntest::Move(View(g), 5, Y(g, 3));
  auto states = [&g] {
    std::vector<int32_t> s;
    for (int32_t row = 0; row < 6; ++row) {
      // CALCITEMSTATE reads DrawRow and leaves its answer in ItemState, so the states can be asked
      // for without painting.
      g.DrawRow = row;
      g.CALCITEMSTATE();
      s.push_back(g.ItemState);
    }
    return s;
  };
  EXPECT_EQ(states(), (std::vector<int32_t>{isNormal, isStatic, isSelected, isHot, isDisabled,
                                             isNormal}));
  // Without hot tracking, row 3 under the mouse falls back to isNormal in the second list.
  g.SETHOTTRACK(false);
  g.SETMULTI(true);
  cvntest::Click(View(g), 5, Y(g, 0), Qt::ControlModifier);
  cvntest::Click(View(g), 5, Y(g, 5), Qt::ControlModifier);
  // Row 2 was the current row when the ranges began; Ctrl adds 0 and 5.
  EXPECT_EQ(states(), (std::vector<int32_t>{isSelected, isStatic, isSelected, isNormal,
                                             isDisabled, isSelected}));
  // One custom colour is enough to switch the state, and it comes before isDisabled: row 4 now
  // reports isCustom.
  g.ColorsFG[isCustom] = 0x0000FF;  // the owner's own colours win
  EXPECT_EQ(states()[4], isCustom);
}

TEST_F(GridTest, ThemeColoursLeaveTheCustomEntry) {
  TAppDrawGrid g;
  g.ColorsBG[isCustom] = 0x123456;
  // The theme fills the entries of the other states but must leave the one for custom colours to
  // the owner. No form is needed for this.
  g.APPLYTHEME(1);
  EXPECT_TRUE(g.UseTheme);
  EXPECT_EQ(g.ColorsBG[isNormal], CLTHEMELISTBG);
  EXPECT_EQ(g.ColorsFG[isHot], CLTHEMELISTOVERFG);
  EXPECT_EQ(g.ColorsBG[isSelected], CLTHEMELISTSELBG);
  EXPECT_EQ(g.ColorsFG[isDisabled], MIXCOLORS(CLTHEMELISTBG, CLTHEMELISTFG, 0.65));
  EXPECT_EQ(g.ColorsBG[isCustom], 0x123456);
  EXPECT_EQ(g.Color(), CLTHEMELISTBG);
  g.APPLYTHEME(-1);
  EXPECT_FALSE(g.UseTheme);
  g.DEFAULTCOLORS();
  // TColor keeps red in the lowest byte, so 0x00FFFF is yellow, the colour that the painted hover
  // row is checked for as well.
  EXPECT_EQ(g.ColorsBG[isHot], 0x00FFFF);
  EXPECT_EQ(g.ColorsFG[isStatic], 0x008000);
}

// ------------------------------------------------------------ the painted rows

// Paints each row with its background and its text, four pixels in.
void DrawRows(TAppDrawGrid* g) {
  // clDefault leaves the choice of colour to the grid, which takes it from the state of the row
  // being drawn.
  g->DRAWBACKGROUND(clDefault);
  g->DRAWTEXT(g->GETITEMTEXT(g->DrawXML), 4, clDefault, 0);
}

// Returns the view as an image. The grid is shown only while it is grabbed, and since the view is
// grabbed twice, a draw handler may run more than once for a row.
QImage Paint(TAppDrawGrid& g) {
  QWidget* view = static_cast<QAbstractScrollArea*>(g.Widget())->viewport();
  g.Show();
  view->grab();  // the first paint takes the width
  const QImage img = view->grab().toImage();
  g.Hide();
  return img;
}

TEST_F(GridTest, RowsPaintInTheColoursOfTheirStates) {
  TCvnDrawGrid g;
  Place(g);
  g.StaticRows = ",1,";
  g.OnItemDraw = DrawRows;
  // Only the pointer is taken out of the list; the node stays owned by nodes. Five rows fit the
  // view exactly.
  list.pop_back();  // five rows
  g.LOAD(&list, 2);
  // Loading again with -2 keeps row 2 selected, so the picture also covers a reloaded list.
  g.LOAD(&list, -2);
  cvntest::Move(View(g), 5, Y(g, 3));
  const QImage img = Paint(g);
  ASSERT_EQ(img.width(), 200);
  // Column 190 lies right of the short text, so the pixel shows the background alone.
  EXPECT_EQ(img.pixelColor(190, Y(g, 1)), QColor(255, 255, 255));  // static
  EXPECT_EQ(img.pixelColor(190, Y(g, 2)), QColor(0, 0, 255));      // selected
  EXPECT_EQ(img.pixelColor(190, Y(g, 3)), QColor(255, 255, 0));    // hovered
  EXPECT_TRUE(cvntest::MatchesGolden(img, "tests/ui/golden/drawgrid_states.png", {80, 0.03}));
}

TEST_F(GridTest, HoverEqualToNormalIsTintedByTheSelection) {
  TCvnDrawGrid g;
  Place(g);
  g.OnItemDraw = DrawRows;
  g.ColorsBG[isHot] = 0xFFFFFF;
  g.ColorsBG[isNormal] = 0xFFFFFF;
  g.ColorsBG[isSelected] = 0xFF0000;
  list.pop_back();
  g.LOAD(&list, -1);
  cvntest::Move(View(g), 5, Y(g, 3));
  const QImage img = Paint(g);
  // Hover and normal are both white here, which would hide the hover. A tenth of the blue
  // selection is mixed in: 0.9 * 255 = 229.5, rounded to 230 for red and green, while blue stays
  // 255.
  EXPECT_EQ(img.pixelColor(190, Y(g, 3)), QColor(230, 230, 255));
  EXPECT_EQ(img.pixelColor(190, Y(g, 4)), QColor(255, 255, 255));
}

TEST_F(GridTest, SvgIntoTheRow) {
  TAppDrawGrid g;
  Place(g);
  std::vector<TRect> answers;
  g.OnItemDraw = [&](TAppDrawGrid* s) {
    s->DRAWBACKGROUND(0xFFFFFF);
    const TRect r{s->DrawRect.Left + 2, s->DrawRect.Top + 2, s->DrawRect.Left + 14,
                  s->DrawRect.Top + 14};
    const char* svg = s->DrawRow == 0 ? ""
                      : s->DrawRow == 1 ? "no document"
                                        : "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                          "viewBox=\"0 0 10 10\"><rect width=\"10\" "
                                          "height=\"10\" fill=\"#000000\"/></svg>";
    answers.push_back(s->DRAWSVG(svg, r, 0x0000FF, clNone));
  };
  g.LOAD(3, -1);
  const QImage img = Paint(g);
  ASSERT_GE(answers.size(), 3u);
  // The view is painted more than once, so the answers are counted from the end: the third from
  // last belongs to row 0, whose empty SVG text gives an empty rectangle.
  EXPECT_EQ(answers[answers.size() - 3], (TRect{0, 0, 0, 0}));
  EXPECT_EQ(img.pixelColor(8, Y(g, 0)), QColor(255, 255, 255));
  EXPECT_EQ(img.pixelColor(8, Y(g, 1)), QColor(255, 255, 255));  // unreadable: nothing
  // Row 2 begins at 2 * 20 = 40 and its picture covers 42 to 54, so the point 8 pixels down lies
  // inside. The black of the document is replaced by 0x0000FF, which is red.
  EXPECT_EQ(img.pixelColor(8, 2 * 20 + 8), QColor(255, 0, 0));    // filled in red
}

TEST_F(GridTest, SchemeColoursOfTheCvnGrid) {
  TCvnDrawGrid g;
  Place(g);
  g.LOAD(3, 1);
  struct Case { int32_t row, flags; TColorScheme scheme; TColor bg, fg; };
  // Row 1 is the selected one and gets the selection colours whatever the scheme. In the last case
  // the background comes from the grid and the text colour keeps the 0x111111 it held before the
  // call.
  for (const Case c : {Case{1, 3, csWhiteOnBlack, 0xFF0000, 0xFFFFFF},
                       Case{0, 0, csBlackOnBeige, 0xF5F5DC, 0x000000},
                       Case{0, 1, csWhiteOnBlack, 0x803030, 0xFFFFFF},
                       Case{0, 2, csBeigeOnBlack, 0x303030, 0x808080},
                       Case{0, 3, csBlackOnGray, 0x445566, 0x111111}}) {
    g.SetColor(0x445566);
    g.DrawRow = c.row;
    TColor bg = 0x111111, fg = 0x111111;
    g.SELECTCOLORS(bg, fg, c.flags, c.scheme);
    EXPECT_EQ(bg, c.bg) << c.row << " " << c.flags;
    EXPECT_EQ(fg, c.fg) << c.row << " " << c.flags;
    // The selected row comes first and turns bold on, so the later cases also prove that it is
    // turned off again for other rows.
    EXPECT_EQ((g.Canvas().Font.Style & fsBold) != 0, c.row == 1);
  }
}

}  // namespace
