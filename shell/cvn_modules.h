// Module pages: the page of a tab (a TCvnFrame linked to its tab record),
// the one home page HOME, and the module factory that makes the page of a
// tab record.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/cvn_frames.h"

class TTabInfo;
class TCvnDrill;

class TCvnModule : public TCvnFrame {
public:
  // Makes the page of class T owned by the main window (the tab record's
  // parent control when there is no main window), runs its creation hooks,
  // then links it to the record.
  template <class T = TCvnModule>
  static T* CREATEMODULE(TTabInfo* tabInfo) {
    T* page = TCvnFrame::CREATE<T>(MODULEOWNER(tabInfo));
    page->LINKTOTAB(tabInfo);
    return page;
  }

  explicit TCvnModule(TComponent* owner) : TCvnFrame(owner) {}
  ~TCvnModule() override;

  // Stores the record; places the page on the record's parent control and
  // makes itself the record's page.
  void LINKTOTAB(TTabInfo* tabInfo);
  // The record while it lives, else nullptr.
  TTabInfo* GETTABINFO();
  void ONLOAD() override;
  bool ISHOME() override;
  virtual std::string TABCAPTION();
  virtual std::string TABHINT() { return std::string(); }
  // The record's drill, else the page's own.
  TCvnDrill* DRILL();

  uint64_t FTabInfo = 0;        // the record's handle
  TCvnDrill* FDrill = nullptr;  // the page's own drill (none in this program yet)
  TControl* FButtonBar = nullptr;
  TControl* FToolBar = nullptr;

  static TComponent* MODULEOWNER(TTabInfo* tabInfo);
};

// The one home page; nullptr until the home tab opens.
extern TCvnModule* HOME;

// The page of a tab record: the page that exists, the one home page for
// "Home", else a new page; nullptr for a drill tab without a drill or when
// making the page failed.
TCvnModule* FINDORCREATEMODULE(TTabInfo* tabInfo);

// Makes the page for a tab record other than "Home" (the pages of the other
// folders and tests install theirs); empty: a plain TCvnModule.
using TModuleMaker = std::function<TCvnModule*(TTabInfo* tabInfo)>;
void SETMODULEMAKER(TModuleMaker maker);
