// The pages as the user meets them in the assembled window: every control
// a page means to show is visible, inside the window and on top at its
// centre, clicks at the point where a control is drawn do what it says, and
// one reference picture of the whole window per page.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "data/apppages.h"
#include "shell/appadmin.h"
#include "audio/cvn_input.h"
#include "eartraining/cvn_te_frame.h"
#include "eartraining/cvn_zqkt.h"
#include "home/cvn_home.h"
#include "home/cvn_home_courses.h"
#include "home/cvn_home_drills.h"
#include "home/cvn_translator.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_keyboard2.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_comctrls.h"
#include "platform/editor/editor_text.h"
#include "platform/gui/gui_pushbutton.h"
#include "platform/html/htmlview.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_tabs.h"
#include "speedtraining/cvn_kxv.h"
#include "speedtraining/cvn_kxv_settings.h"
#include "tests/app/program_window.h"
#include "tests/support/image_compare.h"
#include "ui/appbuttons.h"
#include "ui/appcolors.h"
#include "ui/appdrawgrid.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"
#include "ui/cvn_volumeknob.h"

namespace {

using apptest::ProgramWindow;

// Text is drawn by the system's fonts: a little room for its edges.
const cvntest::ImageTolerance kWindowTolerance{48, 0.002};

std::string Golden(const std::string& name) { return "tests/app/golden/" + name + ".png"; }

class Window : public ProgramWindow {};

TEST_F(Window, TheHomeTabShowsItsMenuAndTheCourseList) {
  TCvnHome* home = Home();
  ASSERT_NE(home, nullptr);
  ASSERT_NE(Courses(), nullptr);
  EXPECT_EQ(home->CurrentItem, miCourses);
  ExpectShown({{home->FHV, "the user line"},
               {home->DG_MainMenu, "the menu"},
               {Courses()->DG_Courses, "the course list"},
               {Courses()->FHV, "the course preview"}});
  EXPECT_TRUE(cvntest::MatchesGolden(Grab(), Golden("home_courses"), kWindowTolerance));

  // A click on a menu row opens its page beside the menu.
  Click(MenuRow(miSettings));
  ASSERT_EQ(home->CurrentItem, miSettings);
  TCvnFrame* settings = home->PAGE(miSettings);
  ASSERT_NE(settings, nullptr);
  ExpectShown({{home->DG_MainMenu, "the menu"}, {settings->FHV, "the settings page"}});
  EXPECT_FALSE(Courses()->Showing());
  Click(MenuRow(miAccount));
  EXPECT_EQ(home->CurrentItem, miAccount);
  ExpectShown({{home->PAGE(miAccount)->FHV, "the account page"}});
  Click(MenuRow(miCourses));
  EXPECT_EQ(home->CurrentItem, miCourses);
  ExpectShown({{Courses()->DG_Courses, "the course list"}});

  // A click on a course row previews it.
  Click(Row(Courses()->DG_Courses, 1));
  EXPECT_EQ(Courses()->DG_Courses->Tag, 1);
}

// The course list by the keyboard, judged on the window's picture: at the
// start Down moves the selection; Up and Down leave one row painted as
// selected, also with the pointer resting on the row it left; Return opens
// the selected course as a double click does; Tab moves the focus from the
// list to the preview, the user line and the menu and back, each showing it.
TEST_F(Window, TheCourseListAnswersTheKeyboard) {
  TCvnDrawGrid* list = Courses()->DG_Courses;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GETII(), 0);
  // The rows painted apart from the list's ground (selected, or tinted as
  // under the pointer), seen near each row's right end.
  const auto selectedRows = [&] {
    const QImage img = Grab();
    const auto qrgb = [](TColor c) {
      const auto v = static_cast<uint32_t>(ColorToRGB(c));
      return qRgb(v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF);
    };
    std::vector<int32_t> rows;
    for (int32_t row = 0; row < list->RowCount(); ++row) {
      const QPoint at(RectOf(list).right() - 12, Row(list, row).y());
      const QRgb p = img.pixel(at) | 0xFF000000u;
      if (p != (qrgb(CLTHEMELISTBG) | 0xFF000000u)) rows.push_back(row);
      if (p != (qrgb(CLTHEMELISTBG) | 0xFF000000u) && p != (qrgb(CLTHEMELISTSELBG) | 0xFF000000u))
        ADD_FAILURE() << "row " << row << " is tinted";
    }
    return rows;
  };
  Key(Qt::Key_Down);
  EXPECT_EQ(list->GETII(), 1) << "Down at the start moved nothing";
  EXPECT_EQ(selectedRows(), std::vector<int32_t>{1});

