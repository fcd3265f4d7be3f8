/*
 * Draws a one-column grid of equally high rows and handles its selection, scrolling, mouse and
 * keyboard. Qt events reach GridArea, which checks that the grid still lives and passes them to
 * Impl or TDrawGrid; the grid's state changes there and a repaint is queued, in which OnDrawCell
 * draws the rows. The top row and the scroll bar follow each other through SetTopRow and SyncBar,
 * with a flag that stops the echo. User handlers may free the grid, so code that runs after them
 * checks the handle or touches nothing of the grid.
 */
#include "platform/gui/gui_grids.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_controlwidget.h"
#include "platform/gui/gui_input.h"
#include "platform/gui/gui_messages.h"

namespace {

// A range of selected rows, first to last inclusive.
struct RowRange {
  int32_t first = 0;
  int32_t last = 0;
  bool Holds(int32_t row) const { return row >= first && row <= last; }
};

}  // namespace

namespace {

// The view: its viewport shows the rows; the scroll bar counts rows.
class GridArea : public QAbstractScrollArea {
public:
  GridArea() {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    // Without tracking the bar reports its new value when the thumb is released; SetThumbTracking
    // changes this.
    verticalScrollBar()->setTracking(false);
    platform::WatchTabKey();
  }

  TDrawGrid::Impl* d = nullptr;  // nullptr once the grid goes
  uint64_t handle = 0;           // the grid's handle
  bool syncing = false;          // the grid itself moves the scroll bar

  // Whether the grid survived the handlers called so far.
  bool Live() const { return d && TObject::FromHandle(handle) != nullptr; }

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  // The focused row shows its mark while the grid has the focus.
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void scrollContentsBy(int, int) override;
};

}  // namespace

struct TDrawGrid::Impl {
  TDrawGrid* q = nullptr;
  GridArea* area = nullptr;
  QImage buffer;                 // the back buffer of the rows
  std::vector<RowRange> ranges;  // with range selection
  int32_t anchor = -1;           // where a Shift range starts
  bool vbar = false;             // the vertical scroll bar shows
  // The focus came by the keyboard (Tab, or a key pressed in the grid)
  // since the last mouse press: the focused row is drawn as such.
  bool focusShown = false;

  // Makes the row the only selected one and the anchor of a range.
  void SelectOnly(int32_t row) {
    // Row -1 empties the selection and leaves no anchor.
    ranges.clear();
    if (row >= 0) ranges.push_back({row, row});
    anchor = row;
  }
  // Switches one row on or off. Taking row 4 out of the range 2 to 6 leaves 2 to 3 and 5 to 6. The
  // pieces go to the end of the list, so the ranges are not kept sorted.
  void Toggle(int32_t row) {
    for (size_t i = 0; i < ranges.size(); ++i) {
      // A copy, because the erase below removes the element.
      const RowRange r = ranges[i];
      if (!r.Holds(row)) continue;
      ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
      if (r.first < row) ranges.push_back({r.first, row - 1});
      if (row < r.last) ranges.push_back({row + 1, r.last});
      anchor = row;
      return;
    }
    ranges.push_back({row, row});
    anchor = row;
  }
  // Replaces the latest range by the one from the anchor to the row and leaves the others. The
  // anchor stays put, so repeated Shift clicks turn around the same row: with anchor 5, a click on
  // 2 gives 2 to 5 and a next one on 8 gives 5 to 8.
  void Extend(int32_t row) {
    const int32_t from = anchor < 0 ? row : anchor;
    const RowRange r{std::min(from, row), std::max(from, row)};
    if (ranges.empty())
      ranges.push_back(r);
    else
      ranges.back() = r;
  }

