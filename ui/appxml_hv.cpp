/*
 * Prepares a page text for an HTML viewer and loads it when it differs from what is shown. A
 * fragment is wrapped in a head, the panels are named, the font size is appended, and the result
 * is compared with the viewer's source. The panel pass and HVTAGATTRIBUTE share one attribute
 * finder, which returns offsets rather than text so that a value can be replaced in place. A
 * separate routine moves the focus to a form field or lists the fields.
 */
#include "ui/appxml_hv.h"

#include <algorithm>
#include <vector>

#include "foundation/apputils.h"
#include "platform/html/htmlview.h"

namespace appxml {

const std::string_view HVLIGHTHEAD =
    "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\" />"
    "<style type=\"text/css\">"
    "li {margin-top:3pt; margin-bottom:3pt;} a {text-decoration: none;} "
    "a:hover {text-decoration:underline; color:red;} "
    ".linethrough_on_hover a:hover {text-decoration:line-through; color:red;} "
    "</style></head>";

namespace {

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

char LowerA(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Where an attribute's value stands in its tag.
struct TAttributeValue {
  bool Found = false;
  size_t Start = 0;
  size_t Length = 0;
};

// The tag's last character stands for a blank, so an unquoted value that
// ends the tag ends there; control characters count as blanks.
TAttributeValue FindAttribute(std::string_view tag, std::string_view attribute) {
  if (tag.size() < 7) return {};
  // The copy has the tag's length, so a position found in it is valid in the tag too, from which
  // quotes and values are taken.
  std::string copy(tag);
  copy.back() = ' ';
  for (char& c : copy) c = Blank(c) ? ' ' : LowerA(c);
  // The leading blank keeps "name" from matching the end of "filename".
  std::string key = " ";
  for (char c : attribute) key += LowerA(c);
  const size_t n = copy.size();
  size_t from = 0;
  for (;;) {
    const size_t k = copy.find(key, from);
    if (k == std::string::npos) return {};
    size_t i = k + key.size();
    while (i < n && copy[i] == ' ') ++i;
    if (i >= n) return {};
    // The key was the beginning of a longer name, such as "name" in "names=", or it has no value;
    // the search goes on from here.
    if (copy[i] != '=') {
      from = i;
      continue;
    }
    ++i;
    while (i < n && copy[i] == ' ') ++i;
    if (n - i < 2) return {};
    const char quote = tag[i];
    if (quote == '"' || quote == '\'') {
      const size_t close = tag.find(quote, i + 1);
      // The closing quote has to come before the tag's last character, which is the ">" for the
      // panel pass.
      if (close == std::string::npos || close >= n - 1) return {};
      return {true, i + 1, close - i - 1};
    }
    size_t end = i;
    while (end < n && copy[end] != ' ') ++end;
    return {true, i, end - i};
  }
}

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerA(c);
  return out;
}

}  // namespace

std::string HVTAGATTRIBUTE(std::string_view tag, std::string_view attribute) {
  const TAttributeValue v = FindAttribute(tag, attribute);
  return v.Found ? std::string(tag.substr(v.Start, v.Length)) : std::string();
}

void HVNAMEPANELS(std::string& text) {
  // The lower-case copy keeps step with the text: ASCII letters only, and
  // every change is made to both.
  std::string lower = LowerCopy(text);
  std::vector<std::string> seen;  // lower case
  int32_t counter = 0;
  size_t pos = 0;
  for (;;) {
    const size_t open = lower.find("<panel ", pos);
    if (open == std::string::npos) break;
    size_t close = lower.find('>', open);
    if (close == std::string::npos) break;
    const std::string_view tag = std::string_view(text).substr(open, close - open + 1);
    const TAttributeValue value = FindAttribute(tag, "name");
    if (!value.Found || value.Length == 0) {
      ++counter;
      const std::string attribute = " name=\"name_" + std::to_string(counter) + "\"";
      // The offset 6 is the length of "<panel", so the new attribute lands before the blank and
      // ahead of the attributes already there.
      text.insert(open + 6, attribute);
      lower.insert(open + 6, attribute);
      close += attribute.size();
    } else {
      // Copied, because tag is a view into text and the replace below may move the characters.
      const std::string name(tag.substr(value.Start, value.Length));
      const std::string key = LowerCopy(name);
      if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
        seen.push_back(key);
      } else {
        std::string renamed;
        // One counter serves both cases: of the panels "a", "A" and an unnamed one, the second
        // becomes "A0" and the third "name_2".
        do {
          renamed = name + std::to_string(counter);
          ++counter;
        } while (std::find(seen.begin(), seen.end(), LowerCopy(renamed)) != seen.end());
        // The new name takes the place of the name attribute's value.
        const size_t at = open + value.Start;
        text.replace(at, value.Length, renamed);
        lower.replace(at, value.Length, LowerCopy(renamed));
        // The end of the tag moves with the longer name, so the next search starts behind this
        // tag.
        close = close + renamed.size() - value.Length;
      }
    }
    pos = close + 1;
  }
}