  Click(Row(list, 3));
  ASSERT_EQ(list->GETII(), 3);
  Key(Qt::Key_Up);
  EXPECT_EQ(list->GETII(), 2);
  EXPECT_EQ(selectedRows(), std::vector<int32_t>{2}) << "after Up, the pointer still on row 3";
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(list->GETII(), 4);
  EXPECT_EQ(selectedRows(), std::vector<int32_t>{4}) << "after Down twice";
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Up);
  ASSERT_EQ(list->GETII(), 1);
  EXPECT_EQ(selectedRows(), std::vector<int32_t>{1});
  EXPECT_EQ(Courses()->DG_Courses->Tag, 1) << "the preview does not follow the keys";

  // Return: Pelmora's tab.
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] {
    auto* kxv = Page<TCvnKXV>();
    return kxv && kxv->Showing();
  })) << "Return did not open the selected course";
  Key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(WaitFor([&] { return Courses()->Showing(); }));
  Settle(300);
  ASSERT_TRUE(list->Focused()) << "the course list lost the keys";

  // Tab: each control it reaches shows the focus, and the focus comes round.
  struct Stop {
    const TControl* control;
    const char* name;
  };
  const std::vector<Stop> stops = {{Courses()->FHV, "the preview"},
                                   {Home()->FHV, "the user line"},
                                   {Home()->DG_MainMenu, "the menu"},
                                   {list, "the course list"}};
  QWidget* window = ProgramWindow::Window();
  QTest::mouseMove(window->windowHandle(), QPoint(window->width() - 2, window->height() - 2));
  Settle(200);
  // Each stop as it looks with the focus, then after the next Tab.
  QImage focused;
  for (size_t i = 0; i <= stops.size(); ++i) {
    Key(Qt::Key_Tab);
    if (i > 0) {
      SCOPED_TRACE(stops[i - 1].name);
      EXPECT_NE(Grab().copy(RectOf(stops[i - 1].control)), focused) << "the focus does not show";
    }
    if (i == stops.size()) break;
    SCOPED_TRACE(stops[i].name);
    ASSERT_TRUE(stops[i].control->Widget()->hasFocus()) << "Tab did not reach it";
    focused = Grab().copy(RectOf(stops[i].control));
  }
}

TEST_F(Window, TheSpeedTrainerShowsItsBarOverTheFretboardAndItsCoursePage) {
  TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  ExpectShown({{kxv->pnlButtons, "the button bar"},
               {kxv->btnCourse, "Course"},
               {kxv->btnProfile, "Profile"},
               {kxv->btnDrills, "Drills"},
               {kxv->btnSolo, "Solo"},
               {kxv->btnASC, "Media"},
               {kxv->btnPlay, "Play"},
               {kxv->btnHold, "Hold"},
               {kxv->KnobLead, "the Lead knob"},
               {kxv->KnobMM, "the MM knob"},
               {kxv->KnobMedia, "the Media knob"},
               {kxv->btnSettings, "the settings button"},
               {kxv->Axe, "the fretboard"},
               {kxv->FCourseList, "the course list"},
               {kxv->FHV, "the course page"}});
  EXPECT_FALSE(kxv->SoloHV->Showing());
  // The bar lies above the fretboard, the course page beside its list.
  EXPECT_LE(RectOf(kxv->pnlButtons).bottom(), RectOf(kxv->Axe).top());
  EXPECT_LE(RectOf(kxv->FCourseList).right(), RectOf(kxv->FHV).left());
  EXPECT_TRUE(cvntest::MatchesGolden(Grab(), Golden("kxv_course"), kWindowTolerance));

  // The settings button shows the settings frame over the page, and takes
  // it away again.
  Click(CentreOf(kxv->btnSettings));
  ASSERT_TRUE(WaitFor([&] { return kxv->Settings && kxv->Settings->Showing(); }));
  EXPECT_TRUE(Shown(kxv->Settings, "the settings frame"));
  Click(CentreOf(kxv->btnSettings));
  EXPECT_TRUE(WaitFor([&] { return !kxv->Settings->Showing(); }));

  // The Solo view shows the solo's score in place of the course page.
  Click(CentreOf(kxv->btnSolo));
  ASSERT_TRUE(WaitFor([&] { return kxv->SoloHV->Showing(); }));
  EXPECT_TRUE(Shown(kxv->SoloHV, "the solo's score"));
  EXPECT_FALSE(kxv->FHV->Showing());
  Click(CentreOf(kxv->btnCourse));
  EXPECT_TRUE(WaitFor([&] { return kxv->FHV->Showing() && !kxv->SoloHV->Showing(); }));
}

