#include "platform/gui/gui_comctrls.h"

#include <algorithm>
#include <functional>

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

#include "platform/gui/gui_textstyle.h"
#include "platform/gui/gui_connections.h"

namespace {

constexpr int kHandleRole = Qt::UserRole + 1;
constexpr int kCaptionRole = Qt::UserRole + 2;

QTreeWidget* newReportTree() {
  auto* tree = new QTreeWidget;
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  // A cell wider than its column goes on in lines, cut at blanks; its row
  // takes the height its lines need.
  tree->setWordWrap(true);
  tree->setTextElideMode(Qt::ElideNone);
  tree->setUniformRowHeights(false);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setAllColumnsShowFocus(true);
  // Grid lines between the cells. An item rule of a style sheet leaves the
  // selection to the sheet: the selected row gets the palette's selection
  // colours, with the focus and without it.
  tree->setStyleSheet("QTreeView::item { border-right: 1px solid #d0d0d0; "
                      "border-bottom: 1px solid #d0d0d0; }"
                      "QTreeView::item:selected { background: palette(highlight); "
                      "color: palette(highlighted-text); }");
  tree->header()->setStretchLastSection(true);
  platform::UseTextDirectionCells(tree);
  return tree;
}

QTreeWidget* newBrowserTree() {
  auto* tree = new QTreeWidget;
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  // A caption wider than the view goes on in lines, as in the lists.
  tree->setWordWrap(true);
  tree->setTextElideMode(Qt::ElideNone);
  tree->setUniformRowHeights(false);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  platform::UseTextDirectionCells(tree);
  return tree;
}

// The text margins the style leaves in a cell, and the grid line.
int cellMargin(const QTreeWidget* tree) {
  return 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 2;
}

// The height a cell's text needs in room pixels, in lines cut at blanks;
// 0 when it fits on one line.
int wrappedHeight(const QFontMetrics& fm, const QString& text, int room) {
  if (text.isEmpty() || room <= 0 || fm.horizontalAdvance(text) <= room) return 0;
  return fm.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, text).height();
}

// The row keeps the style's height for one line; a taller one is as tall
// as its lines with the style's padding.
void setRowHeight(QTreeWidgetItem* item, int lines) {
  const QVariant hint = lines > 0 ? QVariant(QSize(0, lines + 6)) : QVariant();
  if (item->data(0, Qt::SizeHintRole) != hint) item->setData(0, Qt::SizeHintRole, hint);
}

// The header shows its captions in its list's font, however the list got
// it (its own text size or its parent's): under the list's style sheet
// neither the header nor the part it paints its captions on (its
// viewport) takes a new font from above by itself; they would keep the
// smaller one they were first styled in while the cells grow.
class HeaderFont : public QObject {
public:
  explicit HeaderFont(QTreeWidget* tree) : QObject(tree), tree_(tree) {
    tree->installEventFilter(this);
    follow();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == tree_ && event->type() == QEvent::FontChange) follow();
    return false;
  }

private:
  void follow() {
    QHeaderView* header = tree_->header();
    if (!header) return;
    const QFont font = tree_->font();
    if (header->font() != font) header->setFont(font);
    if (header->viewport()->font() != font) header->viewport()->setFont(font);
  }
  QTreeWidget* tree_;
};

}  // namespace

// ------------------------------------------------------------ TListView

// The rows added during an update, which go into the tree together at its
// end, and what the list measured of its cells' texts in one font. Rows are
// only appended (AddItem) or all removed (Clear), so the rows measured so
// far stay measured; a row added since is measured at the next need.
struct TListView::Cells {
  QList<QTreeWidgetItem*> waiting;
  QFont font;           // the font of every width below
  bool inFont = false;  // font is set
  QHash<QString, int> byText;  // a text's width in font
  int columns = 0;
  std::vector<int> cells;   // the cells' widths, row after row
  std::vector<int> widest;  // each column's widest cell
  // The rows fitted to their lines: how many, in the room their columns
  // gave each cell then; the height each row was given (the first rows).
  int fitted = 0;
  std::vector<int> fittedRoom;
  std::vector<int> told;
  bool sizing = false;  // sizeColumns sets the widths: it fits the rows once after
  int rows() const { return columns > 0 ? static_cast<int>(cells.size()) / columns : 0; }
  void forgetRows() {
    cells.clear();
    told.clear();
    fitted = 0;
    widest.assign(static_cast<size_t>(columns), 0);
  }
};

