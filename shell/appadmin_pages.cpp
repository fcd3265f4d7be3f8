// The module administrator's page building: the page documents, the
// template directives, the course pages, the settings pages and the
// arrangement of the page's controls.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/apppages.h"
#include "data/appstrings.h"
#include "data/appstrings_common.h"
#include "foundation/appdebug.h"
#include "foundation/appglobal.h"
#include "foundation/apptemplate.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_timer.h"
#include "platform/html/htmlview.h"
#include "shell/appadmin.h"
#include "shell/appnavigation.h"
#include "ui/appcss.h"
#include "ui/apphtml.h"
#include "ui/appxml_hv.h"
#include "ui/cvn_hv.h"

namespace {

// Stands in for the cut marker while the lines are resolved, so that the
// line holding the cut keeps what comes before it.
const char* const kCutHere = "\x01cut\x01";

// Separators go before each line but the first, so the text has no trailing newline and an empty
// vector gives an empty string.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\n";
    text += lines[i];
  }
  return text;
}

// Works one character at a time, so the ampersand of an entity just written is never escaped
// again: a<b gives a&lt;b. Single quotes pass through, so an attribute holding the result must use
// double quotes.
std::string escapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The factor of a height or width code: a / 100 but for the named codes.
double layoutFactor(int32_t a) {
  // The named codes are not percentages: 35 gives 0.6 and 20 gives 0.4, while an unlisted 50 falls
  // through to 0.5. Adding a case changes each layout that passes that code.
  switch (a) {
    case 15: return 0.2;
    case 16: return 1.0 / 6;
    case 18: return 0.125;
    case 20: return 0.4;
    case 34: case 75: return 0.75;
    case 35: case 60: return 0.6;
    case 38: return 0.375;
    case 45: case 80: return 0.8;
    case 56: return 5.0 / 6;
    case 58: return 0.625;
    case 78: return 0.875;
    default: return a / 100.0;
  }
}

// With the default rounding mode a tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t roundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

void place(TControl* control, TAlign align, bool visible) {
  // A missing control is skipped, so SHOWCONTROLS can arrange a full set even when the page has
  // only some of them.
  if (!control) return;
  // A paint box keeps an alignment of its own.
  if (auto* box = dynamic_cast<TPaintBox*>(control))
    box->SetAlign(align);
  else
    control->SetAlign(align);
  control->SetVisible(visible);
}

void setHeight(TControl* control, int32_t h) {
  if (control) control->SetBounds(control->Left(), control->Top(), control->Width(), h);
}

void setWidth(TControl* control, int32_t w) {
  if (control) control->SetBounds(control->Left(), control->Top(), w, control->Height());
}

}  // namespace

// ------------------------------------------------------------ page documents

void TAppAdmin::STANDARDCSS(std::vector<std::string>& lines) {
  lines.push_back(" body { font-size: 120%; } ");
  lines.push_back(" td { font-size: 120%; } ");
  lines.push_back(" h1 { font-size: 1.75em; } ");
  lines.push_back(" h2 { font-size: 1.5em; } ");
  lines.push_back(" h3 { font-size: 1.3em; } ");
  // Comes last so that rules appended here follow the sizes above; of two equally specific CSS
  // rules the later one wins.
  LOADCSS(lines);
}

// LOADHV and LOADMENU call this inside an open style element, so it must add bare rules only. The
// page name is not used here.
void TAppAdmin::ONLOADCSS(const std::string&, std::vector<std::string>& lines) {
  const std::string link = "blue", hover = "red", active = "blue";
  lines.push_back("a { text-decoration:none; color:" + link + "; }");
  lines.push_back("a:link { text-decoration:none; color:" + link + "; }");
  lines.push_back("a:hover { text-decoration:underline; color:" + hover + "; }");
  lines.push_back("a:active { text-decoration:underline; color:" + active + "; }");
  lines.push_back("a:visited { text-decoration:none; color:" + link + "; }");
}

// The leading :: is needed, because inside the class the plain name finds this method, which hides
// the free function.
std::string TAppAdmin::HTMLHEAD() { return ::HTMLHEAD(std::string()); }

