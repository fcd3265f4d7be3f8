/*
 * Builds the settings page as HTML and carries out the commands its links send back. ONLOADHV puts
 * the section strings in page order, and each section reads the present state from CVNADMIN, the
 * sound layer or the language functions, so the page holds no copy of a choice. A click arrives in
 * DOCMD as a command string; it passes the value to its owner and, for theme, colour scheme and
 * audio device, calls RELOADHV(1) so that the new choice is marked. Link texts and the comparisons
 * in DOCMD must therefore be changed together.
 */
#include "home/cvn_home_settings.h"

#include <algorithm>

#include "audio/appbass.h"
#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "home/cvn_home.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_userdata.h"
#include "ui/appcolors.h"
#include "ui/apphtml.h"
#include "ui/cvn_utils.h"

TCvnHomeSettings* CVN_SETTINGS = nullptr;

namespace {

struct TDeviceRow {
  std::string name;
  bool enabled = false;
};

// The sound layer's output devices, 1 upward.
std::vector<TDeviceRow> Devices() {
  std::vector<TDeviceRow> list;
  // The list ends at the first number the sound layer refuses; 1000 only bounds the loop. Disabled
  // devices stay in the list, because AUDIO and DOCMD take element i as device i + 1 and a gap
  // would shift the numbers.
  for (int32_t n = 1; n <= 1000; ++n) {
    TDeviceRow row;
    if (!BASSGETDEVICEINFO(n, row.name, row.enabled)) break;
    list.push_back(row);
  }
  return list;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  // A text shorter than the prefix compares as different, so no length test is needed first.
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The text after the first "=", at most count characters.
std::string ValueOf(const std::string& command, size_t count) {
  // "cmd:theme=dark" gives "dark"; a command without "=" gives an empty text. The ten characters
  // allowed for numbers hold the largest int32_t, 2147483647.
  const size_t eq = command.find('=');
  return eq == std::string::npos ? std::string() : command.substr(eq + 1, count);
}

}  // namespace

std::string HOMEUSERLINES() {
  std::string text = "<br>" + _S("User:") + " ";
  // The order matters: without CVNADMIN the user counts as unregistered and the pointer is not
  // followed.
  if (!CVNADMIN || CVNADMIN->UNREGISTERED())
    text += _S("Unregistered");
  else
    text += XMLENCODE_HTML(CVNADMIN->USERKN()) + "<br>" + _S("ClientID:") + " " +
            XMLENCODE_HTML(CVNADMIN->CLIENTID());
  return text;
}

void TCvnHomeSettings::ONCREATE() {
  CREATEMYHV();
  TCvnFrame::ONCREATE();
  CVN_SETTINGS = this;
}

void TCvnHomeSettings::ONDESTROY() {
  // The pointer is cleared only by the page it names, so a page destroyed after a newer one was
  // created leaves the newer one registered.
  if (CVN_SETTINGS == this) CVN_SETTINGS = nullptr;
  TCvnFrame::ONDESTROY();
}

void TCvnHomeSettings::ONACTIVATE() {
  TCvnFrame::ONACTIVATE();
  // The view is filled at each activation, so that changes made while another page showed, such as
  // a new audio device, appear.
  LOADHV();
}

bool TCvnHomeSettings::RELOADSYNC() {
  RELOADHV(1);
  return true;
}

std::string TCvnHomeSettings::MAIN() {
  return "<h2>" + _S("CVN Settings") + "</h2>" + _S("Version:") + " " +
         XMLENCODE_HTML(GETVERSIONSTR("")) + HOMEUSERLINES();
}

std::string TCvnHomeSettings::FONTS() {
  // Without CVNADMIN the size counts as 7, the lower limit, so only the "Larger" link appears.
  const int32_t size = CVNADMIN ? CVNADMIN->FONTSIZE() : 7;
  std::string text = "<h3>" + _S("Text{{heading}}") + "</h3><p>" + _S("Text size:") + " ";
  // The links keep single steps within 7 to 32: at 8 "Smaller" still leads to 7, at 31 "Larger"
  // still leads to 32, and at a limit its link is left out.
  if (size > 7)
    text += "<font size=-1><a href=\"font.dec\">" + _S("Smaller") + "</a></font> &middot; ";
  text += " <nobr>" + _S("Current size") + "</nobr> ";
  if (size < 32)
    text += " &middot; <font size=+1><a href=\"font.inc\">" + _S("Larger") + "</a></font> ";
  return text;
}

namespace {

// A choice among links: the current one in bold without a link.
std::string Choice(const std::string& caption, const std::string& href, bool current) {
  // Caption and href enter the HTML unchanged. A caller escapes text that comes from elsewhere, as
  // LANGUAGE does with names and codes.
  if (current) return "<b>" + caption + "</b>";
  return "<a href=\"" + href + "\">" + caption + "</a>";
}

}  // namespace

std::string TCvnHomeSettings::LANGUAGE() {
  std::string text = "<h3>" + _S("Language") + "</h3><p>";
  const std::string current = _S_LANGUAGE_GET(std::string());
  const int32_t count = _S_LANGUAGE_COUNT();
  for (int32_t i = 0; i < count; ++i) {
    const std::string code = _S_LANGUAGE_CODE(i);
    // A language without a code could not be named in a "cmd:language=" link, so it is left out.
    if (code.empty()) continue;
    if (i > 0) text += " &middot; ";
    text += "<nobr>" +
            Choice(XMLENCODE_HTML(_S_LANGUAGE_NAME(i)), "cmd:language=" + XMLENCODE_HTML(code),
                   code == current) +
            "</nobr>";
  }
  return text;
}

std::string TCvnHomeSettings::DISPLAY() {
  // Any theme name other than "dark" marks "Bright" as the current one.
  const bool dark = CLTHEMENAME == "dark";
  std::string text = "<h3>" + _S("Display") + "</h3><p>" + _S("Theme") + ": ";
  text += Choice(_S("Bright"), "cmd:theme=bright", !dark) + " &middot; " +
          Choice(_S("Dark"), "cmd:theme=dark", dark);
  // Indexed by the TColorScheme value, so the order must follow that enumeration from
  // csBlackOnWhite to csCustom. The texts are translated where they are used, which lets the table
  // be static and still follow a language change.
  static const char* const kSchemes[] = {"Black on white", "Black on gray", "Black on beige",
                                         "White on black", "Beige on black", "Custom"};
  const TColorScheme scheme = CVNADMIN && CVNADMIN->FUserSync
                                  ? CVNADMIN->FUserSync->GETCOLORSCHEME()
                                  : csBlackOnWhite;
  text += "<p>" + _S("Colour scheme of lists and fields") + ": ";
  for (int32_t i = csBlackOnWhite; i <= csCustom; ++i) {
    if (i > csBlackOnWhite) text += " &middot; ";
    text += "<nobr>" +
            Choice(_S(kSchemes[i]), "cmd:color_scheme=" + std::to_string(i), i == scheme) +
            "</nobr>";
  }
  return text;
}

std::string TCvnHomeSettings::PAGES() {
  // The home pages the menu does not list, and the translator's tab.
  TCvnHome* home = CVNHOME();
  // Captions come from the home module's own menu. The names after "home:" must match those DOCMD
  // compares.
  const auto link = [home](const char* href, THomeMenuItem item) {
    return "<a href=\"" + std::string(href) + "\">" +
           (home ? home->MENUCAPTION(item) : std::string()) + "</a>";
  };
  return "<h3>" + _S("More") + "</h3><p>" + link("home:instruments", miInstruments) +
         " &middot; " + link("home:tuning", miTuning) + " &middot; " +
         link("home:drills", miDrills) + " &middot; <a href=\"cmd:translator\">" +
         _S("Translator") + "</a>";
}

std::string TCvnHomeSettings::AUDIO() {
  std::string text = "<h3>" + _S("Audio") + "</h3><p>" + _S("Status:") + " ";
  // OK only while sound reaches a device (not the "no sound" fallback).
  text += BASSOUTPUTDEVICEOPEN() ? "OK" : _S("No audio! Check your computer audio settings.");
  const std::vector<TDeviceRow> devices = Devices();
  // Without a device there is nothing to choose, so the table is left out and the advice ends the
  // section.
  if (devices.empty())
    return text + "<p>" + _S("No audio devices found.") + "<br>" +
           _S("You need to install a sound card.");
  const bool anyEnabled =
      std::any_of(devices.begin(), devices.end(), [](const TDeviceRow& d) { return d.enabled; });
  if (!anyEnabled)
    text += "<p>" + _S("No active audio devices found!") + "<br>" +
            _S("You need to enable an audio device");
  // With two devices a stored 3 becomes 0, and the "System Default" row is marked.
  int32_t selected = CVNADMIN ? CVNADMIN->GETBASSDEVICE() : 0;
  // A stored number outside the list shows as the system's default.
  if (selected < 0 || size_t(selected) > devices.size()) selected = 0;
  // Builds one table row; the name goes in as HTML, so the callers escape it. A disabled device is
  // never marked, even if its number is the stored one: it gets the silver row without a link.
  auto row = [&](int32_t number, const std::string& name, bool enabled) {
    const bool isSelected = enabled && number == selected;
    const std::string colour = isSelected ? "yellow" : enabled ? "white" : "silver";
    std::string line = "<tr bgcolor=\"" + colour + "\"><td><font color=black>" +
                       (number == 0 ? std::string("-") : std::to_string(number)) +
                       "</font></td><td><font color=black>" + name +
                       "</font></td><td><font color=black><nobr>";
    if (isSelected)
      line += _S("Selected");
    else if (enabled)
      line += "<a href=\"cmd:BassDevice=" + std::to_string(number) + "\">" + _S("Select") + "</a>";
    else
      line += "<font color=gray>" + _S("Disabled") + "</font>";
    return line + "</font></td></tr>";
  };
  text += "<table border=1 cellspacing=0 cellpadding=5>";
  text += "<tr><td>#</td><td>" + _S("Device") + "</td><td>" + _S("Action") + "</td></tr>";
  // The default's name is kept on one line.
  std::string systemDefault = XMLENCODE_HTML(_S("System Default"));
  // Runs after the escaping, which would otherwise turn the "&" of "&nbsp;" into text. Each pass
  // removes one blank and adds none, so the loop ends: "System Default" becomes
  // "System&nbsp;Default".
  for (size_t at; (at = systemDefault.find(' ')) != std::string::npos;)
    systemDefault.replace(at, 1, "&nbsp;");
  text += row(0, systemDefault, anyEnabled);
  for (size_t i = 0; i < devices.size(); ++i)
    text += row(int32_t(i) + 1, XMLENCODE_HTML(devices[i].name), devices[i].enabled);
  return text + "</table>";
}

void TCvnHomeSettings::ONLOADHV(std::vector<std::string>& lines) {
  lines.push_back(MAIN());
  lines.push_back("<p><hr>");
  lines.push_back(FONTS());
  lines.push_back("<p><hr>");
  lines.push_back(LANGUAGE());
  lines.push_back("<p><hr>");
  lines.push_back(DISPLAY());
  lines.push_back("<p><hr>");
  lines.push_back(AUDIO());
  lines.push_back("<p><hr>");
  lines.push_back(PAGES());
}

// Returns true for each command it recognises, even when its value is refused with a warning, so
// the base sees only the commands that belong to none of these branches.
bool TCvnHomeSettings::DOCMD(const std::string& command) {
  if (command == "maindump") {
    LOADHV();
    return true;
  }
  if (StartsWith(command, "font.")) {
    if (CVNADMIN) {
      if (command.find(".inc") != std::string::npos) CVNADMIN->APPLYFONT(CVNADMIN->FONTSIZE() + 1);
      if (command.find(".dec") != std::string::npos) CVNADMIN->APPLYFONT(CVNADMIN->FONTSIZE() - 1);
    }
    return true;
  }
  if (StartsWith(command, "cmd:theme=")) {
    if (CVNINIT) {
      CVNINIT->SETTHEME(ValueOf(command, 100));
      CVNINIT->APPLYTHEME(true);
    }
    // The page marks the theme now chosen.
    RELOADHV(1);
    return true;
  }
  if (StartsWith(command, "cmd:color_scheme=")) {
    int32_t scheme = 0;
    // The number is range-checked before the cast to TColorScheme below, because the command text
    // can carry any integer.
    if (!TRYSTRTOINT32(ValueOf(command, 10), scheme) || scheme < csBlackOnWhite || scheme > csCustom) {
      _WARNING("settings: no colour scheme " + ValueOf(command, 10));
      return true;
    }
    if (CVNADMIN && CVNADMIN->FUserSync) {
      // Stored first, since APPLYCOLORSCHEME is not handed the scheme.
      CVNADMIN->FUserSync->SETCOLORSCHEME(TColorScheme(scheme));
      CVNADMIN->APPLYCOLORSCHEME();
    }
    RELOADHV(1);
    return true;
  }
  if (StartsWith(command, "home:")) {
    // The prefix test ensures that five characters exist, so substr cannot throw; a bare "home:"
    // gives an empty name and ends in the warning.
    const std::string name = command.substr(5, 20);
    const THomeMenuItem item = name == "instruments" ? miInstruments
                               : name == "tuning"    ? miTuning
                               : name == "drills"    ? miDrills
                               : name == "mailbox"   ? miMailbox
                                                     : miNone;
    if (item == miNone)
      _WARNING("settings: no home page " + name);
    else if (TCvnHome* home = CVNHOME())
      home->OPENMENUITEM(item);
    return true;
  }
  if (StartsWith(command, "cmd:BassDevice=")) {
    int32_t device = 0;
    // Number 0, the system's default, is accepted without a look at the list.
    bool valid = TRYSTRTOINT32(ValueOf(command, 10), device) && device >= 0;
    if (valid && device > 0) {
      // Only a device of the list that can be used.
      const std::vector<TDeviceRow> devices = Devices();
      // The list is read afresh, as a device may have gone since the page was built. The size test
      // must precede the index: device 3 is element 2 and needs at least three entries.
      valid = size_t(device) <= devices.size() && devices[size_t(device) - 1].enabled;
    }
    if (!valid) {
      _WARNING("settings: no usable audio device " + ValueOf(command, 10));
      return true;
    }
    if (CVNADMIN) CVNADMIN->SETBASSDEVICE(device);
    // Moves the "Selected" row and asks for the output status again.
    RELOADHV(1);
    return true;
  }
  return TCvnFrame::DOCMD(command);
}