void TListView::addWaiting() const {
  Cells& m = *cells_;
  if (m.waiting.isEmpty()) return;
  QList<QTreeWidgetItem*> rows;
  rows.swap(m.waiting);
  tree_->addTopLevelItems(rows);
}

TListView::Cells& TListView::measured() const {
  addWaiting();
  Cells& m = *cells_;
  const QFont font = tree_->font();
  const int columns = tree_->columnCount();
  if (!m.inFont || m.font != font) {
    m.byText.clear();
    m.font = font;
    m.inFont = true;
    m.cells.clear();
  }
  if (m.columns != columns) {
    m.columns = columns;
    m.cells.clear();
  }
  const int rows = tree_->topLevelItemCount();
  if (m.cells.empty() || m.rows() > rows) m.forgetRows();
  if (m.rows() < rows && columns > 0) {
    const QFontMetrics fm = tree_->fontMetrics();
    m.cells.reserve(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    for (int i = m.rows(); i < rows; ++i) {
      const QTreeWidgetItem* item = tree_->topLevelItem(i);
      for (int col = 0; col < columns; ++col) {
        const QString text = item->text(col);
        auto known = m.byText.constFind(text);
        if (known == m.byText.constEnd()) known = m.byText.insert(text, fm.horizontalAdvance(text));
        m.cells.push_back(*known);
        m.widest[static_cast<size_t>(col)] = std::max(m.widest[static_cast<size_t>(col)], *known);
      }
    }
  }
  return m;
}

TListView::TListView(TComponent* owner) : TListView(owner, newReportTree()) {}

TListView::TListView(TComponent* owner, QTreeWidget* tree)
    : TWinControl(owner, tree, false), tree_(tree), cells_(std::make_unique<Cells>()) {
  new HeaderFont(tree_);
  // A column's new width (the last one follows the list's) changes the
  // lines its cells need.
  const uint64_t self = Handle();
  QObject::connect(tree_->header(), &QHeaderView::sectionResized, [self](int, int, int) {
    if (auto* view = dynamic_cast<TListView*>(TObject::FromHandle(self));
        view && view->updates_ == 0 && !view->cells_->sizing)
      view->fitRows();
  });
  QObject::connect(tree_, &QTreeWidget::itemClicked, [this](QTreeWidgetItem*, int) { Click(); });
  QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, [this](QTreeWidgetItem*, int) {
    if (OnDblClick) OnDblClick(this);
  });
  QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, [this] {
    const int32_t now = ItemIndex();
    if (now == selected_) return;
    const int32_t before = selected_;
    selected_ = now;
    if (!OnSelectItem) return;
    if (before >= 0 && before < Count()) OnSelectItem(this, before, false);
    if (now >= 0) OnSelectItem(this, now, true);
  });
}

TListView::~TListView() {
  platform::DropOwnConnections(tree_);
  qDeleteAll(cells_->waiting);
}

void TListView::SetColumns(const std::vector<std::string>& captions) {
  QStringList labels;
  for (const std::string& c : captions) labels << QString::fromStdString(c);
  // Other captions in as many columns: the interface's language changed,
  // and with it maybe the fonts its letters take. The cells are measured
  // again.
  bool changed = false;
  for (int i = 0; i < labels.size() && i < tree_->columnCount(); ++i)
    changed = changed || tree_->headerItem()->text(i) != labels[i];
  if (changed) {
    cells_->byText.clear();
    cells_->cells.clear();
  }
  tree_->setColumnCount(static_cast<int>(labels.size()));
  tree_->setHeaderLabels(labels);
  for (int i = 0; i < labels.size(); ++i)
    tree_->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
  sizeColumns();
}