// Every page of the course text has its row, the last one too: "Keeping at
// It" follows a page marked for no head or foot line, and a click on its
// row shows it.
TEST_F(Window, TheSpeedTrainersCourseListListsEveryPage) {
  TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  TCvnDrawGrid* list = kxv->FCourseList;
  int32_t row = -1;
  for (int32_t i = 0; i < list->GETCOUNT(); ++i)
    if (_S_PAGE_TITLE("kxv_course", i) == "Keeping at It") row = i;
  ASSERT_GE(row, 0) << "the course list has no row \"Keeping at It\" among " << list->GETCOUNT();
  EXPECT_EQ(row, list->GETCOUNT() - 1) << "the last page is not the last row";
  Click(Row(list, row));
  auto* admin = dynamic_cast<TCvnAppAdmin*>(kxv->ADMIN());
  ASSERT_NE(admin, nullptr);
  EXPECT_TRUE(WaitFor([&] { return admin->GETCOURSEPAGE() == row; })) << "the row opened no page";
  EXPECT_TRUE(WaitFor([&] {
    return kxv->FHV->DocumentSource().find("Short sessions every day") != std::string::npos;
  })) << "the page does not show";
  EXPECT_EQ(list->GETII(), row);
}

// A push button of a page with an onclick text runs the command when the
// user clicks it: here it opens another course page.
TEST_F(Window, AButtonOfAPageRunsItsOnClickCommand) {
  TCvnKXV* kxv = OpenCourse<TCvnKXV>(1);
  ASSERT_NE(kxv, nullptr);
  auto* admin = dynamic_cast<TCvnAppAdmin*>(kxv->ADMIN());
  ASSERT_NE(admin, nullptr);
  ASSERT_NE(admin->GETCOURSEPAGE(), 3);
  kxv->FHV->LOADME("<p>A page with a button:</p><input type=button name=go value=\"Go on\" "
                   "onclick=\"cvn:course_page=3\">");
  Settle(300);
  QWidget* button = Field(kxv->FHV, "go");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible()) << "the button does not show";
  Click(CentreOfWidget(button));
  EXPECT_TRUE(WaitFor([&] { return admin->GETCOURSEPAGE() == 3; })) << "the click ran no command";
  EXPECT_TRUE(WaitFor([&] { return kxv->FCourseList->GETII() == 3; }));
}

