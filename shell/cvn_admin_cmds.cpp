// The central administrator's link commands, its key hooks and page
// dispatch, and the course "about" text of the templates.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "data/appstrings.h"
#include "data/appstrings_common.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/appmacutils.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_input.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_screen.h"
#include "shell/cvn_admin.h"
#include "shell/appadmin.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_menu.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "shell/cvn_tabs.h"
#include "ui/appgraphics.h"

namespace {

// The text after the first "=" of a command, at most max characters.
std::string afterEquals(const std::string& command, size_t max) {
  // Only the first "=" splits, so later ones stay in the text: "cvn:clipboard=a=b" gives "a=b". A
  // command without "=" gives an empty string.
  const size_t at = command.find('=');
  return at == std::string::npos ? std::string() : command.substr(at + 1, max);
}

std::string afterColon(const std::string& command, size_t max) {
  // Cuts at the first colon only, so a path that has colons of its own survives:
  // "explore_dir:/a:b" gives "/a:b".
  const size_t at = command.find(':');
  return at == std::string::npos ? std::string() : command.substr(at + 1, max);
}

// The canonical form of a path with its links resolved; empty when it
// does not exist.
std::string canonicalOf(const std::string& path) {
  if (path.empty()) return std::string();
  // The error_code overload keeps canonical from throwing on a missing path; any failure becomes
  // the empty answer that callers test for.
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::canonical(path, ec);
  return ec ? std::string() : p.string();
}

// The path must already be canonical, since only the folder is resolved here. An empty path or a
// folder that does not exist counts as not inside.
bool inside(const std::string& path, const std::string& folder) {
  const std::string base = canonicalOf(folder);
  if (base.empty() || path.empty()) return false;
  if (path == base) return true;
  // The closing slash stops a sibling with the same beginning from matching: for the folder
  // "/data" the prefix is "/data/", so "/data2/x" is refused. A base of "/" already ends in one
  // and gets no second.
  const std::string prefix = base.back() == '/' ? base : base + "/";
  return path.starts_with(prefix);
}

// Pages link to folders and files by text that may come from translations
// and synchronised files: only what lies in the data folder or the user's
// documents folder is shown.
bool mayExplore(const std::string& path) {
  // The test runs on the resolved path, so ".." steps and symbolic links are judged by where they
  // lead, not by how they are spelled.
  const std::string real = canonicalOf(path);
  if (!real.empty() && (inside(real, DIRDATA) || inside(real, DIRMACUSERDOCUMENTS()))) return true;
  _WARNING("explore refused: the path lies outside the program's folders");
  return false;
}

void openHomeItem(const char* item) {
  if (CVNSERVICES.OpenHomeMenuItem)
    CVNSERVICES.OpenHomeMenuItem(item);
  else
    CVNSERVICESMISSING("OpenHomeMenuItem");
}

// Modal: the caller does not go on until the user closes the message.
void showPlainMessage(const std::string& text) {
  TMessageDialog dialog(text, mtInformation, TMsgDlgButtons{mbOK});
  dialog.ShowModal();
}

// The pages showing now, in FRAMES order; each is asked again whether it
// still lives before it gets the next call.
template <class Fn>
bool offerShowingPages(Fn fn) {
  // Works on a copy because a handler may open or close pages and so change FRAMES, which would
  // upset a loop over the list itself.
  const TFrameList frames = FRAMES;
  for (TCvnFrame* frame : frames) {
    // Compares pointers only. It has to come before ISSHOWING, because a page closed by an earlier
    // handler may leave a dangling pointer in the copy.
    if (std::find(FRAMES.begin(), FRAMES.end(), frame) == FRAMES.end()) continue;
    if (!frame->ISSHOWING()) continue;
    if (fn(frame)) return true;
  }
  return false;
}

}  // namespace

// ------------------------------------------------------------ link commands

