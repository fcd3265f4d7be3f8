// The module administrator's pages: the page document and its load check,
// the template directives, course pages with their head and foot
// navigation and page width, the settings lists, the arrangement of the
// page's controls and the product commands.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/apppages.h"
#include "data/appresources.h"
#include "data/appstrings.h"
#include "foundation/appglobal.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_screen.h"
#include "platform/html/htmlview.h"
#include "ui/apppainter.h"
#include "shell/appadmin.h"
#include "shell/appnavigation.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "tests/shell/shell_log.h"
#include "ui/apphtml.h"
#include "tests/support/temp_dir.h"

namespace {

// Pages: 0 plain, 1 chapter title, 2 plain, 3 "I", 4 "U", a named "D"
// page, then the last, plain page.
const char* const COURSE = R"(<zqkt_course content="pages">
<pages>
<a id="p0" t="1"><ps><x t="10"/><x t="11" f="b"/><x t="19" f="reg"/></ps></a>
<b id="p1" t="2" o="C"><ps><x t="12"/></ps></b>
<c id="p2" t="3"><ps><x t="13"/></ps></c>
<d id="p3" t="4" o="I"><ps><x t="14"/></ps></d>
<e id="p4" t="5" o="U"><ps><x t="15" f="h3"/></ps></e>
<g id="named" t="6" o="D"><ps><x t="16"/></ps></g>
<f id="p5" t="7"><ps><x t="17"/><x t="18" f="i"/></ps></f>
</pages>
<strings><eng><s1>Start</s1><s2>Chapter</s2><s3>Middle</s3><s4>Inset</s4><s5>Untitled</s5>
<s6>Named</s6><s7>End</s7><s10>First words.</s10><s11>Bold words.</s11><s12>Chapter words.</s12>
<s13>Middle words.</s13><s14>Inset words.</s14><s15>Quiet head</s15><s16>Named words.</s16>
<s17>Last words.</s17><s18>Italic words.</s18><s19>Only with an account.</s19></eng></strings>
</zqkt_course>)";

// The last plain page is followed by a chapter title and an "I" page only.
const char* const RUN = R"(<run_course content="pages">
<pages>
<a id="p0" t="1"><ps><x t="10"/></ps></a>
<b id="p1" t="2"><ps><x t="10"/></ps></b>
<c id="p2" t="3" o="C"/>
<d id="p3" t="4" o="I"/>
<e id="p4" t="5" o="invalid"/>
</pages>
<strings><eng><s1>One</s1><s2>Two</s2><s3>Three</s3><s4>Four</s4><s5>Five</s5>
<s10>Words.</s10></eng></strings>
</run_course>)";

// Works over either administrator base, so the same recording serves TAppAdmin and TCvnAppAdmin.
// The overrides that call back name TAppAdmin directly, so an override of those two methods in a
// class between would be passed over.
template <class Base>
class Recording : public Base {
public:
  Recording(TComponent* owner, std::string folder) : Base(owner), folder_(std::move(folder)) {}
  // The kind "sync" gets its own name and any other kind gets x.cfg. The folder is joined as it
  // stands, with no separator added here.
  std::string DATAFILENAME(const std::string& kind) override {
    return folder_ + (kind == "sync" ? "x.sync" : "x.cfg");
  }
  // The base UPDATEUI runs during creation and loads the page "home". Left empty, it keeps loads
  // and fLastPage untouched until a test calls LOADHV.
  void UPDATEUI(int32_t, int64_t) override {}
  // Records the document before passing it on. LOADHV does not get here when the page is
  // unchanged, so the size of loads counts the real loads and its last entry is the document now
  // in the view.
  void LOADHTMLPAGE(THtmlViewer* view, const std::string& html) override {
    loads.push_back(html);
    TAppAdmin::LOADHTMLPAGE(view, html);
  }
  // A condition is asked for with its brackets and keyword, an insert by its bare name. That lets
  // "<if cond>" be false here while other names still reach the base.
  std::string GETRESOLVECALC(const std::string& name) override {
    asked.push_back(name);
    if (name == "<if cond>") return "0";
    if (name == "<if yes>") return "1";
    if (name == "known") return "K";
    return TAppAdmin::GETRESOLVECALC(name);
  }
  std::vector<std::string> loads;
  std::vector<std::string> asked;

private:
  std::string folder_;
};

// The class name is test data: the course id is made from the part between "T" and "Admin", so
// TzqktAdmin finds zqkt_course. Renaming the class cuts it off from its course.
class TzqktAdmin : public Recording<TCvnAppAdmin> {
public:
  using Recording::Recording;
};
// Paired by its name with the course run_course.
class TrunAdmin : public Recording<TCvnAppAdmin> {
public:
  using Recording::Recording;
};
// No unit called plain_course is ever added, so this class serves the tests that need no course
// and the one that needs a missing course.
class TplainAdmin : public Recording<TAppAdmin> {
public:
  using Recording::Recording;
};

