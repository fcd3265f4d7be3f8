/*
 * Runs the whole program for tests: builds a private folder layout, starts and ends the program on
 * it, sends input at window coordinates and answers modal boxes. SetUp() prepares the folders,
 * keyring and screen and then calls Start(); Restart() goes through Stop() and Start() on the same
 * data; TearDown() stops the program before it withdraws what SetUp() installed. Clicks and keys
 * go to the top window's handle and are followed by a short run of the event loop, so results can
 * be checked straight after. BoxWatcher works from a timer, because a modal box holds the test's
 * own code in a nested event loop until it is answered.
 */
#include "tests/app/program_window.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <map>
#include <utility>

#include "app/cvn_start.h"
#include "foundation/apputils.h"
#include "home/cvn_home_courses.h"
#include "ui/cvn_classes.h"
#include "platform/gui/gui_grids.h"
#include "platform/gui/gui_screen.h"
#include "platform/html/htmlview.h"
#include "platform/gui/gui_controls.h"
#include "platform/system/system_keyring.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_main.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_splash.h"
#include "shell/cvn_tabs.h"

namespace apptest {

namespace {

// The desktop keyring in memory (one per process, emptied for every test):
// what the program stores there it finds again, also after a restart.
class MemoryKeyring : public platform::TKeyring {
public:
  platform::TKeyringRead Read(const std::string& user, const std::string& detail,
                              std::string& value) override {
    // A missing entry also empties value, so text the caller had in it does not survive the
    // lookup.
    const auto it = entries.find({user, detail});
    value = it == entries.end() ? std::string() : it->second;
    return it == entries.end() ? platform::TKeyringRead::Missing : platform::TKeyringRead::Found;
  }
  bool Write(const std::string& user, const std::string& detail, const std::string& value) override {
    entries[{user, detail}] = value;
    return true;
  }
  bool Remove(const std::string& user, const std::string& detail) override {
    entries.erase({user, detail});
    return true;
  }
  std::map<std::pair<std::string, std::string>, std::string> entries;
};
// SetUp() hands out this object's address and TearDown() withdraws it; being static, it outlives
// each test that uses it.
MemoryKeyring keyring;

}  // namespace

void ProgramWindow::SetUp() {
  namespace fs = std::filesystem;
  // A default QSize is invalid, so a fixture that does not override ScreenSize() fakes no monitor.
  // Otherwise the one monitor has its work area equal to its bounds, for example 0,0 to 1024,700,
  // with no room taken by a task bar.
  if (const QSize screen = ScreenSize(); screen.isValid()) {
    TMonitor m;
    m.Primary = true;
    m.BoundsRect = m.WorkareaRect = TRect{0, 0, screen.width(), screen.height()};
    platform::SetFakeMonitors({m});
  }
  // A portable layout of its own: the build's bundled files, linked, and a
  // data folder that starts empty.
  const fs::path root = fs::path(tmp.Path()) / "portable";
  const fs::path share = root / "share" / "corvalen3";
  fs::create_directories(root / "bin");
  fs::create_directories(share / "data");
  // The entry "data" is passed over because a real folder of that name was just made: a link there
  // would collide with it, and writes through such a link would land in the build's own files.
  for (const auto& entry : fs::directory_iterator(CVN_PORTABLE_SHARE))
    if (entry.path().filename() != "data")
      fs::create_symlink(entry.path(), share / entry.path().filename());
  // The icon theme folder beside the bundled files, as installed.
  fs::create_symlink(fs::path(CVN_PORTABLE_SHARE).parent_path() / "icons", root / "share" / "icons");
  data = (share / "data").string() + "/";
  // This relative path spells out the same folder as data above, so the two must change together.
  // It is written before Start() so that the program finds it on opening.
  if (!InitialConfig().empty()) tmp.Write("portable/share/corvalen3/data/config.xml", InitialConfig());
  SETEXEFILE((root / "bin" / "cvn3").string());
  // Emptied here rather than in Start(), so that stored entries survive a Restart().
  keyring.entries.clear();
  platform::SetKeyringForTests(&keyring);
  Start();
}

// A failed ASSERT leaves Start() alone, not its caller. As the last step of SetUp() that is
// enough, since GoogleTest then skips the test body; after Restart() the body goes on, so a test
// should check for a fatal failure itself.
void ProgramWindow::Start() {
  cvnapp::PREPARE();
  ASSERT_TRUE(cvnapp::CLAIMDATAFOLDER()) << "the data folder is held by another copy";
  cvnapp::INSTALLSERVICES();
  form = cvnapp::OPENMAINWINDOW(StartSize().width(), StartSize().height());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
  // The start-up ticks, the administrator, the user's tabs (the home tab on
  // a first start), the splash gone.
  ASSERT_TRUE(WaitFor([] {
    // The pointers are tested first because the condition is polled from the moment the window is
    // exposed, when these objects may not exist yet. A tab counts as ready once its module exists
    // and shows.
    if (!CVNADMIN || !HOME || !TABS || ISSPLASHING() || CVNADMIN->ISBUSY()) return false;
    TTabInfo* tab = CVNADMIN->CURRENTTAB();
    return tab && tab->MODULE() && tab->MODULE()->Showing();
  }, 20000))
      << "the active tab did not show";
  Settle(300);
}

// Ends in the reverse order of Start(): window, services, then the rest. The test of form lets it
// run after a Start() that failed before the window was made.
void ProgramWindow::Stop() {
  // The window freed as at the program's end: the pages, the administrator
  // and the settings save what they keep. (The close box's query is left
  // out: it marks the whole process as closing, for good.)
  if (form) cvnapp::CLOSEMAINWINDOW(form);
  form = nullptr;
  cvnapp::REMOVESERVICES();
  cvnapp::FINISH();
}

// The data folder, keyring entries and faked monitor stay as they are, but the window is a new
// one: pointers to pages and controls taken earlier must be fetched again.
void ProgramWindow::Restart() {
  Stop();
  Start();
}

// Stop() comes first because closing the program saves its state, and the data folder, keyring and
// program path must still be the test's own while it does.
void ProgramWindow::TearDown() {
  Stop();
  cvnapp::RELEASEDATAFOLDER();
  platform::SetKeyringForTests(nullptr);
  SETEXEFILE("");
  if (ScreenSize().isValid()) platform::SetFakeMonitors({});
}

QWidget* ProgramWindow::Window() const { return form ? form->Widget() : nullptr; }

// The loop body runs before the time is checked, so even Settle(0) delivers pending events once.
// Each pass handles events for at most about 20 ms, which keeps the overrun small.
void ProgramWindow::Settle(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  } while (t.elapsed() < ms);
}

