/*
 * Builds the home tab: a menu column beside a stack of pages, of which the chosen one shows.
 * INSTALLHOMEMODULE fills the creator table at start-up; afterwards a menu click or a service call
 * from the shell leads to OPENPAGE, which hides the other pages and shows the entry's page, making
 * it through its creator when Pages has none. CurrentItem remembers the entry shown, MenuList and
 * IconList share one row numbering, and FLoading mutes the grid's reports while the module itself
 * moves the selection. ONCREATE relies on its order: controls first, then the two preloaded pages,
 * then the first page shown.
 */
#include "home/cvn_home.h"
#include "home/cvn_home_tuner.h"
#include "home/cvn_home_courses.h"
#include "home/cvn_home_drills.h"

#include <algorithm>

#include "data/appresources.h"
#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "home/cvn_home_account.h"
#include "home/cvn_home_instruments.h"
#include "home/cvn_home_about.h"
#include "home/cvn_home_mailbox.h"
#include "home/cvn_home_settings.h"
#include "platform/gui/gui_buttons.h"
#include "platform/gui/gui_winctrls.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_fonts.h"
#include "shell/cvn_services.h"
#include "ui/appbuttons.h"
#include "ui/appcolors.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

std::function<void()> HOMECOURSEPREVIEW;

namespace {

template <class T>
TCvnFrame* make(TComponent* owner) {
  return TCvnFrame::CREATE<T>(owner);
}

// The first class of each entry.
THomePageCreator firstCreator(THomeMenuItem item) {
  switch (item) {
    case miNone:
    case miUnused: return nullptr;
    case miBackup: return make<TCvnHomeBackup>;
    case miHelp: return make<TCvnHomeHelp>;
    case miAccount: return make<TCvnHomeAccount>;
    case miSystem: return make<TCvnHomeSystem>;
    case miTools: return make<TCvnHomeTools>;
    case miTutorials: return make<TCvnHomeTutorials>;
    case miVideos: return make<TCvnHomeVideos>;
    // Courses, drills, instruments, mailbox, settings, about and tuning
    // have pages of their own units, which register them.
    default: return make<TCvnHomeEmptyPage>;
  }
}

// The table is built at the first call, so a registration works however early it comes. It has one
// slot per enum value, from miNone at 0 to miUnused at 15; those two slots stay empty because
// SETHOMEPAGECLASS turns them away.
std::array<THomePageCreator, HOMEMENUITEMCOUNT>& creators() {
  static std::array<THomePageCreator, HOMEMENUITEMCOUNT> table = [] {
    std::array<THomePageCreator, HOMEMENUITEMCOUNT> t;
    for (int32_t i = 0; i < HOMEMENUITEMCOUNT; ++i)
      t[i] = firstCreator(static_cast<THomeMenuItem>(i));
    return t;
  }();
  return table;
}

bool validItem(THomeMenuItem item) { return item >= 0 && item < HOMEMENUITEMCOUNT; }

}  // namespace

// Affects only pages made later: a page already in Pages stays until OPENPAGE has to make one
// again.
void SETHOMEPAGECLASS(THomeMenuItem item, THomePageCreator creator) {
  if (!validItem(item) || item == miNone || item == miUnused) return;
  creators()[item] = creator ? std::move(creator) : firstCreator(item);
}

TCvnHome* CVNHOME() { return dynamic_cast<TCvnHome*>(HOME); }

// ------------------------------------------------------------ life

TCvnHome::~TCvnHome() {
  if (HOME == this) HOME = nullptr;
}

// Appends to both lists in one step, which keeps row n of MenuList and of IconList the same entry.
// Without RESOURCES the icon text is empty, so the rows still match.
void TCvnHome::ADD(THomeMenuItem item, const std::string& icon) {
  MenuList.push_back(item);
  IconList.push_back(RESOURCES ? RESOURCES->GETSTRINGA("svg/main_menu/" + icon + ".svg")
                               : std::string());
}