// Its page body is the lines it is given.
class Pager : public Recording<TAppAdmin> {
public:
  using Recording::Recording;
  // Ignores the page name and appends to the lines, so a test changes the page by changing body
  // and calling LOADHV again.
  void ONLOADHV(const std::string&, std::vector<std::string>& lines) override {
    for (const std::string& l : body) lines.push_back(l);
  }
  std::vector<std::string> body;
};

// Derives from TCvnAppAdmin directly, because Recording would replace the DATAFILENAME that is
// under test.
class TkxvAdmin : public TCvnAppAdmin {
public:
  using TCvnAppAdmin::TCvnAppAdmin;
};

// A module page that records its reloads and opens course pages.
class FakeModule : public TCvnModule {
public:
  using TCvnModule::TCvnModule;
  // Keeps the value without reloading, so a test can check both how often a reload was asked for
  // and with what value.
  void RELOADHV(int64_t value) override { reloads.push_back(value); }
  // Answers true, so a true result of the administrator's ONCMD shows that a page took the
  // command.
  bool OPENCOURSEPAGE(int32_t page) override {
    opened.push_back(std::to_string(page));
    return true;
  }
  std::vector<int64_t> reloads;
  std::vector<std::string> opened;
};

// Reads in binary mode, so line ends are compared as they are stored. A missing file reads as an
// empty string, and a golden comparison then fails with the whole text as the difference.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// With CVN_UPDATE_GOLDEN set to exactly "1" the golden is written from the current text and
// nothing is compared. Such a run proves nothing about the golden; look at the changed file and
// run again without the variable.
void CompareGolden(const std::string& text, const std::string& name) {
  const std::string path = std::string(CVN_SOURCE_DIR) + "/tests/shell/golden/" + name;
  if (const char* update = std::getenv("CVN_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text, ReadFile(path)) << "golden " << name;
}

// The fixture owns the process-wide state these pages depend on: strings, services, monitors and
// theme colours. The view and, unless a test names another owner, the administrators belong to
// owner.
class AdminPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = tmp.Sub("courses");
    log = std::make_unique<shelltest::TestLog>(tmp.Sub("logs"));
    CVNSERVICES = {};
    // A string table left by an earlier test would mix its units with these. Teardown deletes the
    // table without clearing the pointer itself, so this also relies on the deletion doing that.
    ASSERT_EQ(THEAPPSTRINGS, nullptr);
    _S_SYSTEM_INIT(nullptr, nullptr, "", "en", 0);
    // The units go in after the table is set up and before any administrator is made, because
    // creation already looks for the course and logs an error if it is missing.
    AddUnit("zqkt_course", COURSE);
    AddUnit("run_course", RUN);
    // Fixed monitors keep the results independent of the screens of the machine that runs the
    // test.
    platform::SetFakeMonitors({{0, false, {0, 0, 1280, 1024}, {0, 0, 1280, 1024}},
                               {1, true, {1280, 0, 3200, 1080}, {1280, 0, 3200, 1080}}});
    owner = std::make_unique<TComponent>();
    view = new THtmlViewer(owner.get());
    // A fixed theme: the page colours before any palette is copied in.
    saved = {CSSFG, CSSBG, CSSLINKCOLOR, CSSLINKOVER, CSSLINKACTIVE};
    CSSFG = "black";
    CSSBG = "white";
    CSSLINKCOLOR = "blue";
    CSSLINKOVER = "red";
    CSSLINKACTIVE = "blue";
  }
  void TearDown() override {
    // The administrator goes before its owner. A test that frees its administrator, or deletes the
    // component that owns it, has to set admin to nullptr, or it would be freed a second time
    // here.
    if (admin) admin->FREE();
    admin = nullptr;
    owner.reset();
    delete THEAPPSTRINGS;
    CVNSERVICES = {};
    platform::SetFakeMonitors({});
    // The clock and the development-tree switch are process-wide too, and a value fixed by one
    // test would otherwise reach the next.
    SETNOWSOURCE(nullptr);
    SETINIDEFORTESTS(-1);
    CSSFG = saved[0];
    CSSBG = saved[1];
    CSSLINKCOLOR = saved[2];
    CSSLINKOVER = saved[3];
    CSSLINKACTIVE = saved[4];
  }
  // Hands the parsed unit over to the string table, which owns it from then on. The assertion
  // leaves just this helper, so a caller carries on after a failure.
  static void AddUnit(const std::string& name, const char* text) {
    TXmlFilePtr<TXmlFile> unit(new TXmlFile());
    unit->SETSOURCE(text);
    unit->Name = name;
    ASSERT_TRUE(THEAPPSTRINGS->ADD(std::move(unit)));
  }
  // admin remembers the last administrator made. An earlier one is not freed by the first step of
  // teardown: it goes with its owner, or the test frees it by hand.
  template <class T>
  T* Make(TComponent* on = nullptr) {
    T* a = TAppAdmin::CREATE<T>(on ? on : owner.get(), folder);
    admin = a;
    return a;
  }
  // The page at the given course page, as loaded.
  std::string Page(Recording<TCvnAppAdmin>* a, int32_t page) {
    // The course page is chosen first, since the page "course" shows whichever one is current.
    a->SETCOURSEPAGE(page);
    a->LOADHV(view, "course");
    // If the page is the same as the one loaded before, nothing is added and the last entry is
    // still its text.
    return a->loads.empty() ? std::string() : a->loads.back();
  }

  cvntest::TempDir tmp;
  std::string folder;
  std::unique_ptr<shelltest::TestLog> log;
  std::unique_ptr<TComponent> owner;
  THtmlViewer* view = nullptr;
  TAppAdmin* admin = nullptr;
  // Filled in the order foreground, background, link, hover, active, and read back by index in
  // TearDown. The two lists have to change together.
  std::vector<std::string> saved;
};

}  // namespace

