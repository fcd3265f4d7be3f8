// The owner-drawn grid: rows under the mouse, the current row and the click,
// range selection, the wheel, keys and the draw-cell event on the back
// buffer.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>

#include <vector>

#include "platform/gui/gui_grids.h"
#include "tests/support/widget_events.h"

namespace {

// Tests the owner-drawn grid through a fixture of ten rows, 20 pixels high, of which five fit the
// view. The handlers append to one shared `events` list, so tests can check which events fired and
// in what order. Mouse and wheel events go to the viewport, key events to the grid's own widget. A
// row is found from y divided by the row height plus the top row, and the current row, the
// selection and the scroll position are then checked against each other.
class DrawGridTest : public ::testing::Test {
protected:
  void SetUp() override {
    grid.SetBounds(0, 0, 120, 100);  // five rows of 20 show
    grid.SetDefaultRowHeight(20);
    grid.SetColWidths(0, 120);
    grid.SetRowCount(10);
    // Reads the row when the event fires, so `click 2` also proves that the current row had
    // changed before the handler ran.
    grid.OnClick = [this](TObject*) { events.push_back("click " + std::to_string(grid.Row())); };
    grid.OnDblClick = [this](TObject*) { events.push_back("double"); };
    grid.OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
      events.push_back("down");
    };
    grid.OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
      events.push_back("up");
    };
  }
  QWidget* View() { return static_cast<QAbstractScrollArea*>(grid.Widget())->viewport(); }
  std::vector<int32_t> Selected() {
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < grid.RowCount(); ++r)
      if (grid.IsCellSelected(0, r)) rows.push_back(r);
    return rows;
  }

  TDrawGrid grid;
  std::vector<std::string> events;
};

TEST_F(DrawGridTest, MouseToCellMapsOnlyRows) {
  grid.SetTopRow(3);
  struct Case { int x, y, col, row; };
  // With row 3 on top, y = 45 lies in the third visible row: 45 / 20 = 2, and 2 + 3 = 5. Column
  // and row are resolved separately, so x = 200, past the 120 wide column, gives column -1 but
  // still row 3.
  for (const Case c : {Case{5, 5, 0, 3}, Case{5, 45, 0, 5}, Case{200, 5, -1, 3},
                       Case{5, -1, 0, -1}}) {
    int32_t col = 9, row = 9;
    grid.MouseToCell(c.x, c.y, col, row);
    EXPECT_EQ(col, c.col) << c.x << "," << c.y;
    EXPECT_EQ(row, c.row) << c.x << "," << c.y;
  }
  grid.SetRowCount(4);  // the top row follows: rows 0 to 3 all show
  int32_t col = 0, row = 0;
  grid.MouseToCell(5, 85, col, row);
  EXPECT_EQ(row, -1);  // below the last row
  // A row height of zero must give no row, as there is nothing to divide y by.
  grid.SetDefaultRowHeight(0);
  grid.MouseToCell(5, 5, col, row);
  EXPECT_EQ(row, -1);
}

TEST_F(DrawGridTest, PressRaisesDownThenOneClickWhileHeld) {
  cvntest::Press(View(), 5, 45);
  EXPECT_EQ(events, (std::vector<std::string>{"down", "click 2"}));
  cvntest::Release(View(), 5, 45);
  cvntest::Press(View(), 5, 45);  // the current row again
  // Adds `double` and `up` only; the `down` and the second click come from the press before it.
  cvntest::DoubleClick(View(), 5, 45);
  EXPECT_EQ(events, (std::vector<std::string>{"down", "click 2", "up", "down", "click 2",
                                              "double", "up"}));
  events.clear();
  cvntest::Press(View(), 5, 99 + 200);  // below the rows: no row, no click
  EXPECT_EQ(events, (std::vector<std::string>{"down"}));
}

TEST_F(DrawGridTest, SetRowScrollsIntoViewAndClicksOnChange) {
  // Scrolls just far enough: with five rows in view, row 7 becomes the last one when row 3 is on
  // top.
  grid.SetRow(7);
  EXPECT_EQ(grid.Row(), 7);
  EXPECT_EQ(grid.TopRow(), 3);
  grid.SetRow(7);
  grid.SetRow(10);  // beyond the rows
  // Row 1 lies above the view, so it becomes the top row. Neither the repeated 7 nor the 10
  // outside the grid adds a click.
  grid.SetRow(1);
  EXPECT_EQ(grid.TopRow(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"click 7", "click 1"}));
  grid.SetTopRow(50);
  EXPECT_EQ(grid.TopRow(), 5);  // the last five rows fill the view
}

