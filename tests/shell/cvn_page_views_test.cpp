// The page's course list (loading, opening a course page by click or link,
// stepping through the course by keys, its picture) and the views it hosts
// through the services (fretboard, keyboard, note-input panel) with the
// fretboard's height rule.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "data/apppages.h"
#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/html/htmlview.h"
#include "shell/appadmin.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "shell/cvn_tabs.h"
#include "tests/shell/shell_log.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"
#include "tests/support/widget_events.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace {

// Fourteen pages; 0, 5 and 12 are chapter titles.
std::string CourseText() {
  std::string pages, strings;
  for (int i = 0; i < 14; ++i) {
    const std::string n = std::to_string(i);
    const bool chapter = i == 0 || i == 5 || i == 12;
    // Page i takes its title from string i + 1, and the strings are built in step with the pages:
    // page 5 has t="6" and string 6 reads "Chapter 5". The mark o="C" makes it a chapter title.
    pages += "<p" + n + " id=\"p" + n + "\" t=\"" + std::to_string(i + 1) + "\"" +
             (chapter ? " o=\"C\"" : "") + "><ps><x t=\"100\"/></ps></p" + n + ">";
    strings += "<s" + std::to_string(i + 1) + ">" + (chapter ? "Chapter " : "Page ") + n + "</s" +
               std::to_string(i + 1) + ">";
  }
  // String 100 is the body text that all the pages share.
  return "<zqkt_course content=\"pages\"><pages>" + pages + "</pages><strings><eng>" + strings +
         "<s100>Words.</s100></eng></strings></zqkt_course>";
}

// An administrator that keeps its file names under a folder given by the test and ignores the
// calls to UPDATEUI.
class TzqktAdmin : public TCvnAppAdmin {
public:
  TzqktAdmin(TComponent* owner, std::string folder) : TCvnAppAdmin(owner), folder_(std::move(folder)) {}
  std::string DATAFILENAME(const std::string& kind) override {
    // Any kind other than "sync" gets the same name, x.cfg.
    return folder_ + (kind == "sync" ? "x.sync" : "x.cfg");
  }
  void UPDATEUI(int32_t, int64_t) override {}

private:
  std::string folder_;
};

// A page whose body is long enough to scroll, recording what reaches it.
class CoursePage : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
  void ONLOADHV(std::vector<std::string>& lines) override {
    ++loads;
    for (int i = 0; i < 120; ++i) lines.push_back("<p>line " + std::to_string(i) + "</p>");
  }
  int64_t UPDATEUI(TObject* sender, int32_t code, int64_t value) override {
    updates.emplace_back(code, value);
    // The loading state is noted with the call, so a test can tell whether the page was told
    // during the load or after it.
    loadingAtUpdate.push_back(ISLOADING());
    return 0;
  }
  // Answered from a flag, so that a test can switch the course keys off without taking the course
  // away.
  bool ISCOURSEOPEN() override { return courseOpen; }
  void AXERESIZE(TObject* sender) override {
    // Noted before the base applies its height rule. When the rule changes the height, the resize
    // this causes comes back here as a further entry.
    resizes.push_back(ISLOADING());
    TCvnFrame::AXERESIZE(sender);
  }
  bool courseOpen = true;
  int loads = 0;
  std::vector<std::pair<int32_t, int64_t>> updates;
  std::vector<bool> loadingAtUpdate;
  std::vector<bool> resizes;
};

