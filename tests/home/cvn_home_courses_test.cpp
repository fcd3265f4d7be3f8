// The Courses and Drills pages of the home tab: the course rows and their
// preview, single and double clicks (Ctrl keeping the tab in the
// background), courses this version does not contain, escaping of titles
// and codes, the preview hook, and the drill table with its double click.
#include "home/cvn_home_courses.h"
#include "home/cvn_home_drills.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>

#include "data/apppages.h"
#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "home/cvn_home.h"
#include "home/cvn_vkj.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_comctrls.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_tabs.h"
#include "shell/cvn_userdata.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/image_compare.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace hometest {
namespace {

// Uses the home tab's course and drill pages the way a user does, by selecting and double-clicking
// rows. StartHome must run first: it writes the user's files, starts the application and looks up
// the home module and its course page. Selecting a course renders its preview into the view, and
// the grid's Tag holds the row that preview belongs to, so tests compare Tag with the selection to
// see whether a preview was made. Openings are read from admin's tab count and current tab, or
// from the log.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CoursesPage : public shelltest::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    REGISTERCVNVKJ();
    INSTALLHOMEMODULE();
  }
  // The shift source is global and is cleared even if a test stopped early. The page pointer is
  // only dropped here, since this fixture does not release the page.
  void TearDown() override {
    platform::SetKeyboardShiftSource(nullptr);
    page = nullptr;
    AdminTest::TearDown();
  }
  void StartHome(const std::string& drills = "") {
    WriteData("users/u7/user.cfg", "<user><tabs><Home></Home></tabs></user>");
    // Written before Start, so the drill is on disk when the user's data is loaded.
    if (!drills.empty()) WriteData("users/u7/drills/WJN/d1.cvn3", drills);
    Start("<config><users active=\"u7\"><u7></u7></users></config>");
    APPSTARTING(false);
    home = CVNHOME();
    ASSERT_NE(home, nullptr);
    home->SetBounds(0, 0, 1000, 700);
    home->SHOW();
    page = dynamic_cast<TCvnHomeCourses*>(home->PAGE(miCourses));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->DG_Courses, nullptr);
  }
  // Fetches the lines from the page itself, so they reflect the current selection and language
  // even if the view has not been drawn again.
  std::string Preview() {
    std::vector<std::string> lines;
    page->ONLOADHV(lines);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
  }
  // Returns -1 for an unknown code, so callers assert the row before using it as an index.
  int32_t RowOf(const std::string& code) {
    for (int32_t r = 0; r < page->COURSECOUNT(); ++r)
      if (page->COURSE(r)->Name == code) return r;
    return -1;
  }
  std::string CurrentTab() {
    TTabInfo* tab = admin->CURRENTTAB();
    return tab ? tab->Name : std::string();
  }

  TCvnHome* home = nullptr;
  TCvnHomeCourses* page = nullptr;
};

TEST_F(CoursesPage, OneRowPerCourseTheFirstSelectedAndPreviewed) {
  StartHome();
  ASSERT_GT(page->COURSECOUNT(), 1);
  EXPECT_EQ(page->DG_Courses->Name(), "DG_Courses");
  EXPECT_EQ(page->DG_Courses->GETCOUNT(), page->COURSECOUNT());
  EXPECT_EQ(page->DG_Courses->GETII(), 0);
  EXPECT_EQ(CVNHOMECOURSES, page);
  for (int32_t r = 0; r < page->COURSECOUNT(); ++r)
    EXPECT_EQ(page->CALCCAPTION(r), admin->FUserCourses->GETUSERCOURSE(r)->GETTITLE());
  // The longest caption covers every title.
  for (int32_t r = 0; r < page->COURSECOUNT(); ++r)
    EXPECT_GE(page->DG_Courses->Canvas().TextWidth(page->DG_Courses->WidestText),
              page->DG_Courses->Canvas().TextWidth(page->CALCCAPTION(r)));
  EXPECT_TRUE(page->DG_Courses->WidestText.ends_with("    "));
  // The page shows with the module: its preview was rendered for row 0.
  EXPECT_EQ(page->DG_Courses->Tag, 0);
  ASSERT_NE(page->FHV, nullptr);
  EXPECT_TRUE(Has(page->FHV->DocumentSource(), "<h1>"));
}

