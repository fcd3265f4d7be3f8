/*
 * Builds the main menu as a tree of tagged items and works out each caption and state from the tag
 * alone. CREATEMENU makes the tree once; RECAPTIONMENU and ENABLEMENU later walk it and apply the
 * same rules again, so no separate list of items has to be kept in step. MAINMENU joins them:
 * while it is null, the two walks do nothing and a lookup gives nullptr.
 */
#include "shell/cvn_menu.h"

#include "data/appstrings.h"
#include "platform/gui/gui_controls.h"
#include "shell/cvn_admin.h"

TMainMenu* MAINMENU = nullptr;

namespace {

class TCvnMainMenu : public TMainMenu {
public:
  using TMainMenu::TMainMenu;
  ~TCvnMainMenu() override {
    // The menu goes with the form that owns it. Clearing the pointer keeps later calls off the
    // dead menu and lets CREATEMENU build a new one.
    if (MAINMENU == this) MAINMENU = nullptr;
  }
};

void setState(TMenuItem* item) {
  if (item->Tag == 302) item->SetEnabled(CVNADMIN && CVNADMIN->DRILLEXPORT(""));
  if (item->Tag == 804) item->SetChecked(CVNADMIN && CVNADMIN->GETINSTANTHELP());
}

void walk(TMenuItem* item, void (*fn)(TMenuItem*)) {
  for (int32_t i = 0; i < item->Count(); ++i) {
    fn(item->Items(i));
    walk(item->Items(i), fn);
  }
}

TMenuItem* find(TMenuItem* item, int32_t tag) {
  // Searches depth first, a parent before its children, so of two items with one tag the first in
  // menu order is returned.
  for (int32_t i = 0; i < item->Count(); ++i) {
    TMenuItem* child = item->Items(i);
    if (child->Tag == tag) return child;
    if (TMenuItem* found = find(child, tag)) return found;
  }
  return nullptr;
}

}  // namespace

std::string MENUCAPTION(int32_t tag) {
  switch (tag) {
    case 0: return "-";
    case 900: return "\xEF\xA3\xBF";  // the platform's logo character, U+F8FF
    case 50: return _S("File");
    case 51:
    case 100: return _S("Quit");
    case 60: return _S("Courses");
    case 61: return _S("Home");
    case 62: return _S("List");
    case 63: return _S("Pelmora");
    case 64: return _S("Quillet");
    case 65: return _S("Nimbrel");
    case 300: return _S("Drills|=|Exercises");
    case 301: return _S("Import...");
    case 302: return _S("Export...");
    // The caption keeps its trailing blank; the tables hold the word.
    case 800: return _S("Help") + " ";
    case 801: return _S("CVN online tutorials");
    case 802: return _S("Report a bug");
    case 803: return _S("About CVN");
    case 804: return _S("Instant help");
    default: return _S("Menu ") + std::to_string(tag);
  }
}

void CREATEMENU(TForm* form, TNotifyEvent onClick) {
  if (MAINMENU || !form) return;
  MAINMENU = new TCvnMainMenu(form);
  const auto add = [&](TMenuItem* parent, int32_t tag) {
    auto* item = new TMenuItem(MAINMENU);
    item->Tag = tag;
    item->OnClick = onClick;
    // The pointer is copied once, here, so the administrator has to exist before CREATEMENU;
    // otherwise the items keep a null Data.
    item->Data = CVNADMIN;
    item->SetCaption(MENUCAPTION(tag));
    setState(item);
    parent->Add(item);
    return item;
  };
  TMenuItem* root = MAINMENU->Items();
  add(add(root, 50), 51);
  TMenuItem* courses = add(root, 60);
  for (int32_t tag : {62, 0, 65, 63}) add(courses, tag);
  add(add(root, 800), 803);
  MAINMENU->Attach(form);
}

void RECAPTIONMENU() {
  if (!MAINMENU) return;
  walk(MAINMENU->Items(), [](TMenuItem* item) { item->SetCaption(MENUCAPTION(item->Tag)); });
  MAINMENU->CaptionsChanged();
}

void ENABLEMENU() {
  if (MAINMENU) walk(MAINMENU->Items(), setState);
}

TMenuItem* MENUITEMBYTAG(int32_t tag) { return MAINMENU ? find(MAINMENU->Items(), tag) : nullptr; }
