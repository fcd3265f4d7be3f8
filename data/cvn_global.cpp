/*
 * Answers questions about module kinds from one table, sets up the data folders and turns short
 * texts into a scrambled form and back. A kind's number is its index in the table, which serves
 * the code and title look-ups and the search by code. OBF1A and OBF0A are a pair: both draw the
 * same byte sequence from the salt at the front of the form, so applying it a second time gives
 * the text back. ICON2STR reads stored entries through OBF0A.
 */
#include "data/cvn_global.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <string_view>

#include "data/appstrings.h"
#include "foundation/appmacutils.h"
#include "foundation/apputils.h"

namespace {

struct ModuleInfo {
  const char* code;
  const char* title;  // empty: "ModuleType#" and the number
};

// A kind's number is its row here, so the rows must stand in the order of TCvnModuleType, one for
// each value. Too few rows would still compile and leave null pointers at the end, which the
// look-ups below would read.
constexpr std::array<ModuleInfo, mtNone + 1> kModules = {{
    {"Unknown", ""},
    {"Home", "Home"},
    {"ControlPanel", "Control panel"},
    {"Mailbox", "Mailbox"},
    {"CourseBeg", ""},
    {"QVDX", "Wendrake"},
    {"BXQJ", "Yorvish"},
    {"KXV", "Pelmora"},
    {"JVX", "Quillet"},
    {"WQN", "Sorvane"},
    {"VKJ", "Dunvik"},
    {"CQB", "Tollery"},
    {"YWQ", "Marbeck"},
    {"FJZ", "Kelvane"},
    {"QDW", "Zorkett"},
    {"ZXH", "Calbrin"},
    {"ZQKT", "Nimbrel"},
    {"CourseEnd", ""},
    {"DBG", ""},
    {"HVR", "Fennick"},
    {"WJN", "Raskell"},
    {"TEST", "Goviak"},
    {"ToolSE", "Scales explorer"},
    {"ToolTU", "Tuner"},
    {"TutGS", "Getting started"},
    {"NONE", ""},
}};

bool inRange(TCvnModuleType type) { return type >= mtHome && type <= mtNone; }

int32_t controlCounter = 0;

std::string makeFolder(const std::string& path) {
  if (!DIREXISTS_W(path)) FORCEDIRECTORIES_W(path);
  return path;
}

}  // namespace

std::string MODULETYPETOCODE(TCvnModuleType type) {
  return inRange(type) ? kModules[type].code : "Unknown";
}

std::string _S_MODULETITLE(TCvnModuleType type) {
  // The range test guards the table access after it. cvnCourseBeg, for example, has an empty title
  // and gives "ModuleType#4".
  if (inRange(type) && *kModules[type].title != '\0') return _S(kModules[type].title);
  return "ModuleType#" + std::to_string(static_cast<int32_t>(type));
}

TCvnModuleType CODETOMODULETYPE(const std::string& code) {
  for (int32_t t = mtNone; t >= mtHome; --t) {
    if (code == kModules[t].code) return static_cast<TCvnModuleType>(t);
  }
  return mtUnknown;
}

// Relies on the order of the enum: a kind inserted between cvnKXV and cvnQDW would count as
// version 2 at once.
int32_t ISCVN2(TCvnModuleType type) { return type >= cvnKXV && type <= cvnQDW ? 2 : 0; }

int32_t ISCVN3(TCvnModuleType type) {
  switch (type) {
    case cvnQVDX:
    case cvnBXQJ:
    case cvnKXV:
    case cvnZXH:
    case cvnZQKT:
      return 2;
    default:
      return 0;
  }
}

const TCvnModuleList CVNCOURSES = {cvnZQKT, cvnKXV, cvnJVX, cvnWQN, cvnVKJ,
                                   cvnCQB,  cvnYWQ, cvnFJZ, cvnQDW};
const TCvnModuleList CVNTOOLS = {mttScaleEx, mttTuner};
const TCvnModuleList CVNTUTORIALS = {mttGettingStarted};

std::string DIRDATA;
std::string DIRLOGS;
std::string DIRUSERS;
std::string DIRSYSTEM;
std::string DIRBACKUP;
std::string DIRINSTALLER;
std::string DIRCUSTOMNOTES;