TEST_F(CoursesPage, AContainedCourseShowsItsSummaryAndNeverOpenedShowsADash) {
  StartHome();
  int32_t row = -1;
  // The condition on row ends the loop at the first contained course; if there is none, row stays
  // -1 and the ASSERT below reports it.
  for (int32_t r = 0; r < page->COURSECOUNT() && row < 0; ++r)
    if (page->COURSE(r)->GETCVN3()) row = r;
  ASSERT_GE(row, 0);
  page->DG_Courses->SETII(row);
  const std::string html = Preview();
  const std::string code = page->COURSE(row)->Name;
  EXPECT_TRUE(Has(html, "<h1>" + page->COURSE(row)->GETTITLE() + "</h1>"));
  EXPECT_TRUE(Has(html, "<p>Version: 3.0"));
  EXPECT_TRUE(Has(html, "Last opened: &ndash;"));
  EXPECT_TRUE(Has(html, "href=\"cvn:open_tab=" + code + "\""));
  EXPECT_FALSE(Has(html, "not part of this version"));
}

TEST_F(CoursesPage, ACourseNotContainedShowsTheNoticeInstead) {
  StartHome();
  const int32_t row = RowOf("VKJ");
  ASSERT_GE(row, 0);
  // States what the test relies on: VKJ has a registered page class, yet it does not count as a
  // contained course.
  ASSERT_FALSE(page->COURSE(row)->GETCVN3());
  page->DG_Courses->SETII(row);
  const std::string html = Preview();
  EXPECT_TRUE(Has(html,
                  "<p>&nbsp;\n<p>VKJ is not part of this version of CVN 3.\n"
                  "<p>A double click still opens it, as an empty page.\n"));
  EXPECT_FALSE(Has(html, "Version: 3.0"));
  EXPECT_FALSE(Has(html, "Last opened:"));
  // In another language the notice is that language's, the code inserted.
  _S_LANGUAGE_SET("deu");
  EXPECT_TRUE(Has(Preview(), "<p>VKJ ist nicht Teil dieser Version von CVN 3.\n"));
  // The language is a global setting, so it is put back for the tests that follow.
  _S_LANGUAGE_SET("eng");
}

// The notice's unit carries both paragraphs in English and in every other
// language of the string tables, each keeping the code's place.
TEST_F(CoursesPage, TheNoticeIsTranslatedIntoEveryTableLanguage) {
  StartHome();
  TXMLNode* unit = _S_PAGE_UNIT("home_pages");
  ASSERT_NE(unit, nullptr);
  TXMLNode* strings = unit->FINDCHILD("strings");
  ASSERT_NE(strings, nullptr);
  std::vector<std::string> languages;
  for (TXMLNode* lang : strings->Children()) {
    SCOPED_TRACE(lang->Name);
    languages.push_back(lang->Name);
    // The first string must keep the {1} where the course code is inserted. The second takes no
    // value, so a brace in it would reach the page as it stands.
    EXPECT_TRUE(Has(lang->VAL("s1"), "{1}"));
    EXPECT_TRUE(Has(lang->VAL("s1"), "CVN 3"));
    EXPECT_FALSE(lang->VAL("s2").empty());
    EXPECT_FALSE(Has(lang->VAL("s2"), "{"));
  }
  // Compares the order too, so adding, dropping or moving a language in the table means changing
  // this list.
  EXPECT_EQ(languages,
            (std::vector<std::string>{"eng", "ita", "deu", "spa", "fra", "dut", "por", "rus", "jap",
                                      "kor", "tur", "ara", "heb", "ron", "ch1", "ch2"}));
}

TEST_F(CoursesPage, TitlesAndCodesAreEscaped) {
  StartHome();
  const int32_t row = RowOf("VKJ");
  ASSERT_GE(row, 0);
  TCvnUserCourse* course = page->COURSE(row);
  course->Obj = nullptr;  // the title is then the node's name
  course->Name = "V<b>&\"K";
  page->DG_Courses->SETII(row);
  const std::string html = Preview();
  EXPECT_FALSE(Has(html, "<b>"));
  EXPECT_TRUE(Has(html, "<h1>V&lt;b&gt;&amp;"));
  EXPECT_TRUE(Has(html, "<p>V&lt;b&gt;&amp;"));
  // The part after the quote is checked on its own, so the test does not fix how the quote is
  // written.
  EXPECT_TRUE(Has(html, "K is not part of this version of CVN 3."));
  course->Name = "VKJ";
}