void TCvnHome::ONCREATE() {
  // 1.
  HOME = this;
  SetName("Home");
  // The texts of the home pages' own notices.
  if (THEAPPSTRINGS) THEAPPSTRINGS->ADDFILE("resources:home/home_pages.pxml", 0);
  // Until the matching decrement, LOADITEM ignores calls that carry a sender, so the grid's own
  // reports during set-up open no page.
  ++FLoading;
  // The form's panels: the menu column and its top.
  pnlMenu = new TPanel(this);
  pnlMenu->SetParent(this);
  pnlMenu->SetAlign(alLeft);
  pnlMenu->SetWidth(250);
  pnlSync = new TPanel(pnlMenu);
  pnlSync->SetParent(pnlMenu);
  pnlSync->SetAlign(alTop);
  pnlSync->SetHeight(100);
  btnSync = new TSpeedButton(pnlSync);
  btnSync->SetParent(pnlSync);
  // 2.
  BtnOnlineSync = CREATEGRAPHICBUTTON(pnlSync, pnlSync, _S("Online Sync"),
                                      [this](TObject* sender) { SYNCCLICK(sender); }, 0);
  BtnOnlineSync->SetAlign(alBottom);
  BtnOnlineSync->SetHeight(pnlSync->Height() / 2);
  btnSync->SetVisible(false);
  // 3.
  CREATEMYHV();
  // 4.
  ADD(miCourses, "blackboard");
  ADD(miAccount, "user");
  ADD(miSettings, "gear");
  ADD(miAbout, "info");
  DG_MainMenu = new TCvnDrawGrid(pnlMenu);
  DG_MainMenu->SetName("DG_MainMenu");
  DG_MainMenu->SetParent(pnlMenu);
  DG_MainMenu->SetAlign(alClient);
  DG_MainMenu->SetScrollBars(ssNone);
  DG_MainMenu->SETHOTTRACK(true);
  // Without a report for a click on the row already selected, DG_CLICK could not take the showing
  // page back to its start.
  DG_MainMenu->ReportReclick = true;
  DG_MainMenu->FitText = 1;
  DG_MainMenu->SizeMode = 1;
  DG_MainMenu->OnItemDraw = [this](TAppDrawGrid* grid) { DG_DRAW(grid); };
  DG_MainMenu->OnItemClick = [this](TAppDrawGrid* grid) { DG_CLICK(grid); };
  DG_MainMenu->APPLYTHEME(1);
  DG_MainMenu->SETII(0);
  DG_MainMenu->APPLYFONTSIZE(CVNADMIN ? CVNADMIN->FONTSIZE() : 12);
  DG_MainMenu->LOAD(static_cast<int32_t>(MenuList.size()), 0);
  DG_MainMenu->FIXCOLOR(false);
  ADDTHEMEDOBJECT(DG_MainMenu, true);
  // 5.
  FHV->SetParent(pnlSync);
  FHV->SetAlign(alClient);
  FHV->SetTop(0);
  FHV->SetHeight(100);
  FHV->SetMarginHeight(2);
  FHV->SetMarginWidth(2);
  // 6.
  REGISTERFONTSIZEPERCENT(btnSync, fsmObject, 80);
  // 7.
  OPENPAGE(miCourses, true);
  OPENPAGE(miAccount, true);
  // 8.
  --FLoading;
  // A null sender passes the FLoading test. Row 0 is selected, which is miCourses; its page was
  // made just above, so OPENPAGE has only to show it.
  LOADITEM(nullptr);
  TCvnModule::ONCREATE();
  ONRESIZED();
}

void TCvnHome::ONDESTROY() {
  if (HOME == this) HOME = nullptr;
  if (DG_MainMenu) ADDTHEMEDOBJECT(DG_MainMenu, false);
  IconList.clear();
  TCvnModule::ONDESTROY();
}

// ------------------------------------------------------------ pages