class PageViewsTest : public ::testing::Test {
protected:
  void SetUp() override {
    log = std::make_unique<shelltest::TestLog>(tmp.Sub("logs"));
    // No service is set at the start; a test installs the ones it needs, and the rest stay empty.
    CVNSERVICES = {};
    SETPROCESSMESSAGESHOOK([] { platform::Application().ProcessMessages(); });
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 700, 600);
    platform::Application().SetMainForm(form.get());
    form->Show();
    page = TCvnFrame::CREATE<CoursePage>(form.get());
    page->SHOW();
    Pump();
  }
  void TearDown() override {
    if (page) RELEASEFRAME(page);
    page = nullptr;
    platform::Application().SetMainForm(nullptr);
    form.reset();
    SETPROCESSMESSAGESHOOK(nullptr);
    delete THEAPPSTRINGS;
    // The services set by the tests are lambdas that refer to the test's local variables, so they
    // must not outlive it.
    CVNSERVICES = {};
  }
  // The course text in the string store and the page's administrator at
  // course page 3.
  TzqktAdmin* WithCourse(const std::string& text = CourseText()) {
    // The string store has to be running before the course can be added to it.
    _S_SYSTEM_INIT(nullptr, nullptr, "", "en", 0);
    TXmlFilePtr<TXmlFile> unit(new TXmlFile());
    unit->SETSOURCE(text);
    // The name must be set before the move into the store gives the unit away; it is the name by
    // which the page titles are asked for later.
    unit->Name = "zqkt_course";
    EXPECT_TRUE(THEAPPSTRINGS->ADD(std::move(unit)));
    auto* admin = TAppAdmin::CREATE<TzqktAdmin>(page, tmp.Sub("courses"));
    // Set before the list is made, which is why the list starts on row 3.
    admin->SETCOURSEPAGE(3);
    return admin;
  }
  // A course list in a panel on the left and the page's view beside it.
  TCvnDrawGrid* CourseList() {
    auto* side = new TPanel(page);
    side->SetParent(page);
    side->SetAlign(alLeft);
    side->SetWidth(200);
    page->CREATEMYHV();
    page->FHV->SetAlign(alClient);
    TCvnDrawGrid* list = page->DG_CREATECOURSE(side, true);
    page->LOADHV();
    // Lets the messages of the set-up pass before the counter is cleared, so that loads counts
    // just what the test itself causes.
    Pump();
    page->loads = 0;
    return list;
  }
  void Pump(int n = 6) {
    for (int i = 0; i < n; ++i) {
      QCoreApplication::sendPostedEvents();
      platform::Application().ProcessMessages();
    }
  }

  cvntest::TempDir tmp;
  std::unique_ptr<shelltest::TestLog> log;
  std::unique_ptr<TForm> form;
  CoursePage* page = nullptr;
};

// ------------------------------------------------------------ course list

TEST_F(PageViewsTest, CourseListHoldsTheCourseWithItsChapters) {
  WithCourse();
  TCvnDrawGrid* list = CourseList();
  ASSERT_EQ(page->FCourseList, list);
  EXPECT_EQ(list->Owner(), page);
  EXPECT_EQ(list->Align(), alClient);
  EXPECT_EQ(list->SizeMode, 3);
  // The rows of the chapter titles, with a comma at both ends, so that a search for ",2," does not
  // hit 12.
  EXPECT_EQ(list->StaticRows, ",0,5,12,");
  EXPECT_EQ(list->GETCOUNT(), 14);
  EXPECT_EQ(list->GETII(), 3);
  EXPECT_TRUE(list->HotTrack);
  EXPECT_EQ(list->BorderSpacing(), (TControlBorderSpacing{8, 10, 0, 8, 0}));
  EXPECT_FALSE(page->ISLOADING());
  EXPECT_EQ(page->Tag, 0);
  // Without an administrator the list is empty.
  auto* other = TCvnFrame::CREATE<CoursePage>(form.get());
  TCvnDrawGrid* empty = other->DG_CREATECOURSE(other, false);
  EXPECT_EQ(empty->GETCOUNT(), 0);
  EXPECT_FALSE(empty->Visible());
  // Without an administrator there is nowhere to store a course page, so nothing is opened.
  EXPECT_FALSE(other->OPENCOURSEPAGE(2));
  RELEASEFRAME(other);
}

