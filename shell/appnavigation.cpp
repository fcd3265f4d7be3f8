/*
 * Builds a module's menu as a tree of XML nodes and moves through it by node code. The sub-menus
 * hang under a "subs" child, and CREATENODE sees to it that they are menu nodes again, which the
 * casts in GETSUBS and PARENTMENU rely on. PATHNODE looks up the administrator's menu path in the
 * tree at each use, so a rebuilt tree needs no repair of a current node. GO, BACK and START store
 * the new path first and call the administrator's ONNAVIGATION after it.
 */
#include "shell/appnavigation.h"

#include "data/appstrings.h"
#include "shell/appadmin.h"
#include "ui/appcss.h"
#include "ui/apppainter.h"

// ------------------------------------------------------------ the node

std::unique_ptr<TXMLNode> TNavigationNode::CREATENODE(const std::string& name, TXMLNode* parent) {
  // The name asked for is dropped under "subs": whatever is made there becomes a "menu" node. A
  // plain node in its place would make GETSUBS answer null.
  if (!parent || name == "menu" || parent->Name == "subs")
    return TXMLNode::CREATE<TNavigationNode>("menu");
  return TXMLNode::CREATENODE(name, parent);
}

TNavigationNode* TNavigationNode::INIT(const std::string& code, const std::string& icon,
                                       const std::string& text, const std::string& barText,
                                       const std::string& css, const std::string& help,
                                       int32_t textId, int32_t helpId) {
  // An existing "subs" is kept, so INIT can run again on a filled node, as INITHOME does with the
  // root, without losing its sub-menus.
  SUBNODE(true);
  FOCN("code")->SETVALUE(code);
  FOCN("icon")->SETVALUE(icon);
  FOCN("text")->SETS_VALUE(text);
  FOCN("bar_text")->SETS_VALUE(barText);
  FOCN("css")->SETS_VALUE(css);
  FOCN("help")->SETS_VALUE(help);
  FOCN("text_id")->SETIVALUE(textId);
  FOCN("help_id")->SETIVALUE(helpId);
  // Comes last, because it reads "text_id" and may replace the "text" written above.
  UPDATESTRINGS();
  return this;
}

TNavigationNode* TNavigationNode::ADDSUBMENU(const std::string& code, const std::string& icon,
                                             const std::string& text,
                                             const std::string& barText) {
  return ADDSUBMENU(code, icon, text, barText == "*" ? text : barText, std::string(),
                    std::string(), 0, 0);
}

TNavigationNode* TNavigationNode::ADDSUBMENU(const std::string& code, const std::string& icon,
                                             const std::string& text,
                                             const std::string& barText, const std::string& css,
                                             const std::string& help, int32_t textId,
                                             int32_t helpId) {
  auto* node = dynamic_cast<TNavigationNode*>(SUBNODE(true)->ADDNEWNODE("menu"));
  if (!node) return nullptr;
  return node->INIT(code, icon, text, barText, css, help, textId, helpId);
}

void TNavigationNode::UPDATESTRINGS() {
  const int32_t id = IVAL("text_id", 0);
  if (id > 0) {
    const std::string text = _S_ID(static_cast<uint32_t>(id), std::string());
    // Without a translation the present text stays, so a menu entry does not turn blank.
    if (!text.empty()) FOCN("text")->SETS_VALUE(text);
  }
  for (int32_t i = 0; i < GETSUBCOUNT(); ++i)
    if (TNavigationNode* sub = GETSUBS(i)) sub->UPDATESTRINGS();
}

int32_t TNavigationNode::GETSUBCOUNT() const {
  TXMLNode* subs = FINDCHILD("subs");
  return subs ? subs->Count() : 0;
}

TNavigationNode* TNavigationNode::GETSUBS(int32_t index) const {
  TXMLNode* subs = FINDCHILD("subs");
  return subs ? dynamic_cast<TNavigationNode*>(subs->Items(index)) : nullptr;
}

TXMLNode* TNavigationNode::SUBNODE(bool create) {
  TXMLNode* subs = FINDCHILD("subs");
  if (!subs && create) subs = ADDNEWNODE("subs");
  return subs;
}

// The anchor is cut first, so "home#top" finds the node "home". The recursion passes nullptr as
// the default: a default handed down would come back from the first branch without a match and be
// taken for a find.
TNavigationNode* TNavigationNode::FINDSUBMENU(const std::string& path, TNavigationNode* def) {
  const std::string code = path.substr(0, path.find('#'));
  if (code == CODE()) return this;
  for (int32_t i = 0; i < GETSUBCOUNT(); ++i)
    if (TNavigationNode* sub = GETSUBS(i))
      if (TNavigationNode* found = sub->FINDSUBMENU(code, nullptr)) return found;
  return def;
}