bool TCvnAdmin::DOCMD(const std::string& command) {
  if (command == "cmd:install_new_version") {
    INSTALLNEWVERSION();
    return true;
  }
  if (command == "cvn:home_account") {
    GOHOME();
    openHomeItem("account");
    return true;
  }
  if (command.starts_with("cvn:open_tab=")) {
    const TShiftState shift = platform::KeyboardShift();
    // Holding Ctrl or Shift opens the tab in the background: either bit makes the activate
    // argument false.
    OPENTAB(afterEquals(command, 100), (shift & (ssCtrl | ssShift)) == 0);
    return true;
  }
  if (command == "cvn:back" || command == "cmd:back") {
    // Escape is offered only when no showing page took Backspace. The answer is whether a page
    // took either key.
    return ONKEY(VK_BACK, false) || ONKEY(VK_ESCAPE, false);
  }
  if (command.starts_with("explore_dir:")) {
    const std::string folder = afterColon(command, 1000);
    // A refused path still answers true below: the command was recognised, it just shows nothing.
    if (mayExplore(folder)) EXPLOREFOLDER_W(folder, "", false, false);
    return true;
  }
  if (command.starts_with("explore_file:")) {
    const std::string file = afterColon(command, 1000);
    if (mayExplore(file)) EXPLOREFOLDER_W("", file, false, false);
    return true;
  }
  // Web and mail links, their schemes in any case; OPENURL checks the rest.
  if (const std::string scheme = LOWERCASEA(command.substr(0, 8));
      scheme.starts_with("http://") || scheme.starts_with("https://") ||
      scheme.starts_with("mailto:")) {
    // The lowercased copy serves the scheme test only; the command goes on unchanged, because the
    // rest of a link can be case-sensitive.
    OPENURL(command);
    return true;
  }
  if (command.starts_with("cvn:clipboard=")) {
    const std::string text = afterEquals(command, std::string::npos);
    // Copied before the message is shown, so the text can already be pasted while the dialog is
    // open.
    platform::SetClipboardText(text);
    showPlainMessage(_S("I copied into the clipboard:") + "\r\r" + text);
    return true;
  }
  if (command == "cvn:get_account") {
    showPlainMessage(_S("Open home page, go to account"));
    return true;
  }
  if (command == "cmd:translator") {
    OPENTRANSLATOR();
    return true;
  }
  if (command.starts_with("cmd:language=")) {
    const std::string code = afterEquals(command, 100);
    // "eng" is accepted without asking the string table, so English can be chosen even when
    // THEAPPSTRINGS is null; any other code then is refused.
    if (code != "eng" && !(THEAPPSTRINGS && THEAPPSTRINGS->ISSUPPORTED(code))) {
      _WARNING("language refused: the code is not one of the program's languages");
      return true;
    }
    SETLANG3(code);
    if (TForm* form = platform::Application().MainForm()) platform::PostUserMessage(form, 303, 0);
    return true;
  }
  if (command.starts_with("cmd:UpdateAxe")) {
    // The page gets the whole command, since only its beginning was tested here. With no page for
    // the current tab nothing happens.
    if (TCvnFrame* page = FINDFRAME(CURRENTTAB())) page->UPDATEAXE(command);
    return true;
  }
  if (command.starts_with("cmd:login.")) {
    // Only a command with ".unreg" in it acts; other "cmd:login." commands are taken and do
    // nothing. The login comes before LOADUSERTABS, which restores the tabs of whoever is logged
    // in.
    if (command.find(".unreg") != std::string::npos) {
      LOGIN(nullptr);
      LOADUSERTABS();
      SAVE();
    }
    return true;
  }
  if (command.starts_with("cmd:sync")) {
    DOSYNC();
    return true;
  }
  return false;
}

// ------------------------------------------------------------ keys

bool TCvnAdmin::ONKEY(uint16_t key, bool up) {
  return offerShowingPages([key, up](TCvnFrame* page) {
    // A page gets the raw key first and then its own handler for that key, before the next page is
    // asked. So the ONBACK of an earlier page wins over the ONKEY of a later one.
    if (page->ONKEY(key, up)) return true;
    // Releases have no special handlers; without this a single keystroke would run ONBACK or
    // ONENTER twice.
    if (up) return false;
    switch (key) {
      case VK_BACK: return page->ONBACK();
      case VK_RETURN: return page->ONENTER();
      case VK_ESCAPE: return page->ONESCAPE();
      case VK_SPACE: return page->ONSPACE();
      case VK_PRIOR: return page->ONPAGEUP();
      case VK_NEXT: return page->ONPAGEDN();
      case VK_UP: return page->ONUP();
      case VK_DOWN: return page->ONDN();
      default: return false;
    }
  });
}

bool TCvnAdmin::ONSPACEUP(int64_t duration) {
  return offerShowingPages([duration](TCvnFrame* page) { return page->ONSPACEUP(duration); });
}

void TCvnAdmin::APPKEYDOWN(TObject*, uint16_t& key, TShiftState) {
  if (IGNORESHORTCUTS() || key == 0) return;
  // Recorded before the pages see the key, so a space that a page takes still has a press time for
  // APPKEYUP.
  if (key == VK_SPACE) FSpaceDownTime = GETTICKCOUNT64();
  if (ONKEY(key, false)) key = 0;
}

void TCvnAdmin::APPKEYUP(TObject*, uint16_t& key, TShiftState) {
  if (IGNORESHORTCUTS() || key == 0) return;
  bool handled;
  // The hold time is the difference of two tick counts: pressed at 5000 and released at 5300 gives
  // 300. With no press recorded the release goes to ONKEY like any other key.
  if (key == VK_SPACE && FSpaceDownTime > 0)
    handled = ONSPACEUP(GETTICKCOUNT64() - FSpaceDownTime);
  else
    handled = ONKEY(key, true);
  if (handled) key = 0;
}