// done is asked before any event is handled, so a condition that already holds returns at once. It
// is asked again before the time limit is looked at, and may run many times. A timeout only
// returns false; the caller has to turn it into a failure.
bool ProgramWindow::WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The pointer is moved first, so that the widget under it sees hover before the press, as with a
// real mouse. Qt chooses the receiving widget from the position, so a covering widget gets the
// click.
void ProgramWindow::Click(QPoint at, Qt::KeyboardModifiers mods) {
  QWindow* w = Window()->windowHandle();
  QTest::mouseMove(w, at);
  QTest::mouseClick(w, Qt::LeftButton, mods, at);
  Settle();
}

void ProgramWindow::DoubleClick(QPoint at) {
  QWindow* w = Window()->windowHandle();
  QTest::mouseMove(w, at);
  QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
  Settle();
}

void ProgramWindow::Key(int key, Qt::KeyboardModifiers mods) {
  QTest::keyClick(Window()->windowHandle(), static_cast<Qt::Key>(key), mods);
  Settle();
}

// A missing control or widget gives an empty rectangle at the origin without a failure, and
// PointIn() then answers a point near the window's corner. Check with Shown() first where that
// matters.
QRect ProgramWindow::RectOf(const TControl* control) const {
  QWidget* w = control ? control->Widget() : nullptr;
  if (!w) return {};
  return QRect(w->mapTo(Window(), QPoint(0, 0)), w->size());
}