// The parent menu lies two levels up, since "subs" stands between. The root has no parent and
// gives nullptr.
TNavigationNode* TNavigationNode::PARENTMENU() const {
  if (!Parent || Parent->Name != "subs") return nullptr;
  return dynamic_cast<TNavigationNode*>(Parent->Parent);
}

// ------------------------------------------------------------ the tree

TAppNavigation::TAppNavigation(TComponent* owner) : TComponent(owner) {
  INITCSSBUTTONS();
  FRoot = TXMLNode::CREATE<TNavigationNode>("menu");
  FStartPage = "welcome";
  CLEAR();
}

TAppNavigation::~TAppNavigation() { FRoot.reset(); }

TAppAdmin* TAppNavigation::admin() { return dynamic_cast<TAppAdmin*>(::MYADMIN2(this)); }

void TAppNavigation::CLEAR() {
  FRoot->CLEARDATA(false);
  // The clearing took the root's code as well; without it START and PATHNODE could not find
  // "home".
  INITHOME(std::string());
}

void TAppNavigation::INITHOME(const std::string& barText) {
  FRoot->INIT("home", "home", "Home", barText, std::string(), std::string(), 0, 0);
}

TNavigationNode* TAppNavigation::PATHNODE() {
  TAppAdmin* a = admin();
  if (!a) return nullptr;
  return FRoot->FINDSUBMENU(a->GETMENUPATH(), nullptr);
}

// Without an administrator PATHNODE is null, and the answer is false.
bool TAppNavigation::ISHOME() { return PATHNODE() == FRoot.get(); }

void TAppNavigation::DONAVIGATION(bool setPath) {
  auto* a = dynamic_cast<TAppAdmin*>(Owner());
  if (!a) return;
  // Storing the node's code drops an anchor: "home#top" becomes "home". A path that matches no
  // node stays as it is.
  if (setPath)
    if (TNavigationNode* node = PATHNODE()) a->SETMENUPATH(node->CODE());
  a->ONNAVIGATION(this);
}

bool TAppNavigation::BACK() {
  TNavigationNode* node = PATHNODE();
  if (!node || node == FRoot.get()) return false;
  TNavigationNode* parent = node->PARENTMENU();
  if (!parent) return false;
  if (TAppAdmin* a = admin()) a->SETMENUPATH(parent->CODE());
  DONAVIGATION(false);
  return true;
}

bool TAppNavigation::GO(const std::string& path) {
  // These two words are taken before the tree is searched, so a node with such a code cannot be
  // reached through GO.
  if (path == "exit") return true;
  if (path == "back") {
    BACK();
    return true;
  }
  // An unknown path is refused before anything is stored, so the current node stays.
  if (!FRoot->FINDSUBMENU(path, nullptr)) return false;
  TAppAdmin* a = admin();
  if (!a) return true;
  const size_t hash = path.find('#');
  if (path != a->GETMENUPATH() || hash != std::string::npos) {
    a->SETMENUPATH(path);
    a->ONNAVIGATION(this);
    // The anchor is looked for only after ONNAVIGATION has handled the new path.
    if (hash != std::string::npos) a->HVPOSITIONTO(path.substr(hash + 1, 1000));
  }
  return true;
}

bool TAppNavigation::PROCESSCMD(const std::string& command) {
  static constexpr std::string_view prefix = "navigation:";
  if (!command.starts_with(prefix)) return false;
  return GO(command.substr(prefix.size()));
}

void TAppNavigation::START(const std::string& startPage) {
  if (!startPage.empty()) FStartPage = startPage;
  TAppAdmin* a = admin();
  std::string r;
  if (_S_LANGUAGE_ASSIGNED() || _S_LANGUAGE_COUNT() < 2)
    r = a ? a->GETMENUPATH() : std::string();
  else
    r = "languages";
  // A path that matches no node is dropped, be it a stored one or "languages" in a tree without
  // such a node. The start page is then tried, and "home" stands in when that is missing too.
  if (!FRoot->FINDSUBMENU(r, nullptr)) r.clear();
  if (r.empty() && FRoot->FINDSUBMENU(FStartPage, nullptr)) r = FStartPage;
  if (r.empty()) r = "home";
  if (a) a->SETMENUPATH(r);
  DONAVIGATION(false);
}
