// The menu tree of a training module: a home node with sub-menus, each of
// which may have sub-menus of its own. The tree knows no current node: that
// is the module administrator's menu path (GETMENUPATH / SETMENUPATH), kept
// in the module's options so that it survives. The tree goes to a node by
// its code, back to the parent, and chooses the first node when the module
// starts; it takes the "navigation:" commands.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/appxml.h"
#include "platform/gui/gui_component.h"

class TAppAdmin;

// A menu node, element "menu", with the children "code", "icon", "text",
// "bar_text", "css", "help", "text_id", "help_id" and "subs" (the
// sub-menus, in order). A child made under "subs", a child named "menu" or
// a node without parent is a menu node too.
class TNavigationNode : public TXMLNode {
public:
  // Creates "subs" when missing, writes the eight children, then
  // UPDATESTRINGS.
  TNavigationNode* INIT(const std::string& code, const std::string& icon, const std::string& text,
                        const std::string& barText, const std::string& css,
                        const std::string& help, int32_t textId, int32_t helpId);
  // A bar text of "*" is the text.
  TNavigationNode* ADDSUBMENU(const std::string& code, const std::string& icon,
                              const std::string& text, const std::string& barText);
  TNavigationNode* ADDSUBMENU(const std::string& code, const std::string& icon,
                              const std::string& text, const std::string& barText,
                              const std::string& css, const std::string& help, int32_t textId,
                              int32_t helpId);
  // A positive "text_id" with a translation replaces "text"; depth first.
  void UPDATESTRINGS();
  int32_t GETSUBCOUNT() const;
  TNavigationNode* GETSUBS(int32_t index) const;
  TXMLNode* SUBNODE(bool create);
  // The node whose code is the path (cut before its first "#"): this one or
  // the first in depth-first order; def when none.
  TNavigationNode* FINDSUBMENU(const std::string& path, TNavigationNode* def);
  // The menu node that holds this one in its "subs"; nullptr when none.
  TNavigationNode* PARENTMENU() const;
  std::string CODE() { return VAL("code"); }

  std::unique_ptr<TXMLNode> CREATENODE(const std::string& name, TXMLNode* parent) override;
  std::string CLASSNAME() const override { return "TNavigationNode"; }
};

class TAppNavigation : public TComponent {
public:
  // Prepares the style of the HTML buttons, makes the root, sets the start
  // page "welcome" and clears the tree.
  explicit TAppNavigation(TComponent* owner);
  ~TAppNavigation() override;

  std::string FStartPage = "welcome";
  std::unique_ptr<TNavigationNode> FRoot;

  TNavigationNode* ROOT() const { return FRoot.get(); }
  // Removes everything below the root, then INITHOME with no bar text.
  void CLEAR();
  void INITHOME(const std::string& barText);
  // The node of the administrator's menu path; nullptr when none matches.
  TNavigationNode* PATHNODE();
  bool ISHOME();
  // With setPath and a node for the path, the path becomes the node's code;
  // then the administrator's ONNAVIGATION. Nothing without an owning
  // administrator.
  void DONAVIGATION(bool setPath);
  // To the parent of the current node; false at home, without a current
  // node or without a parent.
  bool BACK();
  // "exit" and "back" answer true; a path of no node answers false;
  // otherwise the node becomes current (again, when the path has an
  // anchor, which the view is moved to) and the answer is true.
  bool GO(const std::string& path);
  // "navigation:" + path runs GO(path); other commands answer false.
  bool PROCESSCMD(const std::string& command);
  // The first node: "languages" until a language is chosen (with two or
  // more to choose from), else the stored path, the start page, "home".
  void START(const std::string& startPage);

private:
  TAppAdmin* admin();
};