  int32_t MaxTopRow() const {
    if (q->rowCount_ <= 0) return 0;
    // With 100 rows and 8 visible the last top row is 92. Counting at least one visible row keeps
    // the result a valid row even when not one fits whole.
    return std::max(0, q->rowCount_ - std::max(1, q->VisibleRowCount()));
  }
  // The scroll bar's visibility, range and position after a change of the
  // rows, the row height or the size.
  void UpdateScroll() {
    const TScrollStyle s = q->scrollBars_;
    const bool always = s == ssVertical || s == ssBoth;
    const bool automatic = s == ssAutoVertical || s == ssAutoBoth;
    // 64 bits, since rows times height can exceed 32. Ten rows of 20 pixels in a height of 200
    // just fit and need no automatic bar.
    const int64_t content = int64_t(q->rowCount_) * std::max(0, q->rowHeight_);
    vbar = always || (automatic && content > q->Height());
    area->setVerticalScrollBarPolicy(vbar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Fewer rows or a taller view can leave the old top row past the new limit.
    q->topRow_ = std::clamp(q->topRow_, 0, MaxTopRow());
    SyncBar();
  }
  void SyncBar() {
    QScrollBar* bar = area->verticalScrollBar();
    // setRange may move the value to fit, which Qt reports through scrollContentsBy; the flag
    // keeps that interim value from reaching SetTopRow.
    area->syncing = true;
    bar->setRange(0, MaxTopRow());
    bar->setPageStep(std::max(1, q->VisibleRowCount()));
    bar->setValue(q->topRow_);
    area->syncing = false;
  }
  void Update() { area->viewport()->update(); }
  // The top row that shows the row wholly, moved as little as possible.
  void ScrollIntoView(int32_t row) {
    // With 5 whole rows from top row 10, row 17 makes the top 13, row 8 makes it 8, and rows 10 to
    // 14 move nothing. SetTopRow clamps the result.
    const int32_t full = q->VisibleRowCount();
    int32_t top = q->topRow_;
    if (row < top || full <= 0)
      top = row;
    else if (row >= top + full)
      top = row - full + 1;
    q->SetTopRow(top);
  }

  void Paint(QWidget* vp);
  void Press(QMouseEvent* e);
};

void TDrawGrid::Impl::Paint(QWidget* vp) {
  const QSize size = vp->size();
  if (size.isEmpty()) return;
  // The buffer is kept between paints and made anew only when the viewport's size changes.
  if (buffer.size() != size) buffer = QImage(size, QImage::Format_RGB32);
  const TColor background = q->Color();
  q->canvas_.Target = &buffer;
  q->canvas_.StartShownTexts();
  q->canvas_.Brush = TBrush{background, bsSolid};
  q->canvas_.FillRect(TRect{0, 0, size.width(), size.height()});
  const int32_t h = q->rowHeight_;
  // Taken before the handlers run, because q and this Impl may be gone after one of them.
  const uint64_t self = q->Handle();
  if (h > 0 && q->OnDrawCell) {
    for (int32_t row = q->topRow_; row < q->rowCount_; ++row) {
      const int32_t top = (row - q->topRow_) * h;
      // A row cut off by the bottom edge is still drawn; the loop stops at the first one wholly
      // below it.
      if (top >= size.height()) break;
      const TRect rect{0, top, q->colWidth_, top + h};
      TGridDrawState state = 0;
      if (q->IsCellSelected(0, row)) state |= gdSelected;
      if (row == q->row_ && focusShown && q->Focused()) state |= gdFocused;
      // Font, brush and pen are set again for each row, so what a handler changed does not carry
      // over to the next.
      q->canvas_.Font = q->font_;
      q->canvas_.Brush = TBrush{background, bsSolid};
      q->canvas_.Pen = TPen{};
      q->OnDrawCell(q, 0, row, rect, state);
      if (!TObject::FromHandle(self)) return;  // the handler freed the grid
    }
  }
  q->canvas_.Target = nullptr;
  QPainter painter(vp);
  painter.drawImage(QPoint(0, 0), buffer);
}

// Handles a press: OnMouseDown hears of every button, but only the left one selects. The cell is
// looked up after that handler, so rows it changed are taken into account.
void TDrawGrid::Impl::Press(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  focusShown = false;
  const TShiftState shift = platform::ShiftStateOf(*e);
  const TMouseButton button = platform::MouseButtonOf(*e);
  if (q->OnMouseDown) {
    q->OnMouseDown(q, button, shift, p.x(), p.y());
    if (!area->Live()) return;
  }
  if (button != mbLeft) return;
  int32_t col = -1, row = -1;
  q->MouseToCell(p.x(), p.y(), col, row);
  // A press below the last row leaves the selection alone and calls no OnClick. The column is not
  // checked, so a press right of it still selects the row.
  if (row < 0) return;
  if (q->rangeSelect_ && (shift & ssShift))
    Extend(row);
  else if (q->rangeSelect_ && q->rangeMode_ == rsmMulti && (shift & ssCtrl))
    Toggle(row);
  else
    SelectOnly(row);
  // Set directly, since SetRow would reduce the ranges to one row and ignores the current row.
  q->row_ = row;
  ScrollIntoView(row);
  Update();
  // Comes last because the handler may free the grid.
  if (q->OnClick) q->OnClick(q);
}

// ------------------------------------------------------------ the view's events

void GridArea::paintEvent(QPaintEvent*) {
  if (Live()) d->Paint(viewport());
}

void GridArea::mousePressEvent(QMouseEvent* e) {
  if (Live()) d->Press(e);
}

// The second press of a double click arrives here and not in Press, so it calls neither
// OnMouseDown nor OnClick.
void GridArea::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!Live() || e->button() != Qt::LeftButton) return;
  if (d->q->OnDblClick) d->q->OnDblClick(d->q);
}

