#include "tests/app/program_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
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
MemoryKeyring keyring;

}  // namespace

void ProgramWindow::SetUp() {
  namespace fs = std::filesystem;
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
  for (const auto& entry : fs::directory_iterator(CVN_PORTABLE_SHARE))
    if (entry.path().filename() != "data")
      fs::create_symlink(entry.path(), share / entry.path().filename());
  // The icon theme folder beside the bundled files, as installed.
  fs::create_symlink(fs::path(CVN_PORTABLE_SHARE).parent_path() / "icons", root / "share" / "icons");
  data = (share / "data").string() + "/";
  if (!InitialConfig().empty()) tmp.Write("portable/share/corvalen3/data/config.xml", InitialConfig());
  SETEXEFILE((root / "bin" / "cvn3").string());
  keyring.entries.clear();
  platform::SetKeyringForTests(&keyring);
  Start();
}

void ProgramWindow::Start() {
  cvnapp::PREPARE();
  ASSERT_TRUE(cvnapp::CLAIMDATAFOLDER()) << "the data folder is held by another copy";
  cvnapp::INSTALLSERVICES();
  form = cvnapp::OPENMAINWINDOW(StartSize().width(), StartSize().height());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
  // The start-up ticks, the administrator, the user's tabs (the home tab on
  // a first start), the splash gone.
  ASSERT_TRUE(WaitFor([] {
    if (!CVNADMIN || !HOME || !TABS || ISSPLASHING() || CVNADMIN->ISBUSY()) return false;
    TTabInfo* tab = CVNADMIN->CURRENTTAB();
    return tab && tab->MODULE() && tab->MODULE()->Showing();
  }, 20000))
      << "the active tab did not show";
  Settle(300);
}

void ProgramWindow::Stop() {
  // The window freed as at the program's end: the pages, the administrator
  // and the settings save what they keep. (The close box's query is left
  // out: it marks the whole process as closing, for good.)
  if (form) cvnapp::CLOSEMAINWINDOW(form);
  form = nullptr;
  cvnapp::REMOVESERVICES();
  cvnapp::FINISH();
}

void ProgramWindow::Restart() {
  Stop();
  Start();
}

void ProgramWindow::TearDown() {
  Stop();
  cvnapp::RELEASEDATAFOLDER();
  platform::SetKeyringForTests(nullptr);
  SETEXEFILE("");
  if (ScreenSize().isValid()) platform::SetFakeMonitors({});
}

QWidget* ProgramWindow::Window() const { return form ? form->Widget() : nullptr; }

void ProgramWindow::Settle(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  } while (t.elapsed() < ms);
}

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
  if (w->window() != Window()) return ::testing::AssertionFailure() << what << ": not in the window";
  if (!w->isVisible()) return ::testing::AssertionFailure() << what << ": hidden";
  const QRect r = RectOf(control);
  const QRect client(0, form->ClientTop(), Window()->width(), Window()->height() - form->ClientTop());
  if (r.isEmpty() || !client.contains(r))
    return ::testing::AssertionFailure()
           << what << ": at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
           << ", not inside the window's client area";
  QWidget* hit = Window()->childAt(r.center());
  if (!hit || (hit != w && !w->isAncestorOf(hit))) {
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

QPoint ProgramWindow::Row(const TDrawGrid* grid, int32_t row) const {
  const QRect r = RectOf(grid);
  const int32_t h = grid->DefaultRowHeight();
  return QPoint(r.left() + r.width() / 2, r.top() + row * h + h / 2);
}

QPoint ProgramWindow::MenuRow(THomeMenuItem item) const {
  const auto& list = Home()->MenuList;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == item) return Row(Home()->DG_MainMenu, static_cast<int32_t>(i));
  ADD_FAILURE() << "no menu row for the entry " << item;
  return {};
}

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

}  // namespace apptest
