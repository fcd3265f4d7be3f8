// The list and tree controls over the toolkit's tree widget: the list view
// (report style: rows of cells under column headers, each row holding an
// object handle) and the tree view (a read-only tree of captions).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_winctrls.h"

class QTreeWidget;
class QTreeWidgetItem;

// Read-only rows selected whole, with grid lines. The first column takes
// 40 % of the width, the others share the rest. OnClick follows a click on
// a row; OnSelectItem every change of the selected row (the user's and
// SetItemIndex's), with the row and whether it is now selected.
class TListView : public TWinControl {
public:
  explicit TListView(TComponent* owner = nullptr);
  ~TListView() override;

  void SetColumns(const std::vector<std::string>& captions);
  int32_t ColumnCount() const;
  std::string ColumnCaption(int32_t index) const;
  // A cell wider than its column wraps at blanks, its row as tall as its
  // lines need.
  // Widths of the columns, in pixels, from the first; the last column is
  // stretched over the width the others leave, never below its own width
  // (the list then scrolls sideways). A given column is never narrower than
  // its caption and cells need (ColumnContentWidth), also after new rows or
  // a new font size. Without given widths the first column takes 40 % and
  // the others share the rest.
  void SetColumnWidths(const std::vector<int32_t>& widths);
  // 0 outside the columns.
  int32_t ColumnWidth(int32_t index) const;
  // The width the column needs to show its caption and every cell whole
  // (0 outside the columns), and the list's width for all columns so shown
  // with its frame and vertical scroll bar.
  int32_t ColumnContentWidth(int32_t index) const;
  int32_t ContentWidth() const;
  // Appends a row of cells (missing cells empty) holding the handle; answers
  // its index.
  int32_t AddItem(const std::vector<std::string>& cells, uint64_t handle);
  void Clear();
  int32_t Count() const;
  // "" outside the rows or columns.
  std::string Cell(int32_t row, int32_t column) const;
  // 0 outside the rows.
  uint64_t ItemHandle(int32_t row) const;
  // -1 when no row is selected. An index outside the rows selects none.
  int32_t ItemIndex() const;
  void SetItemIndex(int32_t index);
  // Scrolls the row into view.
  void MakeVisible(int32_t index);
  // Whether the row lies inside the visible part of the list.
  bool IsVisible(int32_t index) const;
  void BeginUpdate();
  void EndUpdate();
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void SetFontSize(int32_t points) override;
  std::function<void(TObject* sender, int32_t index, bool selected)> OnSelectItem;
  // A double click on a row (the row is selected by then).
  std::function<void(TObject* sender)> OnDblClick;

private:
  TListView(TComponent* owner, QTreeWidget* tree);
  void sizeColumns();
  // Each row as tall as the lines of its widest cell.
  void fitRows();
  // The rows waiting for the end of an update, and the widths of the
  // cells' texts, each text measured once in the list's font: kept by text
  // and by row, measured for the rows added since, and measured again once
  // the font or the captions' language changes.
  struct Cells;
  // The waiting rows into the tree.
  void addWaiting() const;
  // The widths of every row's cells, the waiting rows added first.
  Cells& measured() const;
  QTreeWidget* tree_;
  int32_t selected_ = -1;
  int32_t updates_ = 0;
  std::vector<int32_t> widths_;
  std::unique_ptr<Cells> cells_;
};

// A node of a tree view; it lives as long as its tree view and the node
// above it.
using TTreeNode = QTreeWidgetItem;

// A browser of nodes; a caption wider than the view wraps at blanks, its
// row as tall as its lines.
class TTreeView : public TWinControl {
public:
  explicit TTreeView(TComponent* owner = nullptr);
  ~TTreeView() override;

  // A node with the caption as the last child of parent (a top node for
  // nullptr).
  TTreeNode* Add(TTreeNode* parent, const std::string& caption);
  void Clear();
  // Every node, at every level.
  int32_t Count() const;
  int32_t TopCount() const;
  TTreeNode* TopItem(int32_t index) const;
  static int32_t ChildCount(const TTreeNode* node);
  static TTreeNode* Child(const TTreeNode* node, int32_t index);
  static std::string Caption(const TTreeNode* node);
  // No node selected.
  void ClearSelection();
  TTreeNode* Selected() const;
  // Repaints wait between BeginUpdate and its EndUpdate (they nest).
  void BeginUpdate();
  void EndUpdate();
  void Resize() override;

private:
  TTreeView(TComponent* owner, QTreeWidget* tree);
  // The shown nodes (under parent, or all for nullptr) as tall as their
  // captions' lines in the view's width.
  void fitRows(TTreeNode* parent);
  QTreeWidget* tree_;
  int32_t count_ = 0;
  int32_t updates_ = 0;
};
