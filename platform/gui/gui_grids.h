// The owner-drawn grid: one column of rows of equal height in a scroll area.
// The grid paints nothing of a row itself; for every visible row it raises
// the draw-cell event with the row's rectangle and state, while Canvas()
// paints on the view's back buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_winctrls.h"

// The state of a cell being drawn, a set of these bits. gdFocused marks the
// current row of a grid that has the focus by the keyboard (reached by Tab
// or used by its keys since the last mouse press).
enum TGridDrawStateFlag : uint8_t { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = uint8_t;

// Range selection: one range of rows, or several (Ctrl adds and removes).
enum TRangeSelectMode { rsmSingle, rsmMulti };

enum TScrollStyle {
  ssNone,
  ssHorizontal,
  ssVertical,
  ssBoth,
  ssAutoHorizontal,
  ssAutoVertical,
  ssAutoBoth
};

class TDrawGrid : public TWinControl {
public:
  using TDrawCellEvent = std::function<void(TObject* sender, int32_t col, int32_t row,
                                            const TRect& rect, TGridDrawState state)>;

  explicit TDrawGrid(TComponent* owner = nullptr);
  ~TDrawGrid() override;

  // ---- rows and the column
  int32_t RowCount() const { return rowCount_; }
  // Negative counts give 0. The current row stays on a row (the last one
  // when it was beyond), 0 when rows come to an empty grid, -1 without rows.
  void SetRowCount(int32_t count);
  int32_t DefaultRowHeight() const { return rowHeight_; }
  // A height below 1 shows no rows.
  void SetDefaultRowHeight(int32_t height);
  // The grid has one column.
  int32_t ColCount() const { return 1; }
  // The width of column 0 (0 for any other column).
  int32_t ColWidths(int32_t col) const { return col == 0 ? colWidth_ : 0; }
  void SetColWidths(int32_t col, int32_t width);

  // The control's size less the vertical scroll bar when it shows.
  int32_t ClientWidth() const;
  int32_t ClientHeight() const { return Height(); }
  // The rows wholly inside the client height (0 for a row height below 1).
  int32_t VisibleRowCount() const;

  // ---- scrolling and the current row
  // The first visible row; kept between 0 and the last top row that still
  // fills the view.
  int32_t TopRow() const { return topRow_; }
  void SetTopRow(int32_t row);
  // The current row, -1 without rows. Setting another row within the rows
  // makes it the only selected range, scrolls it into view and raises the
  // click; other values do nothing.
  int32_t Row() const { return row_; }
  void SetRow(int32_t row);
  // The cell under the client point: col 0 inside the column, row -1 above,
  // below the last row or without rows (-1 for both then).
  void MouseToCell(int32_t x, int32_t y, int32_t& col, int32_t& row) const;
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle style);
  // When on, the rows follow the scroll bar's thumb while it is dragged.
  bool ThumbTracking() const { return thumbTracking_; }
  void SetThumbTracking(bool on);

  // ---- selection
  // Range selection off: the current row is the selection.
  bool RangeSelect() const { return rangeSelect_; }
  void SetRangeSelect(bool on);
  TRangeSelectMode RangeSelectMode() const { return rangeMode_; }
  void SetRangeSelectMode(TRangeSelectMode mode);
  bool IsCellSelected(int32_t col, int32_t row) const;

  // ---- font and canvas
  // Hides the windowed control's font colour: the grid's text font.
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  // Kept for the program: parents carry no text font of their own.
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool on) { parentFont_ = on; }
  // The canvas of the grid. During the draw-cell event it paints on the
  // view's back buffer and starts each cell with the grid's font and a
  // solid brush in the grid's colour; at other times it only measures. Its
  // font is kept between paints.
  TCanvas& Canvas() { return canvas_; }

  // ---- painting and input
  // Asks for a repaint of the rows at the next pass.
  virtual void Invalidate();
  // Paints now.
  void Repaint();
  // A key pressed while the grid has the focus (Tab excepted): Up, Down,
  // Page Up, Page Down, Home and End move the current row (SetRow) and are
  // taken; the grid leaves every other key, which goes on to its parents.
  void KeyDown(uint16_t& key, TShiftState shift) override;
  // Each wheel event of the view comes here once with delta +120 (away from
  // the user) or -120; the base scrolls one row and answers true.
  virtual bool GridMouseWheel(TShiftState shift, int32_t delta);
  void SetFocus() override;
  bool Focused() const;

  // Posts LM_USER to the grid: LMUSER(code, value) runs at a later pass of
  // the event loop, in posting order; one posted while messages are handled
  // waits for the next pass; nothing reaches a grid that is gone.
  void PostUserMessage(int64_t code, int64_t value);

  // A left press on a row: mouse down, then the row becomes current (and the
  // selection follows: Ctrl toggles the row in multiple ranges, Shift
  // extends the range), then one click while the button is down. The second
  // press of a double click raises only the double click. The mouse events,
  // OnClick and OnResize are TControl's.
  TDrawCellEvent OnDrawCell;
  TNotifyEvent OnDblClick;

  struct Impl;

protected:
  // The scroll range follows the size; then OnResize.
  void Resize() override;

private:
  std::unique_ptr<Impl> d;
  TFont font_;
  TCanvas canvas_;
  int32_t rowCount_ = 0;
  int32_t rowHeight_ = 20;
  int32_t colWidth_ = 64;
  int32_t topRow_ = 0;
  int32_t row_ = -1;
  TScrollStyle scrollBars_ = ssAutoVertical;
  bool thumbTracking_ = false;
  bool rangeSelect_ = false;
  bool parentFont_ = true;
  TRangeSelectMode rangeMode_ = rsmSingle;
};