QPoint ProgramWindow::PointIn(const TControl* control, int x, int y) const {
  return RectOf(control).topLeft() + QPoint(x, y);
}

::testing::AssertionResult ProgramWindow::Shown(const TControl* control,
                                                const std::string& what) const {
  if (!control) return ::testing::AssertionFailure() << what << ": there is no such control";
  QWidget* w = control->Widget();
  if (!w) return ::testing::AssertionFailure() << what << ": the control has no widget";
  // Must come before RectOf(): mapTo() needs the window to be an ancestor of the widget.
  if (w->window() != Window()) return ::testing::AssertionFailure() << what << ": not in the window";
  if (!w->isVisible()) return ::testing::AssertionFailure() << what << ": hidden";
  const QRect r = RectOf(control);
  // The client area starts below ClientTop(): with a window of 1280 x 800 and a top of 30 it is
  // 1280 x 770, starting at y 30.
  const QRect client(0, form->ClientTop(), Window()->width(), Window()->height() - form->ClientTop());
  if (r.isEmpty() || !client.contains(r))
    return ::testing::AssertionFailure()
           << what << ": at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
           << ", not inside the window's client area";
  QWidget* hit = Window()->childAt(r.center());
  if (!hit || (hit != w && !w->isAncestorOf(hit))) {
    // A class name alone says little, so the nearest named widget, going up from the one hit, is
    // added to the message.
    std::string by = hit ? hit->metaObject()->className() : "nothing";
    for (QWidget* p = hit; p; p = p->parentWidget())
      if (!p->objectName().isEmpty()) {
        by += " in " + p->objectName().toStdString();
        break;
      }
    return ::testing::AssertionFailure() << what << ": covered at its centre by " << by;
  }
  return ::testing::AssertionSuccess();
}

void ProgramWindow::ExpectShown(
    const std::vector<std::pair<const TControl*, std::string>>& controls) const {
  for (const auto& [control, what] : controls) EXPECT_TRUE(Shown(control, what));
}

QImage ProgramWindow::Grab() const { return Window()->grab().toImage(); }

TCvnHomeCourses* ProgramWindow::Courses() const {
  return Home() ? dynamic_cast<TCvnHomeCourses*>(Home()->PAGE(miCourses)) : nullptr;
}

// Counts from the grid's top edge with the default row height and no scroll offset, so it fits a
// list at its top with even rows. With rows of 24 pixels, row 2 has its centre 2 * 24 + 12 = 60
// pixels down.
QPoint ProgramWindow::Row(const TDrawGrid* grid, int32_t row) const {
  const QRect r = RectOf(grid);
  const int32_t h = grid->DefaultRowHeight();
  return QPoint(r.left() + r.width() / 2, r.top() + row * h + h / 2);
}

// An entry's position in MenuList serves as its grid row. ADD_FAILURE does not end the test, so a
// missing entry still yields a point, the window's origin.
QPoint ProgramWindow::MenuRow(THomeMenuItem item) const {
  const auto& list = Home()->MenuList;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == item) return Row(Home()->DG_MainMenu, static_cast<int32_t>(i));
  ADD_FAILURE() << "no menu row for the entry " << item;
  return {};
}

