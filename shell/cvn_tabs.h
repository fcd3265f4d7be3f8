// Tab records: one node of "user.cfg" > "tabs" per open tab, named by the
// tab's id ("Home", "Translator", a module code, "DRILL:" and a drill's id).
// A record and its page hold each other's handle, never a bare pointer: a
// handle is resolved through the registry of live objects with a type check,
// so neither side uses the other once it is gone, and a new object made
// where a freed one lay is not taken for it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/appxml.h"

class TControl;
class TCvnModule;
class TCvnUserCourse;
class TCvnDrill;
class TTabInfo;

using TTabInfoNotify = std::function<void(TTabInfo* sender)>;

class TTabInfo : public TXMLNode {
public:
  TTabInfo() = default;
  // Calls the destroy notification (whatever it throws is swallowed), then
  // frees the node.
  ~TTabInfo() override;

  // The control that the tab's page is placed on (the main window).
  TControl* ParentControl = nullptr;
  // Called with the record when it is destroyed; the page clears it when it
  // goes first.
  TTabInfoNotify OnDestroyNotify;

  // The page, once made and while it lives.
  TCvnModule* MODULE() const;
  void SETMODULE(TCvnModule* module);
  // The user's course of the same id, while it lives.
  TCvnUserCourse* USERCOURSE() const;
  void SETUSERCOURSE(TCvnUserCourse* course);
  // The drill of a "DRILL:" tab, while it lives.
  TCvnDrill* DRILL() const;
  void SETDRILL(TCvnDrill* drill);

  // The caption of the tab: "Home" translated for the home tab, the drill's
  // or the user course's title, else the record's "TabCaption".
  std::string TABCAPTION();
  bool ISHOME() const { return Name == "Home"; }
  // Marks the record bad (tag -666).
  void BADTAB() { Tag = -666; }
  // A record marked bad deletes itself from its parent and answers true.
  bool DELETEIFBAD();

private:
  uint64_t module_ = 0;
  uint64_t userCourse_ = 0;
  uint64_t drill_ = 0;
};

// The live tab record of a handle; nullptr for any other.
TTabInfo* TABINFO(uint64_t handle);
// Whether the handle names a live tab record.
bool TABINFOOK(uint64_t handle);
