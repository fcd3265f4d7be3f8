#include "shell/cvn_modules.h"

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_loading.h"
#include "shell/cvn_splash.h"
#include "shell/cvn_tabs.h"

TCvnModule* HOME = nullptr;

namespace {
TModuleMaker moduleMaker;
}

void SETMODULEMAKER(TModuleMaker maker) { moduleMaker = std::move(maker); }

TComponent* TCvnModule::MODULEOWNER(TTabInfo* tabInfo) {
  if (TForm* form = platform::Application().MainForm()) return form;
  return tabInfo ? tabInfo->ParentControl : nullptr;
}

TCvnModule::~TCvnModule() {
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
  if (!tab) FTabInfo = 0;
  return tab;
}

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
  if (tab && tab->DRILL()) return tab->DRILL();
  return FDrill;
}

TCvnModule* FINDORCREATEMODULE(TTabInfo* tabInfo) {
  if (!tabInfo) return nullptr;
  try {
    if (auto* found = dynamic_cast<TCvnModule*>(FINDFRAME(tabInfo))) {
      tabInfo->SETMODULE(found);
      return found;
    }
    if (tabInfo->ISHOME()) {
      if (!HOME)
        HOME = moduleMaker ? moduleMaker(tabInfo) : TCvnModule::CREATEMODULE(tabInfo);
      else
        HOME->LINKTOTAB(tabInfo);
      if (HOME) tabInfo->SETMODULE(HOME);
      return HOME;
    }
    const std::string id = tabInfo->Name;
    if (APPSTARTING(false)) SPLASH("Reopen:/" + tabInfo->TABCAPTION());
    CVNLOADING(1);
    _LOG("FindOrCreateModule: create begin: " + id);
    TCvnModule* page = nullptr;
    if (moduleMaker)
      page = moduleMaker(tabInfo);
    else if (!id.starts_with("DRILL:") && !tabInfo->DRILL())
      page = TCvnModule::CREATEMODULE(tabInfo);
    if (page) {
      tabInfo->SETMODULE(page);
      _LOG("FindOrCreateModule: create end: " + id);
    }
    return page;
  } catch (...) {
    _EXCEPT("FindOrCreateModule");
    return nullptr;
  }
}
