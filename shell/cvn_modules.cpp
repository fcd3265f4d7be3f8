/*
 * Finds or makes the page of a tab record: a frame that exists is reused, home tabs share one
 * page, a drill supplies its own, and other ids go through a table of registered creators. The
 * record holds its page by pointer while the page holds the record by handle, so the page looks
 * the record up at each use and takes itself out of the record when it goes. A creator has to be
 * registered before a tab of its id opens, because pages already made stay as they are.
 */
#include "shell/cvn_modules.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_paintbox.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_loading.h"
#include "shell/cvn_splash.h"
#include "shell/cvn_tabs.h"

TCvnModule* HOME = nullptr;

namespace {
// The ids of the factory's table, in its order.
constexpr const char* kModuleIds[] = {"Home", "Translator", "ZQKT", "KXV", "VKJ",
                                      "WQN",  "CQB",        "YWQ",  "FJZ", "QDW"};
// A static inside the function is built at the first call, so registering works even while other
// files' globals are still being initialised.
std::map<std::string, TModuleCreator>& creators() {
  static std::map<std::string, TModuleCreator> map;
  return map;
}
// The page of the id's class, else a plain page.
TCvnModule* makePage(const std::string& id, TTabInfo* tabInfo) {
  auto it = creators().find(id);
  // Calling an empty std::function would throw, so an empty entry counts as no class.
  if (it != creators().end() && it->second) return it->second(tabInfo);
  return TCvnModule::CREATEMODULE(tabInfo);
}
}  // namespace

bool REGISTERMODULECLASS(const std::string& id, TModuleCreator creator) {
  if (std::find(std::begin(kModuleIds), std::end(kModuleIds), id) == std::end(kModuleIds))
    return false;
  if (creator)
    creators()[id] = std::move(creator);
  else
    creators().erase(id);
  return true;
}

void CLEARMODULECLASSES() { creators().clear(); }

TComponent* TCvnModule::MODULEOWNER(TTabInfo* tabInfo) {
  if (TForm* form = platform::Application().MainForm()) return form;
  return tabInfo ? tabInfo->ParentControl : nullptr;
}

TCvnModule::~TCvnModule() { UNLINKTAB(); }

void TCvnModule::UNLINKTAB() {
  // The record has to be looked up before FTabInfo is zeroed. Its page pointer is cleared only if
  // it still names this page, since another page may have taken the record over.
  if (TTabInfo* tab = GETTABINFO()) {
    tab->OnDestroyNotify = nullptr;
    if (tab->MODULE() == this) tab->SETMODULE(nullptr);
  }
  FTabInfo = 0;
  if (HOME == this) HOME = nullptr;
}

void TCvnModule::LINKTOTAB(TTabInfo* tabInfo) {
  FTabInfo = tabInfo ? tabInfo->Handle() : 0;
  if (!tabInfo) return;
  if (tabInfo->ParentControl && tabInfo->ParentControl != Parent()) SetParent(tabInfo->ParentControl);
  tabInfo->SETMODULE(this);
}

TTabInfo* TCvnModule::GETTABINFO() {
  TTabInfo* tab = TABINFO(FTabInfo);
  // A handle whose record is gone is dropped here, so callers only need to test for nullptr.
  if (!tab) FTabInfo = 0;
  return tab;
}

void TCvnModule::ONCREATE() { TCvnFrame::ONCREATE(); }

void TCvnModule::ONDESTROY() {}

void TCvnModule::ONLOAD() {
  ++FLoading;
  // The drill bars are not made on any page of this program.
  --FLoading;
  TCvnFrame::ONLOAD();
}

bool TCvnModule::ISHOME() { return this == HOME; }

std::string TCvnModule::TABCAPTION() {
  TTabInfo* tab = GETTABINFO();
  return tab ? tab->TABCAPTION() : std::string();
}

TCvnDrill* TCvnModule::DRILL() {
  TTabInfo* tab = GETTABINFO();
  // The record's drill wins over FDrill, which counts only without a live record or when the
  // record has no drill.
  if (tab && tab->DRILL()) return tab->DRILL();
  return FDrill;
}

TXMLNode* TCvnModule::INSTRUMENT() {
  if (DRILL()) return nullptr;
  return FInstrument.get();
}

TCvnModule* FINDORCREATEMODULE(TTabInfo* tabInfo) {
  if (!tabInfo) return nullptr;
  try {
    // 1. The page that exists.
    if (auto* found = dynamic_cast<TCvnModule*>(FINDFRAME(tabInfo))) {
      tabInfo->SETMODULE(found);
      return found;
    }
    // 2. The one home page.
    if (tabInfo->ISHOME()) {
      // HOME is set only after makePage returns, so ISHOME() is still false in the creation hooks
      // of the first home page. A later home tab takes over the same page, which moves to that
      // tab's parent control.
      if (!HOME)
        HOME = makePage("Home", tabInfo);
      else
        HOME->LINKTOTAB(tabInfo);
      if (HOME) tabInfo->SETMODULE(HOME);
      return HOME;
    }
    // 3.
    const std::string id = tabInfo->Name;
    if (APPSTARTING(false)) SPLASH("Reopen:/" + tabInfo->TABCAPTION());
    CVNLOADING(1);
    _LOG("FindOrCreateModule: create begin: " + id);
    // 4. A drill's tab shows the drill's own page (a test drill makes a
    // plain module page; a drill that keeps none has none); a drill's tab
    // without its drill has no page.
    TCvnModule* page = nullptr;
    if (TCvnDrill* drill = tabInfo->DRILL()) {
      page = dynamic_cast<TCvnModule*>(drill->MODULE(true));
      if (page) page->LINKTOTAB(tabInfo);
    } else if (!id.starts_with("DRILL:")) {
      page = makePage(id, tabInfo);
    }
    // 5.
    if (page) {
      tabInfo->SETMODULE(page);
      _LOG("FindOrCreateModule: create end: " + id);
    }
    return page;
  } catch (...) {
    // An exception from a creator or a drill ends here: it is logged and the caller gets nullptr,
    // so callers have to allow for a tab without a page.
    _EXCEPT("FindOrCreateModule");
    return nullptr;
  }
}

void PAINTBUTTONSEPARATOR(TObject* sender, TColor background, int32_t below) {
  auto* box = dynamic_cast<TPaintBox*>(sender);
  if (!box) return;
  TCanvas& canvas = box->Canvas();
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = background;
  canvas.FillRect({0, 0, box->Width(), box->Height()});
  const int32_t x = box->Width() / 2, y = box->Height() / 2;
  canvas.Pen.Style = psSolid;
  canvas.Pen.Width = 1;
  canvas.Pen.Color = 0x808080;
  // With a box 40 high and below 6, y is 20 and the line runs from 12 to 26.
  canvas.Polyline({{x, y - 8}, {x, y + below}});
}