TEST_F(CoursesPage, ASingleClickOnlyPreviewsADoubleClickOpensTheTab) {
  StartHome();
  const int32_t row = RowOf("VKJ");
  ASSERT_GE(row, 0);
  const int32_t tabs = admin->GETOPENTABCOUNT();
  // The second argument tells a double click from a single one; the same call with true opens the
  // tab further down.
  page->DG_Courses->SETITEMINDEX(row, false, true);
  Pump();
  EXPECT_EQ(page->DG_Courses->Tag, row);
  EXPECT_TRUE(Has(page->FHV->DocumentSource(), "VKJ is not part of this version of CVN 3."));
  EXPECT_EQ(admin->GETOPENTABCOUNT(), tabs);
  EXPECT_EQ(CurrentTab(), "Home");

  page->DG_Courses->SETITEMINDEX(row, true, true);
  Pump();
  EXPECT_EQ(admin->GETOPENTABCOUNT(), tabs + 1);
  EXPECT_EQ(CurrentTab(), "VKJ");
}

TEST_F(CoursesPage, ADoubleClickWithCtrlOpensTheTabInTheBackground) {
  StartHome();
  const int32_t row = RowOf("VKJ");
  ASSERT_GE(row, 0);
  const int32_t tabs = admin->GETOPENTABCOUNT();
  // The first click of the double click selects the row.
  page->DG_Courses->SETITEMINDEX(row, false, true);
  Pump();
  // Ctrl is simulated only for the second click and released right after the events have run. The
  // tab count still grows by one, but Home stays the current tab.
  platform::SetKeyboardShiftSource([] { return TShiftState{ssCtrl}; });
  page->DG_Courses->SETITEMINDEX(row, true, true);
  Pump();
  platform::SetKeyboardShiftSource(nullptr);
  EXPECT_EQ(admin->GETOPENTABCOUNT(), tabs + 1);
  EXPECT_EQ(CurrentTab(), "Home");
}

TEST_F(CoursesPage, TheHomeModulesHookRefreshesTheShownPreviewOnly) {
  StartHome();
  ASSERT_TRUE(HOMECOURSEPREVIEW);
  const int32_t row = RowOf("VKJ");
  ASSERT_GE(row, 0);
  // Moved while loading: no preview yet.
  ++page->FLoading;
  page->DG_Courses->SETII(row);
  --page->FLoading;
  EXPECT_NE(page->DG_Courses->Tag, row);
  home->REFRESHCOURSEPREVIEW();
  EXPECT_EQ(page->DG_Courses->Tag, row);
  EXPECT_TRUE(Has(page->FHV->DocumentSource(), "VKJ is not part of this version of CVN 3."));
  // A page that went clears the hook.
  home->OPENMENUITEM(miAccount);
  RELEASEFRAME(page);
  page = nullptr;
  EXPECT_EQ(CVNHOMECOURSES, nullptr);
  EXPECT_FALSE(HOMECOURSEPREVIEW);
}

TEST_F(CoursesPage, AfterASyncTheListIsReloadedAndPreviewed) {
  StartHome();
  // No row has this number, so a reload that skipped the preview would leave it in place and be
  // noticed.
  page->DG_Courses->Tag = -5;
  EXPECT_TRUE(page->RELOADSYNC());
  EXPECT_EQ(page->DG_Courses->GETCOUNT(), page->COURSECOUNT());
  EXPECT_EQ(page->DG_Courses->Tag, page->DG_Courses->GETII());
}