void TAppAdmin::LOADHTMLPAGE(THtmlViewer* view, const std::string& html) {
  if (!view) return;
  // The view becomes the current one and gets its panel handlers before the text is loaded, so
  // that panels created during the load reach HVPANELCREATE. The handlers hold this object's
  // address and must not fire after it is gone.
  fHV = view;
  view->OnPanelCreate = [this](TObject* sender, const std::string& name, const std::string& type,
                               const std::string& src, THtmlPanel* panel) {
    HVPANELCREATE(sender, name, type, src, panel);
  };
  view->OnPanelDestroy = [this](TObject* sender, THtmlPanel* panel) { HVPANELDESTROY(sender, panel); };
  appxml::HVLOADFROMSTRING(view, html);
}

void TAppAdmin::LOADHV(const std::string& page) { LOADHV(fHV, page); }

void TAppAdmin::LOADHV(THtmlViewer* view, const std::string& page) {
  // Stored before the viewer check, so the name is remembered even when nothing can be shown yet.
  // RELOADHV passes fLastPage itself, which makes this a self-assignment; std::string allows that.
  fLastPage = page;
  // A null view keeps the viewer in use so far.
  if (view) fHV = view;
  if (!fHV) return;
  std::vector<std::string> lines = {"<html><head>", "<style type=\"text/css\">"};
  ONLOADCSS(page, lines);
  for (const char* line : {"</style>", "<script type=\"text/javascript\">",
                           "function highlight(x, c) {", "  var el = document.getElementById(x);",
                           "  el.style.color = c;", "}", "</script>", "</head><body>"})
    lines.push_back(line);
  ONLOADHV(page, lines);
  // Must run before the closing tags are added: a cut clears every line behind it and would take
  // them along.
  DORESOLVECALC(lines);
  lines.push_back("</body></html>");
  // The whole text is compared: a page that changed in any way is shown.
  std::string text = joinLines(lines);
  if (text != fLastPageText) {
    LOADHTMLPAGE(fHV, text);
    fLastPageText = std::move(text);
    // The anchor keeps its hash sign: a page named lesson#part2 scrolls to #part2. The text has to
    // be loaded first, or the position would not exist yet.
    if (const size_t hash = page.find('#'); hash != std::string::npos) SCROLLPOS(page.substr(hash));
  }
  // The menu is rebuilt even when the page text was unchanged, since its own content may differ.
  LOADMENU();
}

void TAppAdmin::RELOADHV() {
  // Goes through the full build again, so directives get fresh values, but the viewer is only
  // reloaded if the resulting text differs.
  if (fHV) LOADHV(fHV, fLastPage);
}

void TAppAdmin::SCROLLPOS(const std::string& anchor) {
  if (anchor.empty() || !fHV || !fHV->Visible()) return;
  fHV->POSITIONTO(anchor, true);
}

void TAppAdmin::LOADMENU() {
  if (!fMenuHV) return;
  std::vector<std::string> lines = {"<html><head>", "<style>"};
  ONLOADCSS(std::string(), lines);
  lines.push_back("</style>");
  lines.push_back("</head><body>");
  ONLOADMENU(lines);
  // As in LOADHV, directives are resolved while the closing tags are still missing, so a cut
  // cannot remove them.
  DORESOLVECALC(lines);
  lines.push_back("</body></html>");
  // The menu is loaded again after each LOADHV that has a viewer, hence the option to keep its
  // position.
  appxml::HVLOADFROMSTRING(fMenuHV, joinLines(lines), appxml::hvoKeepPosition);
}

// ------------------------------------------------------------ templates

void TAppAdmin::DORESOLVECALC(std::vector<std::string>& lines) {
  const bool inIde = INIDE();
  ::DORESOLVECALC(lines, [this, inIde](const std::string& name) {
    std::string value = GETRESOLVECALC(name);
    // What follows the cut inside the value is dropped here. The marker then travels with the
    // resolved text, because this callback sees one name at a time and cannot clear the other
    // lines.
    if (const size_t cut = value.find("<cut_from_here>"); cut != std::string::npos)
      return value.substr(0, cut) + kCutHere;
    // Condition lines answer for themselves; only an insert gets the marker.
    if (value.empty() && inIde && name.rfind("<if ", 0) != 0)
      value = "<span style=\"background-color:red;\">Implement ResolveCalc for: " + name + "</span>";
    return value;
  });
  // The line with the cut keeps what stands before it; the rest goes.
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only the first marker counts, as everything after it is emptied. Lines that read A,
    // B-marker-C and D become A, B and an empty line; the vector keeps its length.
    const size_t at = lines[i].find(kCutHere);
    if (at == std::string::npos) continue;
    lines[i].resize(at);
    for (size_t k = i + 1; k < lines.size(); ++k) lines[k].clear();
    break;
  }
}

