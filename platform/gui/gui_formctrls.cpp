/*
 * Wraps Qt widgets as the program's controls and runs forms modally. A typical control makes its
 * widget in the public constructor and passes it to a second one, which gives it to TWinControl
 * and keeps a typed pointer to it; selection, range and text are then read from the widget, not
 * from a copy. User input comes back through signals or an event filter that end in Click,
 * OnChange or OnClick. A page control and its sheets point at each other, and whichever goes first
 * undoes the link.
 */
#include "platform/gui/gui_formctrls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_qtcolor.h"

namespace {
QListWidget* newList() { return new QListWidget; }

// A slider that draws its tick marks itself, in one colour taken from its
// palette: the toolkit's style draws them in a colour that depends on what
// its picture cache held at that paint (a slider's first paint shows other
// ticks than the next), and pale on a light ground. The groove and the
// handle stay the style's.
class TickedSlider : public QSlider {
public:
  TickedSlider() : QSlider(Qt::Horizontal) {}

  // Between the ground and the text colour, as near the ground as reads at
  // 3 : 1 against it (the text colour itself when nothing nearer does).
  QColor tickColour() const {
    const QColor ground = palette().color(QPalette::Window),
                 ink = palette().color(QPalette::WindowText);
    // Tries mixes from 50 to 95 percent of the text colour in steps of 5. Black on white starts at
    // grey 128, since 127.5 rounds up.
    for (int step = 10; step < 20; ++step) {
      const double t = step / 20.0;
      const QColor c(int(std::lround(ground.red() + (ink.red() - ground.red()) * t)),
                     int(std::lround(ground.green() + (ink.green() - ground.green()) * t)),
                     int(std::lround(ground.blue() + (ink.blue() - ground.blue()) * t)));
      if (platform::ContrastRatio(c, ground) >= 3.0) return c;
    }
    return ink;
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // The tick marks are left out of the parts the style draws; with them in, there would be two
    // sets.
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (isSliderDown()) {
      opt.activeSubControls = QStyle::SC_SliderHandle;
      opt.state |= QStyle::State_Sunken;
    } else if (underMouse()) {
      opt.activeSubControls = style()->hitTestComplexControl(QStyle::CC_Slider, &opt,
                                                             mapFromGlobal(QCursor::pos()), this);
    }
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
    if (tickPosition() == QSlider::NoTicks || orientation() != Qt::Horizontal) return;
    // A tick under each step's handle centre, 2 pixels shorter at the ends'
    // inner side, as long as the style leaves room for.
    const int tickSize = style()->pixelMetric(QStyle::PM_SliderTickmarkOffset, &opt, this);
    const int length = style()->pixelMetric(QStyle::PM_SliderLength, &opt, this);
    // Never below 1, or the loop over the values would not advance. A tick interval of 0 means one
    // tick per page step.
    const int interval = std::max(1, tickInterval() > 0 ? tickInterval() : pageStep());
    const QRect r = opt.rect;
    painter.setPen(tickColour());
    // Counts from the minimum, so the maximum gets a tick only when the interval lands on it: 0 to
    // 10 by 3 marks 0, 3, 6 and 9.
    for (int v = minimum(); v <= maximum(); v += interval) {
      // The handle's left edge travels over the width less the handle's length; half the length
      // more gives its centre. With width 110, length 10 and range 0 to 10, value 5 lies at 50 + 5
      // = 55.
      const int x = QStyle::sliderPositionFromValue(minimum(), maximum(), v, r.width() - length,
                                                    opt.upsideDown) +
                    length / 2;
      const int extra = (v == minimum() || v == maximum()) ? 1 : 2;
      if (tickPosition() & QSlider::TicksAbove)
        painter.drawLine(x, r.top() + extra, x, r.top() + tickSize);
      if (tickPosition() & QSlider::TicksBelow)
        painter.drawLine(x, r.bottom() - extra, x, r.bottom() - tickSize);
      if (v > maximum() - interval) break;  // no overflow past the largest value
    }
  }
};

QSlider* newSlider() { return new TickedSlider; }
QLabel* newWrappedLabel() {
  auto* l = new QLabel;
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}
}  // namespace

