/*
 * Turns flat text definitions into a tree of playable instruments and answers which one is
 * selected. LOADX empties the list and refills it through ADDSTANDARD and ADDCUSTOM; both go
 * through ADDINSTRUMENT, where the new entry parses its own definition. The two callers set mode_
 * around their work, which tells ADDINSTRUMENT how to flag the entry. The selection is kept by the
 * administrator, not in the tree.
 */
#include "instruments/appinstruments.h"

#include <cstdlib>
#include <vector>

#include "foundation/apputils.h"

namespace {

// ADDSTANDARD relies on this order: index 0 is the keyboard instrument, 1 to 3 are the fretted
// choice.
const char* const kBuiltIn[] = {
    "name=Piano\nid=piano\npatch=0\nkey_btm=36\nkey_top=84",
    "name=Guitar\nid=guitar\npatch=25\nstrings=40/W/40,45/W/35,50/W/32,55/W/28,59/S/16,64/S/10",
    "name=Bass\nid=bass\npatch=33\nstrings=28/W/50,33/W/45,38/W/42,43/W/30",
    "name=Violin\nid=violin\npatch=40\nstrings=55/C/25,62/C/20,69/C/15,76/C/10",
};

// Blanks and control characters off both ends.
std::string trimmed(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ') --b;
  return text.substr(a, b - a);
}

// Gives one part more than there are separators, so empty text yields one empty part.
std::vector<std::string> splitAt(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The definition's lines (CR, LF or CR LF) as key -> value; the first of a key counts.
std::string valueOf(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    // The whole key has to match, so "key_btm=36" is not found under "key".
    if (eq != std::string::npos && line.compare(0, eq, key) == 0 && eq == key.size())
      return line.substr(eq + 1);
  }
  return std::string();
}

bool wholeNumber(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  // A lone minus sign is refused; value is written only on success.
  if (i == text.size() || text.size() > 10) return false;
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  value = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  return true;
}

}  // namespace

// ------------------------------------------------------------ TInstrument

void TInstrument::SETKEYBTM(const std::string& n) {
  int32_t v = 0;
  // Text that is no whole number, such as the empty text of a missing key, leaves the entry
  // untouched.
  if (wholeNumber(n, v)) FOCN("key_btm")->SETIVALUE(v);
}

void TInstrument::SETKEYTOP(const std::string& n) {
  int32_t v = 0;
  if (wholeNumber(n, v)) FOCN("key_top")->SETIVALUE(v);
}

void TInstrument::SETSTRINGPROPERTIES(TXMLNode* string, const std::string& description) {
  const char* const names[] = {"tuning", "style", "gauge"};
  const std::vector<std::string> parts = splitAt(description, '/');
  // Missing parts leave their nodes alone and parts after the third are ignored; "40/W/40" sets
  // tuning 40, style W and gauge 40.
  for (size_t i = 0; i < parts.size() && i < 3; ++i) string->FOCN(names[i])->SETS_VALUE(parts[i]);
}

void TInstrument::SETASSTRING(const std::string& definition) {
  CLEARDATA(false);
  std::string text = definition;
  // Pairs go first, otherwise the next loop would turn each CR LF into two line ends.
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  for (char& c : text)
    if (c == '\r') c = '\n';
  const std::vector<std::string> lines = splitAt(text, '\n');
  FOCN("patch")->SETS_VALUE(valueOf(lines, "patch"));
  FOCN("name")->SETS_VALUE(valueOf(lines, "name"));
  FOCN("id")->SETS_VALUE(valueOf(lines, "id"));
  TXMLNode* strings = FOCN("strings");
  for (const std::string& raw : splitAt(valueOf(lines, "strings"), ',')) {
    const std::string piece = trimmed(raw);
    if (piece.empty()) continue;
    // Numbered by the nodes added so far, so a blank piece leaves no gap: "40/W/40,,45/W/35" gives
    // s1 and s2.
    TXMLNode* s = strings->ADDNEWNODE("s" + std::to_string(strings->Count() + 1));
    SETSTRINGPROPERTIES(s, piece);
  }
  SETKEYBTM(valueOf(lines, "key_btm"));
  SETKEYTOP(valueOf(lines, "key_top"));
}

// ------------------------------------------------------------ TInstruments

TInstruments::TInstruments() { Name = "instruments"; }

TAppAdmin* TInstruments::admin() { return appadmin::MYADMIN2(this); }