std::string TAppAdmin::LANGUAGECHOICEHTML() {
  return "<h3>" + _S_SELECTLANGUAGE() + "</h3>" + _S_LANGUAGE_SELECT_HTML(0);
}

std::string TAppAdmin::GETRESOLVECALC(const std::string& name) {
  // Conditions go straight to OnResolveCalc, and without a handler they yield an empty string. For
  // select_language and first, a handler's answer replaces the built-in one; year returns before
  // the handler is asked.
  if (name.find("<if ") != std::string::npos) return OnResolveCalc ? OnResolveCalc(name) : std::string();
  std::string result;
  if (name == "select_language") {
    result = LANGUAGECHOICEHTML();
  } else if (name == "first") {
    // Until a language is assigned, the chooser is followed by the cut, so DORESOLVECALC ends the
    // page right after it.
    result = _S_LANGUAGE_ASSIGNED() ? std::string("<ok>") : LANGUAGECHOICEHTML() + "<cut_from_here>";
  } else if (name == "year") {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    DECODEDATETIME(NOW(), year, month, day, hour, minute, second, ms);
    return ZFILL(year, 4);
  }
  if (OnResolveCalc) result = OnResolveCalc(name);
  return result;
}

// ------------------------------------------------------------ course

int32_t TAppAdmin::GETCOURSEPAGE() { return GETDATA()->IVAL("course_page", DEFAULTCOURSEPAGE()); }

void TAppAdmin::SETCOURSEPAGE(int32_t page) {
  // GETCOURSEPAGE reads this same entry. Saving straight after the change keeps the stored page in
  // step with the one in memory.
  TXmlDataFile* data = GETDATA();
  data->FOCN("course_page")->SETIVALUE(page);
  data->SAVE("\t");
}

std::string TAppAdmin::PAGEOPTIONS(int32_t page) { return _S_PAGE_OPTIONS(COURSEID(), page); }

bool TAppAdmin::PAGEOPTION(const std::string& letter) {
  // A case-sensitive search within the current page's option text, so a letter also matches when
  // it stands inside a longer option word.
  return PAGEOPTIONS(GETCOURSEPAGE()).find(letter) != std::string::npos;
}

void TAppAdmin::LOADCOURSESTRINGS(int32_t mode) {
  // The lower-case code names both folder and file: ABC loads resources:abc/abc_course.pxml.
  const std::string c = LOWERCASEA(COURSECODE());
  // The store is the central administrator's; without one there is nothing to load into.
  if (THEAPPSTRINGS)
    THEAPPSTRINGS->ADDFILE("resources:" + c + "/" + c + "_course.pxml", static_cast<uint16_t>(mode));
  // Has to follow the load, because it works on the page tree the file supplies.
  FIXCOURSEPAGES();
}

void TAppAdmin::FIXCOURSEPAGES() {
  TXMLNode* unit = _S_PAGE_UNIT(COURSEID());
  if (!unit) {
    _ERROR("Cannot find " + COURSEID() + " course", INIDE());
    return;
  }
  TXMLNode* pages = unit->FOCN("pages");
  int32_t count = 0;
  // Runs from the end so that a deletion does not shift the indexes still to be visited.
  for (int32_t i = pages->Count() - 1; i >= 0; --i) {
    TXMLNode* page = pages->Children()[static_cast<size_t>(i)];
    // The options are copied, so they stay usable whatever happens to the node; page itself must
    // not be touched after the deletion. A capital D keeps a page out of the count without
    // removing it.
    const std::string options = page->GETATTRIBUTE("o");
    if (options.find('D') == std::string::npos) ++count;
    if (options.find("invalid") != std::string::npos) pages->DELETENODE(i);
  }
  pages->SETATTRIBUTE("count", std::to_string(count));
}