// ------------------------------------------------------------ the page document

TEST_F(AdminPagesTest, FirstAndLastCoursePagesMatchTheirGoldens) {
  auto* a = Make<TzqktAdmin>();
  EXPECT_EQ(a->COURSEID(), "zqkt_course");
  EXPECT_EQ(a->COURSECODE(), "ZQKT");
  const std::string first = Page(a, 0);
  CompareGolden(first, "course_first.html");
  EXPECT_EQ(first.find("&#9650;"), std::string::npos);  // no head line
  EXPECT_NE(first.find("cvn:course_page=2\">Middle"), std::string::npos);  // the chapter skipped
  // Paragraph 19 carries f="reg", and its text must stay out of the page here.
  EXPECT_EQ(first.find("Only with an account."), std::string::npos);
  EXPECT_NE(first.find("<h2><font color=green>Start</font></h2><br>"), std::string::npos);

  // Page numbers skip the "D" page: p0 to p4 are 0 to 4, "named" gets no number, and p5, seventh
  // in the source, is 5.
  const std::string last = Page(a, 5);
  CompareGolden(last, "course_last.html");
  EXPECT_EQ(last.find("&#9660;"), std::string::npos);  // no foot line, not even to itself
  EXPECT_EQ(last.find("Navigation"), std::string::npos);
  EXPECT_NE(last.find("cvn:course_page=4\">Untitled"), std::string::npos);

  // The "U" page has no title heading; the "I" page is passed over both ways.
  const std::string untitled = Page(a, 4);
  EXPECT_EQ(untitled.find("<font color=green>"), std::string::npos);
  EXPECT_NE(untitled.find("cvn:course_page=2\">Middle"), std::string::npos);
  EXPECT_NE(untitled.find("cvn:course_page=5\">End"), std::string::npos);
  // The document holds the page's own head inside the wrapper's.
  EXPECT_EQ(first.rfind("<html><head>", 0), 0u);
}

TEST_F(AdminPagesTest, ARunOfSkippedPagesToTheEndLeavesNoFootLine) {
  auto* a = Make<TrunAdmin>();
  EXPECT_EQ(THEAPPSTRINGS != nullptr, true);
  // Looking forward from page 1 meets a "C" page, then an "I" page, then the end, since the page
  // marked invalid has been dropped. With no target left, the foot line has to go and the head
  // line stays.
  const std::string page = Page(a, 1);
  EXPECT_EQ(page.find("&#9660;"), std::string::npos);
  EXPECT_NE(page.find("cvn:course_page=0\">One"), std::string::npos);
}

TEST_F(AdminPagesTest, FixingCountsPagesNotMarkedDAndDropsInvalidOnes) {
  // Making the administrator is enough: creation fixes the pages of its course in the shared unit,
  // which is then looked at directly.
  Make<TrunAdmin>();
  TXMLNode* pages = _S_PAGE_UNIT("run_course")->FINDCHILD("pages");
  // None of the five pages is marked "D", so the count is 5, while four nodes remain once the
  // invalid one is gone.
  EXPECT_EQ(pages->GETATTRIBUTE("count"), "5");  // counted before the drop
  EXPECT_EQ(pages->Count(), 4);
  // A further run over a course whose pages were fixed at creation has to go through; nothing else
  // is checked.
  Make<TzqktAdmin>()->FIXCOURSEPAGES();
}

TEST_F(AdminPagesTest, AMissingCourseIsLoggedAndRendersEmpty) {
  auto* a = Make<TplainAdmin>();
  // The error is logged at creation, before a page is asked for.
  EXPECT_NE(log->Find("ERROR: Cannot find plain_course course"), -1) << log->Text();
  std::vector<std::string> lines;
  a->PAGECOURSE(lines, 0);
  // The heading line is still written, with an empty title, so a caller gets a well-formed page of
  // three lines.
  EXPECT_EQ(lines.at(1), "<h2></h2>");
  EXPECT_EQ(lines.size(), 3u);
}

