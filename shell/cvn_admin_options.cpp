// The central administrator's side of the local configuration: identity,
// the user's folders, event times, language, tuning, devices, font size.
#include <cmath>

#include "data/appstrings.h"
#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/appmacutils2.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_messages.h"
#include "platform/system/system_keyring.h"
#include "shell/cvn_menu.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_menu.h"
#include "shell/cvn_services.h"

namespace {

// Makes the folder on the way if it is missing, so each getter built on this touches the disk and
// may create directories. The path comes back even when creation did not succeed.
std::string folder(const std::string& path) {
  if (!DIREXISTS_W(path)) FORCEDIRECTORIES_W(path);
  return path;
}

// The code in the text of "installer.cfg" (lower-cased): between "<a>" and
// the first "</a>", else from the digits at the end of the text.
std::string affiliateCode(const std::string& text) {
  // The closing tag decides which form the text has. Once "</a>" is there, the digits are not
  // tried: a missing "<a>", or one standing after the closing tag, gives an empty code.
  // "<a>x7</a>" has open 0 and close 5, so 5 - 0 - 3 = 2 characters are taken: "x7". The code is
  // cut at 100 characters.
  const size_t close = text.find("</a>");
  if (close != std::string::npos) {
    const size_t open = text.find("<a>");
    if (open == std::string::npos || open + 3 > close) return std::string();
    return TRIMCR(text.substr(open + 3, std::min<size_t>(close - open - 3, 100)));
  }
  // Collects the last run of digits backwards and needs the character before it to decide.
  // "setup_b123" gives "b123", "setup_a123" gives "123" since an "a" is dropped, and "setup_123"
  // gives nothing. Other characters after the digits are passed over, so "setup12.exe" gives
  // "p12", but a slash met on the way ends the search. The first two characters are not looked at,
  // so "ab12" runs out of text and gives an empty code.
  std::string digits;
  // From the last character back to the third (1-based).
  for (size_t i = text.size(); i >= 3; --i) {
    const char c = text[i - 1];
    if (c == '/' || c == '\\') return std::string();
    if (c >= '0' && c <= '9') {
      digits.insert(digits.begin(), c);
      continue;
    }
    if (digits.empty()) continue;
    if (c == 'a') return digits;
    if (c >= 'a' && c <= 'z') return std::string(1, c) + digits;
    return std::string();
  }
  return std::string();
}

}  // namespace

// ------------------------------------------------------------ identity

std::string TCvnAdmin::USERKN() { return CVNINIT ? CVNINIT->GETUSERID() : "unreg"; }

bool TCvnAdmin::UNREGISTERED() { return USERKN() == "unreg"; }

// "0" stands for the unregistered user, while an empty string means a registered user whose local
// file is not loaded.
std::string TCvnAdmin::CLIENTID() {
  if (UNREGISTERED()) return "0";
  return FUserLocal ? FUserLocal->GETCLIENTID() : std::string();
}

std::string TCvnAdmin::HS() { return HARDWARESIGNATURE(); }

// The stored attribute wins, so "installer.cfg" matters only until a code has been found in it
// once. An empty result is not stored, and the next call looks at the file again.
std::string TCvnAdmin::GETAFFILIATEA() {
  if (!CVNINIT) return std::string();
  const std::string stored = CVNINIT->GETATTRIBUTE("a");
  if (!stored.empty()) return stored;
  const std::string file = MACAPPRESOURCES() + "installer.cfg";
  // Without a resources folder the name would be a bare "installer.cfg", resolved against the
  // current directory, so that case is ruled out first.
  if (MACAPPRESOURCES().empty() || !FILEEXISTS_W(file)) return std::string();
  const std::string code = affiliateCode(LOWERCASEA(FILETOSTRING(file)));
  if (!code.empty()) {
    CVNINIT->SETATTRIBUTE("a", code);
    CVNINIT->SAVE("\t");
  }
  return code;
}

// Reads one detail of the current user from the keyring. A missing entry and an unavailable
// keyring both come back as an empty string, so callers cannot tell them apart; only the second is
// logged, and only once.
std::string TCvnAdmin::USERINFOA(const std::string& name) {
  std::string value;
  // "ico" asks for the stored password, kept as the detail "password".
  const std::string detail = name == "ico" ? std::string("password") : name;
  const platform::TKeyringRead read = platform::Keyring().Read(USERKN(), detail, value);
  if (read == platform::TKeyringRead::Unavailable && !keyringErrorLogged_) {
    _ERROR("The keyring is not available: account details are not kept");
    keyringErrorLogged_ = true;
  }
  return read == platform::TKeyringRead::Found ? value : std::string();
}

