/*
 * Shows the user's courses in a grid and the selected one as an HTML preview beside it. The grid
 * holds only a row count: titles, drawing and preview look the course up again by row number in
 * the administrator's list, so LOADCOURSELIST has to run after that list changes. Clicks,
 * activation and reloads go through PREVIEW, which has the page loaded, and ONLOADHV then writes
 * the lines for the grid's current row. FLoading keeps PREVIEW quiet while the grid is being
 * filled.
 */
#include "home/cvn_home_courses.h"

#include <algorithm>
#include <cmath>

#include "data/apppages.h"
#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "home/cvn_home.h"
#include "platform/gui/gui_application.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_userdata.h"
#include "ui/appcolors.h"
#include "ui/apphtml.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

TCvnHomeCourses* CVNHOMECOURSES = nullptr;

namespace {

// Borrowed from the administrator, who keeps ownership; without an administrator the callers see
// an empty list.
TCvnUserCourses* userCourses() { return CVNADMIN ? CVNADMIN->FUserCourses.get() : nullptr; }

}  // namespace

TCvnHomeCourses::~TCvnHomeCourses() {
  // Tested first, so that the end of an older page does not unregister a newer one.
  if (CVNHOMECOURSES == this) CVNHOMECOURSES = nullptr;
}

int32_t TCvnHomeCourses::COURSECOUNT() const {
  TCvnUserCourses* list = userCourses();
  return list ? list->Count() : 0;
}

TCvnUserCourse* TCvnHomeCourses::COURSE(int32_t row) const {
  TCvnUserCourses* list = userCourses();
  // Covers -1 (nothing selected) as well as a row number left over from a longer list.
  if (!list || row < 0 || row >= list->Count()) return nullptr;
  return list->GETUSERCOURSE(row);
}

void TCvnHomeCourses::ONCREATE() {
  DG_Courses = new TCvnDrawGrid(this);
  DG_Courses->SetName("DG_Courses");
  DG_Courses->SetParent(this);
  DG_Courses->SetAlign(alLeft);
  DG_Courses->SetWidth(280);
  DG_Courses->SetVisible(true);
  DG_Courses->SETHOTTRACK(true);
  DG_Courses->FitText = 1;
  DG_Courses->SetScrollBars(ssNone);
  DG_Courses->SizeMode = 2;
  DG_Courses->OnItemDraw = [this](TAppDrawGrid* grid) { DG_DRAW(grid); };
  DG_Courses->OnItemClick = [this](TAppDrawGrid* grid) {
    // Opened before the click is handled, because DG_CLICK may open a tab and then asks RELEASED()
    // whether to go on.
    TOwnCall call(this);
    DG_CLICK(grid);
  };
  // No row has been previewed yet; -1 differs from row 0, so even an unforced PREVIEW renders the
  // first course.
  DG_Courses->Tag = -1;
  FCourseList = DG_Courses;
  DG_Courses->APPLYTHEME(1);
  CREATEMYHV();
  if (FHV) FHV->SetAlign(alClient);
  LOADCOURSELIST();
  ADDTHEMEDOBJECT(DG_Courses, true);
  CVNHOMECOURSES = this;
  // The hook reads the global when it is called instead of capturing this page, so a call after
  // the page has gone does nothing.
  HOMECOURSEPREVIEW = [] {
    if (CVNHOMECOURSES) CVNHOMECOURSES->PREVIEW(true);
  };
  TCvnFrame::ONCREATE();
}

void TCvnHomeCourses::ONDESTROY() {
  if (DG_Courses) ADDTHEMEDOBJECT(DG_Courses, false);
  if (CVNHOMECOURSES == this) {
    CVNHOMECOURSES = nullptr;
    HOMECOURSEPREVIEW = nullptr;
  }
  TCvnFrame::ONDESTROY();
}

std::string TCvnHomeCourses::CALCCAPTION(int32_t row) {
  TCvnUserCourse* course = COURSE(row);
  return course ? course->GETTITLE() : std::string();
}

std::string TCvnHomeCourses::CALCLONGESTCAPTION() {
  if (!DG_Courses) return std::string();
  TCanvas& canvas = DG_Courses->Canvas();
  // The starting width, which keeps the column usable when the list is empty or has only very
  // short titles.
  std::string widest = "Something";
  int32_t w = canvas.TextWidth(widest);
  for (int32_t row = 0; row < COURSECOUNT(); ++row) {
    const std::string title = CALCCAPTION(row);
    const int32_t tw = canvas.TextWidth(title);
    if (tw > w) {
      w = tw;
      widest = title;
    }
  }
  return widest + "    ";
}