TEST_F(AdminPagesTest, TheSamePageLoadsOnceAndAnyChangeLoadsAgain) {
  std::string value = "a";
  auto* p = Make<Pager>();
  // The insert reads value when the page is built, so changing the variable changes the page while
  // body stays the same.
  p->OnResolveCalc = [&](const std::string& name) { return name == "v" ? value : std::string(); };
  p->body = {"x<calc v>", "y"};
  p->LOADHV(view, "home");
  p->LOADHV(view, "home");
  EXPECT_EQ(p->loads.size(), 1u);
  // Both bodies resolve to x, a and y, but the first breaks after the "a" and the second after the
  // "y". Comparing the text without its breaks would miss the change.
  p->body = {"x<calc v>y", ""};  // the same characters, the break elsewhere
  p->LOADHV(view, "home");
  EXPECT_EQ(p->loads.size(), 2u);
  // 'a' and then 'e' thirty code units into the page.
  p->body = {std::string(29, 'z') + "<calc v>"};
  p->LOADHV(view, "home");
  value = "e";
  p->LOADHV(view, "home");
  // Two loads from before, one for the new body and one for the new value. The body lines are
  // equal in the last two calls, so the comparison has to use the text after the inserts are
  // resolved.
  EXPECT_EQ(p->loads.size(), 4u);
  EXPECT_EQ(p->fLastPage, "home");
}

// ------------------------------------------------------------ templates

TEST_F(AdminPagesTest, TemplatesResolveBlocksInsertsAndTheCut) {
  auto* a = Make<TplainAdmin>();
  SETINIDEFORTESTS(0);
  // A false condition empties its own line, the block and the closing line but removes none of
  // them: five lines go in and five come out.
  std::vector<std::string> lines = {"x", "<if cond>", "y", "</if>", "z"};
  a->DORESOLVECALC(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"x", "", "", "", "z"}));

  // A fixed date makes the year insert give 2026 whenever the test runs.
  SETNOWSOURCE([] { return YMD2DATETIME("20260304", 0); });
  // Four cases: an insert inside other text, one that is a whole line, one nobody answers, which
  // becomes empty, and one without its closing bracket, which stays as written.
  lines = {"Year <calc year>.", "<calc known>", "<calc nobody>|", "<calc open"};
  a->DORESOLVECALC(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"Year 2026.", "K", "|", "<calc open"}));

  // In the development tree an unknown insert shows the red marker; a
  // condition that nobody answers does not.
  SETINIDEFORTESTS(1);
  lines = {"<calc nobody>", "<if unknown>", "hidden", "</if>"};
  a->DORESOLVECALC(lines);
  EXPECT_EQ(lines[0],
            "<span style=\"background-color:red;\">Implement ResolveCalc for: nobody</span>");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "");

  // "first" before a language is chosen keeps the choice and cuts the rest.
  SETINIDEFORTESTS(0);
  lines = {"before", "<calc first>", "after", "more"};
  a->DORESOLVECALC(lines);
  EXPECT_EQ(lines[0], "before");
  EXPECT_TRUE(lines[1].starts_with("<h3>")) << lines[1];
  // The marker for the cut is internal to the resolving and must not show up in the page.
  EXPECT_EQ(lines[1].find("cut_from_here"), std::string::npos);
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
}

// ------------------------------------------------------------ settings lists

TEST_F(AdminPagesTest, LanguageListShowsTheSelectedAndLinksTheOthers) {
  // The fixture's table knows English alone, so it is replaced by one that offers three languages.
  delete THEAPPSTRINGS;
  _S_SYSTEM_INIT(nullptr, nullptr, "", "en,de,it", 0);
  AddUnit("lang_course",
          "<lang_course content=\"pages\"><pages/><strings><eng><s1>a</s1></eng><ita><s1>b</s1>"
          "</ita><deu><s1>c</s1></deu></strings></lang_course>");
  _S_SYSTEM_INIT(nullptr, nullptr, "", "", 0);
  ASSERT_EQ(_S_LANGUAGE_COUNT(), 3);
  // The middle language is selected, so that the list has to pass over an entry between two links
  // and not just at one end.
  _S_LANGUAGE_SET(_S_LANGUAGE_CODE(1));
  auto* a = Make<TplainAdmin>();
  std::vector<std::string> lines;
  a->PAGELANGUAGES(lines);
  // One caption and the selected name, then a second caption and a link for each of the two other
  // languages.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "<p>Selected language");
  EXPECT_EQ(lines[1], "<p>" + _S_LANGUAGE_NAME(1));
  EXPECT_EQ(lines[2], "<p>Change language");
  EXPECT_EQ(lines[3], "<p><a href=\"languages:select=" + _S_LANGUAGE_CODE(0) + "\">" +
                          _S_LANGUAGE_NAME(0) + "</a>");
  EXPECT_EQ(lines[4], "<p><a href=\"languages:select=" + _S_LANGUAGE_CODE(2) + "\">" +
                          _S_LANGUAGE_NAME(2) + "</a>");
}