// The link's rectangle is relative to the viewport, so it is mapped from there and not from the
// outer widget, whose frame would shift it. Nothing is scrolled: a link outside the visible part
// gives a point outside it too.
QPoint ProgramWindow::Link(const THtmlViewer* view, const std::string& what) const {
  const TRect r = view ? view->LinkRect(what) : TRect{};
  EXPECT_GT(r.Right, r.Left) << "no link \"" << what << "\" in the view";
  if (!view) return {};
  auto* area = static_cast<QAbstractScrollArea*>(view->Widget());
  return area->viewport()->mapTo(Window(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
}

QWidget* ProgramWindow::Field(const THtmlViewer* view, const std::string& name) const {
  for (const THtmlFormControl& c : view->FormControls())
    if (c.Name == name && c.Control) return c.Control;
  return nullptr;
}

QPoint ProgramWindow::CentreOfWidget(QWidget* w) const { return w->mapTo(Window(), w->rect().center()); }

void ProgramWindow::DoubleCourseClick(int32_t row) { DoubleClick(Row(Courses()->DG_Courses, row)); }

// ------------------------------------------------------------ boxes

namespace {

// The columns of the rectangle of the picture where something other than
// its ground (its most common colour) is drawn: first and last, or -1.
std::pair<int, int> inkColumns(const QImage& picture, QRect r) {
  // Clipped so that pixel() is not asked for points outside the picture; an empty result leaves
  // both columns at -1.
  r &= picture.rect();
  std::map<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[picture.pixel(x, y)];
  QRgb ground = 0;
  int most = 0;
  // In a label of 100 x 20 with 1700 white pixels and 300 others, white is the ground. On a tie
  // the colour with the lower value wins, as the map is sorted and the test is strict.
  for (const auto& [c, n] : counts)
    if (n > most) most = n, ground = c;
  int first = -1, last = -1;
  for (int x = r.left(); x <= r.right(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y)
      if (picture.pixel(x, y) != ground) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

// Drops the ampersands that mark shortcut letters: "&Yes" becomes "Yes". A doubled one, which Qt
// shows as a single "&", vanishes as well.
std::string shown(const QString& text) { return QString(text).remove('&').toStdString(); }

// Texts is filled in a fixed order: title, labels, the file chooser's headings and file type, then
// buttons. Child positions are mapped to the box, so they match the coordinates of Picture.
SeenBox describe(QWidget* box) {
  SeenBox seen;
  seen.Input = qobject_cast<QInputDialog*>(box) != nullptr;
  seen.FileChooser = qobject_cast<QFileDialog*>(box) != nullptr;
  if (auto* m = qobject_cast<QMessageBox*>(box)) seen.Icon = m->icon();
  seen.Picture = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (!box->windowTitle().isEmpty()) seen.Texts.push_back(shown(box->windowTitle()));
  for (QLabel* label : box->findChildren<QLabel*>()) {
    if (!label->isVisible()) continue;
    const QRect at(label->mapTo(box, QPoint(0, 0)), label->size());
    if (!label->pixmap().isNull()) {
      seen.IconBox = at;
    } else if (!label->text().isEmpty()) {
      seen.Texts.push_back(shown(label->text()));
      // A box's own text (the file chooser's first label).
      if (!seen.FileChooser || seen.TextBox.isEmpty()) {
        // Outside the file chooser a later visible text label replaces an earlier one here, so the
        // last one found supplies the position, ink and size.
        seen.TextBox = at;
        std::tie(seen.InkLeft, seen.InkRight) = inkColumns(seen.Picture, at);
        seen.PointSize = label->font().pointSize();
      }
    }
  }
  // These are the object names inside Qt's own file dialog. A pair with a missing or hidden part
  // is left out, so LabelsAndFields may hold fewer than three.
  for (const auto& [labelName, fieldName] :
       {std::pair{"lookInLabel", "lookInCombo"}, std::pair{"fileNameLabel", "fileNameEdit"},
        std::pair{"fileTypeLabel", "fileTypeCombo"}}) {
    auto* label = box->findChild<QWidget*>(labelName);
    auto* field = box->findChild<QWidget*>(fieldName);
    if (!seen.FileChooser || !label || !field || !label->isVisible()) continue;
    seen.LabelsAndFields.push_back({QRect(label->mapTo(box, QPoint(0, 0)), label->size()),
                                    QRect(field->mapTo(box, QPoint(0, 0)), field->size())});
  }
  if (seen.FileChooser) {
    // The list's column headings and the kind of file chosen; not the
    // folder's path nor the names of its files and places.
    for (QTreeView* list : box->findChildren<QTreeView*>()) {
      if (!list->isVisible()) continue;
      for (int i = 0; i < list->header()->count(); ++i)
        if (!list->header()->isSectionHidden(i))
          seen.Texts.push_back(shown(list->model()->headerData(i, Qt::Horizontal).toString()));
    }
    if (auto* kinds = box->findChild<QComboBox*>("fileTypeCombo"))
      seen.Texts.push_back(shown(kinds->currentText()));
  }
  for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
    // The file chooser's buttons with a caption that can be pressed (its
    // tool buttons show icons).
    if (b->isVisible() && !b->text().isEmpty() &&
        (!seen.FileChooser || (qobject_cast<QPushButton*>(b) && b->isEnabled()))) {
      seen.Texts.push_back(shown(b->text()));
      // Buttons and ButtonBoxes grow together: the same index in both means the same button.
      seen.Buttons.push_back(shown(b->text()));
      seen.ButtonBoxes.push_back(QRect(b->mapTo(box, QPoint(0, 0)), b->size()));
    }
  return seen;
}

}  // namespace

BoxWatcher::BoxWatcher() : timer_(std::make_unique<QTimer>()) {
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { step(); });
  timer_->start(40);
}

// Defined here, where QTimer is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
BoxWatcher::~BoxWatcher() = default;

void BoxWatcher::step() {
  // A popup is dealt with before a modal box, and while one is open the box behind it waits.
  // MenuItem counts separators too, because actions() lists them.
  if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
    const QList<QAction*> items = menu->actions();
    if (MenuItem < 0 || MenuItem >= items.size() || !menu->isVisible()) return;
    const QPoint at = menu->actionGeometry(items[MenuItem]).center();
    // Reset before the click, so that the next tick does not choose again from the same menu.
    MenuItem = -1;
    click(menu, at);
    return;
  }
  QWidget* box = QApplication::activeModalWidget();
  if (!box || !box->isVisible()) return;
  // Recorded once it has been up a moment (laid out and painted).
  if (box != showing_) {
    showing_ = box;
    ticks_ = 0;
  }
  ++ticks_;
  if (!qobject_cast<QMessageBox*>(box) && !qobject_cast<QInputDialog*>(box) &&
      !qobject_cast<QFileDialog*>(box)) {
    // Another modal window (a form of the program's own) is not this
    // watcher's: closed after a while, so that a test does not wait forever.
    if (ticks_ == 250) {
      ADD_FAILURE() << "a modal " << box->metaObject()->className() << " stayed up";
      box->close();
    }
    return;
  }
  if (ticks_ < 3) return;
  // Forgetting the box starts the count afresh, even if the next box has the same address. A box
  // that stays up after its click is recorded and answered again three ticks later.
  showing_ = nullptr;
  Seen.push_back(describe(box));
  const int answer = Answer ? Answer(Seen.back()) : 0;
  QAbstractButton* button = nullptr;
  if (auto* m = qobject_cast<QMessageBox*>(box)) {
    // Answer 0 means the default: Cancel, then No, then a sole button. A named button gets no such
    // fallback, so asking for one the box lacks is reported below.
    button = m->button(QMessageBox::StandardButton(answer ? answer : QMessageBox::Cancel));
    if (!button && !answer) button = m->button(QMessageBox::No);
    if (!button && !answer && m->buttons().size() == 1) button = m->buttons().front();
  } else if (auto* bar = box->findChild<QDialogButtonBox*>()) {
    button =
        bar->button(QDialogButtonBox::StandardButton(answer ? answer : QDialogButtonBox::Cancel));
  }
  if (!button) {
    ADD_FAILURE() << "the box has no button " << answer;
    // Closed even so, since an unanswered modal box would keep the test waiting in its event loop.
    box->close();
    return;
  }
  click(box, button->mapTo(box, button->rect().center()));
}

void BoxWatcher::click(QWidget* window, QPoint at) {
  // Later, from the event loop: what the click starts (a box after a menu
  // item) may run an event loop of its own, in which this watcher's timer
  // must go on.
  QPointer<QWidget> target(window);
  // The lambda holds copies and a QPointer, not the watcher, so the click still works if the
  // watcher is gone and is dropped if the window is.
  QTimer::singleShot(0, [target, at] {
    if (!target || !target->windowHandle()) return;
    QTest::mouseMove(target->windowHandle(), at);
    QTest::mouseClick(target->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  });
}

}  // namespace apptest
