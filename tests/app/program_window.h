// The program in its whole window, started as the program starts (every
// service of every folder, the bundled resource pack and note samples of
// the build), its main window shown at 1280 x 800 on a fresh data folder of
// a private portable layout. Tests open tabs and pages with real mouse and
// key events sent to window coordinates through the window system, so that
// an event reaches whatever the user would hit there, wait for the posted
// work, check what shows and grab the whole window.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "home/cvn_home.h"
#include "shell/cvn_frames.h"
#include "tests/support/temp_dir.h"

class QTimer;
class QWidget;
class QWindow;
class TControl;
class TDrawGrid;
class TCvnHomeCourses;
class THtmlViewer;
class Tfm_cvn;

namespace apptest {

class ProgramWindow : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Written into the data folder before the program starts (a theme, say).
  virtual std::string InitialConfig() const { return {}; }
  // The window's size as the program opens (1280 x 800 unless a test asks
  // for another).
  virtual QSize StartSize() const { return {1280, 800}; }
  // The user's screen, one of that size, when a test asks for it (the pages
  // size their side bars and lists by it); the machine's screen otherwise.
  virtual QSize ScreenSize() const { return {}; }
  // Ends the program (its window freed, as at its end) and starts it again
  // on the same data folder.
  void Restart();

  QWidget* Window() const;
  // Lets the event loop run for ms milliseconds (posted work, timers).
  void Settle(int ms = 150);
  // Runs the event loop until done answers true, at most ms milliseconds.
  bool WaitFor(const std::function<bool()>& done, int ms = 10000);

  // Mouse and keys at window coordinates, through the window system.
  void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier);
  void DoubleClick(QPoint at);
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);

  // Where the control lies in the window.
  QRect RectOf(const TControl* control) const;
  QPoint CentreOf(const TControl* control) const { return RectOf(control).center(); }
  // A point of the control, from its top left corner.
  QPoint PointIn(const TControl* control, int x, int y) const;
  // The control is visible, lies inside the window's client area and is
  // on top at its centre (the widget there is its own or one of its
  // children's). what names it in the failure.
  ::testing::AssertionResult Shown(const TControl* control, const std::string& what) const;
  // Every listed control is Shown.
  void ExpectShown(const std::vector<std::pair<const TControl*, std::string>>& controls) const;

  // The whole window as the user sees it.
  QImage Grab() const;

  // The home module and its Courses page.
  TCvnHome* Home() const { return CVNHOME(); }
  TCvnHomeCourses* Courses() const;
  // The centre of a row of a list grid, in window coordinates.
  QPoint Row(const TDrawGrid* grid, int32_t row) const;
  // The home menu's row of an entry.
  QPoint MenuRow(THomeMenuItem item) const;
  // The centre of a link of the view, found by its text or its address.
  QPoint Link(const THtmlViewer* view, const std::string& what) const;
  void ClickLink(const THtmlViewer* view, const std::string& what) { Click(Link(view, what)); }
  // A form field of the view by its name (nullptr: none).
  QWidget* Field(const THtmlViewer* view, const std::string& name) const;
  QPoint CentreOfWidget(QWidget* w) const;
  // Opens a course from the Courses page's list by a double click on its
  // row; the page once it shows.
  template <class T>
  T* OpenCourse(int32_t row) {
    DoubleCourseClick(row);
    T* page = nullptr;
    EXPECT_TRUE(WaitFor([&] {
      page = Page<T>();
      return page && page->Showing();
    })) << "the course's tab did not open";
    Settle(500);
    return page;
  }

  // The open page of that class, or nullptr.
  template <class T>
  T* Page() const {
    for (TCvnFrame* f : FRAMES)
      if (auto* p = dynamic_cast<T*>(f)) return p;
    return nullptr;
  }

  void Start();
  void Stop();
  void DoubleCourseClick(int32_t row);

  cvntest::TempDir tmp;
  std::string data;  // the data folder, ending in "/"
  Tfm_cvn* form = nullptr;
};

// A box the program showed modally (a message box or an input box), as the
// user saw it while it was up.
struct SeenBox {
  bool Input = false;              // an input box (else a message box)
  bool FileChooser = false;        // the file chooser (else a message box)
  int Icon = 0;                    // a message box's icon (QMessageBox::Icon)
  std::vector<std::string> Texts;  // its title, labels and buttons, as shown
  std::vector<std::string> Buttons;
  std::vector<QRect> ButtonBoxes;   // where each button stands in the box
  QRect IconBox, TextBox;           // its icon and its text's label, in the box
  int InkLeft = -1, InkRight = -1;  // the columns the text's letters cover
  int PointSize = 0;                // the text's size
  // The file chooser's field labels and the fields beside them, in the box
  // (the folder, the file name and the kind of file).
  std::vector<std::pair<QRect, QRect>> LabelsAndFields;
  QImage Picture;                   // the box
};

// While it lives, each box the program shows (a message box, an input box,
// the file chooser) is recorded and answered by a
// click on its button Answer names (a QMessageBox / QDialogButtonBox
// standard button; by default the box's Cancel or No, or its only
// button), and a popup menu
// that opens gets a click on its item MenuItem (counted from 0; once).
class BoxWatcher {
public:
  BoxWatcher();
  ~BoxWatcher();
  std::function<int(const SeenBox& box)> Answer;
  int MenuItem = -1;
  std::vector<SeenBox> Seen;

private:
  void step();
  static void click(QWidget* window, QPoint at);
  std::unique_ptr<QTimer> timer_;
  QWidget* showing_ = nullptr;
  int ticks_ = 0;
};

}  // namespace apptest