namespace {
// Answers for a list of two entries. The index counts for the name and the id alone and has to be
// 0 or 1. An item not handled here answers "?", which would show in the compared lines.
std::string Fancy(TAppAdmin*, TSettingsCallbackItem item, int32_t index) {
  const char* names[] = {"A<b>", "B&C"};
  const char* ids[] = {"a\"x", "b"};
  switch (item) {
    case sciMarkers: return "[BS][LH][PL]";
    case sciCount: return "2";
    case sciSelectedId: return "b";
    case sciSelectCaption: return "Pick";
    case sciCommandPrefix: return "p:";
    case sciName: return names[index];
    case sciId: return ids[index];
    default: return "?";
  }
}
}  // namespace

TEST_F(AdminPagesTest, SettingsListEscapesNamesAndIdsAndFollowsTheMarkers) {
  // The id of the second entry equals the selected id, so it is bold and has no link. The first
  // has a quote in its id and a tag in its name: unescaped, the quote would end the href and the
  // tag would be read as markup.
  std::vector<std::string> lines;
  HTMLSETTINGSSELECT(lines, Fancy, nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "<p>Pick",
                       "<p><font size=\"+1\"><a href=\"p:a&quot;x\">A&lt;b&gt;</a></font>",
                       "<p><b>B&amp;C</b>"}));
}

// ------------------------------------------------------------ controls

TEST_F(AdminPagesTest, LayoutThirteenGivesTheGraphicViewItsShare) {
  TControl page(nullptr);
  page.SetBounds(0, 0, 800, 1000);
  TComponent* pageOwner = &page;
  auto* box = new TPaintBox(pageOwner);
  box->SetName("Graph");
  auto* navi = new TPaintBox(pageOwner);
  navi->SetName("NaviBox");
  auto* a = Make<TplainAdmin>(pageOwner);
  // The two boxes are of the same class and still have to be told apart: "NaviBox" becomes the
  // navigation box and "Graph" the graphic view.
  a->INITCONTROLS();
  EXPECT_EQ(a->fGV, box);
  EXPECT_EQ(a->fNaviBox, navi);
  EXPECT_TRUE(static_cast<bool>(box->OnPaint));
  a->SHOWCONTROLS(13, 15, 0);
  EXPECT_EQ(box->Height(), 200);
  EXPECT_EQ(box->Align(), alTop);
  EXPECT_FALSE(navi->Visible());
  // The height is spoiled on purpose, so that 200 after the resize can come from a new arrangement
  // alone.
  box->SetBounds(0, 0, 800, 77);
  a->ONRESIZE(nullptr);  // the remembered layout again
  EXPECT_EQ(box->Height(), 200);
  // The administrator still refers to both boxes, so it goes first. The boxes are then deleted
  // before page, their owner, leaves the scope.
  a->FREE();
  admin = nullptr;
  delete box;
  delete navi;
}

TEST_F(AdminPagesTest, AResizeWithTheFirstLayoutArrangesNothing) {
  TControl page(nullptr);
  page.SetBounds(0, 0, 800, 1000);
  auto* box = new TPaintBox(&page);
  auto* a = Make<TplainAdmin>(&page);
  a->INITCONTROLS();
  // SHOWCONTROLS has not been called, so there is no arrangement to repeat, and the odd size must
  // survive the resize.
  box->SetBounds(0, 0, 50, 60);
  a->ONRESIZE(nullptr);
  EXPECT_EQ(box->Height(), 60);
  EXPECT_EQ(box->Align(), alNone);
  a->FREE();
  admin = nullptr;
  delete box;
}

TEST_F(AdminPagesTest, TitleBarUpdateChoosesItemsByTheNavigationsPlace) {
  auto* a = Make<TplainAdmin>();
  // The sevens and "keep" are marks: an argument that still holds its mark afterwards was left
  // alone. Without a navigation just the right item is set.
  int32_t left = 7, right = 7, index = 7;
  std::string caption = "keep";
  a->ONAPPBARUPDATE(nullptr, left, right, caption, index);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(left, 7);
  EXPECT_EQ(caption, "keep");
}

// ------------------------------------------------------------ product layer