void TAppAdmin::ONCOURSEPAGE(std::vector<std::string>& lines) {
  TTextPageOptions options;
  options.CLEAR();
  options.INITREG(ISUSERREGISTERED());
  lines.push_back(HTMLHEAD());
  const int32_t page = GETCOURSEPAGE();
  COURSEPAGETOP(lines, page);
  // A page with option U is built without this title flag. The choice must be made before
  // _S_PAGE_BODY, which receives the options.
  if (!PAGEOPTION("U")) options.PageOptions.Include(tfoTitle);
  TPageLines body;
  _S_PAGE_BODY(COURSEID(), page, body, options);
  for (const TPageLine& line : body) lines.push_back(line.Text);
  COURSEPAGEBTM(lines, page);
  lines.push_back("</body></html>");
}

void TAppAdmin::PAGECOURSE(std::vector<std::string>& lines, int32_t page) {
  lines.push_back(HTMLHEAD());
  // The heading is written here, while the body is requested with tfoNone. Unlike ONCOURSEPAGE,
  // this takes the page from its caller and does not read the stored one.
  lines.push_back("<h2>" + _S_PAGE_TITLE(COURSEID(), page) + "</h2>");
  COURSEPAGETOP(lines, page);
  TPageLines body;
  _S_PAGE_BODY(COURSEID(), page, body, TTextFmtOptions{tfoNone});
  for (const TPageLine& line : body) lines.push_back(line.Text);
  COURSEPAGEBTM(lines, page);
  lines.push_back("</body></html>");
}

void TAppAdmin::PAGECOURSE(int32_t page) {
  std::vector<std::string> lines;
  PAGECOURSE(lines, page);
  // Loads the viewer directly and not through LOADHV, so no directives are resolved on this path.
  // The page is logged even without a viewer.
  if (fHV) fHV->LoadFromString(joinLines(lines));
  LOGCOURSEPAGE(page);
}

void TAppAdmin::PAGECOURSE(std::vector<std::string>& lines, const std::string& name) {
  std::string unit, page = name;
  // Splits at the first dot: scales.major.2 gives unit scales and page major.2. Without a dot the
  // unit stays empty and the whole name is the page.
  if (const size_t dot = name.find('.'); dot != std::string::npos) {
    unit = name.substr(0, dot);
    page = name.substr(dot + 1);
  }
  TPageLines body;
  _S_PAGE_BODY(unit, page, body, TTextFmtOptions{tfoNone});
  for (const TPageLine& line : body) lines.push_back(line.Text);
  // Covers the whole vector, including lines the caller had put in before, so a cut in one of
  // those would empty the body just added.
  DORESOLVECALC(lines);
}

// ------------------------------------------------------------ settings pages