TEST_F(CoursesPage, TheCourseListsPicture) {
  StartHome();
  form->Show();
  CLTHEMEINIT("bright");
  TCvnDrawGrid* g = page->DG_Courses;
  // The theme and the selected row are fixed before drawing, as the picture depends on both.
  g->APPLYTHEME(1);
  g->FIXCOLOR(true);
  g->SETII(0);
  for (int i = 0; i < 15; ++i) platform::Application().ProcessMessages();
  QWidget* view = static_cast<QAbstractScrollArea*>(g->Widget())->viewport();
  view->grab();  // the first paint takes the width
  const QImage img = view->grab().toImage();
  ASSERT_FALSE(img.isNull());
  // Contained courses in full size, the others greyed and smaller.
  EXPECT_TRUE(cvntest::MatchesGolden(img, "tests/home/golden/home_courses_bright.png", {80, 0.03}));
}

// ------------------------------------------------------------ drills

std::string DrillText(const std::string& guid, const std::string& title) {
  // The guid returns in the tab's name as DRILL: followed by it, which is how the log checks below
  // recognise the drill.
  return "<WJN><info><type>WJN</type><guid>" + guid + "</guid><title>" + title +
         "</title></info><Instrument><name>Bass</name></Instrument></WJN>";
}

TEST_F(CoursesPage, TheDrillsPageListsTheUsersDrills) {
  StartHome(DrillText("WJN20240131174502517", "Scales and more"));
  home->OPENMENUITEM(miDrills);
  auto* drills = dynamic_cast<TCvnHomeDrills*>(home->PAGE(miDrills));
  ASSERT_NE(drills, nullptr);
  ASSERT_NE(drills->LV, nullptr);
  // The page has a table and a document view, and only the table may show while drills are listed.
  EXPECT_TRUE(drills->LV->Visible());
  EXPECT_FALSE(drills->FHV->Visible());
  EXPECT_EQ(drills->LV->ColumnCount(), 3);
  ASSERT_EQ(drills->LV->Count(), 1);
  EXPECT_EQ(drills->LV->Cell(0, 0), "WJN");
  EXPECT_EQ(drills->LV->Cell(0, 1), "00:00");
  EXPECT_EQ(drills->LV->Cell(0, 2), "Scales and more");
  EXPECT_EQ(drills->DRILL(0), admin->FDrills->GETDRILLS(0));
  // A row past the end gives null and not an error, which the double click relies on when a drill
  // has gone.
  EXPECT_EQ(drills->DRILL(1), nullptr);

  // A reload after a sync keeps one row per drill.
  EXPECT_TRUE(drills->RELOADSYNC());
  // The reload has to replace the rows; adding to them would give two here.
  EXPECT_EQ(drills->LV->Count(), 1);
}

TEST_F(CoursesPage, ADoubleClickOnADrillOpensItsTab) {
  StartHome(DrillText("WJN20240131174502517", "Scales"));
  home->OPENMENUITEM(miDrills);
  auto* drills = dynamic_cast<TCvnHomeDrills*>(home->PAGE(miDrills));
  ASSERT_NE(drills, nullptr);
  // Nothing selected: nothing opens.
  drills->LV->SetItemIndex(-1);
  drills->LVDBLCLICK(drills->LV);
  // The log keeps growing, so the absence must be checked before the double click that does open
  // the drill.
  EXPECT_FALSE(Has(log->Text(), "OpenTab begin DRILL:"));
  drills->LV->SetItemIndex(0);
  drills->LVDBLCLICK(drills->LV);
  EXPECT_TRUE(Has(log->Text(), "OpenTab begin DRILL:WJN20240131174502517"));
}

TEST_F(CoursesPage, ADrillRowWhoseDrillWentOpensNothing) {
  StartHome(DrillText("WJN20240131174502517", "Scales"));
  home->OPENMENUITEM(miDrills);
  auto* drills = dynamic_cast<TCvnHomeDrills*>(home->PAGE(miDrills));
  ASSERT_NE(drills, nullptr);
  ASSERT_EQ(drills->LV->Count(), 1);
  // Empties the drill list behind the table's back: the row is still there and can be selected,
  // but its drill no longer exists.
  admin->FDrills->CLEAR();
  EXPECT_EQ(drills->DRILL(0), nullptr);
  drills->LV->SetItemIndex(0);
  drills->LVDBLCLICK(drills->LV);
  EXPECT_FALSE(Has(log->Text(), "OpenTab begin DRILL:"));
}

}  // namespace
}  // namespace hometest