void TInstruments::LOADX(bool keyboard, bool fretted, bool custom) {
  while (Count() > 0) DELETENODE(Count() - 1);
  // Built-in entries come first, so the first entry, which GETDEFAULTID falls back on, is a
  // built-in one when either group is asked for.
  ADDSTANDARD(keyboard, fretted);
  if (custom) {
    TAppAdmin* a = admin();
    // Without an administrator the text is empty and nothing is added.
    ADDCUSTOM(a ? a->GETCUSTOMINSTRUMENTS() : std::string());
  }
}

void TInstruments::ADDSTANDARD(bool keyboard, bool fretted) {
  mode_ = 1;
  if (keyboard) ADDINSTRUMENT(kBuiltIn[0]);
  if (fretted)
    for (int i = 1; i < 4; ++i) ADDINSTRUMENT(kBuiltIn[i]);
  mode_ = 0;
}

void TInstruments::ADDCUSTOM(const std::string& text) {
  mode_ = 2;
  for (const std::string& raw : splitAt(text, '\t')) {
    const std::string piece = trimmed(raw);
    if (!piece.empty()) ADDINSTRUMENT(piece);
  }
  mode_ = 0;
}

TInstrument* TInstruments::ADDINSTRUMENT(const std::string& definition) {
  auto* entry = static_cast<TInstrument*>(ADDNODE(TXMLNode::CREATE<TInstrument>("i")));
  entry->SETASSTRING(definition);
  // The flag has to follow SETASSTRING, which clears the entry.
  if (mode_ == 1) entry->FOCN("standard")->SETS_VALUE("1");
  if (mode_ == 2) entry->FOCN("custom")->SETS_VALUE("1");
  return entry;
}

TInstrument* TInstruments::GETINSTRUMENTS(int32_t index) const {
  return dynamic_cast<TInstrument*>(Items(index));
}

bool TInstruments::hasId(const std::string& id) const {
  for (TXMLNode* child : Children())
    if (child->VAL("id") == id) return true;
  return false;
}

std::string TInstruments::GETDEFAULTID() {
  const std::string id = GETATTRIBUTE("default");
  // A default that is not in the list is passed over: with only the piano loaded, "violin" falls
  // back to "piano".
  if (!id.empty() && hasId(id)) return id;
  return Count() > 0 ? Items(0)->VAL("id") : std::string();
}

void TInstruments::SETDEFAULTID(const std::string& id) {
  // An unknown id is ignored and the earlier default stays.
  if (!id.empty() && hasId(id)) SETATTRIBUTE("default", id);
}

std::string TInstruments::GETSELECTEDID() {
  TAppAdmin* a = admin();
  const std::string id = a ? a->GETSELECTEDINSTRUMENT() : std::string();
  // The stored id may name an instrument that this list was not loaded with, hence the check on
  // reading.
  if (!id.empty() && hasId(id)) return id;
  return GETDEFAULTID();
}

void TInstruments::SETSELECTEDID(const std::string& id) {
  TAppAdmin* a = admin();
  if (!a) return;
  a->SETSELECTEDINSTRUMENT(id);
  a->DATASAVE(true);
}

bool TInstruments::PROCESSCMD(const std::string& command) {
  if (!command.starts_with("instruments:")) return false;
  const std::string rest = command.substr(command.find(':') + 1);
  const size_t eq = rest.find('=');
  // "instruments:select=violin" gives name "select" and value "violin"; without "=" the whole rest
  // is the name.
  const std::string name = rest.substr(0, eq);
  const std::string value = eq == std::string::npos ? std::string() : rest.substr(eq + 1);
  if (name == "select") {
    SETSELECTEDID(value);
    // The selection is stored before the reload, so what is reloaded can already read the new one.
    if (TAppAdmin* a = admin()) a->RELOADHV();
    if (OnChange) OnChange(this);
  }
  // Any command with the prefix counts as handled, also one with an unknown name.
  return true;
}

std::string TInstruments::NAME(int32_t index) {
  TXMLNode* entry = Items(index);
  return entry ? entry->VAL("name") : std::string();
}

std::string TInstruments::ID(int32_t index) {
  TXMLNode* entry = Items(index);
  return entry ? entry->VAL("id") : std::string();
}

std::unique_ptr<IPlayableInstruments> NEWPLAYABLEINSTRUMENTS(TAppAdmin* admin) {
  auto list = std::make_unique<TInstruments>();
  list->Obj = admin;
  return list;
}