void GridArea::mouseReleaseEvent(QMouseEvent* e) {
  if (!Live() || !d->q->OnMouseUp) return;
  const QPoint p = e->position().toPoint();
  d->q->OnMouseUp(d->q, platform::MouseButtonOf(*e), platform::ShiftStateOf(*e), p.x(), p.y());
}

void GridArea::mouseMoveEvent(QMouseEvent* e) {
  if (!Live()) return;
  const QPoint p = e->position().toPoint();
  d->q->MouseMove(platform::ShiftStateOf(*e), p.x(), p.y());
}

void GridArea::wheelEvent(QWheelEvent* e) {
  // Accepted even when the grid cannot scroll further, so that the wheel does not go on to scroll
  // a parent.
  e->accept();
  const int dy = e->angleDelta().y();
  if (dy == 0 || !Live()) return;
  // Only the direction counts: an angle of 15 and one of 240 both become 120, which moves one row.
  d->q->GridMouseWheel(platform::ModifiersOf(e->modifiers()), dy > 0 ? 120 : -120);
}

void GridArea::keyPressEvent(QKeyEvent* e) {
  if (!Live()) return;
  uint16_t key = VirtualKeyOf(e->key());
  // Tab and Backtab stay with the window's focus chain.
  if (key == 0 || key == VK_TAB) {
    QAbstractScrollArea::keyPressEvent(e);
    return;
  }
  // The keyboard in use: the focused row shows its mark.
  if (!d->focusShown) {
    d->focusShown = true;
    d->Update();
  }
  // KeyDown sets key to 0 when it used the key. It may end in OnClick, so only the local key and
  // the event are used after it.
  d->q->KeyDown(key, platform::ModifiersOf(e->modifiers()));
  // A key the grid left goes on to the parents, as before.
  if (key != 0)
    e->ignore();
  else
    e->accept();
}

void GridArea::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  if (!Live()) return;
  // Reached by the keyboard: the focused row shows its mark.
  if (platform::FocusByTabKey(*e)) d->focusShown = true;
  viewport()->update();
}

void GridArea::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  if (!Live()) return;
  d->focusShown = false;
  viewport()->update();
}

bool GridArea::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::Leave && Live()) d->q->MouseLeave();
  // Checked again because MouseLeave may have freed the grid. True ends the handling of the event
  // here.
  if (!Live()) return true;
  return QAbstractScrollArea::viewportEvent(e);
}

void GridArea::scrollContentsBy(int, int) {
  // The base's version is not called: no child widgets need moving, and SetTopRow repaints the
  // rows.
  if (!syncing && Live()) d->q->SetTopRow(verticalScrollBar()->value());
}

// ------------------------------------------------------------ TDrawGrid

TDrawGrid::TDrawGrid(TComponent* owner)
    : TWinControl(owner, new GridArea, false), d(std::make_unique<Impl>()) {
  // The view was made before Impl existed, so the two are joined here; UpdateScroll needs both
  // links and comes last.
  d->q = this;
  d->area = static_cast<GridArea*>(Widget());
  d->area->handle = Handle();
  d->area->d = d.get();
  d->UpdateScroll();
}

// Cuts the link before Impl is destroyed, so that events the view still gets find Live() false.
TDrawGrid::~TDrawGrid() { d->area->d = nullptr; }

// Keeps the current row and the ranges inside the new count, without calling OnClick. Going from
// 10 rows to 5 turns the range 3 to 7 into 3 to 4, drops 8 to 9 and moves row 7 to 4. From no rows
// to some, the current row goes from -1 to 0.
void TDrawGrid::SetRowCount(int32_t count) {
  count = std::max(0, count);
  if (count == rowCount_) return;
  rowCount_ = count;
  if (count == 0)
    row_ = -1;
  else
    row_ = std::clamp(row_, 0, count - 1);
  auto& r = d->ranges;
  r.erase(std::remove_if(r.begin(), r.end(), [count](const RowRange& x) { return x.first >= count; }),
          r.end());
  for (RowRange& x : r) x.last = std::min(x.last, count - 1);
  if (r.empty()) d->SelectOnly(row_);
  d->UpdateScroll();
  d->Update();
}

void TDrawGrid::SetDefaultRowHeight(int32_t height) {
  if (height == rowHeight_) return;
  rowHeight_ = height;
  d->UpdateScroll();
  d->Update();
}