int32_t TListView::ColumnCount() const { return tree_->columnCount(); }

std::string TListView::ColumnCaption(int32_t index) const {
  if (index < 0 || index >= tree_->columnCount()) return std::string();
  return tree_->headerItem()->text(index).toStdString();
}

void TListView::SetColumnWidths(const std::vector<int32_t>& widths) {
  widths_ = widths;
  sizeColumns();
}

int32_t TListView::ColumnWidth(int32_t index) const {
  if (index < 0 || index >= tree_->columnCount()) return 0;
  return tree_->columnWidth(index);
}

int32_t TListView::AddItem(const std::vector<std::string>& cells, uint64_t handle) {
  auto* item = new QTreeWidgetItem;
  for (size_t i = 0; i < cells.size(); ++i)
    item->setText(static_cast<int>(i), QString::fromStdString(cells[i]));
  item->setData(0, kHandleRole, QVariant::fromValue<qulonglong>(handle));
  // During an update the rows wait, and go into the tree together at its
  // end (or when a row is asked for).
  if (updates_ > 0) {
    cells_->waiting.push_back(item);
    return tree_->topLevelItemCount() + static_cast<int32_t>(cells_->waiting.size()) - 1;
  }
  tree_->addTopLevelItem(item);
  sizeColumns();
  return tree_->topLevelItemCount() - 1;
}

void TListView::Clear() {
  qDeleteAll(cells_->waiting);
  cells_->waiting.clear();
  // Emptied rows report no deselection: there is no row left to report.
  const bool blocked = tree_->blockSignals(true);
  tree_->clear();
  tree_->blockSignals(blocked);
  selected_ = -1;
  // The widths of the texts stay for the rows that come back; those of
  // texts gone for good do not pile up.
  Cells& m = *cells_;
  if (m.byText.size() > 2 * static_cast<qsizetype>(m.cells.size()) + 1024) m.byText.clear();
  m.forgetRows();
}

int32_t TListView::Count() const { return tree_->topLevelItemCount() + static_cast<int32_t>(cells_->waiting.size()); }

std::string TListView::Cell(int32_t row, int32_t column) const {
  addWaiting();
  const QTreeWidgetItem* item = row >= 0 ? tree_->topLevelItem(row) : nullptr;
  if (!item || column < 0 || column >= tree_->columnCount()) return std::string();
  return item->text(column).toStdString();
}

uint64_t TListView::ItemHandle(int32_t row) const {
  addWaiting();
  const QTreeWidgetItem* item = row >= 0 ? tree_->topLevelItem(row) : nullptr;
  return item ? item->data(0, kHandleRole).toULongLong() : 0;
}

int32_t TListView::ItemIndex() const {
  addWaiting();
  const QList<QTreeWidgetItem*> chosen = tree_->selectedItems();
  return chosen.isEmpty() ? -1 : tree_->indexOfTopLevelItem(chosen.front());
}