void HTMLSETTINGSSELECT(std::vector<std::string>& lines, TSettingsCallbackProc callback,
                        TAppAdmin* admin) {
  // Builds a choice list from a callback that answers each question as text; the index matters
  // only for names and ids. Names and ids are escaped here, but captions go out as they are, so a
  // callback must return them as HTML.
  if (!callback) return;
  const int32_t count =
      static_cast<int32_t>(STRTOINT64(callback(admin, sciCount, 0), 0));
  const std::string selected = callback(admin, sciSelectedId, 0);
  const std::string prefix = callback(admin, sciCommandPrefix, 0);
  const std::string markers = callback(admin, sciMarkers, 0);
  const bool inPlace = markers.find("[PL]") != std::string::npos;
  auto has = [&markers](const char* m) { return markers.find(m) != std::string::npos; };
  auto emit = [&](std::string text, int kind) {
    // Kind 2 is the selected name, 6 a link, and the others are captions, each with its own size
    // and bold marker. With [LS] and [BS] the selected name becomes bold around a larger font,
    // while links and captions stay plain.
    const char* large = kind == 2 ? "[LS]" : kind == 6 ? "[LH]" : "[LT]";
    const char* bold = kind == 2 ? "[BS]" : kind == 6 ? "[BH]" : "[BT]";
    if (has(large)) text = "<font size=\"+1\">" + text + "</font>";
    if (has(bold)) text = "<b>" + text + "</b>";
    lines.push_back("<p>" + text);
  };
  std::vector<std::string> names, ids;
  int32_t selectedIndex = -1;
  for (int32_t i = 0; i < count; ++i) {
    names.push_back(callback(admin, sciName, i));
    ids.push_back(callback(admin, sciId, i));
    // The first match wins if an id occurs twice; with no match the index stays -1 and the list is
    // shown as if nothing were chosen.
    if (selectedIndex < 0 && ids.back() == selected) selectedIndex = i;
  }
  // For entries A, B and C with B chosen, the usual form shows B between two captions, then links
  // to A and C. With [PL] there is one caption, then link A, plain B and link C.
  if (selectedIndex < 0 || inPlace) {
    emit(callback(admin, sciSelectCaption, 0), 5);
  } else {
    emit(callback(admin, sciSelectedCaption, 0), 3);
    emit(escapeHtml(names[static_cast<size_t>(selectedIndex)]), 2);
    emit(callback(admin, sciChangeCaption, 0), 4);
  }
  for (int32_t i = 0; i < count; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (i == selectedIndex) {
      if (inPlace) emit(escapeHtml(names[k]), 2);
      continue;
    }
    emit("<a href=\"" + escapeHtml(prefix + ids[k]) + "\">" + escapeHtml(names[k]) + "</a>", 6);
  }
}

std::string SELLANGUAGECALLBACK(TAppAdmin*, TSettingsCallbackItem item, int32_t index) {
  switch (item) {
    // Empty markers mean plain text and no in-place display of the selection.
    case sciMarkers: return std::string();
    case sciCount: return std::to_string(_S_LANGUAGE_COUNT());
    case sciSelectedId: return _S_LANGUAGE_GET(std::string());
    case sciSelectedCaption: return _S("Selected language");
    case sciChangeCaption: return _S("Change language");
    case sciSelectCaption: return _S("Select language");
    case sciCommandPrefix: return "languages:select=";
    case sciName: return _S_LANGUAGE_NAME(index);
    case sciId: return _S_LANGUAGE_CODE(index);
  }
  return std::string();
}

std::string SELINSTRUMENTCALLBACK(TAppAdmin* admin, TSettingsCallbackItem item, int32_t index) {
  // Without an admin or a list the count is 0, so HTMLSETTINGSSELECT writes just the select
  // caption.
  IPlayableInstruments* list = admin ? admin->fInstruments.get() : nullptr;
  switch (item) {
    case sciMarkers: return std::string();
    case sciCount: return std::to_string(list ? list->COUNT() : 0);
    case sciSelectedId: return list ? list->GETSELECTEDID() : std::string();
    case sciSelectedCaption: return _S("Selected instrument");
    case sciChangeCaption: return _S("Change instrument");
    case sciSelectCaption: return _S("Select instrument");
    case sciCommandPrefix: return "instruments:select=";
    case sciName: return list ? list->NAME(index) : std::string();
    case sciId: return list ? list->ID(index) : std::string();
  }
  return std::string();
}

void TAppAdmin::PAGELANGUAGES(std::vector<std::string>& lines) {
  HTMLSETTINGSSELECT(lines, SELLANGUAGECALLBACK, this);
}

void TAppAdmin::PAGEINSTRUMENTS(std::vector<std::string>& lines) {
  // Comes first because SELINSTRUMENTCALLBACK reads fInstruments while the lines are being built.
  LOADINSTRUMENTS(true, true, true, "piano");
  HTMLSETTINGSSELECT(lines, SELINSTRUMENTCALLBACK, this);
}

void TAppAdmin::PAGETRAINER(std::vector<std::string>& lines) { lines.push_back("Page trainer..."); }

// ------------------------------------------------------------ controls

void TAppAdmin::ONRESIZE(TObject*) { SHOWCONTROLS(1, 0, 0); }