TEST_F(DrawGridTest, RangesToggleWithCtrlAndExtendWithShift) {
  grid.SetRangeSelect(true);
  grid.SetRangeSelectMode(rsmMulti);
  cvntest::Click(View(), 5, 25);                        // row 1
  // Extends from the row clicked before: y = 65 is row 3, so rows 1 to 3 are selected.
  cvntest::Click(View(), 5, 65, Qt::ShiftModifier);     // 1..3
  cvntest::Click(View(), 5, 85, Qt::ControlModifier);   // and 4
  cvntest::Click(View(), 5, 45, Qt::ControlModifier);   // without 2
  EXPECT_EQ(Selected(), (std::vector<int32_t>{1, 3, 4}));
  // The Ctrl click took row 2 out of the selection and still made it the current row, so the two
  // can differ in this mode.
  EXPECT_EQ(grid.Row(), 2);
  grid.SetRangeSelectMode(rsmSingle);
  cvntest::Click(View(), 5, 5);
  cvntest::Click(View(), 5, 45, Qt::ControlModifier);  // Ctrl: a plain click here
  EXPECT_EQ(Selected(), (std::vector<int32_t>{2}));
  grid.SetRangeSelect(false);
  // Without range selection the selected row is simply the current one, so `SetRow` moves both.
  grid.SetRow(6);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{6}));
}

TEST_F(DrawGridTest, WheelAndKeysMoveOneStep) {
  cvntest::Wheel(View(), 5, 5, -120);
  cvntest::Wheel(View(), 5, 5, -360);  // one event, one row
  EXPECT_EQ(grid.TopRow(), 2);
  cvntest::Wheel(View(), 5, 5, 120);
  EXPECT_EQ(grid.TopRow(), 1);
  grid.SetRow(0);
  events.clear();
  // Six keys give five clicks: from row 0 to 1, 2, 9, 8 and 0, and the last Up changes nothing at
  // the first row.
  for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_End, Qt::Key_Up, Qt::Key_Home, Qt::Key_Up}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.Widget(), &e);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"click 1", "click 2", "click 9", "click 8",
                                              "click 0"}));
}

TEST_F(DrawGridTest, DrawCellPaintsVisibleRowsOnTheBackBuffer) {
  grid.SetBounds(0, 0, 120, 50);  // two and a half rows
  grid.SetScrollBars(ssNone);
  grid.SetColor(0x00FF00);
  grid.SetTopRow(1);
  // Row 2 is already in view, so the top row stays 1.
  grid.SetRow(2);
  std::vector<std::string> cells;
  grid.OnDrawCell = [&](TObject*, int32_t col, int32_t row, const TRect& r, TGridDrawState s) {
    cells.push_back(std::to_string(row) + "@" + std::to_string(r.Top) +
                    ((s & gdSelected) ? "s" : ""));
    // Holds for each cell, though the handler leaves the brush red: the grid's colour is set again
    // before the next row.
    EXPECT_EQ(grid.Canvas().Brush.Color, 0x00FF00);
    grid.Canvas().Brush.Color = 0x0000FF;  // red, for this row only
    grid.Canvas().FillRect(TRect{r.Left, r.Top, 60, r.Bottom});
  };
  grid.Show();
  const QImage img = View()->grab().toImage();
  grid.Hide();
  // Row 3 starts at 40 in a view 50 high and is drawn although only half of it shows. The `s`
  // marks the current row.
  EXPECT_EQ(cells, (std::vector<std::string>{"1@0", "2@20s", "3@40"}));
  EXPECT_EQ(img.pixelColor(10, 10), QColor(255, 0, 0));
  // The handler fills only up to x = 60, so the grid's own green remains at x = 100.
  EXPECT_EQ(img.pixelColor(100, 10), QColor(0, 255, 0));
  EXPECT_EQ(grid.Canvas().Target, nullptr);  // only measures between paints
}

}  // namespace