void TListView::SetItemIndex(int32_t index) {
  addWaiting();
  QTreeWidgetItem* item = index >= 0 ? tree_->topLevelItem(index) : nullptr;
  if (!item) {
    tree_->clearSelection();
    return;
  }
  tree_->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TListView::MakeVisible(int32_t index) {
  addWaiting();
  if (QTreeWidgetItem* item = index >= 0 ? tree_->topLevelItem(index) : nullptr)
    tree_->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

bool TListView::IsVisible(int32_t index) const {
  addWaiting();
  QTreeWidgetItem* item = index >= 0 ? tree_->topLevelItem(index) : nullptr;
  if (!item) return false;
  const QRect r = tree_->visualItemRect(item);
  return r.isValid() && tree_->viewport()->rect().intersects(r);
}

void TListView::BeginUpdate() {
  if (updates_++ == 0) tree_->setUpdatesEnabled(false);
}

void TListView::EndUpdate() {
  if (updates_ > 0 && --updates_ == 0) {
    addWaiting();
    sizeColumns();
    tree_->setUpdatesEnabled(true);
  }
}

void TListView::SetFontSize(int32_t points) {
  TWinControl::SetFontSize(points);
  sizeColumns();
}

void TListView::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TWinControl::SetBounds(left, top, width, height);
  sizeColumns();
}

int32_t TListView::ColumnContentWidth(int32_t index) const {
  if (index < 0 || index >= tree_->columnCount()) return 0;
  // The cell's padding and grid line, as the item rule of the sheet draws it.
  constexpr int kPadding = 14;
  const int caption = tree_->header()->fontMetrics().horizontalAdvance(tree_->headerItem()->text(index));
  return std::max(caption, measured().widest[static_cast<size_t>(index)]) + kPadding;
}

int32_t TListView::ContentWidth() const {
  int32_t w = 2 * tree_->frameWidth() + tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
  for (int i = 0; i < tree_->columnCount(); ++i) w += ColumnContentWidth(i);
  return w;
}

void TListView::fitRows() {
  const int margin = cellMargin(tree_);
  const QFontMetrics fm = tree_->fontMetrics();
  Cells& m = measured();
  const int columns = m.columns;
  std::vector<int> room(static_cast<size_t>(columns));
  for (int col = 0; col < columns; ++col) room[static_cast<size_t>(col)] = tree_->columnWidth(col) - margin;
  // Other room: every row is fitted again; the same room: the rows added
  // since.
  if (room != m.fittedRoom) {
    m.fittedRoom = room;
    m.fitted = 0;
  }
  const int rows = m.rows();
  // Only a cell wider than its column is laid out in lines, and only a row
  // whose height changes is told.
  const int* width = m.cells.data() + static_cast<size_t>(m.fitted) * static_cast<size_t>(columns);
  for (int i = m.fitted; i < rows; ++i) {
    QTreeWidgetItem* item = nullptr;
    int lines = 0;
    for (int col = 0; col < columns; ++col, ++width)
      if (const int r = room[static_cast<size_t>(col)]; r > 0 && *width > r) {
        if (!item) item = tree_->topLevelItem(i);
        lines = std::max(lines, wrappedHeight(fm, item->text(col), r));
      }
    const auto row = static_cast<size_t>(i);
    if (row < m.told.size() && m.told[row] == lines) continue;
    if (row >= m.told.size()) m.told.resize(row + 1, -1);
    m.told[row] = lines;
    setRowHeight(item ? item : tree_->topLevelItem(i), lines);
  }
  m.fitted = rows;
}

void TListView::sizeColumns() {
  const int columns = tree_->columnCount();
  const int width = Width();
  if (widths_.empty() && (columns < 2 || width <= 0)) return;
  // The rows are fitted once the widths are set, not after each of them.
  Cells& m = *cells_;
  m.sizing = true;
  if (!widths_.empty()) {
    const int given = std::min(columns, static_cast<int>(widths_.size()));
    // The last column is stretched over what the others leave; its own
    // width stays its least. A given width is a column's least too: a
    // column is as wide as its caption and its cells need in the list's
    // font, in whatever language they come.
    for (int i = 0; i < given; ++i) tree_->setColumnWidth(i, std::max({0, widths_[i], ColumnContentWidth(i)}));
  } else {
    tree_->setColumnWidth(0, width * 40 / 100);
    const int rest = (width - width * 40 / 100) / (columns - 1);
    for (int i = 1; i < columns - 1; ++i) tree_->setColumnWidth(i, rest);
  }
  m.sizing = false;
  fitRows();
}

// ------------------------------------------------------------ TTreeView

TTreeView::TTreeView(TComponent* owner) : TTreeView(owner, newBrowserTree()) {}
TTreeView::TTreeView(TComponent* owner, QTreeWidget* tree)
    : TWinControl(owner, tree, false), tree_(tree) {
  // A node opened: the lines its children's captions need (the view's
  // new width: Resize).
  const uint64_t self = Handle();
  QObject::connect(tree_, &QTreeWidget::itemExpanded, [self](QTreeWidgetItem* item) {
    if (auto* view = dynamic_cast<TTreeView*>(TObject::FromHandle(self)); view && view->updates_ == 0)
      view->fitRows(item);
  });
}
TTreeView::~TTreeView() = default;

void TTreeView::Resize() {
  TWinControl::Resize();
  if (updates_ == 0) fitRows(nullptr);
}

void TTreeView::fitRows(QTreeWidgetItem* parent) {
  const int margin = cellMargin(tree_);
  const QFontMetrics fm = tree_->fontMetrics();
  const int indent = tree_->indentation();
  // The view's width inside its frame, less a vertical scroll bar's (the
  // bar may come with the taller rows).
  const int view = Width() - 2 * tree_->frameWidth() - tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_);
  const std::function<void(QTreeWidgetItem*, int)> fit = [&](QTreeWidgetItem* item, int depth) {
    setRowHeight(item, wrappedHeight(fm, item->text(0), view - (depth + 1) * indent - margin));
    if (item->isExpanded())
      for (int i = 0; i < item->childCount(); ++i) fit(item->child(i), depth + 1);
  };
  if (parent) {
    int depth = 0;
    for (QTreeWidgetItem* p = parent->parent(); p; p = p->parent()) ++depth;
    for (int i = 0; i < parent->childCount(); ++i) fit(parent->child(i), depth + 1);
    return;
  }
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) fit(tree_->topLevelItem(i), 0);
}