void TAppAdmin::INITCONTROLS() {
  TComponent* page = Owner();
  if (!page) return;
  for (int i = 0; i < page->ComponentCount(); ++i) {
    TComponent* c = page->Components(i);
    if (auto* hv = dynamic_cast<TCvnHV*>(c)) {
      // The first viewer found is taken, and one that was already set is kept.
      if (!fHV) fHV = hv;
    } else if (auto* box = dynamic_cast<TPaintBox*>(c)) {
      const std::string name = LOWERCASEA(box->Name());
      // The handlers capture only this object, not the helper or its parameter, so they remain
      // valid after the loop has ended.
      auto hookMouse = [this](TPaintBox* b) {
        b->OnMouseDown = [this](TObject* s, TMouseButton button, TShiftState shift, int32_t x,
                                int32_t y) { ONMOUSEDOWN(s, button, shift, x, y); };
        b->OnMouseMove = [this](TObject* s, TShiftState shift, int32_t x, int32_t y) {
          ONMOUSEMOVE(s, shift, x, y);
        };
        b->OnMouseUp = [this](TObject* s, TMouseButton button, TShiftState shift, int32_t x,
                              int32_t y) { ONMOUSEUP(s, button, shift, x, y); };
      };
      // A box named as menu or navigation always gets these handlers, and the last such box wins.
      // For the main box the first one wins, and handlers already present stay; an existing
      // OnMouseDown leaves all three mouse handlers alone.
      if (name.find("menu") != std::string::npos || name.find("navi") != std::string::npos) {
        fNaviBox = box;
        hookMouse(box);
        box->OnPaint = [this](TObject* s) { DRAWGV(s); };
      } else if (!fGV) {
        fGV = box;
        if (!box->OnPaint) box->OnPaint = [this](TObject* s) { DRAWGV(s); };
        if (!box->OnMouseDown) hookMouse(box);
      }
    } else if (auto* timer = dynamic_cast<TTimer*>(c)) {
      if (!fTimer) {
        fTimer = timer;
        if (!timer->OnTimer) timer->OnTimer = [this](TObject* s) { ONTIMER(s); };
      }
    }
  }
}

void TAppAdmin::SHOWCONTROLS(int32_t layout, int32_t a, int32_t b) {
  // Done before the comparison below, so (3, 20, 0) and (3, 20, 20) count as the same layout.
  if (b == 0) b = a;
  const bool vertical = VERTICAL();
  // Code 1 is no layout of its own but repeats the last one, as ONRESIZE needs. After (13, 60, 0)
  // a resize applies 13 with 60 again, now with the new screen size, and skips the unchanged test
  // that would otherwise return early.
  if (layout == 1) {
    layout = fLastLayout;
    a = fLastLayoutA;
    b = fLastLayoutB;
  } else {
    // Orientation is part of the test, because several layouts place their controls differently
    // once the screen is turned.
    if (layout == fLastLayout && a == fLastLayoutA && b == fLastLayoutB &&
        (fLastLayoutVertical != 0) == vertical)
      return;
    fLastLayout = layout;
    fLastLayoutA = a;
    fLastLayoutB = b;
    fLastLayoutVertical = vertical ? 1 : 0;
  }
  TControl* hvParent = fHV ? fHV->Parent() : nullptr;
  switch (layout) {
    case 3:
      place(fNaviBox, alTop, true);
      // Here a and b are plain percentages for upright and wide screens, not layoutFactor codes:
      // 20 on a height of 800 gives 160.
      setHeight(fNaviBox, roundEven(HEIGHTSCREEN() * (vertical ? a : b) / 100.0));
      place(fGV, alNone, false);
      place(fHV, alClient, true);
      break;
    case 4:
    case 5:
      place(fNaviBox, alNone, false);
      place(fGV, alNone, false);
      place(fHV, alClient, true);
      // Layout 5 differs from 4 only in showing the menu viewer; 4 leaves its visibility as it
      // was.
      if (layout == 5 && fMenuHV) fMenuHV->SetVisible(true);
      break;
    case 6:
      place(fNaviBox, alNone, false);
      place(fHV, alNone, false);
      if (fMenuHV) fMenuHV->SetVisible(false);
      place(fGV, alClient, true);
      break;
    case 8:
      place(fNaviBox, alNone, false);
      place(fGV, alTop, true);
      // A negative a is a percentage of the screen height, any other value the height itself: on a
      // height of 800, both -30 and 240 give 240.
      setHeight(fGV, a < 0 ? roundEven(HEIGHTSCREEN() * -a / 100.0) : a);
      place(fHV, alClient, true);
      break;
    case 11:
      place(fNaviBox, alNone, false);
      if (vertical) {
        place(fHV, alBottom, true);
        // A third of the parent, rounded down: 1000 gives 333. Without a parent the viewer keeps
        // its size.
        if (hvParent) setHeight(fHV, hvParent->Height() / 3);
      } else {
        place(fHV, alRight, true);
        if (hvParent) setWidth(fHV, hvParent->Width() / 3);
      }
      place(fGV, alClient, true);
      break;
    case 13:
      place(fNaviBox, alNone, false);
      if (vertical) {
        place(fGV, alTop, true);
        // In this layout a is a code for layoutFactor: 16 on a height of 600 gives 100. The
        // argument b has no effect here.
        setHeight(fGV, roundEven(HEIGHTSCREEN() * layoutFactor(a)));
      } else {
        place(fGV, alLeft, true);
        setWidth(fGV, roundEven(WIDTHSCREEN() * layoutFactor(a)));
      }
      place(fHV, alClient, true);
      break;
    default:
      // An unlisted code moves no control and requests no repaint.
      return;
  }
  if (fPainter) fPainter->INVALIDATE();
}

