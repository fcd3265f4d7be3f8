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
#include "platform/gui/gui_component.h"

class TControl;
class TCvnModule;
class TCvnUserCourse;
class TCvnDrill;
class TTabInfo;
class TATTabs;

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

  // The caption of the tab, the first non-empty of: "Home" translated for
  // the home tab; the drill's title; the user course's title; the page's
  // own caption when its class gives one (the base page's caption is this
  // one and adds nothing); "info > title" of the user course; the record's
  // "TabCaption".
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
  bool askingPage_ = false;  // the page's caption is being asked
};

// The live tab record of a handle; nullptr for any other.
TTabInfo* TABINFO(uint64_t handle);
// Whether the handle names a live tab record.
bool TABINFOOK(uint64_t handle);

// The strip of the open tabs across the top of the main window: one strip
// tab per open tab record, the record's handle as the tab's object, the
// home tab always at index 0. It turns the strip's clicks into the central
// administrator's SHOWMODULE and CLOSETAB, unless the administrator is busy.
class TCvnTabs : public TComponent {
public:
  // Makes the strip on owner (the main window): at the top, hidden, with
  // its own colour and font; then FIXHEIGHT, ONLANGUAGECHANGE, APPLYTHEME.
  // Sets TABS.
  explicit TCvnTabs(TComponent* owner);
  ~TCvnTabs() override;

  // Adds a strip tab for the record unless it has one (the home record's is
  // index 0); activates it when asked to.
  void CREATETAB(TTabInfo* tabInfo, bool activate);
  // Sets the active index through the strip's change query.
  void ACTIVATETAB(int32_t index);
  int32_t COUNT() const;
  int32_t GETINDEX() const;
  // Answers the active index; above 0 its tab is deleted through the strip
  // with its events (the close query closes the tab).
  int32_t CLOSECURRENTTAB();
  void DELETETAB(int32_t index, bool allowEvents, bool withCancelBtn);
  // When the strip shows and holds more than one tab: the next (previous)
  // tab, wrapping at the ends when loop is on; whether it switched.
  bool NEXT(bool forward, bool loop);
  // A size other than the last one applied sets the strip's font size and
  // FIXHEIGHT.
  void SETFONTSIZE(int32_t size);
  void SETTOP(int32_t y);
  void SETVISIBLE(bool visible);
  void SETENABLED(bool enabled);
  // The arrows' hints, caption truncation 3 and every tab's caption again.
  void ONLANGUAGECHANGE();
  // The strip's colours from the theme; a repaint.
  void APPLYTHEME();
  // The strip's layout options and height from the text height of "Home".
  void FIXHEIGHT();
  // The strip's events.
  void ONTABCHANGEQUERY(TObject* sender, int32_t index, bool& canChange);
  void ONTABCLOSE(TObject* sender, int32_t index, bool& canClose, bool& canContinue);

  // The strip itself.
  TATTabs* Tabs() const { return tabs_; }

private:
  TATTabs* tabs_ = nullptr;  // owned
  int32_t fontSize_ = 0;     // the last size applied
};

// The one strip; nullptr before the main window makes it and after it goes.
extern TCvnTabs* TABS;
