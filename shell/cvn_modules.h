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
    if (page) page->LINKTOTAB(tabInfo);
    return page;
  }

  explicit TCvnModule(TComponent* owner) : TCvnFrame(owner) {}
  ~TCvnModule() override;

  // Stores the record; places the page on the record's parent control and
  // makes itself the record's page.
  void LINKTOTAB(TTabInfo* tabInfo);
  // Forgets the record and the record this page (and HOME, when it is).
  void UNLINKTAB();
  // The record while it lives, else nullptr.
  TTabInfo* GETTABINFO();
  // The page base's.
  void ONCREATE() override;
  // Nothing.
  void ONDESTROY() override;
  // The drill bars (none on any page of this program) between a raised and
  // a lowered loading counter, then the page base's.
  void ONLOAD() override;
  bool ISHOME() override;
  // The record's caption; empty without a live record. What the strip and
  // other callers get from a page.
  virtual std::string TABCAPTION();
  virtual std::string TABHINT() { return std::string(); }
  // The record's drill, else the page's own.
  TCvnDrill* DRILL();
  // The page's instrument node (a drill has none of its own yet).
  TXMLNode* INSTRUMENT();

  uint64_t FTabInfo = 0;        // the record's handle
  TCvnDrill* FDrill = nullptr;  // the page's own drill (none in this program yet)
  TControl* FButtonBar = nullptr;
  TControl* FToolBar = nullptr;

  static TComponent* MODULEOWNER(TTabInfo* tabInfo);
};

// Paints the paint box sender as a separator of a page's button bar: the
// background, and a grey line one pixel wide down the box's middle, from 8
// pixels above its centre to below pixels under it. Nothing for a sender
// that is not a paint box.
void PAINTBUTTONSEPARATOR(TObject* sender, TColor background, int32_t below);

// The one home page; nullptr until the home tab opens.
extern TCvnModule* HOME;

// The page of a tab record: the page that exists, the one home page for
// "Home", else a new page; nullptr for a drill tab without a drill or when
// making the page failed.
TCvnModule* FINDORCREATEMODULE(TTabInfo* tabInfo);

// Makes the page of a tab record, through TCvnModule::CREATEMODULE<T>.
using TModuleCreator = std::function<TCvnModule*(TTabInfo* tabInfo)>;
// The page classes of the factory's ids, filled by the folders that own
// them when the program starts ("Translator", "ZQKT", "KXV", "VKJ", "WQN",
// "CQB", "YWQ", "FJZ", "QDW", and "Home" for the home page) and by fakes in
// tests. An empty creator takes the id's class away; an id outside the list
// is refused (false). An id without a class gets a plain TCvnModule.
bool REGISTERMODULECLASS(const std::string& id, TModuleCreator creator);
template <class T>
bool REGISTERMODULECLASS(const std::string& id) {
  return REGISTERMODULECLASS(id, [](TTabInfo* tab) -> TCvnModule* {
    return TCvnModule::CREATEMODULE<T>(tab);
  });
}
// Takes every class away (tests).
void CLEARMODULECLASSES();