void TCvnAdmin::FORMSHORTCUT(uint16_t key, TShiftState shift, bool& handled) {
  if (IGNORESHORTCUTS() || key == 0) return;
  // Pages come first, so a showing page can override a global shortcut by taking it.
  if (offerShowingPages([key, shift](TCvnFrame* page) { return page->PROCESSSHORTCUT(key, shift); })) {
    handled = true;
    return;
  }
  const bool ctrl = (shift & ssCtrl) != 0;
  const bool ctrlShift = ctrl && (shift & ssShift) != 0;
  switch (key) {
    case VK_BACK:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
      handled = ONKEY(key, false);
      return;
    case VK_TAB:
      // Ctrl+Tab goes forward and Ctrl+Shift+Tab backward. Without Ctrl, handled keeps the
      // caller's value.
      if (ctrl) handled = GONEXTTAB((shift & ssShift) != 0);
      return;
    case VK_HOME:
    // Letter keys have their uppercase ASCII codes as virtual key codes, so character literals
    // work as cases.
    case 'H':
      if (ctrlShift) handled = GOHOME();
      return;
    case 'C':
    case 'D':
    case 'T':
      if (ctrlShift) {
        GOHOME();
        openHomeItem(key == 'C' ? "courses" : key == 'D' ? "drills" : "tuning");
      }
      return;
    case 'S':
      if (ctrlShift) TAKESCREENSHOT();
      return;
    case 'W':
    case VK_F4:
      // The callback decides: an answer above 0 means handled. Plain W or F4, or a missing
      // callback, leaves handled as it was.
      if (ctrl && FOnUpdateUI) handled = FOnUpdateUI(310, 0, CURRENTTAB()) > 0;
      return;
    default: return;
  }
}

void TCvnAdmin::TAKESCREENSHOT() {
  TForm* form = platform::Application().MainForm();
  if (!form) return;
  TBitmap shot;
  form->GrabClient(shot);
  const std::string folder = DIRSCREENSHOTS();
  const std::string stamp = YYYYMMDDHHMMSS("-", NOW());
  // Two shots within a second would share the stamp: the later one gets a
  // number rather than replacing the earlier.
  const std::string file = FREESTAMPFILENAME(folder, stamp, ".png");
  // The viewer opens only when the PNG was written.
  if (BMP2PNG(shot, file)) OPENFILE_W(file);
}

std::string FREESTAMPFILENAME(const std::string& folder, const std::string& stamp,
                              const std::string& extension) {
  // The folder must end with its separator, as the parts are simply joined.
  std::string file = folder + stamp + extension;
  // With "s.png" and "s_2.png" present the answer is "s_3.png". The name is found, not reserved,
  // so the file must be written before the next name is asked for.
  for (int32_t n = 2; FILEEXISTS_W(file); ++n)
    file = folder + stamp + "_" + std::to_string(n) + extension;
  return file;
}

// ------------------------------------------------------------ menu

void TCvnAdmin::MENUCLICK(TObject* sender) {
  // The cast also gives null for a null sender or one that is not a menu item, and the click is
  // then ignored.
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  switch (item->Tag) {
    case 51:
    case 100:
      if (TForm* form = platform::Application().MainForm()) form->Close();
      break;
    case 61: OPENTAB("Home", true); break;
    case 62:
      OPENTAB("Home", true);
      openHomeItem("courses");
      break;
    case 63: OPENTAB("KXV", true); break;
    case 64: OPENTAB("JVX", true); break;
    case 65: OPENTAB("ZQKT", true); break;
    case 803:
      showPlainMessage("Corvalen\r\r" + _S("Version {1}", TSInserts{GETVERSIONSTR("")}));
      break;
    case 804: SETINSTANTHELP(!GETINSTANTHELP()); break;
    default: break;
  }
}

// ------------------------------------------------------------ templates

std::string TCvnAdmin::GETABOUTCOURSE(const std::string& code) {
  const auto ago = [this](const std::string& name) {
    const TDateTime time = GETEVENTTIME(name);
    // A time below 40000, such as 0, shows as a dash instead of an absurdly long age.
    return time < 40000 ? std::string("&ndash;") : _S_HOWLONGAGO(time);
  };
  // The code goes into both an attribute and the text of the link, so it is escaped; the event
  // time is looked up by the raw code.
  const std::string safe = XMLENCODE_HTML(code);
  std::string html = "<p>" + _S("Version:") + " 3.0\n";
  html += "<p>" + _S("Last opened:") + " " + ago(code) + "\n";
  html += "<p>" + _S("Last sync:") + " " + ago("sync") + "\n";
  html += "<p>" + _S("Double-click the course title in the list or <a "
                     "href=\"cvn:open_tab={1}\">click here to open {1}</a>",
                     TSInserts{safe});
  return html;
}

std::string TCvnAdmin::ONCALC(const std::string& name) {
  if (name.starts_with("about_")) {
    // Takes at most 10 characters after the underscore, in upper case: "about_kxv" asks for "KXV".
    const size_t at = name.find('_');
    return GETABOUTCOURSE(UPPERCASEA(name.substr(at + 1, 10)));
  }
  // The language choice, on every page that asks for it (the pages of a
  // module whose own templates answer nothing among them).
  if (name == "select_language") return TAppAdmin::LANGUAGECHOICEHTML();
  // Unknown names give one space, so a caller cannot detect them by testing for an empty string.
  return " ";
}