// ------------------------------------------------------------ title bar

void TAppAdmin::ONAPPBARDRAW(TPainter* painter) {
  if (!painter || !fNavigation || TPainter::BADRECT(painter->Box)) return;
  TNavigationNode* node = fNavigation->PATHNODE();
  if (!node) return;
  // The two values are joined without a separator, so a two-line title needs the bar character
  // inside one of them. Only the first bar splits: Lesson 3|Scales gives Lesson 3 above Scales.
  const std::string title = node->VAL("bar_text") + node->VAL("bar_text2");
  const size_t bar = title.find('|');
  const std::string upper = title.substr(0, bar);
  const std::string lower = bar == std::string::npos ? std::string() : title.substr(bar + 1);
  const bool two = bar != std::string::npos;
  const TRect& r = painter->Box;
  const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top, half = h / 2;
  // One size for both lines: what fits "App Title" into the width and half
  // the height, reduced to what fits each line into its own space.
  int32_t size = painter->MAXFONTSIZE("App Title", w, half);
  const int32_t lineHeight = two ? half : h;
  // Empty lines are not measured. A single line may use the full height, yet the size never
  // exceeds the one found for the reference text.
  if (!upper.empty()) size = std::min(size, painter->MAXFONTSIZE(upper, w, lineHeight));
  if (two && !lower.empty()) size = std::min(size, painter->MAXFONTSIZE(lower, w, lineHeight));
  if (size < 1) return;
  const bool left = painter->Alignment == alPainterCentre + 9;
  const int32_t anchor = left ? 3 : 0;  // the point is the line's left middle, or its centre
  const int32_t x = left ? r.Left : r.Left + w / 2;
  const int32_t middle = r.Top + half;
  auto draw = [&](const std::string& text, int32_t centreY) {
    if (!text.empty()) painter->DRAWTEXT(text, size, painter->CaptionColor, {x, centreY}, anchor, false);
  };
  if (!two) {
    draw(upper, middle);
    return;
  }
  const int32_t gap = roundEven(half * 0.03);
  draw(upper, middle - gap - painter->TEXTSIZE(upper, size).Bottom / 2);
  draw(lower, middle + gap + painter->TEXTSIZE(lower, size).Bottom / 2);
}

void TAppAdmin::ONAPPBARUPDATE(TPainter*, int32_t& leftItem, int32_t& rightItem, std::string&,
                               int32_t& index) {
  // Set before the check, so without navigation the right item is still cleared, while the left
  // item and the index keep the caller's values.
  rightItem = 0;
  if (!fNavigation) return;
  if (fNavigation->ISHOME()) {
    index = 0;
    leftItem = 2;
  } else {
    index = 9;
    leftItem = 1;
  }
}