TTreeNode* TTreeView::Add(TTreeNode* parent, const std::string& caption) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  // Shown with a break allowed after each slash, backslash and colon
  // inside a word (a file's path goes on in the next line); the caption
  // itself is kept as given.
  const QString text = QString::fromStdString(caption);
  QString shown;
  for (int i = 0; i < text.size(); ++i) {
    shown += text[i];
    const bool mark = text[i] == '/' || text[i] == '\\' || text[i] == ':';
    if (mark && i + 1 < text.size() && !text[i + 1].isSpace()) shown += QChar(0x200B);
  }
  item->setText(0, shown);
  item->setData(0, kCaptionRole, text);
  ++count_;
  return item;
}

void TTreeView::Clear() {
  tree_->clear();
  count_ = 0;
}

int32_t TTreeView::Count() const { return count_; }
int32_t TTreeView::TopCount() const { return tree_->topLevelItemCount(); }
TTreeNode* TTreeView::TopItem(int32_t index) const {
  return index >= 0 ? tree_->topLevelItem(index) : nullptr;
}
int32_t TTreeView::ChildCount(const TTreeNode* node) { return node ? node->childCount() : 0; }
TTreeNode* TTreeView::Child(const TTreeNode* node, int32_t index) {
  return node && index >= 0 ? node->child(index) : nullptr;
}
std::string TTreeView::Caption(const TTreeNode* node) {
  return node ? node->data(0, kCaptionRole).toString().toStdString() : std::string();
}
void TTreeView::ClearSelection() {
  tree_->clearSelection();
  tree_->setCurrentItem(nullptr);
}
TTreeNode* TTreeView::Selected() const {
  const QList<QTreeWidgetItem*> chosen = tree_->selectedItems();
  return chosen.isEmpty() ? nullptr : chosen.front();
}
void TTreeView::BeginUpdate() {
  if (updates_++ == 0) tree_->setUpdatesEnabled(false);
}
void TTreeView::EndUpdate() {
  if (updates_ > 0 && --updates_ == 0) {
    fitRows(nullptr);
    tree_->setUpdatesEnabled(true);
  }
}