// A page marked "I" (left out of the head and foot lines) keeps its row,
// and so do the pages after it; a page marked "D" belongs to no row.
TEST_F(PageViewsTest, CourseListHasARowForEveryPageAnIndexReaches) {
  std::string text = CourseText();
  // Picks out page 6, whose title is string 7, to give it the mark "I" behind its other
  // attributes.
  const std::string sixth = " id=\"p6\" t=\"7\"";
  text.replace(text.find(sixth), sixth.size(), sixth + " o=\"I\"");
  // A replacement of length 0 is an insertion: the help page goes in behind the last numbered
  // page, with string 90 as its title.
  text.replace(text.find("</pages>"), 0, "<help id=\"help\" t=\"90\" o=\"D\"><ps><x t=\"100\"/></ps></help>");
  text.replace(text.find("<s100>"), 0, "<s90>Help</s90>");
  WithCourse(text);
  TCvnDrawGrid* list = CourseList();
  ASSERT_EQ(list->GETCOUNT(), 14);
  EXPECT_EQ(_S_PAGE_TITLE("zqkt_course", 6), "Page 6");
  EXPECT_EQ(_S_PAGE_TITLE("zqkt_course", 13), "Page 13");
  EXPECT_EQ(list->StaticRows, ",0,5,12,");
  // Index 13 still means row 13: neither the marked page before it nor the help page has shifted
  // the count.
  EXPECT_TRUE(page->OPENCOURSEPAGE(13));
  EXPECT_EQ(list->GETII(), 13);
}

TEST_F(PageViewsTest, OpeningACoursePageStoresSelectsAndLoadsItOnce) {
  TzqktAdmin* admin = WithCourse();
  TCvnDrawGrid* list = CourseList();
  EXPECT_TRUE(page->OPENCOURSEPAGE(7));
  EXPECT_EQ(admin->GETCOURSEPAGE(), 7);
  EXPECT_EQ(list->GETII(), 7);
  // The list's Tag holds the open course page plus one: 8 for page 7, and 10 for page 9 further
  // down.
  EXPECT_EQ(list->Tag, 8);
  EXPECT_EQ(page->loads, 1);
  EXPECT_FALSE(page->ISLOADING());
  Pump();
  EXPECT_TRUE(page->updates.empty());  // no pick of the list
  EXPECT_EQ(page->loads, 1);
  page->loads = 0;
  // The open page and a chapter title change nothing.
  for (int32_t p : {7, 5}) {
    EXPECT_FALSE(page->OPENCOURSEPAGE(p)) << p;
    EXPECT_EQ(admin->GETCOURSEPAGE(), 7);
    EXPECT_EQ(list->GETII(), 7);
    EXPECT_EQ(list->Tag, 8);
    EXPECT_EQ(page->loads, 0);
    EXPECT_FALSE(page->ISLOADING());
  }
  // A link to a course page reaches the showing page.
  EXPECT_TRUE(admin->ONCMD("cvn:course_page=9"));
  EXPECT_EQ(admin->GETCOURSEPAGE(), 9);
  EXPECT_EQ(list->Tag, 10);
}

TEST_F(PageViewsTest, ClickOnARowOpensItsPageAndTellsThePage) {
  TzqktAdmin* admin = WithCourse();
  TCvnDrawGrid* list = CourseList();
  page->updates.clear();
  // The grid's widget is a scroll area, whose rows are painted on its viewport and take their
  // clicks there.
  QWidget* view = static_cast<QAbstractScrollArea*>(list->Widget())->viewport();
  const int32_t rowHeight = list->GETITEMHEIGHT();
  // The middle of row 8, counted from the top of an unscrolled list: with rows 20 high that is 8 *
  // 20 + 10 = 170.
  cvntest::Click(view, 20, 8 * rowHeight + rowHeight / 2);
  Pump();
  EXPECT_EQ(admin->GETCOURSEPAGE(), 8);
  EXPECT_EQ(list->Tag, 9);
  EXPECT_EQ(page->loads, 1);
  ASSERT_FALSE(page->updates.empty());
  // A pick by the user sends 2130 with the page number, unlike OPENCOURSEPAGE, which sends
  // nothing. It arrives while the page still counts as loading.
  EXPECT_EQ(page->updates.front(), std::make_pair(2130, int64_t{8}));
  EXPECT_TRUE(page->loadingAtUpdate.front());
  EXPECT_FALSE(page->ISLOADING());
  // While the page is loading a pick is ignored.
  page->updates.clear();
  // Held until the queue has run, as the pick may be handled there. The list may move to row 10,
  // but the course stays on page 8.
  page->FLoading = 1;
  list->SETII(10);
  Pump();
  page->FLoading = 0;
  EXPECT_EQ(admin->GETCOURSEPAGE(), 8);
  EXPECT_TRUE(page->updates.empty());
}