void TCvnHomeCourses::LOADCOURSELIST() {
  if (!DG_Courses) return;
  // Selecting a row below may lead to PREVIEW, which returns at once while this count is above
  // zero; the preview is left to the caller.
  ++FLoading;
  DG_Courses->FIXCOLOR(true);
  DG_Courses->LOAD(COURSECOUNT(), -1);
  if (DG_Courses->GETII() < 0 && COURSECOUNT() > 0) DG_Courses->SETII(0);
  --FLoading;
  DG_Courses->WidestText = CALCLONGESTCAPTION();
  DG_Courses->APPLYFONTSIZE(CVNADMIN ? CVNADMIN->FONTSIZE() : 12);
}

void TCvnHomeCourses::PREVIEW(bool force) {
  if (FLoading > 0 || !DG_Courses) return;
  const int32_t row = DG_Courses->GETII();
  // With Tag 2 and row 2 selected nothing happens unless force is set; with row 3 the page is
  // rendered and Tag becomes 3.
  if (row != DG_Courses->Tag || force) {
    DG_Courses->Tag = row;
    LOADHV();
  }
}

void TCvnHomeCourses::DG_DRAW(TObject* sender) {
  auto* grid = dynamic_cast<TCvnDrawGrid*>(sender);
  if (!grid) return;
  TCvnUserCourse* course = COURSE(grid->DrawRow);
  // Painted before the course is tested, so a row without a course still gets its ground.
  grid->DRAWBACKGROUND(grid->COLORBG());
  if (!course) return;
  TGraphicsColor colour = grid->COLORFG();
  int32_t size = grid->GETFONTSIZE();
  // A course not contained here is drawn at three quarters of the size, rounded: 12 becomes 9, and
  // 10 gives 7.5 and so 8.
  if (!course->GETCVN3()) {
    // Half way to the ground, as far as a text still reads at AA contrast.
    colour = READABLECOLOR(grid->COLORMIX(0.5), grid->COLORBG());
    size = static_cast<int32_t>(std::lround(size * 0.75));
  }
  grid->DRAWTEXT(course->GETTITLE(), 12, colour, size);
}

void TCvnHomeCourses::DG_CLICK(TObject* sender) {
  auto* grid = dynamic_cast<TCvnDrawGrid*>(sender);
  if (!grid) return;
  if (grid->ClickDouble && CVNADMIN) {
    if (TCvnUserCourse* course = COURSE(grid->GETII())) {
      const bool activate = (platform::KeyboardShift() & ssCtrl) == 0;
      CVNADMIN->OPENTAB(course->Name, activate);
      // Opening the tab may have released this page; its grid must not be touched after that.
      if (RELEASED()) return;
    }
  }
  PREVIEW(true);
}

void TCvnHomeCourses::ONACTIVATE() {
  TCvnFrame::ONACTIVATE();
  if (DG_Courses) DG_Courses->FIXCOLOR(true);
  PREVIEW(true);
  TAKEKEYS();
}

void TCvnHomeCourses::TAKEKEYS() {
  if (!DG_Courses) return;
  DG_Courses->TakeFocusIfNone();
  POSTMESSAGE(kTakeFocus, 0);
}

int64_t TCvnHomeCourses::ONMESSAGE(int32_t code, int64_t value) {
  if (code != kTakeFocus) return TCvnFrame::ONMESSAGE(code, value);
  if (DG_Courses && Showing()) DG_Courses->TakeFocusIfNone();
  return 0;
}

// The least width is 25 percent of the screen but not under 200: 1920 gives 480, while 700 gives
// 175 and so 200.
void TCvnHomeCourses::ONRESIZED() {
  TCvnFrame::ONRESIZED();
  if (!DG_Courses) return;
  // A quarter of the screen, kept when the text sizes of the window are
  // applied again (as the home tab comes back from another tab), and wider
  // only when a title needs it.
  DG_Courses->LeastWidth = std::max(200, MONITORPERCENTW(25));
  DG_Courses->APPLYFONTSIZE(CVNADMIN ? CVNADMIN->FONTSIZE() : 12);
}

bool TCvnHomeCourses::RELOADSYNC() {
  LOADCOURSELIST();
  // Forced, because the same row number may now stand for another course.
  PREVIEW(true);
  return true;
}

void TCvnHomeCourses::ONLOADHV(std::vector<std::string>& lines) {
  if (!DG_Courses) return;
  TCvnUserCourse* course = COURSE(DG_Courses->GETII());
  if (!course) return;
  lines.push_back("<h1>" + XMLENCODE_HTML(course->GETTITLE()) + "</h1>");
  if (course->GETCVN3()) {
    if (CVNADMIN) lines.push_back(CVNADMIN->GETABOUTCOURSE(course->Name));
    return;
  }
  const std::string code = XMLENCODE_HTML(course->Name);
  lines.push_back("<p>&nbsp;");
  TPageLines notice;
  _S_PAGE_BODY("home_pages", "not_contained", notice, TTextFmtOptions());
  for (TPageLine& line : notice) {
    // Made anew for each line, so that every line starts with the course's escaped name as its
    // first insert.
    std::vector<std::string> inserts{code};
    TAppStrings::RESOLVEINSERTS(line.Text, inserts);
    lines.push_back(line.Text);
  }
}