// ------------------------------------------------------------ TListBox

TListBox::TListBox(TComponent* owner) : TListBox(owner, newList()) {}
// Takes the widget ready made, so that the base class and list_ get the same one.
TListBox::TListBox(TComponent* owner, QListWidget* list)
    : TWinControl(owner, list, false), list_(list) {
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Qt sends itemClicked for the mouse only, so SetItemIndex does not lead to Click.
  QObject::connect(list_, &QListWidget::itemClicked, [this](QListWidgetItem*) { Click(); });
}
TListBox::~TListBox() = default;
int32_t TListBox::Count() const { return list_->count(); }
void TListBox::AddItem(const std::string& text) { list_->addItem(QString::fromStdString(text)); }
void TListBox::Clear() { list_->clear(); }
// An index outside the list gives an empty text, the same as an item whose text is empty.
std::string TListBox::Items(int32_t index) const {
  const QListWidgetItem* item = index >= 0 ? list_->item(index) : nullptr;
  return item ? item->text().toStdString() : std::string();
}
// Goes by the selection, not by Qt's current row, which can exist without being selected; -1 when
// nothing is selected.
int32_t TListBox::ItemIndex() const {
  const QList<QListWidgetItem*> chosen = list_->selectedItems();
  return chosen.isEmpty() ? -1 : list_->row(chosen.front());
}
// An index out of range, such as -1, means no choice. Selection and current row are separate in
// Qt, so both are cleared.
void TListBox::SetItemIndex(int32_t index) {
  if (index < 0 || index >= Count()) {
    list_->clearSelection();
    list_->setCurrentRow(-1);
    return;
  }
  list_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

// ------------------------------------------------------------ TTrackBar

namespace {
// Hands the slider's pointer moves and released presses to the track bar.
class TrackBarFilter : public QObject {
public:
  TrackBarFilter(TTrackBar* bar, QObject* parent) : QObject(parent), bar_(bar) {}
  // Returns false throughout, so the slider still handles each event itself, after the track bar
  // has been told. Click therefore runs before the slider has dealt with the release.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) {
      const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
      bar_->MouseMove(0, p.x(), p.y());
    } else if (event->type() == QEvent::MouseButtonRelease) {
      bar_->Click();
    }
    return false;
  }

private:
  TTrackBar* bar_;
};
}  // namespace

TTrackBar::TTrackBar(TComponent* owner) : TTrackBar(owner, newSlider()) {}
TTrackBar::TTrackBar(TComponent* owner, QSlider* slider)
    : TWinControl(owner, slider, false), slider_(slider) {
  slider_->setRange(0, 10);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setPageStep(1);
  // The signal comes with any change of value, so OnChange also runs for SetPosition, and for
  // SetRange when the new range forces the value to move. Setting the value it already has stays
  // silent.
  QObject::connect(slider_, &QSlider::valueChanged, [this](int) {
    if (OnChange) OnChange(this);
  });
  // Without tracking, Qt reports moves only while a button is held.
  slider_->setMouseTracking(true);
  slider_->installEventFilter(new TrackBarFilter(this, slider_));
}
TTrackBar::~TTrackBar() = default;
int32_t TTrackBar::Min() const { return slider_->minimum(); }
int32_t TTrackBar::Max() const { return slider_->maximum(); }
void TTrackBar::SetRange(int32_t min, int32_t max) { slider_->setRange(min, max); }
int32_t TTrackBar::Position() const { return slider_->value(); }
void TTrackBar::SetPosition(int32_t position) { slider_->setValue(position); }
int32_t TTrackBar::Frequency() const { return slider_->tickInterval(); }
// Negative counts become 0, which makes the painting fall back to the page size.
void TTrackBar::SetFrequency(int32_t positions) { slider_->setTickInterval(std::max(positions, 0)); }
int32_t TTrackBar::PageSize() const { return slider_->pageStep(); }
void TTrackBar::SetPageSize(int32_t size) { slider_->setPageStep(std::max(1, size)); }
bool TTrackBar::TicksBelow() const { return slider_->tickPosition() == QSlider::TicksBelow; }
// Sets the tick interval to 1 whether on or off, so another frequency has to be set after this
// call.
void TTrackBar::SetTicksBelow(bool on) {
  slider_->setTickPosition(on ? QSlider::TicksBelow : QSlider::NoTicks);
  slider_->setTickInterval(1);
}