TEST_F(AdminPagesTest, PageWidthAndTheTwoProductCommands) {
  auto* module = new FakeModule(owner.get());
  // The module owns the administrator, which is how the reload asked for by a command reaches it.
  auto* a = Make<TzqktAdmin>(module);
  // 0 stands for no limit. It is the answer while the option is unset and also for an unknown word
  // such as "odd".
  EXPECT_EQ(a->MAXPAGEW(), 0);
  a->OPTIONSETS("page_fill", "narrow");
  EXPECT_EQ(a->MAXPAGEW(), 576);
  EXPECT_NE(Page(a, 0).find("<div style=\"width:100%; max-width:576px;\">"), std::string::npos);
  a->OPTIONSETS("page_fill", "odd");
  EXPECT_EQ(a->MAXPAGEW(), 0);

  // Setting the option by command does more than OPTIONSETS: it also asks the module for a reload.
  // The two OPTIONSETS calls above left no reload behind, so exactly one is recorded.
  EXPECT_TRUE(a->ONCMD("cvn:page_fill=wide"));
  EXPECT_EQ(a->MAXPAGEW(), 1056);
  EXPECT_NE(ReadFile(folder + "x.cfg").find("wide"), std::string::npos);
  EXPECT_EQ(module->reloads, std::vector<int64_t>{1});
  const std::string page = Page(a, 0);
  EXPECT_NE(page.find("<b>Wide</b>"), std::string::npos);
  // The current width is plain bold text, and the other two are links that send the command just
  // tested.
  EXPECT_NE(page.find("<a href=\"cvn:page_fill=narrow\">Narrow</a> &middot; <b>Wide</b> &middot; "
                      "<a href=\"cvn:page_fill=full\">Full width</a>"),
            std::string::npos);
  EXPECT_NE(page.find("max-width:1056px;"), std::string::npos);

  EXPECT_FALSE(a->ONCMD("cvn:course_page=x"));
  EXPECT_NE(log->Find("WARNING: Not a page number: cvn:course_page=x"), -1) << log->Text();
  EXPECT_TRUE(module->opened.empty());
  EXPECT_FALSE(a->ONCMD("cvn:course_page=3"));  // no page is showing
  // Page 1 has o="C" and page 0 has no such mark.
  EXPECT_TRUE(a->ISCHAPTERTITLE(1));
  EXPECT_FALSE(a->ISCHAPTERTITLE(0));
  // The module would free its administrator as well, so that is done first and the pointer cleared
  // before the module is deleted.
  a->FREE();
  admin = nullptr;
  delete module;
}

TEST_F(AdminPagesTest, DataFilesNeedAUserFolder) {
  // Built directly and not through CREATE, as the file name is all that is asked for. It leaves
  // the scope before its owner is reset.
  TkxvAdmin kxv(owner.get());
  EXPECT_EQ(kxv.DATAFILENAME("xml"), "");  // no central administrator
}

// ------------------------------------------------------------ the shipped courses

namespace {

// The speed trainer's course under the speed trainer's class name.
class TkxvAdmin2 : public Recording<TCvnAppAdmin> {
public:
  using Recording::Recording;
};

// The course page that the foot line of a page leads to; -1 for none.
int32_t NextPage(const std::string& html) {
  // The mark ends just where the number begins, and strtol stops at the quote after it.
  const std::string mark = "&#9660;&nbsp;<a href=\"cvn:course_page=";
  const size_t at = html.find(mark);
  if (at == std::string::npos) return -1;
  return static_cast<int32_t>(std::strtol(html.c_str() + at + mark.size(), nullptr, 10));
}

// Works out from the unit which pages the navigation should visit, then follows the foot lines and
// compares. Title, paragraph and id checks are made on the way.
void CheckShippedCourse(Recording<TCvnAppAdmin>* a, const std::string& id, THtmlViewer* view) {
  SCOPED_TRACE(id);
  EXPECT_EQ(a->COURSEID(), id);
  TXMLNode* unit = _S_PAGE_UNIT(id);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->Name, id);
  EXPECT_EQ(unit->GETATTRIBUTE("content"), "pages");
  TXMLNode* strings = unit->FINDCHILD("strings");
  ASSERT_NE(strings, nullptr);
  ASSERT_GT(strings->Count(), 0);
  // English has to be the first language, because the text checks below look in this node.
  TXMLNode* eng = strings->Items(0);
  EXPECT_EQ(eng->Name, "eng");
  TXMLNode* pages = unit->FINDCHILD("pages");
  ASSERT_NE(pages, nullptr);
  std::vector<std::string> ids;
  std::vector<int32_t> expected;  // the pages the navigation visits
  int32_t shown = 0;
  for (TXMLNode* page : pages->Children()) {
    const std::string pid = page->GETATTRIBUTE("id");
    EXPECT_FALSE(pid.empty()) << page->Name;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), pid), 0) << pid;
    ids.push_back(pid);
    // A title number t is looked up as "s" and the number, so t="4" needs an English s4.
    EXPECT_FALSE(eng->VAL("s" + page->GETATTRIBUTE("t")).empty()) << pid;
    for (TXMLNode* p : page->FINDCHILD("ps")->Children())
      EXPECT_FALSE(eng->VAL("s" + p->GETATTRIBUTE("t")).empty()) << pid;
    const std::string o = page->GETATTRIBUTE("o");
    EXPECT_EQ(o.find("invalid"), std::string::npos);
    // Left out before the counter moves, so a "D" page uses up no page number.
    if (o.find('D') != std::string::npos) continue;
    // A "C" or "I" page takes a number but is not expected in the walk. The course at the top of
    // the file would give 0, 2, 4, 5 with shown at 6.
    if (o.find_first_of("CI") == std::string::npos) expected.push_back(shown);
    ++shown;
  }
  EXPECT_EQ(pages->GETATTRIBUTE("count"), std::to_string(shown));
  EXPECT_GE(shown, 6);
  EXPECT_LE(shown, 10);
  // From the first page the foot lines visit every page shown in the
  // navigation once, ending at the last.
  std::vector<int32_t> visited;
  // The walk begins at 0, so the first page may be neither "C" nor "I". The limit of 20 ends it if
  // foot lines lead in a circle; a course has at most 10 pages.
  for (int32_t page = 0; page >= 0 && visited.size() < 20;) {
    visited.push_back(page);
    a->SETCOURSEPAGE(page);
    a->LOADHV(view, "course");
    page = NextPage(a->loads.back());
  }
  EXPECT_EQ(visited, expected);
  // The last numbered page must be one that the navigation visits, so a course may not end with a
  // chapter title or an "I" page.
  EXPECT_EQ(visited.back(), shown - 1);
}

}  // namespace