void HVLOADFROMSTRING(THtmlViewer* viewer, const std::string& text, THvOptions options) {
  if (!viewer) return;
  if (viewer->CharSet() != 0) viewer->SetCharSet(0);
  if (viewer->DefVisitedLinkColor() != viewer->DefHotSpotColor())
    viewer->SetDefVisitedLinkColor(viewer->DefHotSpotColor());
  if (viewer->NoSelect() != true) viewer->SetNoSelect(true);
  if (viewer->BorderStyle() != bsNone) viewer->SetBorderStyle(bsNone);

  std::string page;
  if (LowerCopy(std::string_view(text).substr(0, 5)) != "<html") {
    // The spare 40 bytes cover the 6 of "<body>", the 14 of the closing tags and the short font
    // size comment; added panel names can still make the string grow.
    page.reserve(HVLIGHTHEAD.size() + text.size() + 40);
    page += HVLIGHTHEAD;
    if (UPPERCASEA(std::string_view(text).substr(0, 5)) != "<BODY") page += "<body>";
    page += text;
    page += "</body></html>";
  } else {
    page = text;
  }
  HVNAMEPANELS(page);
  // This has to come before the comparison below, which would otherwise see no difference after a
  // change of font size.
  page += "<!--" + std::to_string(viewer->DefFontSize()) + ".-->";

  // Read before the load, which may move the scroll bar.
  const int32_t position = viewer->VScrollBarPosition();
  if ((options & hvoForceLoad) || page != viewer->DocumentSource()) {
    viewer->LOADFROMSTRING2(page);
    viewer->Repaint();
  }
  if (options & hvoKeepPosition) viewer->SetVScrollBarPosition(position);
  if (page.find("<input") != std::string::npos) viewer->PostUserMessage(15, 0);
  if (options & hvoFocus) viewer->PostUserMessage(90, 0);
}

void HVLOADFROMSTRING(THtmlViewer* viewer, const std::string& text) {
  HVLOADFROMSTRING(viewer, text, 0);
}

void HVFOCUSFORMFIELD(THtmlViewer* viewer, const std::string& name) {
  if (!viewer) return;
  const bool diagnose = LOWERCASEA(name) == "autofocus";
  std::string lines;
  // In the listing mode the loop runs through all fields. Otherwise it ends at the first match,
  // with the name compared in its exact letter case, even when focusing that field throws.
  for (const THtmlFormControl& control : viewer->FormControls()) {
    if (!control.Control) continue;
    if (diagnose) {
      if (!lines.empty()) lines += "\r\n";
      lines += FormControlClassName(control);
      for (const auto& [attribute, value] : control.Attributes)
        lines += " " + attribute + "=\"" + value + "\"";
      continue;
    }
    if (name.empty() || name == control.Name) {
      try {
        FocusFormControl(control);
      } catch (...) {
      }
      return;
    }
  }
  if (diagnose) MESSAGEDLGEX(lines, mtInformation, mbOK, nullptr);
}

}  // namespace appxml