// ------------------------------------------------------------ folders

std::string TCvnAdmin::DIRUSER() { return folder(DIRUSERS + USERKN() + "/"); }
// DIRUSER runs first and makes the parent folder. The path follows USERKN at the time of the call,
// so it changes at log-in: without an identity it lies under "unreg/".
std::string TCvnAdmin::DIRUSERDRILLS() { return folder(DIRUSER() + "drills/"); }
std::string TCvnAdmin::DIRUSERTRANSLATIONS() { return folder(DIRUSER() + "translations/"); }
std::string TCvnAdmin::DIRUSERHISTORY() { return folder(DIRUSER() + "history/"); }
std::string TCvnAdmin::DIRUSERLOCAL() { return folder(DIRUSER() + "local/"); }

// ------------------------------------------------------------ event times

TXMLNode* TCvnAdmin::GETEVENTTIMENODE(const std::string& name, bool create) {
  // With create false a missing node gives nullptr, so reading a time adds no empty entries to the
  // local file.
  if (!FUserLocal) return nullptr;
  TXMLNode* times = FUserLocal->FINDNODE("event_time", create);
  return times ? times->FINDNODE("tab_" + name, create) : nullptr;
}

// 0 means that no time was ever recorded under this name, or that no user file is loaded.
TDateTime TCvnAdmin::GETEVENTTIME(const std::string& name) {
  TXMLNode* node = GETEVENTTIMENODE(name, false);
  return node ? node->GETDATETIMESTAMP() : 0;
}

void TCvnAdmin::SETEVENTTIME(const std::string& name, TDateTime time) {
  TXMLNode* node = GETEVENTTIMENODE(name, true);
  // A node can only come from a loaded FUserLocal, so this check also covers the use of FUserLocal
  // below.
  if (!node) return;
  node->SETDATETIMESTAMP(time);
  FUserLocal->SAVE("\t");
}

// ------------------------------------------------------------ language

std::string TCvnAdmin::GETLANG3() {
  // The user's synchronised choice comes before the one in CVNINIT, and "eng" is the last resort,
  // so the result is never empty.
  std::string lang = FUserSync ? FUserSync->VAL("options > language") : std::string();
  if (lang.empty() && CVNINIT) lang = CVNINIT->VAL("options > language");
  return lang.empty() ? "eng" : lang;
}

void TCvnAdmin::SETLANG3(const std::string& lang) {
  // Both files are needed: with one missing nothing is written, so the two copies that GETLANG3
  // reads cannot be set apart from each other here.
  if (!FUserSync || !CVNINIT) return;
  FUserSync->FOCN("options > language")->SETVALUE(lang);
  FUserSync->FOCN("options")->SORTBYNAME(false, false, false);
  FUserSync->SAVE("\t");
  CVNINIT->USER()->FOCN("language")->SETVALUE(lang);
  CVNINIT->FOCN("options > language")->SETVALUE(lang);
  CVNINIT->FOCN("options")->SORTBYNAME(false, false, false);
  CVNINIT->SAVE("\t");
}

// ------------------------------------------------------------ tuning

bool TCvnAdmin::GETTUNINGCONCERTPITCH() {
  return FUserLocal ? FUserLocal->BVAL("tuning > concert_pitch", true) : true;
}
void TCvnAdmin::SETTUNINGCONCERTPITCH(bool on) {
  if (!FUserLocal) return;
  FUserLocal->FOCN("tuning > concert_pitch")->SETBVALUE(on);
  SAVE();
}
// Gives the stored number even while concert pitch is on; it is APPLYTUNING that sets it aside.
int32_t TCvnAdmin::GETTUNINGSEMITONES() {
  return FUserLocal ? FUserLocal->IVAL("tuning > semitones", 0) : 0;
}
void TCvnAdmin::SETTUNINGSEMITONES(int32_t n) {
  if (!FUserLocal) return;
  FUserLocal->FOCN("tuning > semitones")->SETIVALUE(n);
  SAVE();
}
int32_t TCvnAdmin::GETTUNINGCENT() { return FUserLocal ? FUserLocal->IVAL("tuning > cent", 0) : 0; }
void TCvnAdmin::SETTUNINGCENT(int32_t n) {
  if (!FUserLocal) return;
  FUserLocal->FOCN("tuning > cent")->SETIVALUE(n);
  SAVE();
}