TEST_F(PageViewsTest, PageKeysScrollTheViewThenStepTheList) {
  TzqktAdmin* admin = WithCourse();
  TCvnDrawGrid* list = CourseList();
  THtmlViewer* v = page->FHV;
  const int32_t r = v->VScrollBarRange();
  const int32_t h = v->Height();
  // Leaves room for the three steps down without meeting the end, where a key would step the list
  // instead. For a view 500 high they lead to 450, 495 and 945; the steps up then lead to 900, 450
  // and 0.
  ASSERT_GT(r, 3 * h);
  // Down: the view by its height less 50, then by 45.
  EXPECT_TRUE(page->ONPAGEDN());
  EXPECT_EQ(v->VScrollBarPosition(), h - 50);
  EXPECT_TRUE(page->ONCOURSEDN());
  EXPECT_EQ(v->VScrollBarPosition(), h - 50 + 45);
  EXPECT_TRUE(page->ONCOURSESPACE());
  EXPECT_EQ(v->VScrollBarPosition(), 2 * h - 100 + 45);
  // Up: back by 45, then a page, never below 0.
  EXPECT_TRUE(page->ONCOURSEUP());
  EXPECT_TRUE(page->ONPAGEUP());
  EXPECT_TRUE(page->ONPAGEUP());
  EXPECT_EQ(v->VScrollBarPosition(), 0);
  // At the top the list steps back a row, which opens that page.
  EXPECT_TRUE(page->ONPAGEUP());
  // The list moves at once, but the page it picks is opened by way of the queue.
  Pump();
  EXPECT_EQ(list->GETII(), 2);
  EXPECT_EQ(admin->GETCOURSEPAGE(), 2);
  // At the end of the view the list steps on a row.
  v->SetVScrollBarPosition(v->VScrollBarRange());
  EXPECT_TRUE(page->ONCOURSEDN());
  Pump();
  EXPECT_EQ(admin->GETCOURSEPAGE(), 3);
  // On the last row at the end of the view the key passes on.
  page->OPENCOURSEPAGE(13);
  Pump();
  v->SetVScrollBarPosition(v->VScrollBarRange());
  // False tells the caller that the key was not used: the view can't scroll further and there is
  // no row after 13.
  EXPECT_FALSE(page->ONPAGEDN());
  EXPECT_FALSE(page->ONCOURSESPACE());
  EXPECT_FALSE(page->ONCOURSEDN());
  // No open course: nothing.
  page->courseOpen = false;
  v->SetVScrollBarPosition(0);
  EXPECT_FALSE(page->ONPAGEDN());
  EXPECT_FALSE(page->ONCOURSEUP());
  EXPECT_EQ(v->VScrollBarPosition(), 0);
}

TEST_F(PageViewsTest, ActivatingThePageFixesTheListsColour) {
  WithCourse();
  TCvnDrawGrid* list = CourseList();
  list->SETUSETHEME(true);
  // Goes past the list's own colour handling to the base class. The exclusive or with a value
  // other than zero makes sure that the colour differs from the right one, so the check below
  // can't pass by chance.
  list->TAppDrawGrid::SetColor(CLTHEMELISTBG ^ 0x102030);
  // Hiding and showing again makes the page active anew, which is when the colour is put right.
  page->HIDE();
  page->SHOW();
  Pump();
  EXPECT_EQ(list->TDrawGrid::Color(), CLTHEMELISTBG);
}