void CVNGLOBALINIT() {
  if (EXEDIR().find("portable") != std::string::npos) {
    DIRDATA = DIRSLASH(MACAPPRESOURCES()) + "data/";
  } else {
    DIRDATA = DIRAPPDATA("Corvalen 3", true);
  }
  // Without a data folder the other strings stay as they were; "logs/" and the rest would
  // otherwise become paths relative to the working folder.
  if (DIRDATA.empty()) return;
  makeFolder(DIRDATA);
  DIRLOGS = makeFolder(DIRDATA + "logs/");
  DIRUSERS = makeFolder(DIRDATA + "users/");
  DIRSYSTEM = makeFolder(DIRDATA + "system/");
  DIRBACKUP = makeFolder(DIRDATA + "backup/");
  DIRINSTALLER = makeFolder(DIRDATA + "installer/");
  DIRCUSTOMNOTES = makeFolder(DIRDATA + "custom_notes/");
}

std::string DIRMYDOCS() {
  const std::string docs = DIRMACUSERDOCUMENTS();
  if (docs.empty()) return std::string();
  return makeFolder(DIRSLASH(docs) + "Corvalen 3/");
}

std::string DIRSCREENSHOTS() {
  const std::string docs = DIRMYDOCS();
  if (docs.empty()) return std::string();
  return makeFolder(docs + "Screenshots/");
}

std::vector<TObject*>* THEMEDOBJECTS = nullptr;
std::function<void(TObject*)> ONTHEMEDOBJECTADDED;

void ADDTHEMEDOBJECT(TObject* obj, bool add) {
  if (APPCLOSING(false) || THEMEDOBJECTS == nullptr || obj == nullptr) return;
  auto& list = *THEMEDOBJECTS;
  const auto it = std::find(list.begin(), list.end(), obj);
  if (add && it == list.end()) {
    // The push may invalidate the iterator, but the erase below needs add to be false and so
    // cannot use it then. The object is already in the list when the callback runs, so adding it
    // again from there does nothing.
    list.push_back(obj);
    if (ONTHEMEDOBJECTADDED) ONTHEMEDOBJECTADDED(obj);
  }
  if (!add && it != list.end()) list.erase(it);
}

bool LOADINGUSERTABS = false;

std::string GETNEWCONTROLINSTANCE() { return "__" + std::to_string(++controlCounter); }

// ------------------------------------------------------------ scrambling

namespace {

// The scrambled form: the salt as 16 letters "a" to "p" (one per 4 bits, so
// that the form can name an element), the scrambled bytes (a 4-byte
// length, the text, padding) as hexadecimal pairs, and the CRC-32 of the
// salt's letters and the text as 8 hexadecimal digits.
constexpr size_t kSaltDigits = 16;
constexpr size_t kCheckDigits = 8;

// The bytes that scramble the body: a xorshift sequence seeded by the salt.
class TScrambleKey {
public:
  explicit TScrambleKey(uint64_t salt) : state_(salt ^ 0x9E3779B97F4A7C15ull) {
    // A xorshift state of 0 stays 0 and would leave the text unchanged, so the one salt that leads
    // to it gets another seed.
    if (state_ == 0) state_ = 0x2545F4914F6CDD1Dull;
  }
  uint8_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint8_t>(state_ >> 32);
  }

private:
  uint64_t state_;
};