// ------------------------------------------------------------ TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TGroupBox(owner, new QGroupBox) {}
TGroupBox::TGroupBox(TComponent* owner, QGroupBox* box) : TWinControl(owner, box, false), box_(box) {}
TGroupBox::~TGroupBox() = default;
std::string TGroupBox::Caption() const { return box_->title().toStdString(); }
void TGroupBox::SetCaption(const std::string& caption) { box_->setTitle(QString::fromStdString(caption)); }
// Leaves the title's line plus 2 pixels at the top and 2 at the other edges. With a font 16 high,
// a box of 100 by 60 gives 2, 18, 98, 58. A box too small gives an empty area, never a reversed
// one.
TRect TGroupBox::ClientRect() const {
  const int32_t top = QFontMetrics(box_->font()).height() + 2;
  return TRect{2, top, std::max(2, Width() - 2), std::max(top, Height() - 2)};
}
// The reverse of ClientRect: with its top at 18, a client height of 40 needs 40 + 18 + 2 = 60.
void TGroupBox::SetClientHeight(int32_t h) {
  const TRect r = ClientRect();
  SetHeight(std::max(0, h) + r.Top + 2);
}

// ------------------------------------------------------------ TRadioGroup

TRadioGroup::TRadioGroup(TComponent* owner) : TGroupBox(owner) {}
TRadioGroup::~TRadioGroup() = default;

// Replaces all buttons and drops the choice without calling OnClick. The new buttons have to be
// arranged by hand, as no layout places them.
void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  for (QRadioButton* b : buttons_) delete b;
  buttons_.clear();
  itemIndex_ = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(QString::fromStdString(items[i]), box_);
    b->setAutoExclusive(true);
    const int32_t index = static_cast<int32_t>(i);
    // A change of choice toggles two buttons, one off and one on; only the one going on reports,
    // so OnClick runs once.
    QObject::connect(b, &QRadioButton::toggled, [this, index](bool on) {
      if (on) checked(index);
    });
    b->show();
    buttons_.push_back(b);
  }
  arrange();
}

std::string TRadioGroup::Item(int32_t index) const {
  return index >= 0 && index < ItemCount() ? buttons_[size_t(index)]->text().toStdString() : std::string();
}

// At least one column, because arrange divides by it.
void TRadioGroup::SetColumns(int32_t n) {
  columns_ = std::max(1, n);
  arrange();
}

QRadioButton* TRadioGroup::Button(int32_t index) const {
  return index >= 0 && index < ItemCount() ? buttons_[size_t(index)] : nullptr;
}

// Handles the user's choice. While SetItemIndex works, setting_ keeps this quiet, since that
// method stores the index and calls OnClick itself.
void TRadioGroup::checked(int32_t index) {
  if (setting_ || index == itemIndex_) return;
  itemIndex_ = index;
  if (OnClick) OnClick(this);
}