std::string TCvnHome::MENUCAPTION(THomeMenuItem item) {
  switch (item) {
    case miBackup: return _S("Backup");
    case miCourses: return _S("Courses");
    // The text carries two words split by "|=|" and the menu takes the first: in
    // "Drills|=|Exercises" the mark is at 6, so "Drills" is returned. A translation without the
    // mark is used whole.
    case miDrills: {
      const std::string shown = _S("Drills|=|Exercises");
      const size_t at = shown.find("|=|");
      return at == std::string::npos ? shown : shown.substr(0, at);
    }
    case miHelp: return _S("Help") + " ";
    case miInstruments: return _S("Instruments");
    case miMailbox: return _S("Mailbox");
    case miAccount: return _S("Account");
    case miSettings: return _S("Settings");
    case miAbout: return _S("About CVN 3");
    case miSystem: return _S("System");
    case miTools: return _S("Tools");
    case miTutorials: return _S("Tutorials");
    case miTuning: return _S("Tuning");
    case miVideos: return _S("Videos");
    default: return "MISSING!";
  }
}

TCvnFrame* TCvnHome::PAGE(THomeMenuItem item) const {
  if (!validItem(item)) return nullptr;
  TCvnFrame* page = Pages[item];
  // A page that went on its own is no longer the entry's.
  if (page && std::find(FRAMES.begin(), FRAMES.end(), page) == FRAMES.end()) return nullptr;
  return page;
}

void TCvnHome::OPENPAGE(THomeMenuItem item, bool preload) {
  if (!validItem(item)) return;
  TOwnCall call(this);
  if (!preload) {
    // 2.
    if (item == CurrentItem) return;
    // 3.
    CurrentItem = item;
    // The pages fill the same client area, so the others are hidden before this one shows. PAGE
    // gives null for entries not made yet.
    for (int32_t i = 0; i < HOMEMENUITEMCOUNT; ++i)
      if (i != item)
        if (TCvnFrame* other = PAGE(static_cast<THomeMenuItem>(i))) other->HIDE();
    if (TCvnFrame* page = PAGE(item)) {
      page->SHOW();
      if (item == miCourses) REFRESHCOURSEPREVIEW();
      return;
    }
  }
  // 4.
  const THomePageCreator& creator = creators()[item];
  if (!creator) return;
  TCvnFrame* page = nullptr;
  try {
    // A creator that throws is logged and leaves the entry without a page, so the exception does
    // not reach the click or service call that asked for it.
    page = creator(this);
  } catch (...) {
    _EXCEPT("Home.OpenPage");
    return;
  }
  if (!page) return;
  Pages[item] = page;
  _DEBUG("Home.OpenPage Create: " + page->ClassName());
  // 5.
  page->SetParent(this);
  page->SetAlign(alClient);
  if (preload)
    page->HIDE();
  else
    page->SHOW();
  if (DG_MainMenu) DG_MainMenu->Tag = item;
}

void TCvnHome::OPENMENUITEM(THomeMenuItem item) {
  // With the four rows of ONCREATE, "courses" finds row 0, while "drills" has no row and takes the
  // branch that selects row -1 and opens the page directly.
  if (!validItem(item) || item == miNone || item == miUnused || !DG_MainMenu) return;
  TOwnCall call(this);
  const auto it = std::find(MenuList.begin(), MenuList.end(), item);
  if (it == MenuList.end()) {
    // An entry with a page but no row of its own: its page, no row selected.
    ++FLoading;
    DG_MainMenu->SETII(-1);
    --FLoading;
    OPENPAGE(item, false);
    return;
  }
  const auto row = static_cast<int32_t>(it - MenuList.begin());
  if (row == DG_MainMenu->GETII()) return;
  // SETII may report the change through DG_CLICK; the raised counter makes LOADITEM drop that
  // report, and the call with nullptr below then opens the page once.
  ++FLoading;
  DG_MainMenu->SETII(row);
  --FLoading;
  LOADITEM(nullptr);
}