void TDrawGrid::SetColWidths(int32_t col, int32_t width) {
  if (col != 0 || width == colWidth_) return;
  colWidth_ = std::max(0, width);
  d->Update();
}

int32_t TDrawGrid::ClientWidth() const {
  int32_t w = Width();
  if (d->vbar) w -= d->area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, d->area);
  return std::max(0, w);
}

int32_t TDrawGrid::VisibleRowCount() const {
  // Counts whole rows: a client height of 105 with rows of 20 gives 5. Heights below 1 would
  // divide by zero or go negative.
  return rowHeight_ < 1 ? 0 : ClientHeight() / rowHeight_;
}

void TDrawGrid::SetTopRow(int32_t row) {
  // Wheel, scroll bar and ScrollIntoView all come through here, so the limits are kept in one
  // place.
  row = std::clamp(row, 0, d->MaxTopRow());
  if (row == topRow_) return;
  topRow_ = row;
  d->SyncBar();
  d->Update();
}

void TDrawGrid::SetRow(int32_t row) {
  if (row < 0 || row >= rowCount_ || row == row_) return;
  row_ = row;
  d->SelectOnly(row);
  d->ScrollIntoView(row);
  d->Update();
  if (OnClick) OnClick(this);
}

// Moves the current row and leaves the range to SetRow, which selects that row alone; the shift
// state is not used. Page Down from row 95 of 100 with 8 visible gives 103, clamped to 99.
void TDrawGrid::KeyDown(uint16_t& key, TShiftState) {
  const int32_t count = rowCount_;
  const int32_t page = std::max(1, VisibleRowCount());
  int32_t row = row_;
  switch (key) {
    case VK_UP: row -= 1; break;
    case VK_DOWN: row += 1; break;
    case VK_PRIOR: row -= page; break;
    case VK_NEXT: row += page; break;
    case VK_HOME: row = 0; break;
    case VK_END: row = count - 1; break;
    default: return;
  }
  // The key counts as used even when the row cannot move, as with Up on the first row.
  key = 0;
  if (count > 0) SetRow(std::clamp(row, 0, count - 1));
}

void TDrawGrid::MouseToCell(int32_t x, int32_t y, int32_t& col, int32_t& row) const {
  col = x >= 0 && x < colWidth_ ? 0 : -1;
  row = -1;
  // A negative y must stop here, because -5 / 20 is 0 in C++ and would name the top row.
  if (y < 0 || rowHeight_ < 1) return;
  // With top row 10 and rows of 20, y = 45 gives 10 + 2 = row 12. The sum is 64 bits wide so that
  // it cannot overflow.
  const int64_t r = int64_t(topRow_) + y / rowHeight_;
  if (r < rowCount_) row = static_cast<int32_t>(r);
}

void TDrawGrid::SetScrollBars(TScrollStyle style) {
  scrollBars_ = style;
  d->UpdateScroll();
}

void TDrawGrid::SetThumbTracking(bool on) {
  thumbTracking_ = on;
  d->area->verticalScrollBar()->setTracking(on);
}

void TDrawGrid::SetRangeSelect(bool on) {
  rangeSelect_ = on;
  // Ranges made under the old setting are dropped; only the current row stays selected.
  d->SelectOnly(row_);
  d->Update();
}

void TDrawGrid::SetRangeSelectMode(TRangeSelectMode mode) {
  rangeMode_ = mode;
  d->SelectOnly(row_);
  d->Update();
}

bool TDrawGrid::IsCellSelected(int32_t col, int32_t row) const {
  if (col != 0 || row < 0 || row >= rowCount_) return false;
  // Without range selection the ranges do not count, only the current row.
  if (!rangeSelect_) return row == row_;
  for (const RowRange& r : d->ranges)
    if (r.Holds(row)) return true;
  return false;
}

void TDrawGrid::Invalidate() { d->Update(); }
// Paints at once, where Invalidate queues a paint that Qt may merge with others.
void TDrawGrid::Repaint() { d->area->viewport()->repaint(); }

bool TDrawGrid::GridMouseWheel(TShiftState, int32_t delta) {
  if (delta < 0)
    SetTopRow(topRow_ + 1);
  else if (delta > 0)
    SetTopRow(topRow_ - 1);
  return true;
}

void TDrawGrid::SetFocus() { TWinControl::SetFocus(); }
bool TDrawGrid::Focused() const { return d->area->hasFocus(); }

void TDrawGrid::Resize() {
  if (d) d->UpdateScroll();
  TWinControl::Resize();
}

void TDrawGrid::PostUserMessage(int64_t code, int64_t value) {
  platform::PostUserMessage(this, code, value);
}
