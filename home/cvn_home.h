// The home tab's page: a left column with the user line, the Online Sync
// button and the main menu (a list grid of icons and captions), and beside
// it the page of the chosen menu entry. Each entry's page is made the first
// time it is needed and then kept; the Courses and Account pages are made,
// hidden, with the module. The shell reaches the module through HOME and
// the services OpenHomeMenuItem and SetHomeMenuEnabled.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/cvn_modules.h"

class TCvnDrawGrid;
class TGraphicButton;
class TPanel;
class TSpeedButton;

enum THomeMenuItem : int32_t {
  miNone,
  miBackup,
  miCourses,
  miDrills,
  miHelp,
  miInstruments,
  miMailbox,
  miAccount,
  miSettings,
  miAbout,
  miSystem,
  miTools,
  miTutorials,
  miTuning,
  miVideos,
  miUnused
};
inline constexpr int32_t HOMEMENUITEMCOUNT = 16;

using TMenuList = std::vector<THomeMenuItem>;

// Makes the page of a menu entry, owned by the module.
using THomePageCreator = std::function<TCvnFrame*(TComponent* owner)>;

// The home pages without behaviour of their own.
class TCvnHomeBackup : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
};
class TCvnHomeHelp : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
};
class TCvnHomeSystem : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
};
class TCvnHomeTools : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
};
class TCvnHomeTutorials : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
};
class TCvnHomeVideos : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
};
// The page of an entry whose page class has not been registered (the home
// pages register theirs in INSTALLHOMEMODULE): empty.
class TCvnHomeEmptyPage : public TCvnFrame {
public:
  using TCvnFrame::TCvnFrame;
};

class TCvnHome : public TCvnModule {
public:
  using TCvnModule::TCvnModule;
  ~TCvnHome() override;

  // ---- fields
  TPanel* pnlMenu = nullptr;   // the left column
  TPanel* pnlSync = nullptr;   // its top: the user line and the Online Sync button
  TSpeedButton* btnSync = nullptr;  // the form's own button; always hidden
  TGraphicButton* BtnOnlineSync = nullptr;
  TCvnDrawGrid* DG_MainMenu = nullptr;
  TMenuList MenuList;                // the menu's entries, row by row
  std::vector<std::string> IconList;  // row n's SVG text
  std::array<TCvnFrame*, HOMEMENUITEMCOUNT> Pages{};  // owned by the module
  THomeMenuItem CurrentItem = miNone;

  // ---- operations
  // From the shell: selects the entry's row and shows its page; an entry
  // with a page but no row shows its page with no row selected; miNone and
  // miUnused do nothing.
  void OPENMENUITEM(THomeMenuItem item);
  // Shows the entry's page, making it first when missing (preload: made
  // hidden, even for the current entry).
  void OPENPAGE(THomeMenuItem item, bool preload);
  static std::string MENUCAPTION(THomeMenuItem item);
  // Opens the selected row's page, unless sender is given while the module
  // moves the selection itself.
  void LOADITEM(TObject* sender);
  void SYNCCLICK(TObject* sender);
  void REFRESHCOURSEPREVIEW();
  void FIXCOLOR();
  // The page of an entry, or nullptr while it is not made.
  TCvnFrame* PAGE(THomeMenuItem item) const;

  // ---- page-base hooks
  void ONCREATE() override;
  void ONDESTROY() override;
  void ONLOADHV(std::vector<std::string>& lines) override;
  void DG_DRAW(TObject* grid) override;
  void DG_CLICK(TObject* grid) override;
  void ONCOLOR(TColorScheme scheme) override;
  void ONACTIVATE() override;
  void ONRESIZED() override;
  void TICK() override;
  bool ISHOME() override { return true; }
  bool ONESCAPE() override { return false; }
  bool ONBACK() override { return false; }

private:
  void ADD(THomeMenuItem item, const std::string& icon);
};

// The home module while it exists (HOME as its own class).
TCvnHome* CVNHOME();

// Replaces the page class of an entry (the pages built in their own units
// register here at start-up); an empty creator brings back the entry's
// first class.
void SETHOMEPAGECLASS(THomeMenuItem item, THomePageCreator creator);
template <class T>
void SETHOMEPAGECLASS(THomeMenuItem item) {
  SETHOMEPAGECLASS(item, [](TComponent* owner) -> TCvnFrame* { return TCvnFrame::CREATE<T>(owner); });
}

// What REFRESHCOURSEPREVIEW runs: set by the course-list page while it
// lives (it refreshes its preview when it shows); empty: nothing.
extern std::function<void()> HOMECOURSEPREVIEW;

// Registers TCvnHome for "Home" and fills CVNSERVICES.OpenHomeMenuItem
// ("account", "courses", "drills", "tuning") and SetHomeMenuEnabled.
void INSTALLHOMEMODULE();