// Concert pitch overrides the stored offsets without erasing them. With -1 semitone and 20 cents
// stored, the service gets 0 and 0 while it is on, and -1 and 20 again once it is off.
void TCvnAdmin::APPLYTUNING() {
  const bool concert = GETTUNINGCONCERTPITCH();
  if (!CVNSERVICES.SetTuning) {
    CVNSERVICESMISSING("SetTuning");
    return;
  }
  CVNSERVICES.SetTuning(concert ? 0 : GETTUNINGSEMITONES(), concert ? 0 : GETTUNINGCENT());
}

// ------------------------------------------------------------ devices and interface

int32_t TCvnAdmin::GETBASSDEVICE() {
  // Here 0 is the system's default device, unlike "audio_out_device_out", where that is -1.
  return CVNINIT ? static_cast<int32_t>(CVNINIT->GETOPTIONDEFI("bass_device", 0)) : 0;
}
void TCvnAdmin::SETBASSDEVICE(int32_t n) {
  if (!CVNINIT) return;
  // The output opens at start with "audio_out_device_out", where the
  // system's default is -1; the choice also moves the running output now.
  CVNINIT->SETOPTIONI("bass_device", n);
  // The two options must change together: 0 is stored as 0 and -1, while 3 is stored as 3 in both.
  CVNINIT->SETOPTIONI("audio_out_device_out", n == 0 ? -1 : n);
  CVNINIT->SAVE("\t");
  if (CVNSERVICES.SetSoundDevice)
    CVNSERVICES.SetSoundDevice(n == 0 ? -1 : n);
  else
    CVNSERVICESMISSING("SetSoundDevice");
}
int32_t TCvnAdmin::GETMOUSEOVERPLAY() {
  return CVNINIT ? static_cast<int32_t>(CVNINIT->GETOPTIONDEFI("mouse_over_play", 0)) : 0;
}
void TCvnAdmin::SETMOUSEOVERPLAY(int32_t n) {
  if (!CVNINIT) return;
  CVNINIT->SETOPTIONI("mouse_over_play", n);
  CVNINIT->SAVE("\t");
}
bool TCvnAdmin::GETINSTANTHELP() { return CVNINIT && CVNINIT->GETOPTIONDEFB("instant_help", false); }
void TCvnAdmin::SETINSTANTHELP(bool on) {
  if (!CVNINIT) return;
  CVNINIT->SETOPTIONB("instant_help", on);
  CVNINIT->SAVE("\t");
  // Comes after the option is stored, so that the menu is brought up to date with the new value.
  ENABLEMENU();
}

// A read that can write: when no usable size is stored, one is measured and saved for later calls.
int32_t TCvnAdmin::FONTSIZE() {
  if (!CVNINIT) return 7;
  int32_t size = static_cast<int32_t>(CVNINIT->GETOPTIONDEFI("font_size", 0));
  // The default of 0 lies outside 7 to 32 on purpose, so a missing option takes the same path as
  // one out of range.
  if (size < 7 || size > 32) {
    // Half to even, as the platform's rounding does.
    size = static_cast<int32_t>(std::nearbyint(ADJUSTEDFONTSIZE(48, "Arial", "Hg")));
    CVNINIT->SETOPTIONI("font_size", size);
    CVNINIT->SAVE("\t");
  }
  return IBETWEEN(7, size, 32);
}

// A size of 0 or less stores nothing and only notifies the main form again. Other sizes are
// brought into range first, so 50 is stored as 32 and 3 as 7.
void TCvnAdmin::APPLYFONT(int32_t size) {
  if (size > 0 && CVNINIT) {
    CVNINIT->SETOPTIONI("font_size", IBETWEEN(7, size, 32));
    CVNINIT->SAVE("\t");
  }
  if (TForm* form = platform::Application().MainForm()) platform::PostUserMessage(form, 313, 2);
}