// A new salt for every call: a random half and a counted half.
uint64_t newSalt() {
  static uint32_t counter = 0;
  uint64_t random = 0;
  try {
    std::random_device device;
    random = (uint64_t(device()) << 32) ^ device();
  } catch (...) {
    random = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  // Where the random value comes from the clock, two calls may read the same tick; the counter
  // still gives them different low halves.
  return (random & 0xFFFFFFFF00000000ull) | uint32_t(uint32_t(random) + ++counter);
}

std::string hexOf(uint64_t value, int digits) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string out(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[size_t(i)] = kDigits[value & 15];
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of the hexadecimal digits; false when one is not.
bool readHex(std::string_view digits, uint64_t& value) {
  value = 0;
  for (char c : digits) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    value = value << 4 | uint64_t(d);
  }
  return true;
}

std::string lettersOf(uint64_t salt) {
  std::string out(kSaltDigits, 'a');
  // The lowest 4 bits give the last letter: a salt of 0x1F becomes fourteen times "a", then "bp".
  for (size_t i = kSaltDigits; i-- > 0; salt >>= 4) out[i] = char('a' + (salt & 15));
  return out;
}

bool readLetters(std::string_view letters, uint64_t& value) {
  value = 0;
  for (char c : letters) {
    if (c < 'a' || c > 'p') return false;
    value = value << 4 | uint64_t(c - 'a');
  }
  return true;
}

uint32_t checkOf(std::string_view saltDigits, std::string_view text) {
  uint32_t crc = 0;
  CALCSTRINGCRC32(std::string(saltDigits) + std::string(text), crc);
  return crc;
}

}  // namespace

std::string OBF1A(const std::string& text, int32_t size) {
  const uint64_t salt = newSalt();
  const std::string saltDigits = lettersOf(salt);
  std::string body;
  const uint32_t length = uint32_t(text.size());
  // Highest byte first, as OBF0A reads it back: a length of 300 gives the bytes 0, 0, 1 and 44.
  for (int shift = 24; shift >= 0; shift -= 8) body += char(uint8_t(length >> shift));
  body += text;
  // The padding comes from a second sequence and is not compared on reading; the stored length
  // tells where the text ends. A 5-byte text with size 20 makes a body of 24 bytes and a form of
  // 16 + 48 + 8 = 72 characters. A negative size pads nothing.
  TScrambleKey pad(~salt);
  while (body.size() < size_t(std::max(size, 0)) + 4) body += char(pad.Next());
  TScrambleKey key(salt);
  std::string out = saltDigits;
  out.reserve(kSaltDigits + 2 * body.size() + kCheckDigits);
  for (char c : body) out += hexOf(uint8_t(uint8_t(c) ^ key.Next()), 2);
  out += hexOf(checkOf(saltDigits, text), kCheckDigits);
  return out;
}

std::string OBF0A(const std::string& scrambled) {
  const size_t n = scrambled.size();
  // The shortest form, 32 characters, holds an empty text without padding. The length test must
  // come first, because the subtraction after it is unsigned and would wrap on a shorter form.
  if (n < kSaltDigits + 8 + kCheckDigits || (n - kSaltDigits - kCheckDigits) % 2 != 0) return {};
  const std::string_view all(scrambled);
  const std::string_view saltDigits = all.substr(0, kSaltDigits);
  const std::string_view bodyDigits = all.substr(kSaltDigits, n - kSaltDigits - kCheckDigits);
  uint64_t salt = 0, check = 0;
  if (!readLetters(saltDigits, salt) || !readHex(all.substr(n - kCheckDigits), check)) return {};
  TScrambleKey key(salt);
  std::string body;
  body.reserve(bodyDigits.size() / 2);
  for (size_t i = 0; i < bodyDigits.size(); i += 2) {
    uint64_t byte = 0;
    if (!readHex(bodyDigits.substr(i, 2), byte)) return {};
    body += char(uint8_t(byte) ^ key.Next());
  }
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length = length << 8 | uint8_t(body[size_t(i)]);
  if (length > body.size() - 4) return {};
  std::string text = body.substr(4, length);
  if (checkOf(saltDigits, text) != uint32_t(check)) return {};
  return text;
}

std::string ICON2STR(const TXMLNode* node, const std::string& name) {
  TXMLNode* icons = node ? node->FINDCHILD("icons") : nullptr;
  // OBF0A answers an empty text for an element name it cannot read, so an empty name would match
  // the first such entry.
  if (!icons || name.empty()) return {};
  // The scrambled form differs on every call, so name cannot be scrambled and looked up directly;
  // the entries' names are unscrambled one by one until one matches.
  for (TXMLNode* entry : icons->Children())
    if (OBF0A(entry->Name) == name) return OBF0A(entry->GETVALUE());
  return {};
}