TEST_F(Window, TheEarTrainerShowsItsTopBarKeyboardAndSideBarAroundItsPage) {
  TCvnZQKT* zqkt = OpenCourse<TCvnZQKT>(0);
  ASSERT_NE(zqkt, nullptr);
  ExpectShown({{zqkt->pnlButtons, "the top bar"},
               {zqkt->MAINBUTTON(0), "Course"},
               {zqkt->MAINBUTTON(3), "Lines"},
               {zqkt->MAINBUTTON(6), "NOC"},
               {zqkt->MAINBUTTON(8), "Start"},
               {zqkt->KnobQ, "the question knob"},
               {zqkt->KnobA, "the answer knob"},
               {zqkt->Keyboard, "the keyboard"},
               {zqkt->pnlSideBar, "the side bar"},
               {zqkt->FNoteInput, "the note input"},
               {zqkt->FCourseList, "the course list"},
               {zqkt->FHV, "the course page"}});
  EXPECT_LE(RectOf(zqkt->pnlButtons).bottom(), RectOf(zqkt->Keyboard).top());
  EXPECT_LE(RectOf(zqkt->Keyboard).bottom(), RectOf(zqkt->FHV).top());
  EXPECT_TRUE(cvntest::MatchesGolden(Grab(), Golden("zqkt_course"), kWindowTolerance));

  // Lines: the melodic-line trainer takes the course page's place, with its
  // mode buttons in the side bar.
  Click(CentreOf(zqkt->MAINBUTTON(3)));
  ASSERT_TRUE(WaitFor([&] { return zqkt->ACTIVEFRAME() && zqkt->ACTIVEFRAME()->Showing(); }));
  Settle(500);
  EXPECT_FALSE(zqkt->FHV->Showing());
  ExpectShown({{zqkt->ACTIVEFRAME(), "the trainer"},
               {zqkt->pnlModes, "the mode buttons"},
               {zqkt->ModeButtons[1], "the first mode"},
               {zqkt->MAINBUTTON(8), "Start"},
               {zqkt->Keyboard, "the keyboard"}});
  EXPECT_TRUE(cvntest::MatchesGolden(Grab(), Golden("zqkt_lines"), kWindowTolerance));
  Click(CentreOf(zqkt->MAINBUTTON(0)));
  EXPECT_TRUE(WaitFor([&] { return zqkt->FHV->Showing(); }));
  EXPECT_TRUE(Shown(zqkt->FHV, "the course page again"));
}

TEST_F(Window, TheDrillsPageShowsItsButtonAndListAndTheWizardOnlyWhenAsked) {
  Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  TCvnHome* home = Home();
  ASSERT_EQ(home->CurrentItem, miDrills);
  auto* drills = dynamic_cast<TCvnHomeDrills*>(home->PAGE(miDrills));
  ASSERT_NE(drills, nullptr);
  ExpectShown({{home->DG_MainMenu, "the menu"},
               {drills->Button1, "New drill"},
               {drills->LV, "the list of drills"}});
  EXPECT_FALSE(drills->FHV && drills->FHV->Showing()) << "the wizard shows unasked";
  EXPECT_TRUE(cvntest::MatchesGolden(Grab(), Golden("home_drills"), kWindowTolerance));
  // New drill: the wizard's first step in place of the list.
  Click(CentreOf(drills->Button1));
  ASSERT_TRUE(WaitFor([&] { return drills->FHV && drills->FHV->Showing(); }));
  EXPECT_TRUE(Shown(drills->FHV, "the wizard"));
}

TEST_F(Window, TheTranslatorShowsItsGridsAndEditors) {
  ASSERT_NE(CVNADMIN->OPENTAB("Translator", true), nullptr);
  TCvnTtranslator* tr = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    tr = Page<TCvnTtranslator>();
    return tr && tr->Showing();
  }));
  Settle(500);
  ExpectShown({{tr->DGModules, "the module grid"},
               {tr->DGStrings, "the strings"},
               {tr->SESource, "the English text"},
               {tr->SETranslation, "the translation"}});
  EXPECT_TRUE(cvntest::MatchesGolden(Grab(), Golden("translator"), kWindowTolerance));
}

// The dark theme, stored before the start.
class DarkWindow : public Window {
protected:
  std::string InitialConfig() const override {
    return "<config>\n\t<options>\n\t\t<theme>dark</theme>\n\t</options>\n</config>\n";
  }
};

TEST_F(DarkWindow, TheHomeTabFollowsTheDarkTheme) {
  ExpectShown({{Home()->DG_MainMenu, "the menu"}, {Courses()->DG_Courses, "the course list"}});
  EXPECT_TRUE(cvntest::MatchesGolden(Grab(), Golden("home_courses_dark"), kWindowTolerance));
}

}  // namespace
