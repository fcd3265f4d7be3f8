/*
 * Builds a style sheet as a list of text lines held in one shared vector. ADDCLASS opens a class
 * and closes the one before it, and the following calls set properties in the class that is still
 * open, so the order of calls decides where a property lands. Setting a property again replaces
 * its line, which lets a button start from common defaults and then be adjusted. INITCSSBUTTONS
 * runs these steps for the whole set when no sheet exists yet, LOADCSS hands the result over as
 * one string, and APPCSS_DONE drops it.
 */
#include "ui/appcss.h"

#include <memory>

namespace {

// Null until ADDCLASS, ADDSQ or ADDTOGGLES creates it. INITCSSBUTTONS takes a non-null sheet as
// already built, so it has to come before other building steps if its buttons are wanted.
std::unique_ptr<std::vector<std::string>> sheet;

// Needs an existing sheet, as it does not test for one; callers create it or check ClassOpen
// first.
void Add(const std::string& line) { sheet->push_back(line); }

// Looks backwards past blank separator lines to the last line with text. A missing sheet, or one
// with nothing but blank lines, counts as having no open class.
bool ClassOpen() {
  if (!sheet) return false;
  for (auto it = sheet->rbegin(); it != sheet->rend(); ++it)
    if (!it->empty()) return *it != "}";
  return false;
}

void CloseClass() {
  if (sheet && sheet->size() > 3 && ClassOpen()) Add("}");
}

// "80" -> "#808080", "F" -> "#FFFFFF", "4CC417" -> "#4CC417"; others unchanged.
std::string NormalColour(const std::string& v) {
  if (v.size() == 2) return "#" + v + v + v;
  if (v.size() == 1) return "#" + std::string(6, v[0]);
  // The digit test lets six-letter colour names through unchanged: "orange" has the right length
  // but is no hex number.
  if (v.size() == 6 && v.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
    return "#" + v;
  return v;
}

// An empty argument leaves that property as it stands. Handed on to ADDNAMEVALUE, an empty style
// or colour would delete the line instead.
void AddBorder(const std::string& width, const std::string& style, const std::string& colour) {
  if (!width.empty()) ADDNAMEVALUE("border-width", width + "em");
  if (!style.empty()) ADDNAMEVALUE("border-style", style);
  if (!colour.empty()) ADDNAMEVALUE("border-color", NormalColour(colour));
}

// May be called repeatedly for one class: ADDNAMEVALUE overwrites the three lines, so the last
// shape wins.
void AddShape(const char* padding, const char* radius) {
  if (!ClassOpen()) return;
  ADDNAMEVALUE("padding", padding);
  ADDNAMEVALUE("margin", "0 0.3em 0.3em 0");
  ADDNAMEVALUE("border-radius", radius);
}
void Pill() { AddShape("0.3em 0.9em", "2em"); }
void Rounded() { AddShape("0.3em 0.9em", "0.6em"); }
void Square() { AddShape("0.3em 0.3em", "0.2em"); }

// The fixed lines are added without a search for older ones, so this belongs right after ADDCLASS.
// ADDNAMEVALUE can still replace them later, as each begins with its property name and a colon.
// The colours expand to black text on #CCCCCC with a black border.
void ButtonBase() {
  if (!ClassOpen()) return;
  for (const char* line : {"display:inline-block;", "box-sizing: border-box;",
                           "text-decoration:none;", "font-family:sans-serif;",
                           "text-align:center;", "transition: all 0.15s;"})
    Add(line);
  ADDCOLORS("0", "C", "0");
}

// Leaves the class open, so the caller can go on to override the shape, colours or weight.
void StandardButton(const std::string& name) {
  ADDBUTTON(name);
  Pill();
  AddBorder("0.05", "solid", "0");
}

// Starts from the common button and replaces the pill shape and the weight of 300 that ADDBUTTON
// wrote.
void MenuButton(const std::string& name) {
  ADDBUTTON(name);
  Rounded();
  AddBorder("0.05", "solid", "0");
  ADDWEIGHT(550);
  ADDNAMEVALUE("width", "80%");
  ADDNAMEVALUE("border-width", "0.05");
}

// The semicolon is included, so the result has to end its declaration.
std::string Px(int32_t v) { return std::to_string(v) + "px;"; }

}  // namespace

// The vector belongs to this code and goes away with APPCSS_DONE. Later building steps may move
// its lines, so references to single lines should not be kept.
const std::vector<std::string>* CSSLINES() { return sheet.get(); }

// Closing the previous class here means callers never write a closing brace themselves. The class
// stays open until the next ADDCLASS, COPYCLASS or LOADCSS.
void ADDCLASS(const std::string& selector) {
  if (!sheet) sheet = std::make_unique<std::vector<std::string>>();
  CloseClass();
  if (sheet->size() > 3) Add("");
  Add(selector + "{");
}

// Does nothing when no class is open.
void ADDNAMEVALUE(const std::string& name, const std::string& value) {
  if (!ClassOpen()) return;
  const std::string key = name + ":";
  for (size_t i = sheet->size() - 1; i >= 1; --i) {
    std::string& line = (*sheet)[i];
    if (line.find('{') != std::string::npos) break;
    // The name must start the line and include its colon, so "color" matches neither
    // "background-color:" nor "border-color:".
    if (line.starts_with(key)) {
      if (value.empty())
        sheet->erase(sheet->begin() + static_cast<std::ptrdiff_t>(i));
      else
        line = key + value + ";";
      return;
    }
  }
  // Removing a property that the class does not have adds nothing.
  if (!value.empty()) Add(key + value + ";");
}

// As in AddBorder, an empty colour means leave it alone, not remove it.
void ADDCOLORS(const std::string& fg, const std::string& bg, const std::string& border) {
  if (!fg.empty()) ADDNAMEVALUE("color", NormalColour(fg));
  if (!bg.empty()) ADDNAMEVALUE("background-color", NormalColour(bg));
  if (!border.empty()) ADDNAMEVALUE("border-color", NormalColour(border));
}

void ADDWEIGHT(int32_t n) { ADDNAMEVALUE("font-weight", std::to_string(n)); }

// Selects links, so "button_menu" becomes "a.button_menu". The class is left open with default
// shape, weight and shadow for the caller to change.
void ADDBUTTON(const std::string& name) {
  ADDCLASS("a." + name);
  ButtonBase();
  Pill();
  ADDNAMEVALUE("font-weight", "300");
  ADDNAMEVALUE("text-shadow", "0 0.04em 0.04em rgba(0,0,0,0.35)");
}

bool FINDCLASS(const std::string& selector, int32_t& first, int32_t& last) {
  first = -1;
  last = -1;
  if (!sheet) return false;
  const std::string header = selector + "{";
  for (size_t i = 0; i < sheet->size(); ++i) {
    const std::string& line = (*sheet)[i];
    // The header must match in full. The search stops at the first closing line after it, so the
    // earliest class of that name is found. A class still open has no closing line and leaves last
    // at -1, which makes the result false.
    if (line == header) {
      first = static_cast<int32_t>(i);
    } else if (first >= 0 && line == "}") {
      last = static_cast<int32_t>(i);
      break;
    }
  }
  return first < last;
}

// The current class is closed first, because the source may be that very class and FINDCLASS needs
// its closing line. This happens even if the source turns out to be missing. The copy stays open,
// so properties set next override the copied ones.
bool COPYCLASS(const std::string& newSelector, const std::string& fromSelector) {
  CloseClass();
  int32_t first = -1, last = -1;
  if (!FINDCLASS(fromSelector, first, last)) return false;
  Add("");
  Add(newSelector + "{");
  // Walks by index, since push_back can move the vector's storage and would break iterators. The
  // bound was fixed before the copying began, so the new lines are not copied in turn.
  for (int32_t i = first + 1; i < last; ++i) sheet->push_back((*sheet)[static_cast<size_t>(i)]);
  return true;
}

// Adds complete rules as raw text, without closing an open class first; the caller has to do that.
void ADDSQ() {
  if (!sheet) sheet = std::make_unique<std::vector<std::string>>();
  static const char* const lines[] = {
      ".button_sq {",
      "  display: inline-block;",
      "    white-space: nowrap;",
      "    background-color: #ccc;",
      "    background-image: linear-gradient(top, #eee, #ccc);",
      "    filter: progid:DXImageTransform.Microsoft.gradient(startColorStr='#eeeeee', "
      "EndColorStr='#cccccc');",
      "    border: 1px solid #777;",
      "    padding: 0 1.5em;",
      "    margin: 0.5em;",
      "    font: bold 1em/2em Arial, Helvetica;",
      "    text-decoration: none;",
      "    color: #333;",
      "    text-shadow: 0 1px 0 rgba(255,255,255,.8);",
      "    border-radius: .2em;",
      "    box-shadow: 0 0 1px 1px rgba(255,255,255,.8) inset, 0 1px 0 rgba(0,0,0,.3);",
      "}",
      ".button_sq:hover {",
      "    background-color: #ddd;",
      "    background-image: linear-gradient(top, #fafafa, #ddd);",
      "    filter: progid:DXImageTransform.Microsoft.gradient(startColorStr='#fafafa', "
      "EndColorStr='#dddddd');",
      "}",
      "",
      ".button_sq:active {",
      "    box-shadow: 0 0 4px 2px rgba(0,0,0,.3) inset;",
      "    position: relative;",
      "    top: 1px;",
      "}",
      "",
      ".button_sq:focus {",
      "    outline: 0;",
      "    background: #fafafa;",
      "}",
      "",
      ".button_sq:before {",
      "    background: #ccc;",
      "    background: rgba(0,0,0,.1);",
      "    float: left;",
      "    width: 1em;",
      "    text-align: center;",
      "    font-size: 1.5em;",
      "    margin: 0 1em 0 -1em;",
      "    padding: 0 .2em;",
      "    box-shadow: 1px 0 0 rgba(0,0,0,.5), 2px 0 0 rgba(255,255,255,.5);",
      "    border-radius: .15em 0 0 .15em;",
      "    pointer-events: none;",
      "}",
      ".add:before   { content: \"\\271A\";}",
      ".edit:before  { content: \"\\270E\";}",
      ".delete:before{ content: \"\\2718\";}",
      ".save:before  { content: \"\\2714\"; }",
      ".email:before { content: \"\\2709\";}",
      ".like:before  { content: \"\\2764\";}",
      ".next:before  { content: \"\\279C\";}",
      ".star:before  { content: \"\\2605\";}",
      ".spark:before { content: \"\\2737\";}",
      ".play:before  { content: \"\\25B6\"; }",
  };
  for (const char* line : lines) Add(line);
}

// Writes three rules per colour (the track and its :before and :after layers) and two per knob
// position. Like ADDSQ it does not close an open class.
void ADDTOGGLES(int32_t width, int32_t height) {
  if (!sheet) sheet = std::make_unique<std::vector<std::string>>();
  // With the 64 by 32 used here the corner radius is 16, and the inner layers are 62 by 30, set in
  // by one pixel on each side.
  const int32_t w = width, h = height, r = h / 2;
  static const std::pair<const char*, const char*> colours[] = {
      {"red", "ff9988"},   {"yellow", "ffee22"}, {"green", "44ee40"}, {"white", "eeefff"},
      {"black", "334543"}, {"gray", "606870"},   {"blue", "3345ff"},  {"azure", "85c1e9"},
      {"silver", "f0f1f2"}, {"gold", "f4d03f"},  {"orange", "f39c12"},
  };
  for (const auto& [name, hex] : colours) {
    const std::string bg = std::string("  .toggle_bg_") + name;
    for (const std::string& line :
         {bg + "{", "    width: " + Px(w), "    height: " + Px(h),
          std::string("    background: #fff;"), std::string("    margin: 0px 25px 0px 25px auto;"),
          "    border-radius: " + Px(r), std::string("    position: relative;"),
          std::string("  }")})
      Add(line);
    for (const std::string& line :
         {bg + ":before{", std::string("    content:\"\";"),
          "    width: " + std::to_string(w - 2) + "px; ", "    height: " + Px(h - 2),
          "    border-radius: " + Px(r), std::string("    background: #e9d7be;"),
          std::string("     box-shadow:"), std::string("      inset 0 15px 25px #a5a4a4;"),
          std::string("    position: relative;"), "    left: " + Px(1), "    top: " + Px(1),
          std::string("  }"), std::string()})
      Add(line);
    for (const std::string& line :
         {bg + ":after{", std::string("    content:\"\";"), "    width: " + Px(w - 2),
          "    height: " + Px(h - 2), "    border-radius: " + Px(r),
          std::string("    background: -webkit-linear-gradient(top, #fe9810 0%,#e75400 "
                      "61%,#e75400 91%,#ea8810 100%);"),
          "    background: #" + std::string(hex) + ";", std::string("    box-shadow:"),
          std::string("      inset 0 2px 10px rgba(0, 0, 0, 0.8);"),
          std::string("    position: absolute;"), "    left: " + Px(1), "    top: " + Px(1),
          std::string("    transition: all 1s ease-in-out;"), std::string("  }")})
      Add(line);
  }
  // Integer division rounds down: for 64 by 32 the slider is 64 * 60 / 100 = 38 wide and its round
  // mark 32 * 65 / 100 = 20 across.
  const int32_t s = w * 60 / 100, k = h * 65 / 100;
  static const char* const aligns[] = {"    align: left;", "    align: center;",
                                       "    align: right;"};
  for (int32_t t = 1; t <= 3; ++t) {
    // Left, middle and right position of the slider in the track: 0, (64 - 38) / 2 = 13 and 64 -
    // 38 = 26.
    const int32_t offset = t == 1 ? 0 : t == 2 ? (w - s) / 2 : w - s;
    const std::string knob = ".toggle_slider_" + std::to_string(t);
    for (const std::string& line :
         {knob + "{", std::string("  display: inline-block;"), "  width: " + Px(s),
          "  height: " + Px(h - 8), std::string("  border-radius: 15px;"),
          std::string("  background: -webkit-linear-gradient(top, #efeeee 0%,#bcb9b8 100%);"),
          std::string("  border-top: solid 2px #fafafa;"),
          std::string("  border-bottom: solid 2px #ada39d;"), std::string("  box-shadow:"),
          std::string("    1px 3px 5px rgba(0, 0, 0, 0.5),"),
          std::string("    0 0 3px rgba(0, 0, 0, 0.4);"), std::string("  position: relative;"),
          std::string("  top: 1px;"), "  left: " + Px(offset), std::string("  z-index: 99;"),
          std::string("}")})
      Add(line);
    for (const std::string& line :
         {knob + ":before{", std::string("    content: \"\";"), "    width: " + Px(k),
          "    height: " + Px(k), std::string("    border-radius: 50%;"),
          std::string("    background: -webkit-linear-gradient(top, #c2c0be 0%,#d6d6d6 100%);"),
          std::string("    position: absolute;"), std::string(aligns[t - 1]),
          std::string("    top: 1px;"), "  left: " + Px(s - k - 4), std::string("  }")})
      Add(line);
  }
}

// The presence of a sheet alone decides between building and marking. The search for the marker
// keeps repeated calls from adding it twice.
void INITCSSBUTTONS() {
  if (sheet) {
    bool marked = false;
    for (const std::string& line : *sheet) marked = marked || line == "/*cssbuttons*/";
    if (!marked) Add("/*cssbuttons*/");
    return;
  }
  StandardButton("button_default");
  StandardButton("button_toggle");
  // Replaces the pill shape just written by StandardButton, as the class is still open.
  Square();
  ADDCOLORS("0", "CCCCCC", "80");
  StandardButton("button_select");
  ADDCOLORS("0", "#7eb541", "80");
  StandardButton("button_bigred");
  ADDWEIGHT(600);
  ADDCOLORS("F", "#e56e21", "80");
  StandardButton("button_select_on");
  ADDWEIGHT(500);
  AddBorder("0.08", "", "4CC417");
  ADDCOLORS("F", "4CC417", "4CC417");
  ADDNAMEVALUE("border-radius", "0.5em");
  ADDNAMEVALUE("text-align", "left");
  // Repeats the finished "on" look and then changes only border and colours, so edits to the "on"
  // class above carry over to "off" and "disabled".
  COPYCLASS("a.button_select_off", "a.button_select_on");
  AddBorder("0.08", "", "4CC417");
  ADDCOLORS("4CC417", "rgba(#FF,#FF,#FF,0)", "4CC417");
  COPYCLASS("a.button_select_disabled", "a.button_select_on");
  AddBorder("0.08", "", "A0");
  ADDCOLORS("A0", "rgba(#FF,#FF,#FF,0)", "A0");
  for (const char* name : {"button_menu", "button_menu_trainer", "button_menu_settings",
                           "button_menu_help", "button_menu_exit", "button_menu_sync",
                           "button_menu_duel"})
    MenuButton(name);
  // Needed because ADDSQ writes its own rules as they are; without it they would land inside the
  // last menu button's class.
  CloseClass();
  ADDSQ();
  ADDTOGGLES(64, 32);
  Add(".a_black a, .a_black a:link, .a_black a:visited {color:#000000; text-decoration:none;}");
}

// The sheet itself is kept, so it can be added to further pages. Two lines "a{" and "}" would
// arrive as the single item "a{", line feed, "}", line feed.
void LOADCSS(std::vector<std::string>& lines) {
  if (!sheet) return;
  CloseClass();
  std::string all;
  for (const std::string& line : *sheet) all += line + "\n";
  lines.push_back(all);
}

// Afterwards CSSLINES gives nullptr again, and INITCSSBUTTONS would build anew.
void APPCSS_DONE() { sheet.reset(); }