// Does without the fixture, whose own zqkt_course would stand in the way of the shipped one. It
// therefore sets up and takes down the string table and the resources itself.
TEST(ShippedCourses, LoadFromThePackAndLeadThroughEveryPage) {
  cvntest::TempDir tmp;
  const std::string folder = tmp.Sub("courses");
  shelltest::TestLog log(tmp.Sub("logs"));
  ASSERT_EQ(THEAPPSTRINGS, nullptr);
  _S_SYSTEM_INIT(nullptr, nullptr, "", "en", 0);
  // The resources have to be in place before an administrator is created, since creation looks up
  // its course.
  RESOURCES = new TResources(nullptr, std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/common.dbx");
  auto owner = std::make_unique<TComponent>();
  auto* view = new THtmlViewer(owner.get());
  auto* zqkt = TAppAdmin::CREATE<TzqktAdmin>(owner.get(), folder);
  CheckShippedCourse(zqkt, "zqkt_course", view);
  // The ear trainer's guide pages are there by name.
  EXPECT_FALSE(_S_PAGE_TITLE("zqkt_course", "info_line_trainer").empty());
  EXPECT_FALSE(_S_PAGE_TITLE("zqkt_course", "info_noc_trainer").empty());
  zqkt->FREE();
  // The trailing 2 of the class name plays no part in the id, which is still kxv_course.
  auto* kxv = TAppAdmin::CREATE<TkxvAdmin2>(owner.get(), folder);
  CheckShippedCourse(kxv, "kxv_course", view);
  bool demo = false;
  for (TXMLNode* page : _S_PAGE_UNIT("kxv_course")->FINDCHILD("pages")->Children())
    demo = demo || page->GETATTRIBUTE("o") == "1";
  EXPECT_TRUE(demo);  // the speed-curve page with the demonstration panel
  kxv->FREE();
  EXPECT_EQ(log.Find("ERROR: Cannot find zqkt_course course"), -1);
  // The components go before the resources and strings they were built on, and both globals have
  // to be empty again for the next test.
  owner.reset();
  delete RESOURCES;
  RESOURCES = nullptr;
  delete THEAPPSTRINGS;
}

TEST_F(AdminPagesTest, CoursePageCommandAsksTheShowingPages) {
  TForm form;
  form.SetVisible(true);
  // The pages are looked for through the main form. It is a local object, so the setting is taken
  // back before the test ends.
  platform::Application().SetMainForm(&form);
  // A second module on the same form that is not visible, to show that the command goes by what is
  // showing and not to just any module.
  auto* hidden = TCvnFrame::CREATE<FakeModule>(&form);
  hidden->SetParent(&form);
  hidden->SetVisible(false);
  auto* page = TCvnFrame::CREATE<FakeModule>(&form);
  page->SetParent(&form);
  page->SetVisible(true);
  ASSERT_TRUE(page->ISSHOWING());
  auto* a = Make<TzqktAdmin>(page);
  EXPECT_TRUE(a->ONCMD("cvn:course_page=3"));
  EXPECT_EQ(page->opened, std::vector<std::string>{"3"});
  EXPECT_TRUE(hidden->opened.empty());
  // The whole text after the equals sign has to be a number, so "3x" is not taken as 3.
  EXPECT_FALSE(a->ONCMD("cvn:course_page=3x"));
  EXPECT_EQ(page->opened.size(), 1u);
  admin = nullptr;  // the page frees it
  RELEASEFRAME(page);
  RELEASEFRAME(hidden);
  platform::Application().SetMainForm(nullptr);
}

TEST_F(AdminPagesTest, APageNameWithAnAnchorScrollsThere) {
  view->SetBounds(0, 0, 300, 200);
  view->Widget()->show();
  auto* p = Make<Pager>();
  // The heading lies about 700 pixels down in a view 200 high. The block of 900 after it leaves
  // room to scroll the heading to the top; without it the position could stop short.
  p->body = {"<div style='height:700px'></div><h2 id='part2' style='margin:0'>Two</h2>",
             "<div style='height:900px'></div>"};
  p->LOADHV(view, "home#part2");
  EXPECT_GT(view->VScrollBarPosition(), 600);
  view->SetVScrollBarPosition(0);
  p->LOADHV(view, "home#part2");  // unchanged: not loaded, not moved
  EXPECT_EQ(view->VScrollBarPosition(), 0);
  // The product layer positions its view on request.
  auto* a = Make<TzqktAdmin>();
  a->fHV = view;
  a->HVPOSITIONTO("part2");
  EXPECT_GT(view->VScrollBarPosition(), 600);
  // An unknown anchor leaves the position where it was.
  a->HVPOSITIONTO("missing");
  EXPECT_GT(view->VScrollBarPosition(), 600);
  // admin points to the second administrator by now, so the first is freed here.
  p->FREE();
}

TEST_F(AdminPagesTest, TitleBarDrawsTheNavigationsTitleOnOneOrTwoLines) {
  TForm form;
  form.SetBounds(0, 0, 300, 100);
  auto* box = new TPaintBox(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 300, 100);
  auto* a = Make<TplainAdmin>(&form);
  a->CREATENAVIGATION();
  // The navigation needs a home entry before the menu path can select one; after that PATHNODE
  // gives the node whose title is drawn.
  a->fNavigation->INITHOME("Upper|");
  a->SETMENUPATH("home");
  ASSERT_NE(a->fNavigation->PATHNODE(), nullptr);
  // The painter belongs to the administrator and is freed with it.
  auto* bar = new TPainter(a);
  bar->SHOW();
  bar->BgColor = 0xFFFFFFFF;
  bar->OnPaintEvent = [a](TPainter* p) { a->ONAPPBARDRAW(p); };
  // Painting the box gives the painter the size of the box and lets it draw, and its event hands
  // over to ONAPPBARDRAW.
  box->OnPaint = [&](TObject*) {
    bar->LayoutRect = {0, 0, box->Width(), box->Height()};
    bar->PAINT();
  };
  // Rows holding dark pixels.
  auto inkRows = [&] {
    box->Paint();
    std::vector<bool> rows(100, false);
    const QImage* img = box->Picture();
    if (!img) return rows;
    // Mostly opaque pixels darker than 100 count as ink, so the white background and the faint
    // edges of letters do not.
    for (int y = 0; y < img->height() && y < 100; ++y)
      for (int x = 0; x < img->width(); ++x)
        if (qAlpha(img->pixel(x, y)) > 128 && qGray(img->pixel(x, y)) < 100) rows[y] = true;
    return rows;
  };
  a->fNavigation->PATHNODE()->FOCN("bar_text2")->SETS_VALUE("Lower");
  std::vector<bool> rows = inkRows();
  bool top = false, bottom = false;
  for (int y = 0; y < 50; ++y) top = top || rows[y];
  for (int y = 50; y < 100; ++y) bottom = bottom || rows[y];
  EXPECT_TRUE(top);
  EXPECT_TRUE(bottom);
  // The box is 100 high, so rows 49 and 50 meet at the middle, between the two lines of text.
  EXPECT_FALSE(rows[49] || rows[50]);  // the gap at the middle line
  a->fNavigation->PATHNODE()->FOCN("bar_text")->SETS_VALUE("Title");
  // Emptying the second text brings back the single line, which then crosses the middle.
  a->fNavigation->PATHNODE()->FOCN("bar_text2")->SETS_VALUE("");
  rows = inkRows();
  EXPECT_TRUE(rows[50]);  // one line across the middle
  // At home the update picks the home items.
  int32_t left = 7, right = 7, index = 7;
  std::string caption = "keep";
  a->ONAPPBARUPDATE(bar, left, right, caption, index);
  EXPECT_EQ(left, 2);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(caption, "keep");
  // The handler uses the painter, which dies with the administrator, so it is removed first.
  box->OnPaint = nullptr;
  a->FREE();
  admin = nullptr;
}

TEST_F(AdminPagesTest, CoursePageByNumberAndTheMenuView) {
  auto* a = Make<TzqktAdmin>();
  a->fHV = view;
  // Page 3 is an "I" page: the navigation passes over it, but it can be opened by its number.
  a->PAGECOURSE(3);  // straight into the view, logged as visited
  EXPECT_NE(view->DocumentSource().find("<h2>Inset</h2>"), std::string::npos);
  EXPECT_NE(view->DocumentSource().find("<p>Inset words."), std::string::npos);
  // The visit is kept as "P" and three digits, so page 3 becomes P003.
  EXPECT_EQ(a->GETDATA()->GETOPTION("book_pid"), "P003");
  std::vector<std::string> lines;
  // A "D" page has no number and is reached by course and name. It gives its paragraphs without a
  // heading.
  a->PAGECOURSE(lines, "zqkt_course.named");
  EXPECT_EQ(lines, std::vector<std::string>{"<p>Named words."});

  class Menu : public Pager {
  public:
    using Pager::Pager;
    void ONLOADMENU(std::vector<std::string>& lines) override { lines.push_back("m<calc known>"); }
  };
  auto* m = Make<Menu>();
  auto* menu = new THtmlViewer(owner.get());
  m->fMenuHV = menu;
  m->body = {"page"};
  // Loading a page fills the menu view as well, and the menu lines go through the same resolving:
  // the insert "known" becomes K.
  m->LOADHV(view, "home");
  EXPECT_NE(menu->DocumentSource().find("</head><body>\nmK\n</body></html>"), std::string::npos)
      << menu->DocumentSource();
  a->FREE();
}
