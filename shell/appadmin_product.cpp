// The product's module administrator: module data files in the user's
// "courses" folder, the head and foot navigation of course pages with the
// reader's page width, and the link commands that go with them.
#include <cmath>
#include <string>
#include <vector>

#include "data/apppages.h"
#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_screen.h"
#include "platform/html/htmlview.h"
#include "shell/appadmin.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_frames.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_splash.h"

namespace {

// The whole text as a decimal integer (blanks around it allowed).
bool parseInt(const std::string& text, int32_t& value) {
  // Blanks go from both ends first. The result is written only after the whole rest has passed, so
  // a refused text leaves value as it was.
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const std::string t = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
  if (t.empty()) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  // A sign alone has no digits and is refused.
  if (i == t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    // Tested after each digit, so that v cannot outgrow its 64 bits however long the text is. The
    // limit applies before the sign is put on: "2147483647" passes, "2147483648" and "-2147483648"
    // do not.
    if (v > INT32_MAX) return false;
  }
  value = static_cast<int32_t>(t[0] == '-' ? -v : v);
  return true;
}

int32_t primaryScreenWidth() {
  const std::vector<TMonitor> monitors = platform::Monitors();
  for (const TMonitor& m : monitors)
    if (m.Primary) return m.BoundsRect.Right - m.BoundsRect.Left;
  // With no monitor marked as primary the first one serves; with no monitors at all the width is
  // 0.
  if (!monitors.empty()) return monitors.front().BoundsRect.Right - monitors.front().BoundsRect.Left;
  return 0;
}

}  // namespace

// The name is made from the class name: its first letter goes, and "CvnAdmin" with all after it
// goes when at least two characters stand before it. A class "TAbcCvnAdmin" asked for "local" gets
// "courses/abc.cfg" in the user's folder. Without such a folder the answer is empty.
std::string TCvnAppAdmin::DATAFILENAME(const std::string& kind) {
  const std::string ext = (kind == "xml" || kind == "local") ? std::string("cfg") : kind;
  std::string name = ClassName().substr(1, 100);
  if (const size_t at = name.find("CvnAdmin"); at != std::string::npos && at >= 2) name.resize(at);
  const std::string user = CVNADMIN ? CVNADMIN->DIRUSER() : std::string();
  if (user.empty()) return std::string();
  return user + "courses/" + LOWERCASEA(name) + "." + ext;
}

// The largest page width in pixels, where 0 means no limit. On a primary screen 1920 wide,
// "narrow" gives 576 and "wide" 1056; a stored value that is neither counts as full width.
int32_t TCvnAppAdmin::MAXPAGEW() {
  const std::string fill = OPTIONGETSDEF("page_fill", "full");
  double share = 0;
  if (fill == "narrow")
    share = 0.30;
  else if (fill == "wide")
    share = 0.55;
  else
    return 0;
  return static_cast<int32_t>(std::lround(primaryScreenWidth() * share));
}

bool TCvnAppAdmin::ISCHAPTERTITLE(int32_t page) {
  return PAGEOPTIONS(page).find('C') != std::string::npos;
}

void TCvnAppAdmin::COURSEPAGETOP(std::vector<std::string>& lines, int32_t page) {
  // The link is written before the width block opens, and COURSEPAGEBTM closes the block before
  // its own link, so neither link is held to the page width. Both methods ask MAXPAGEW, and the
  // tags pair up only while both get a positive width or both get 0.
  if (!PAGEOPTION("T")) COURSEPAGETOPBTM(lines, page, ptbTop);
  if (const int32_t w = MAXPAGEW(); w > 0)
    lines.push_back("<div style=\"width:100%; max-width:" + std::to_string(w) + "px;\">");
}

void TCvnAppAdmin::COURSEPAGEBTM(std::vector<std::string>& lines, int32_t page) {
  if (MAXPAGEW() > 0) lines.push_back("</div>");
  if (!PAGEOPTION("B")) COURSEPAGETOPBTM(lines, page, ptbBottom);
}