TEST_F(PageViewsTest, CourseListPicture) {
  WithCourse();
  // Set before the list is made, as the list works out its shades from the page's theme colour:
  // lighter for the row under the mouse, darker for the selected one.
  page->FThemeColor = 0x996600;
  TCvnDrawGrid* list = CourseList();
  ASSERT_EQ(list->ColorsBG[isHot], LIGHTEN(0x996600, 85));
  ASSERT_EQ(list->ColorsFG[isSelected], DARKEN(0x996600, 60));
  list->SetTopRow(0);
  QWidget* view = static_cast<QAbstractScrollArea*>(list->Widget())->viewport();
  view->grab();  // the first paint takes the width
  // Seven whole rows from the top, so the picture does not depend on the height of the list. They
  // hold the selected row 3 and the chapter titles 0 and 5.
  const QImage img = view->grab().toImage().copy(0, 0, view->width(), 7 * list->GETITEMHEIGHT());
  EXPECT_TRUE(cvntest::MatchesGolden(img, "tests/shell/golden/course_list.png", {96, 0.02}));
}

// ------------------------------------------------------------ hosted views

TEST_F(PageViewsTest, FretboardIsPlacedAndHeldByItsRule) {
  std::vector<std::pair<TControl*, TXMLNode*>> asked;
  // A plain panel stands for the fretboard, since the test is about where the page puts it, how it
  // sizes it and what it asks for.
  CVNSERVICES.CreateAxe = [&](TCvnFrame* p, TControl* parent, TXMLNode* instrument) -> TControl* {
    asked.emplace_back(parent, instrument);
    auto* axe = new TPanel(p);
    axe->SetParent(parent);
    return axe;
  };
  // On the page itself: at the top, its height ruled.
  TControl* axe = page->CREATEAXE(nullptr, true);
  ASSERT_NE(axe, nullptr);
  EXPECT_EQ(page->FAxe, axe);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, page);
  EXPECT_EQ(asked[0].second, nullptr);  // not a module: no instrument
  EXPECT_EQ(axe->Align(), alTop);
  EXPECT_TRUE(axe->OnResize);
  // The rule: a page 600 high, a fretboard 1200 wide.
  page->SetAlign(alNone);
  page->SetBounds(0, 0, 1200, 600);
  struct Case {
    int32_t width, pageHeight, from, to;
  } cases[] = {{1200, 600, 100, 150}, {1200, 600, 300, 200}, {1200, 600, 170, 170},
               {300, 600, 50, 85},    {2000, 300, 100, 100}, {400, 200, 40, 80}};
  // On a page of 1200 by 600 the height is held between 150 and 200: 100 is raised, 300 is lowered
  // and 170 stays. The other cases show that the limits move with the page: at 300 by 600 a height
  // of 50 becomes 85.
  for (const Case& c : cases) {
    page->SetBounds(0, 0, c.width, c.pageHeight);
    // While the page counts as loading the rule does nothing, so the starting height stays as set
    // until the direct call below.
    page->FLoading = 1;
    axe->SetHeight(c.from);
    page->FLoading = 0;
    // Makes the direct call the first entry. It comes while the page is not loading, which is why
    // the loop below starts at 1.
    page->resizes.clear();
    page->AXERESIZE(axe);
    EXPECT_EQ(axe->Height(), c.to) << c.width << " " << c.pageHeight << " " << c.from;
    // The change's own resize finds the page loading.
    for (size_t i = 1; i < page->resizes.size(); ++i) EXPECT_TRUE(page->resizes[i]);
    EXPECT_FALSE(page->ISLOADING());
  }
  // Nothing while loading.
  page->FLoading = 1;
  axe->SetHeight(100);
  // Calls the base's rule directly, past the override that records.
  page->TCvnFrame::AXERESIZE(axe);
  EXPECT_EQ(axe->Height(), 100);
  page->FLoading = 0;
  // On a panel: filling it, no rule unless asked.
  auto* panel = new TPanel(page);
  panel->SetParent(page);
  TControl* second = page->CREATEAXE(panel, false);
  EXPECT_EQ(asked.back().first, panel);
  EXPECT_EQ(second->Align(), alClient);
  EXPECT_FALSE(second->OnResize);
}