// Any index out of range counts as -1, no choice. The index is stored before OnClick runs, so a
// handler that reads it sees the new one; choosing the same index again calls nothing.
void TRadioGroup::SetItemIndex(int32_t index) {
  if (index < 0 || index >= ItemCount()) index = -1;
  if (index == itemIndex_) return;
  setting_ = true;
  if (index < 0) {
    // Auto-exclusive buttons cannot all be cleared one by one.
    for (QRadioButton* b : buttons_) b->setAutoExclusive(false);
    for (QRadioButton* b : buttons_) b->setChecked(false);
    for (QRadioButton* b : buttons_) b->setAutoExclusive(true);
  } else {
    buttons_[size_t(index)]->setChecked(true);
  }
  setting_ = false;
  itemIndex_ = index;
  if (OnClick) OnClick(this);
}

void TRadioGroup::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TGroupBox::SetBounds(left, top, width, height);
  arrange();
}

// Fills the client area row by row. The row count rounds up: 5 items in 2 columns give (5 + 2 - 1)
// / 2 = 3 rows, and item 3 goes to column 1, row 1. Runs again whenever items, columns or bounds
// change.
void TRadioGroup::arrange() {
  if (buttons_.empty()) return;
  const TRect r = ClientRect();
  const int32_t rows = (ItemCount() + columns_ - 1) / columns_;
  const int32_t cw = std::max(1, (r.Right - r.Left) / columns_), rh = std::max(1, (r.Bottom - r.Top) / std::max(1, rows));
  for (int32_t i = 0; i < ItemCount(); ++i) {
    const int32_t col = i % columns_, row = i / columns_;
    buttons_[size_t(i)]->setGeometry(r.Left + col * cw + 4, r.Top + row * rh, cw - 4, rh);
  }
}

// ------------------------------------------------------------ TStaticText

TStaticText::TStaticText(TComponent* owner) : TStaticText(owner, newWrappedLabel()) {}
TStaticText::TStaticText(TComponent* owner, QLabel* label)
    : TWinControl(owner, label, false), label_(label) {}
TStaticText::~TStaticText() = default;
std::string TStaticText::Caption() const { return label_->text().toStdString(); }
void TStaticText::SetCaption(const std::string& caption) {
  label_->setText(QString::fromStdString(caption));
}

// ------------------------------------------------------------ pages

TTabSheet::TTabSheet(TComponent* owner, TPageControl* pageControl)
    : TWinControl(owner), pageControl_(pageControl) {
  if (!pageControl_) return;
  // The page control's tab widget holds the sheet's widget; only the link
  // of parent and child is recorded here.
  TControl::SetParent(pageControl_);
  pageControl_->addPage(this);
}

// When the page control went first, it has cleared pageControl_ and there is nothing to leave.
TTabSheet::~TTabSheet() {
  if (pageControl_) pageControl_->removePage(this);
}

void TTabSheet::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (!pageControl_) return;
  // Looked up by widget, as the sheet keeps no tab number of its own, and numbers shift when a tab
  // is removed.
  const int index = pageControl_->tabs_->indexOf(Widget());
  if (index >= 0) pageControl_->tabs_->setTabText(index, QString::fromStdString(caption));
}

void TTabSheet::SetTabVisible(bool on) {
  tabVisible_ = on;
  if (!pageControl_) return;
  const int index = pageControl_->tabs_->indexOf(Widget());
  if (index >= 0) pageControl_->tabs_->setTabVisible(index, on);
}

TPageControl::TPageControl(TComponent* owner) : TPageControl(owner, new QTabWidget) {}
TPageControl::TPageControl(TComponent* owner, QTabWidget* tabs)
    : TWinControl(owner, tabs, false), tabs_(tabs) {}

// Takes the sheets' widgets out before the tab widget goes, because a Qt parent deletes its
// children. Clearing pageControl_ keeps a sheet destroyed later from calling removePage on a
// control that is gone.
TPageControl::~TPageControl() {
  for (TTabSheet* page : pages_) {
    const int index = tabs_->indexOf(page->Widget());
    if (index >= 0) tabs_->removeTab(index);
    page->Widget()->hide();
    page->Widget()->setParent(nullptr);
    page->pageControl_ = nullptr;
  }
  pages_.clear();
}