// Walks from the page in one direction to the nearest page that may be linked. When there is none,
// nothing is written, and the bottom then lacks the key help and the layout choice as well.
void TCvnAppAdmin::COURSEPAGETOPBTM(std::vector<std::string>& lines, int32_t page,
                                    TPageTopBtm which) {
  const int32_t step = which == ptbTop ? -1 : 1;
  // Page numbers count the pages not marked "D" (as the page lookup does);
  // past the last of them there is no page, whatever the lookup answers.
  TXMLNode* unit = _S_PAGE_UNIT(COURSEID());
  // Without the unit or its "pages" the count stays 0, and the walk below returns on its first
  // turn.
  TXMLNode* pages = unit ? unit->FINDCHILD("pages") : nullptr;
  int32_t shown = 0;
  if (pages)
    for (TXMLNode* child : pages->Children()) {
      const std::string o = child->HASATTRIBUTE("o") ? child->GETATTRIBUTE("o")
                                                     : child->GETATTRIBUTE("options");
      if (o.find('D') == std::string::npos) ++shown;
    }
  for (int32_t p = page + step; p >= 0; p += step) {
    if (p >= shown) return;
    const std::string opts = PAGEOPTIONS(p);
    if (opts == "0") return;
    // Pages with one of these marks are passed over: from page 3, with page 2 marked "C", the top
    // link leads to page 1.
    if (opts.find_first_of("IDC") != std::string::npos) continue;
    const std::string title = _S_PAGE_TITLE(COURSEID(), p);
    if (title.empty()) return;
    lines.push_back(std::string("<p><b><font size=-1>") + (which == ptbTop ? "&#9650;" : "&#9660;") +
                    "&nbsp;<a href=\"cvn:course_page=" + std::to_string(p) + "\">" + title +
                    "</a></font></b></p>");
    if (which == ptbTop) return;
    const std::string current = OPTIONGETSDEF("page_fill", "full");
    std::string choice;
    const std::pair<const char*, const char*> fills[] = {
        {"narrow", "Narrow"}, {"wide", "Wide"}, {"full", "Full width"}};
    // The width in use is bold text without a link; the others are commands that come back through
    // ONCMD.
    for (const auto& [value, caption] : fills) {
      if (!choice.empty()) choice += " &middot; ";
      if (current == value)
        choice += "<b>" + _S(caption) + "</b>";
      else
        choice += "<a href=\"cvn:page_fill=" + std::string(value) + "\">" + _S(caption) + "</a>";
    }
    lines.push_back("<p><hr width=50% align=left size=1 color=#404040><p><font color=gray size=-2>" +
                    _S("Navigation") + ": " + "<br>[SPACE], [PgDn] : " +
                    _S("Scroll page down, next page") + "<br>[PgUp] : " +
                    _S("Scroll page up, prev page") + "<br>[&nbsp;&uarr;&nbsp;] : " +
                    _S("Scroll up, prev page") + "<br>[&nbsp;&darr;&nbsp;] : " +
                    _S("Scroll down, next page") + "<p>" + _S("Layout") + ": " + choice +
                    "</font>" + "</p>&nbsp;");
    return;
  }
}

void TCvnAppAdmin::ONRESIZE(TObject* sender) {
  TAppAdmin::ONRESIZE(sender);
  SPLASH(std::string());
}

void TCvnAppAdmin::HVPOSITIONTO(const std::string& anchor) {
  if (fHV) fHV->POSITIONTO(anchor, true);
}

bool TCvnAppAdmin::ONCMD(const std::string& command) {
  if (command.starts_with("cvn:course_page=")) {
    const std::string value = command.substr(command.find('=') + 1, 1000);
    int32_t n = 0;
    if (!parseInt(value, n)) {
      _WARNING("Not a page number: " + command.substr(0, 100));
      return false;
    }
    // The loop walks its own copy, so that a change to FRAMES while a page opens does not disturb
    // it. The first showing frame that takes the page ends the search.
    const TFrameList frames = FRAMES;
    for (TCvnFrame* frame : frames)
      if (frame->ISSHOWING() && frame->OPENCOURSEPAGE(n)) return true;
    return false;
  }
  if (command.starts_with("cvn:page_fill=")) {
    // The choice is stored before the reload, because MAXPAGEW reads it while the page is built.
    OPTIONSETS("page_fill", command.substr(command.find('=') + 1, 1000));
    GETDATA()->SAVE("\t");
    if (auto* module = dynamic_cast<TCvnModule*>(Owner())) module->RELOADHV(1);
    return true;
  }
  return TAppAdmin::ONCMD(command);
}