TEST_F(PageViewsTest, ModuleFretboardGetsTheModulesInstrument) {
  TXMLNode* seen = nullptr;
  CVNSERVICES.CreateAxe = [&](TCvnFrame* p, TControl* parent, TXMLNode* instrument) -> TControl* {
    seen = instrument;
    auto* axe = new TPanel(p);
    axe->SetParent(parent);
    return axe;
  };
  auto tab = TXMLNode::CREATE<TTabInfo>("KXV");
  auto* module = TCvnModule::CREATEMODULE<TCvnModule>(tab.get());
  // The instrument has to exist before the fretboard is made, because CREATEAXE passes the
  // module's own node on to the service.
  module->CREATEMYINSTRUMENT();
  ASSERT_NE(module->INSTRUMENT(), nullptr);
  EXPECT_EQ(module->INSTRUMENT()->Name, "instrument");
  module->CREATEAXE(nullptr, false);
  EXPECT_EQ(seen, module->INSTRUMENT());
  RELEASEFRAME(module);
}

TEST_F(PageViewsTest, KeyboardAndNoteInputArePlaced) {
  // What either service was asked for. The keyboard leaves the module name empty, and the note
  // input leaves the range at 0.
  struct Asked {
    TCvnFrame* page;
    TControl* parent;
    int32_t low, high;
    std::string module;
  };
  std::vector<Asked> asked;
  CVNSERVICES.CreateKeyboard = [&](TCvnFrame* p, TControl* parent, int32_t low,
                                   int32_t high) -> TControl* {
    asked.push_back({p, parent, low, high, ""});
    auto* keys = new TPanel(p);
    keys->SetParent(parent);
    // Made hidden, so that its being visible afterwards can only be the work of CREATEVK.
    keys->SetVisible(false);
    return keys;
  };
  CVNSERVICES.CreateNoteInput = [&](TCvnFrame* p, TControl* parent,
                                    const std::string& module) -> TControl* {
    asked.push_back({p, parent, 0, 0, module});
    auto* panel = new TPanel(p);
    panel->SetParent(parent);
    return panel;
  };
  TControl* keys = page->CREATEVK(page, 24, 95);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(page->FKeyboard, keys);
  EXPECT_EQ(keys->Align(), alClient);
  EXPECT_TRUE(keys->Visible());
  // With no parent given the page itself is the parent.
  TControl* input = page->CREATENI(nullptr, alTop);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(page->FNoteInput, input);
  EXPECT_EQ(input->Align(), alTop);
  EXPECT_EQ(input->BorderSpacing().Around, 8);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].page, page);
  EXPECT_EQ(asked[0].parent, page);
  EXPECT_EQ(asked[0].low, 24);
  EXPECT_EQ(asked[0].high, 95);
  EXPECT_EQ(asked[1].parent, page);
  // The note input is asked for under the class name of the page it stands on.
  EXPECT_EQ(asked[1].module, page->ClassName());
}

TEST_F(PageViewsTest, WithoutTheServicesTheFieldsStayEmpty) {
  // SetUp has emptied the services, so each of the three calls returns null, leaves its field null
  // and logs a warning that names the service.
  EXPECT_EQ(page->CREATEAXE(nullptr, true), nullptr);
  EXPECT_EQ(page->CREATEVK(page, 24, 95), nullptr);
  EXPECT_EQ(page->CREATENI(page, alTop), nullptr);
  EXPECT_EQ(page->FAxe, nullptr);
  EXPECT_EQ(page->FKeyboard, nullptr);
  EXPECT_EQ(page->FNoteInput, nullptr);
  page->AXERESIZE(nullptr);  // no fretboard: nothing
  int warnings = 0;
  for (const std::string& line : log->Lines()) warnings += line.starts_with("WARNING: ") ? 1 : 0;
  // One for each call that found no service; the resize without a fretboard adds none.
  EXPECT_EQ(warnings, 3);
  EXPECT_NE(log->Text().find("CreateAxe"), std::string::npos);
  EXPECT_NE(log->Text().find("CreateNoteInput"), std::string::npos);
}

}  // namespace