TTabSheet* TPageControl::Pages(int32_t index) const {
  if (index < 0 || index >= PageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

// Null without pages, and also when the tab widget's current page is one marked as not visible.
TTabSheet* TPageControl::ActivePage() const {
  QWidget* current = tabs_->currentWidget();
  for (TTabSheet* page : pages_)
    if (page->Widget() == current && page->tabVisible_) return page;
  return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) {
  if (!page || page->pageControl_ != this) return;
  tabs_->setCurrentWidget(page->Widget());
}

// What is left below the tab bar: a control of 300 by 200 with a bar 30 high gives 0, 30, 300,
// 200.
TRect TPageControl::PageRect() const {
  const int32_t bar = tabs_->tabBar()->sizeHint().height();
  return TRect{0, bar, Width(), std::max(bar, Height())};
}

void TPageControl::addPage(TTabSheet* page) {
  pages_.push_back(page);
  tabs_->addTab(page->Widget(), QString());
  const TRect r = PageRect();
  // Only the size of PageRect is used; the position is 0, 0 because the sheet lies inside the tab
  // widget's page area.
  page->TControl::SetBounds(0, 0, r.Right - r.Left, r.Bottom - r.Top);
}

void TPageControl::removePage(TTabSheet* page) {
  const int index = tabs_->indexOf(page->Widget());
  if (index >= 0) tabs_->removeTab(index);
  // removeTab does not delete the page or free it from the tab widget, so the parent is cleared
  // here.
  page->Widget()->setParent(nullptr);
  pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
}

// ------------------------------------------------------------ modal

namespace {
std::function<void(TForm&)>& modalRunner() {
  static std::function<void(TForm&)> fn;
  return fn;
}

void centreOn(TForm& form, const TRect& area) {
  const int32_t w = form.Width(), h = form.Height();
  form.SetBounds(area.Left + (area.Right - area.Left - w) / 2,
                 area.Top + (area.Bottom - area.Top - h) / 2, w, h);
}

// Falls back to the first monitor when none is marked primary. Without monitors it returns false
// and leaves area as it was, and ShowModal then does not move the form.
bool primaryArea(TRect& area) {
  for (const TMonitor& m : platform::Monitors())
    if (m.Primary) {
      area = m.WorkareaRect;
      return true;
    }
  const std::vector<TMonitor> all = platform::Monitors();
  if (all.empty()) return false;
  area = all.front().WorkareaRect;
  return true;
}
}  // namespace

namespace platform {

// The function runs in place of the waiting loop; an empty one brings the loop back.
void SetModalRunnerForTests(std::function<void(TForm& form)> fn) { modalRunner() = std::move(fn); }

// Places the form, shows it and returns only once it is hidden, the application has terminated or
// the test runner has returned.
void ShowModal(TForm& form) {
  TRect area;
  TForm* main = Application().MainForm();
  switch (form.Position()) {
    case poMainFormCenter:
      // The form cannot be centred on itself or on a hidden main form; the primary monitor serves
      // then.
      if (main && main != &form && main->Visible()) {
        centreOn(form, main->BoundsRect());
      } else if (primaryArea(area)) {
        centreOn(form, area);
      }
      break;
    case poScreenCenter:
    case poDesktopCenter:
      if (primaryArea(area)) centreOn(form, area);
      break;
    default:
      break;
  }
  QWidget* w = form.Widget();
  // Set before the form shows, because Qt does not apply a change of modality to a window already
  // visible.
  w->setWindowModality(Qt::ApplicationModal);
  form.Show();
  if (modalRunner()) {
    modalRunner()(form);
  } else {
    while (form.Visible() && !Application().Terminated())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  // The form can still be visible here, after termination or a test runner. Modality is taken back
  // so that a later plain Show does not block the other windows.
  form.Hide();
  w->setWindowModality(Qt::NonModal);
}

}  // namespace platform