void TCvnHome::LOADITEM(TObject* sender) {
  if (FLoading > 0 && sender) return;
  if (MenuList.empty() || !DG_MainMenu) return;
  const int32_t row = std::max(0, DG_MainMenu->GETII());
  if (row >= static_cast<int32_t>(MenuList.size())) return;
  OPENPAGE(MenuList[row], false);
}

void TCvnHome::SYNCCLICK(TObject*) {
  TOwnCall call(this);
  if (CVNADMIN) CVNADMIN->DOSYNC();
  if (RELEASED()) return;
  REFRESHCOURSEPREVIEW();
}

void TCvnHome::REFRESHCOURSEPREVIEW() {
  TCvnFrame* page = PAGE(miCourses);
  if (page && page->Visible() && HOMECOURSEPREVIEW) HOMECOURSEPREVIEW();
}

// Colours are renewed for the menu grid and for the course list of each page already made; a page
// whose FCourseList is no TAppDrawGrid is passed over.
void TCvnHome::FIXCOLOR() {
  if (DG_MainMenu) DG_MainMenu->WILLFIXCOLOR();
  for (int32_t i = 0; i < HOMEMENUITEMCOUNT; ++i)
    if (TCvnFrame* page = PAGE(static_cast<THomeMenuItem>(i)))
      if (auto* grid = dynamic_cast<TAppDrawGrid*>(page->FCourseList)) grid->WILLFIXCOLOR();
  if (pnlSync) pnlSync->SetColor(CLTHEMEBG);
}

// ------------------------------------------------------------ hooks

void TCvnHome::DG_DRAW(TObject* sender) {
  auto* grid = dynamic_cast<TCvnDrawGrid*>(sender);
  if (!grid || grid->DrawRow < 0 || grid->DrawRow >= static_cast<int32_t>(MenuList.size()))
    return;
  const int32_t row = grid->DrawRow;
  // 1.
  const std::string caption = MENUCAPTION(MenuList[row]);
  grid->DRAWBACKGROUND(grid->COLORBG());
  // 2.
  const TRect& cell = grid->DrawRect;
  // The icon sits in a square as wide as the row is high, inset by a seventh. For a row of 42 the
  // inset is 6, the icon box 30 by 30, and the caption starts at 57.
  const int32_t side = cell.Bottom - cell.Top;
  grid->DRAWTEXT(caption, side + 15, grid->COLORFG(), grid->GETFONTSIZE());
  // 3.
  const int32_t inset = side / 7;
  const TRect box{cell.Left + inset, cell.Top + inset, cell.Left + side - inset,
                  cell.Bottom - inset};
  // 4. Every theme name but "dark" is the bright theme, the empty name of a
  // fresh installation too.
  TColor colour = grid->COLORFG();
  if (CLTHEMENAME != "dark" && !grid->DRAWSELECTED()) colour = 0xFF0000;
  // 5.
  grid->DRAWSVG(row < static_cast<int32_t>(IconList.size()) ? IconList[row] : std::string(), box,
                colour, grid->COLORBG());
}

void TCvnHome::DG_CLICK(TObject* grid) {
  // A click on the row of the page that shows takes that page back to its
  // start, as Escape does (the Account page leaves an open form); any other
  // row opens its page.
  if (FLoading == 0 && DG_MainMenu && grid == DG_MainMenu) {
    // GETII already holds the clicked row, while CurrentItem still holds the page shown, so the
    // two match only when the shown page's own row was clicked.
    const int32_t row = DG_MainMenu->GETII();
    if (row >= 0 && row < static_cast<int32_t>(MenuList.size()) && MenuList[size_t(row)] == CurrentItem)
      if (TCvnFrame* page = PAGE(CurrentItem); page && page->Showing()) {
        TOwnCall call(this);
        page->ONESCAPE();
        return;
      }
  }
  LOADITEM(grid);
}

void TCvnHome::ONCOLOR(TColorScheme scheme) {
  TCvnModule::ONCOLOR(scheme);
  FIXCOLOR();
}

void TCvnHome::ONACTIVATE() {
  TCvnModule::ONACTIVATE();
  FIXCOLOR();
  LOADHV();
  REFRESHCOURSEPREVIEW();
  if (CurrentItem == miCourses && CVNHOMECOURSES) CVNHOMECOURSES->TAKEKEYS();
}

void TCvnHome::ONRESIZED() {
  TCvnModule::ONRESIZED();
  if (!DG_MainMenu || !pnlMenu) return;
  // Leaves room for the widest caption plus four row heights: a caption of 130 with rows of 40
  // needs 290, while 80 with the same rows gives 240 and the column stays at 250.
  int32_t w = 200;
  for (THomeMenuItem item : MenuList)
    w = std::max(w, DG_MainMenu->Canvas().TextWidth(MENUCAPTION(item)) +
                        4 * DG_MainMenu->DefaultRowHeight());
  pnlMenu->SetWidth(std::max(250, w));
}

void TCvnHome::TICK() {
  TCvnModule::TICK();
  if (MASTERVOLUME) MASTERVOLUME->TICK();
}

void TCvnHome::ONLOADHV(std::vector<std::string>& lines) {
  if (FHV) {
    FHV->SetScrollBars(false);
    FHV->SetMarginWidth(10);
  }
  const bool reg = CVNADMIN && CVNADMIN->ISUSERREG();
  if (FHV) FHV->SetMarginHeight(reg ? 2 : 10);
  // The button is offered to a registered user only; others get the login link in the user line
  // instead.
  if (BtnOnlineSync) BtnOnlineSync->SetVisible(reg);
  if (reg) {
    lines.push_back(_S("User:") + " " + XMLENCODE_HTML(CVNADMIN->USERKN()));
  } else {
    lines.push_back(_S("Unregistered"));
    lines.push_back("<br><a href=\"cvn:home_account\">" + _S("Login") + "</a>");
  }
  if (btnSync) btnSync->SetVisible(false);
}

// ------------------------------------------------------------ start-up

void INSTALLHOMEMODULE() {
  REGISTERMODULECLASS<TCvnHome>("Home");
  // The tuner is made by its own CREATE2, so it needs a written-out creator where the template
  // would call TCvnFrame::CREATE.
  SETHOMEPAGECLASS(miTuning, [](TComponent* owner) -> TCvnFrame* { return TCvnHomeTuner::CREATE2(owner); });
  SETHOMEPAGECLASS<TCvnHomeInstruments>(miInstruments);
  SETHOMEPAGECLASS<TCvnHomeCourses>(miCourses);
  SETHOMEPAGECLASS<TCvnHomeDrills>(miDrills);
  SETHOMEPAGECLASS<TCvnHomeSettings>(miSettings);
  SETHOMEPAGECLASS<TCvnHomeAbout>(miAbout);
  SETHOMEPAGECLASS<TCvnHomeMailbox>(miMailbox);
  CVNSERVICES.OpenHomeMenuItem = [](const std::string& name) {
    // The module is looked up at each call, because the service may be installed before a module
    // exists and may outlive it. Names other than these four do nothing.
    TCvnHome* home = CVNHOME();
    if (!home) return;
    if (name == "account")
      home->OPENMENUITEM(miAccount);
    else if (name == "courses")
      home->OPENMENUITEM(miCourses);
    else if (name == "drills")
      home->OPENMENUITEM(miDrills);
    else if (name == "tuning")
      home->OPENMENUITEM(miTuning);
  };
  CVNSERVICES.SetHomeMenuEnabled = [](bool enabled) {
    // Disabling the column takes the Online Sync button and the user line along with the menu, as
    // they sit inside pnlMenu.
    if (TCvnHome* home = CVNHOME())
      if (home->pnlMenu) home->pnlMenu->SetEnabled(enabled);
  };
}
