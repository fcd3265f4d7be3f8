/*
 * Turns the source texts of the program into the language in use. The _S routines hand a text to
 * the store in THEAPPSTRINGS, which picks a translation in loads, chooses the singular or plural
 * half, fills in the inserts and cleans the result; with no store the text comes back as it went
 * in. Translations come from two digest tables, from the string files in Units and from registered
 * lookups. Readers share Lock and changes take it exclusively, so a method that locks must not be
 * called with Lock already held. _S_SYSTEM_INIT makes the store and fills it in a fixed order.
 */
#include "data/appstrings.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <mutex>
#include <utility>

#include "data/appdotmap.h"
#include "data/appresources.h"
#include "data/apptranslations.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_textdirection.h"
#include "platform/gui/gui_toolkitlanguage.h"

// Set by _S_SYSTEM_INIT and cleared by the store's destructor. While it is null, _S returns its
// text unchanged and lookups wait in the queue.
TAppStrings* THEAPPSTRINGS = nullptr;

// Row order matters, because codes repeat. GETLANGUAGECODE3 and _S_LANGUAGE_CODE2NAME take the
// first matching row, GETLANGUAGECODE2 the last. So "es" becomes "spa" and "ko" becomes "kor",
// though "esp" and "han" have rows of their own and stay as they are.
const TAppLanguageInfo APPLANGUAGES[APPLANGUAGECOUNT] = {
    {"afr", "af", "Afrikaans", "Afrikaans"},
    {"ara", "ar", "العربية", "Arabic"},
    {"ben", "bn", "বাংলা", "Bengali"},
    {"chi", "zh", "中文", "Chinese"},
    {"ch1", "z1", "中文", "Chinese (Simplified)"},
    {"ch2", "zf", "文言", "Chinese (Traditional)"},
    {"ch2", "z2", "文言", "Chinese (Traditional)"},
    {"deu", "de", "Deutsch", "German"},
    {"dut", "nl", "Nederlands", "Dutch"},
    {"gre", "el", "Ελληνικά", "Greek"},
    {"spa", "es", "Español", "Spanish"},
    {"esp", "es", "Español", "Spanish"},
    {"fra", "fr", "Français", "French"},
    {"eng", "en", "English", "English"},
    {"gle", "ga", "Gaeilge", "Irish"},
    {"heb", "he", "עברית", "Hebrew"},
    {"hin", "hi", "हिन्दी", "Hindi"},
    {"hrv", "hr", "Hrvatski", "Croatian"},
    {"ind", "id", "Bahasa Indonesia", "Indonesian"},
    {"ita", "it", "Italiano", "Italian"},
    {"jap", "ja", "日本語", "Japanese"},
    {"kor", "ko", "한국어", "Korean"},
    {"han", "ko", "한국어", "Korean"},
    {"nep", "ne", "नेपाली", "Nepali"},
    {"pol", "pl", "Polski", "Polish"},
    {"por", "pt", "Português", "Portuguese"},
    {"ron", "ro", "Română", "Romanian"},
    {"rus", "ru", "Русский", "Russian"},
    {"tha", "th", "ไทย", "Thai"},
    {"srp", "sr", "Српски", "Serbian"},
    {"swe", "sv", "Svenska", "Swedish"},
    {"tur", "tr", "Türkçe", "Turkish"},
};

namespace {

// Lookup pairs registered before the store exists, in their order.
std::vector<std::pair<std::string, std::string>>& lookupQueue() {
  // A local static is built on the first call, so a lookup registered while other globals are
  // still being set up finds a working queue.
  static std::vector<std::pair<std::string, std::string>> queue;
  return queue;
}

// An empty text gives no items, but empty items between or after commas are kept: "a,,b" gives
// three and "a," gives two.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// Whether the comma-separated list holds the item whole.
bool listHolds(const std::string& list, const std::string& item) {
  // Whole items are compared, so "en" is not found in "eng,deu". An empty item never counts as
  // held, even where the list has two commas in a row.
  if (item.empty()) return false;
  for (const auto& it : splitList(list))
    if (it == item) return true;
  return false;
}

void appendItem(std::string& list, const std::string& item) {
  if (!list.empty()) list += ',';
  list += item;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
void replaceAll(std::string& s, std::string_view what, std::string_view with) {
  size_t pos = 0;
  while ((pos = s.find(what, pos)) != std::string::npos) {
    s.replace(pos, what.size(), with);
    pos += with.size();
  }
}

// The returned node belongs to the tree under the given node; callers must not delete it.
TXMLNode* findOrCreate(TXMLNode* node, const std::string& name) {
  if (TXMLNode* c = node->FINDCHILD(name)) return c;
  return node->ADDNEWNODE(name);
}

// A unit can be known by its own FileName or by the "filename" attribute, where ADDFILE notes the
// name it was asked for. Both are compared because the path really opened can differ from that
// name.
bool unitLoadedAs(TXMLNode* unit, const std::string& name) {
  if (auto* file = dynamic_cast<TXmlFile*>(unit); file && file->FileName == name) return true;
  return unit->GETATTRIBUTE("filename") == name;
}

}  // namespace

// ------------------------------------------------------------ inserts

TSInsert::TSInsert(double v) {
  char buffer[64];
  // Without a format, to_chars writes the shortest text that reads back as the same number, with a
  // point whatever the locale: 3.0 gives "3" and 0.5 gives "0.5". The longest such text fits the
  // buffer easily, so the result code needs no check.
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  Text.assign(buffer, r.ptr);
}

// Takes a single UTF-16 unit. A character that needs a surrogate pair has to come through the
// string constructor below.
TSInsert::TSInsert(char16_t c) : Text(WIDETOUTF8(std::u16string_view(&c, 1))) {}

TSInsert::TSInsert(const std::u16string& s) : Text(WIDETOUTF8(s)) {}

// Without a comma the text is split into lines. With one, items end at a comma or a blank, and an
// item that starts with a quote runs to its closing quote, a doubled quote standing for one. So
// the text a b, "c, ""d""", gives four items: a, then b, then c, "d" and last an empty one.
std::vector<std::string> SPLITSINSERTS(const std::string& inserts) {
  std::vector<std::string> items;
  if (inserts.find(',') == std::string::npos) return SPLITLINES(inserts);
  const size_t n = inserts.size();
  auto blank = [&](size_t i) { return static_cast<unsigned char>(inserts[i]) <= ' '; };
  size_t i = 0;
  while (i < n && blank(i)) ++i;
  while (i < n) {
    std::string item;
    // A quote opens a quoted item at the start of an item only; inside an unquoted one it is an
    // ordinary character.
    if (inserts[i] == '"') {
      ++i;
      while (i < n) {
        if (inserts[i] == '"') {
          if (i + 1 < n && inserts[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += inserts[i++];
      }
    } else {
      while (i < n && inserts[i] != ',' && !blank(i)) item += inserts[i++];
    }
    // Pushed even when empty, as for the middle of "a,,b", so that later inserts keep their
    // numbers.
    items.push_back(item);
    while (i < n && blank(i)) ++i;
    if (i < n && inserts[i] == ',') {
      ++i;
      while (i < n && blank(i)) ++i;
      // A comma at the very end announces one more item, which the outer loop would no longer
      // reach.
      if (i == n) items.emplace_back();
    }
  }
  return items;
}

// ------------------------------------------------------------ translations from outside

namespace {

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Changes A to Z only, so the bytes of UTF-8 letters stay intact and the locale plays no part.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Whether text holds a tag: "<" followed by a letter or "/".
bool holdsMarkup(const std::string& text) {
  for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
    if (at + 1 < text.size() && (asciiLetter(text[at + 1]) || text[at + 1] == '/')) return true;
  return false;
}

// An attribute value a formatting tag may keep: letters, digits and a few
// signs of colours, sizes, font names and styles; no address, no escape.
bool safeAttributeValue(const std::string& value) {
  if (value.empty() || value.size() > 200) return false;
  // Quotes and angle brackets are not in the set, so a value that passes cannot end the quoted
  // attribute safeTag writes it into. Bytes of non-ASCII letters are refused as well.
  for (char c : value)
    if (!(asciiLetter(c) || (c >= '0' && c <= '9') || c == ' ' || c == '#' || c == '-' ||
          c == '.' || c == ',' || c == '%' || c == ':' || c == ';' || c == '_'))
      return false;
  const std::string lower = lowerAscii(value);
  // These words are searched anywhere in the value, so a harmless word such as "description" is
  // refused too, because it contains "script".
  for (const char* bad : {"url", "expression", "script", "import", "behavior", "binding"})
    if (lower.find(bad) != std::string::npos) return false;
  return true;
}

// The tag between "<" and ">" rebuilt when it is a formatting tag, else empty.
std::string safeTag(std::string_view inner) {
  // The tag is built anew from the parts that are recognised, never copied. For example, FONT
  // Color=red onclick="x" comes back as a font tag in lower case with color="red" alone. Plain
  // tags lose whatever follows their name, and a closing br gives nothing.
  size_t i = 0;
  const bool closing = i < inner.size() && inner[i] == '/';
  if (closing) ++i;
  const size_t nameStart = i;
  while (i < inner.size() && asciiLetter(inner[i])) ++i;
  const std::string name = lowerAscii(inner.substr(nameStart, i - nameStart));
  static const char* const plain[] = {"b", "i", "u", "br", "nobr"};
  const bool isPlain = std::find(std::begin(plain), std::end(plain), name) != std::end(plain);
  if (!isPlain && name != "font" && name != "span") return {};
  // A name must end at a blank, a "/" or the tag's end: "<bx>" is no "<b>".
  if (i < inner.size() && !(inner[i] == ' ' || inner[i] == '\t' || inner[i] == '/' ||
                            inner[i] == '\r' || inner[i] == '\n'))
    return {};
  if (closing) return name == "br" ? std::string() : "</" + name + ">";
  if (isPlain) return "<" + name + ">";
  static const char* const fontKeeps[] = {"color", "size", "face"};
  static const char* const spanKeeps[] = {"style", "class"};
  std::string out = "<" + name;
  // Each round reads one attribute name and, if "=" follows directly, its value. An attribute
  // without a value, or with a blank before the "=", ends up with an empty value and is dropped by
  // safeAttributeValue.
  while (i < inner.size()) {
    while (i < inner.size() && (inner[i] == ' ' || inner[i] == '\t' || inner[i] == '\r' ||
                                inner[i] == '\n' || inner[i] == '/'))
      ++i;
    const size_t a = i;
    while (i < inner.size() && (asciiLetter(inner[i]) || inner[i] == '-')) ++i;
    const std::string attr = lowerAscii(inner.substr(a, i - a));
    if (attr.empty()) {
      // Stepping over the sign is what keeps the loop moving; without it the same place would be
      // read for ever.
      if (i < inner.size()) ++i;  // a sign that starts no attribute
      continue;
    }
    std::string value;
    if (i < inner.size() && inner[i] == '=') {
      ++i;
      if (i < inner.size() && (inner[i] == '"' || inner[i] == '\'')) {
        const char quote = inner[i++];
        // SAFETRANSLATION ends a tag at the first ">", even one within quotes, so the closing
        // quote may be missing here. The value then takes the rest of the tag.
        const size_t end = inner.find(quote, i);
        const size_t stop = end == std::string_view::npos ? inner.size() : end;
        value.assign(inner.substr(i, stop - i));
        i = end == std::string_view::npos ? inner.size() : end + 1;
      } else {
        const size_t v = i;
        while (i < inner.size() && inner[i] != ' ' && inner[i] != '\t') ++i;
        value.assign(inner.substr(v, i - v));
      }
    }
    bool kept = false;
    if (name == "font")
      kept = std::find_if(std::begin(fontKeeps), std::end(fontKeeps),
                          [&](const char* k) { return attr == k; }) != std::end(fontKeeps);
    else
      kept = std::find_if(std::begin(spanKeeps), std::end(spanKeeps),
                          [&](const char* k) { return attr == k; }) != std::end(spanKeeps);
    if (kept && safeAttributeValue(value)) out += " " + attr + "=\"" + value + "\"";
  }
  return out + ">";
}

}  // namespace

// Formatting tags survive only when the source text has tags itself; otherwise they are removed
// and the words between them stay. With the source "Save", the translation "<b>Sichern</b> >"
// becomes "Sichern &gt;". Tags that safeTag does not know vanish in either case, and "&" passes
// unchanged, so entities in a translation keep working.
std::string SAFETRANSLATION(const std::string& translation, const std::string& source) {
  const bool formatting = holdsMarkup(source);
  // The characters a screen can show: the rest is left out (a tag cut
  // there loses its ">" and shows as text).
  size_t end = translation.size();
  // Counts characters, not bytes: UTF-8 continuation bytes (binary 10xxxxxx) are skipped. The cut
  // falls on the first byte of the character after the limit, so none is split. With a limit of 3,
  // "äbcd" would be cut at byte 4, before the "d".
  for (size_t i = 0, chars = 0; i < translation.size(); ++i)
    if ((static_cast<unsigned char>(translation[i]) & 0xC0) != 0x80 && chars++ == MAXTRANSLATIONCHARS) {
      end = i;
      break;
    }
  const std::string_view text = std::string_view(translation).substr(0, end);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '>') {
      out += "&gt;";
      ++i;
      continue;
    }
    if (c != '<') {
      out += c;
      ++i;
      continue;
    }
    // A tag runs to the first ">"; a "<" before it starts no tag.
    const size_t close = text.find('>', i + 1);
    // In "a < b <i>c</i>" the first "<" meets another "<" before any ">", so it is written as text
    // and the scan moves on by one character, which lets the real tag be found.
    const size_t next = text.find('<', i + 1);
    if (close == std::string_view::npos || (next != std::string_view::npos && next < close)) {
      out += "&lt;";
      ++i;
      continue;
    }
    if (formatting) out += safeTag(text.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  return out;
}

// ------------------------------------------------------------ units

void TAppStringUnits::FREEUNIT(int32_t index) {
  // An index out of range is ignored. The unit leaves the list before it is destroyed, so the list
  // never holds a dead pointer. Later units move down by one, which is why callers that free
  // several walk from the end.
  if (index < 0 || index >= Count()) return;
  TXMLNode* unit = FList[static_cast<size_t>(index)];
  FList.erase(FList.begin() + index);
  // ADD released file units from a TXmlFilePtr, so they go back through that pointer's deleter;
  // plain nodes such as "UnitStrings" are deleted directly.
  if (auto* file = dynamic_cast<TXmlFile*>(unit))
    TXmlFileFree()(file);
  else
    delete unit;
}

void TAppStringUnits::FREEALL() {
  while (Count() > 0) FREEUNIT(Count() - 1);
}

// ------------------------------------------------------------ the store

TAppStrings::TAppStrings(TComponent* owner) : TComponent(owner) {
  // The lookups form a tree: groups, then entries named "L" that hold the key in STemp and its
  // length in Tag, then one child for each language code. "General" is made at once so that
  // CurrentGroup points to a group before the first addLookup.
  Lookups = TXMLNode::CREATE("lookup");
  CurrentGroup = Lookups->ADDNEWNODE("General");
  LOADDEFAULTSTRINGS();
  // The boxes' own words (their buttons) and the box texts of the lower
  // folders come from the store, in the language of the moment.
  platform::SetDialogWords([](const std::string& english) { return _S(english); });
}

TAppStrings::~TAppStrings() {
  // Only the store in use may undo the interface settings. The global pointer is cleared first, so
  // texts asked for from here on come back untranslated instead of reaching a store that is going
  // away.
  if (THEAPPSTRINGS == this) {
    THEAPPSTRINGS = nullptr;
    platform::SetRightToLeftInterface(false);
    platform::SetDialogWords(nullptr);
    platform::SetToolkitLanguage("");
  }
  Units.FREEALL();
}

void TAppStrings::DEFAULTSTRINGFILES(std::vector<std::string>& /*files*/) {}

// DEFAULTSTRINGFILES names no files here, so a new store starts without units and _S_SYSTEM_INIT
// brings them.
void TAppStrings::LOADDEFAULTSTRINGS() {
  std::vector<std::string> files;
  DEFAULTSTRINGFILES(files);
  for (const auto& f : files) ADDFILE(f, 0);
}

void TAppStrings::CLEAR() {
  // Frees the units only: the lookups, the translation tables and the chosen language stay.
  std::unique_lock lock(Lock);
  Units.FREEALL();
}

// The store keeps plain pointers to both lists, so they must outlive their use here or be replaced
// by another call. Lookups read the tables copied from the lists, so after a change to a list
// TRANSLATIONSCHANGED must be called before it shows. A null list gives an empty table.
void TAppStrings::SETTRANSLATIONS(const TTranslationStrings* user, const TTranslationStrings* added) {
  std::unique_lock lock(Lock);
  UserTranslations = user;
  NewTranslations = added;
  makeTranslationTables();
}

void TAppStrings::TRANSLATIONSCHANGED() {
  std::unique_lock lock(Lock);
  makeTranslationTables();
}

// Under the exclusive lock, on the main thread (the only one that changes
// the lists). The rule is that of FINDTRANSLATION: the first entry of a
// digest decides, and it counts when it is usable.
void TAppStrings::makeTranslationTables() {
  auto make = [](const TTranslationStrings* list, TranslationTable& table) {
    table.clear();
    if (!list) return;
    std::unordered_map<std::string, bool> seen;
    for (const TXMLNode* entry : list->Children()) {
      std::string sha1 = entry->GETATTRIBUTE("sha1");
      // The digest is noted before USABLE is asked. If the first entry of a digest is unusable and
      // a second one is good, the table gets no row for it, and loads goes on to its next source.
      if (!seen.emplace(sha1, true).second) continue;
      if (TTranslationStrings::USABLE(*entry)) table.emplace(std::move(sha1), entry->GETS_VALUE());
    }
  };
  make(UserTranslations, userTable_);
  make(NewTranslations, newTable_);
}

// The shared lock is given up before SETLANGUAGECODE, which needs the exclusive one; holding both
// in one thread would block it. The first call on a store without a language therefore chooses the
// default and can run OnLanguageChange.
std::string TAppStrings::GETLANGUAGECODE() {
  {
    std::shared_lock lock(Lock);
    if (!LanguageCode.empty()) return LanguageCode;
  }
  SETLANGUAGECODE(_S_LANGUAGE_DEFAULT);
  std::shared_lock lock(Lock);
  return LanguageCode;
}

bool TAppStrings::ISSUPPORTED(const std::string& code) const {
  // Two-letter codes are translated first, so "de" is looked up as "deu"; other lengths are
  // compared as they stand. An unknown two-letter code becomes empty, which listHolds refuses, and
  // an empty list of languages supports nothing.
  std::string c = code.size() == 2 ? GETLANGUAGECODE3(code) : code;
  std::shared_lock lock(Lock);
  return listHolds(SupportedLanguages, c);
}

bool TAppStrings::setLanguage(const std::string& code) {
  // The default language is accepted even if the list lacks it. A refused code leaves the
  // language, the text direction and the toolkit untouched.
  if (code != _S_LANGUAGE_DEFAULT && !ISSUPPORTED(code)) return false;
  std::string c = GETLANGUAGECODE3(code);
  std::string language;
  {
    std::unique_lock lock(Lock);
    // A supported code that the table of languages does not know is kept as given.
    LanguageCode = c.empty() ? code : c;
    language = LanguageCode;
    // Texts without letters of their own then take the language's direction.
    platform::SetRightToLeftInterface(LanguageCode == "ara" || LanguageCode == "heb");
  }
  // The toolkit's own words (its file chooser, its fields' menus) follow,
  // told the language's two-letter code.
  platform::SetToolkitLanguage(GETLANGUAGECODE2(language));
  return true;
}

void TAppStrings::SETLANGUAGECODE(const std::string& code) {
  // The handler runs after the lock is released, so it may ask for texts in the new language. It
  // also runs when the same language is set again.
  if (setLanguage(code) && OnLanguageChange) OnLanguageChange(this);
}

void TAppStrings::RECORDMISSES(bool on) {
  recordMisses_.store(on, std::memory_order_relaxed);
  // Switching off throws away what was gathered, so a later recording starts empty.
  if (!on) TAKEMISSES();
}

std::set<std::string> TAppStrings::TAKEMISSES() {
  std::lock_guard lock(missLock_);
  // Handing over and emptying happen under one lock, so no miss is lost or reported twice between
  // them.
  return std::exchange(misses_, {});
}

void TAppStrings::missed(const std::string& text) const {
  if (!recordMisses_.load(std::memory_order_relaxed) || text.empty()) return;
  // loads gets here while holding Lock only as a reader, so several threads can arrive together.
  // The set therefore has a lock of its own, and being a set it keeps a repeated text once.
  std::lock_guard lock(missLock_);
  misses_.insert(text);
}

// Needs Lock held by the caller. The order is the user's table, the new table, then units by id or
// lookups by text; the first hit wins. What follows "|=|" is not shown, but it is part of the key:
// "Open|=|menu" and "Open|=|valve" can have different translations, and both read "Open" when
// untranslated.
std::string TAppStrings::loads(const std::string& text, uint32_t id, const std::string& lang) const {
  size_t cut = text.find("|=|");
  std::string result = cut == std::string::npos ? text : text.substr(0, cut);
  if (lang == _S_LANGUAGE_DEFAULT) return result;
  // The digest is taken of the whole text and only when a table has rows, which spares the hashing
  // on every lookup otherwise. Results from these two tables pass through SAFETRANSLATION; those
  // from units and lookups are returned as stored.
  if (!userTable_.empty() || !newTable_.empty()) {
    const std::string sha1 = SHA1OFTEXT(text);
    for (const TranslationTable* table : {&userTable_, &newTable_})
      if (auto it = table->find(sha1); it != table->end()) return SAFETRANSLATION(it->second, text);
  }
  if (id != 0) {
    // Entries are named "s" plus the number, so id 101 is looked for as "s101" in each group of
    // the language. Page units are passed over, and an empty value does not count, so a later
    // group or unit can still supply the text.
    const std::string key = "s" + std::to_string(id);
    for (TXMLNode* unit : Units.Children()) {
      TXMLNode* strings = GETSTRINGSNODE(unit, true, false);
      TXMLNode* language = strings ? strings->FINDCHILD(lang) : nullptr;
      if (!language) continue;
      for (TXMLNode* group : language->Children())
        if (TXMLNode* s = group->FINDCHILD(key); s && !s->GETVALUE().empty()) return s->GETVALUE();
    }
    missed(text);
    // A text with an id never falls back to the lookups by text; it comes back in the source
    // language.
    return result;
  }
  // The stored length is compared first, which rules out most entries without comparing strings.
  // The key is the whole text, any "|=|" part included.
  const auto length = static_cast<int64_t>(text.size());
  for (TXMLNode* group : Lookups->Children())
    for (TXMLNode* entry : group->Children())
      if (entry->Tag == length && entry->STemp == text)
        if (TXMLNode* t = entry->FINDCHILD(lang); t && !t->GETVALUE().empty()) return t->GETVALUE();
  missed(text);
  return result;
}

std::string TAppStrings::LOADS(const std::string& text, uint32_t id) {
  // Fetched before locking, because GETLANGUAGECODE may have to set the default language under the
  // exclusive lock.
  std::string lang = GETLANGUAGECODE();
  std::shared_lock lock(Lock);
  return loads(text, id, lang);
}

std::string TAppStrings::RESOLVE(const std::string& text, std::vector<std::string>* inserts, uint32_t id) {
  std::string s = LOADS(text, id);
  // "||" parts the singular from the plural, and the first insert decides: "One file||{1} files"
  // gives "One file" for "1" and "3 files" for "3". Without inserts the first half is taken. This
  // runs on the translation, which may have its own two halves.
  if (size_t bar = s.find("||"); bar != std::string::npos) {
    if (inserts && !inserts->empty() && inserts->front() != "1")
      s.erase(0, bar + 2);
    else
      s.erase(bar);
  }
  if (inserts) RESOLVEINSERTS(s, *inserts);
  CLEANUP(s);
  return s;
}

// Fills {1} to {5} and removes up to five inserts from the front of the list, whether or not their
// tags occur. So "{2} of {1}" with a and b gives "b of a" and leaves the list empty, while seven
// inserts leave two. A tag without an insert becomes empty, and a text without "{" uses none.
void TAppStrings::RESOLVEINSERTS(std::string& s, std::vector<std::string>& inserts) {
  if (s.find('{') == std::string::npos) return;
  size_t next = 0;  // the first remaining insert
  for (int n = 1; n <= 5; ++n) {
    const std::string tag = "{" + std::to_string(n) + "}";
    const std::string value = next < inserts.size() ? inserts[next] : std::string();
    size_t pos = 0;
    while ((pos = s.find(tag, pos)) != std::string::npos) {
      s.replace(pos, tag.size(), value);
      // Going on behind the value keeps an insert that itself reads "{1}" from being replaced
      // without end.
      pos += value.size();
    }
    if (next < inserts.size()) ++next;
  }
  inserts.erase(inserts.begin(), inserts.begin() + static_cast<std::ptrdiff_t>(next));
}

// Turns the written signs \r and \n into real line ends and then cuts out one "{{...}}" part:
// "Save{{menu}}" becomes "Save". RESOLVE calls this after the inserts are filled in, so signs that
// came with an insert are converted too.
void TAppStrings::CLEANUP(std::string& s) {
  if (s.find('\\') != std::string::npos) {
    replaceAll(s, "\\r", "\r");
    replaceAll(s, "\\n", "\n");
  }
  size_t open = s.find("{{");
  size_t close = s.find("}}");
  if (open != std::string::npos && close != std::string::npos && open < close)
    s.erase(open, close + 2 - open);
}

// Finds the node whose children are languages: the unit itself when its first child is "eng" or it
// has no "strings" child, else that child. A Tag of 0 or less is a plain unit, above 0 a page
// unit, as set in ADD. With both kinds allowed the result is null for a null unit only, and
// FIXLANGUAGELIST1 relies on that.
TXMLNode* TAppStrings::GETSTRINGSNODE(TXMLNode* unit, bool allowPlain, bool allowPages) {
  if (!unit) return nullptr;
  if (unit->Tag <= 0 ? !allowPlain : !allowPages) return nullptr;
  TXMLNode* first = unit->Items(0);
  TXMLNode* strings = unit->FINDCHILD("strings");
  if ((first && first->Name == "eng") || !strings) return unit;
  return strings;
}

void TAppStrings::ADDFILE(const std::string& name, uint16_t flags) {
  if (name.size() <= 2 || name.starts_with("assets/")) return;
  // The brackets make the search in LoadedFiles exact: "[a.xml]" is not found within "[data.xml]".
  const std::string marked = "[" + name + "]";
  {
    std::unique_lock lock(Lock);
    for (int32_t i = Units.Count() - 1; i >= 0; --i) {
      if (!unitLoadedAs(Units.Items(i), name)) continue;
      // Bit 0 of flags asks for a reload: the old unit and its mark are removed so that the code
      // below reads the file anew. Without it a loaded file stays as it is.
      if (!(flags & 1)) return;
      Units.FREEUNIT(i);
      if (size_t at = LoadedFiles.find(marked); at != std::string::npos) LoadedFiles.erase(at, marked.size());
    }
    if (LoadedFiles.find(marked) != std::string::npos) return;
    // The name is marked under the same lock as the check, before the file is read, so two calls
    // at once cannot both load it. Reading and parsing then go on without the lock and do not hold
    // up lookups.
    LoadedFiles += marked;
  }
  TXmlFilePtr<TXmlFile> unit;
  if (name.starts_with("resources:")) {
    if (RESOURCES) unit = RESOURCES->GETXMLFILE(name);
    if (!unit) {
      _ERROR("Language resources missing: " + name);
      return;
    }
  } else {
    const std::string path = FIXPATH(name);
    if (!FILEEXISTS_W(path)) return;
    unit = TXmlFile::CREATEFROMFILE(path, false);
    if (!unit) return;
  }
  // Lets unitLoadedAs find the unit by the name asked for, whatever path FIXPATH made of it.
  unit->SETATTRIBUTE("filename", name);
  ADD(std::move(unit));
}

// Takes over the unit; when it returns false the unit is destroyed with the parameter. A unit is a
// duplicate when both its root name and its non-empty FileName match a listed one.
bool TAppStrings::ADD(TXmlFilePtr<TXmlFile> unit) {
  if (!unit) return false;
  {
    std::shared_lock lock(Lock);
    for (TXMLNode* u : Units.Children()) {
      auto* file = dynamic_cast<TXmlFile*>(u);
      if (file && file->Name == unit->Name && !file->FileName.empty() && file->FileName == unit->FileName)
        return false;
    }
  }
  const std::string content = unit->GETATTRIBUTE("content");
  // The kind of the unit, which GETSTRINGSNODE tests: 0 for plain strings, above 0 for pages.
  unit->Tag = content == "pages" ? 1 : content == "compiled_pages" ? 2 : 0;
  // Dot maps are resolved before the unit is listed: no lookup sees it yet.
  if (TXMLNode* eng = unit->FINDNODE("strings>eng", false))
    for (TXMLNode* c : eng->Children())
      if (c->GETVALUE().find("<dotmap") != std::string::npos) {
        std::string text = c->GETVALUE();
        RESOLVEDOTMAPSA(text);
        c->SETVALUE(text);
      }
  std::unique_lock lock(Lock);
  // From here the list owns the unit, and FREEUNIT destroys it.
  Units.APPEND(unit.release());
  return true;
}

// Reads lines such as "[MainForm.deu]" followed by "101=Öffnen". These become the nodes deu,
// mainform and s101 under one shared unit named "UnitStrings", where loads finds them by id 101. A
// later line with the same number replaces the earlier text.
void TAppStrings::ADDUNITSTRINGS(const std::string& text) {
  std::unique_lock lock(Lock);
  TXMLNode* unit = nullptr;
  for (TXMLNode* u : Units.Children())
    if (u->Name == "UnitStrings") {
      unit = u;
      break;
    }
  if (!unit) {
    unit = TXMLNode::CREATE("UnitStrings").release();
    Units.APPEND(unit);
  }
  TXMLNode* section = nullptr;
  // Lines, whatever they hold (commas included).
  for (const auto& line : SPLITLINES(text)) {
    if (line.size() < 3) continue;
    if (line.front() == '[' && line.back() == ']') {
      // Cleared before the header is checked, so the lines under a refused header are skipped
      // instead of landing in the previous section.
      section = nullptr;
      const std::string inner = line.substr(1, line.size() - 2);
      const size_t dot = inner.find('.');
      if (inner.size() <= 4 || dot == std::string::npos || dot < 1 || dot + 1 >= inner.size()) continue;
      const std::string code = inner.substr(dot + 1);
      if (code.size() != 3) continue;
      // An empty list of supported languages lets every three-letter code in.
      if (!SupportedLanguages.empty() && !listHolds(SupportedLanguages, code)) continue;
      section = findOrCreate(findOrCreate(unit, code), LOWERCASEA(inner.substr(0, dot)));
      continue;
    }
    const size_t eq = line.find('=');
    // The number must have at least three characters and the text at least one. The first "="
    // divides them, so the text may contain more.
    if (!section || eq == std::string::npos || eq < 3 || eq + 1 >= line.size()) continue;
    findOrCreate(section, "s" + line.substr(0, eq))->SETVALUE(line.substr(eq + 1));
  }
}

void TAppStrings::addLookup(const std::string& key, const std::string& record) {
  // This key adds no entry; it switches the group for all keys that follow, which makes the order
  // of registration matter. An empty record means "General".
  if (key == "[[Group]]") {
    const std::string group = record.empty() ? std::string("General") : record;
    CurrentGroup = findOrCreate(Lookups.get(), group);
    return;
  }
  const auto length = static_cast<int64_t>(key.size());
  TXMLNode* entry = nullptr;
  // A key already in the group is extended: new languages are added and a repeated one gets the
  // later text. The same key in another group has its own entry, and loads takes the first group
  // with a text.
  for (TXMLNode* e : CurrentGroup->Children())
    if (e->Tag == length && e->STemp == key) {
      entry = e;
      break;
    }
  if (!entry) {
    entry = CurrentGroup->ADDNEWNODE("L");
    entry->Tag = length;
    entry->STemp = key;
  }
  size_t pos = 0;
  // A record is a run of pieces, each made of byte 1, the language code, byte 2, the text and byte
  // 3. Two pieces for deu and fra give the entry two children. A piece that is cut short ends the
  // reading; those before it are kept.
  while ((pos = record.find('\x01', pos)) != std::string::npos) {
    const size_t sep = record.find('\x02', pos + 1);
    if (sep == std::string::npos) break;
    const size_t end = record.find('\x03', sep + 1);
    if (end == std::string::npos) break;
    const std::string code = record.substr(pos + 1, sep - pos - 1);
    if (!code.empty()) findOrCreate(entry, code)->SETVALUE(record.substr(sep + 1, end - sep - 1));
    pos = end + 1;
  }
}

void TAppStrings::ADDLOOKUP(const std::string& key, const std::string& record) {
  std::unique_lock lock(Lock);
  addLookup(key, record);
}

void TAppStrings::FIXLANGUAGES3() {
  std::unique_lock lock(Lock);
  // A list of exactly three characters is taken as a single code and left alone. Otherwise each
  // item is translated and unknown ones are dropped: "de,en,xx" becomes "deu,eng". If none is
  // known the list becomes empty, and FIXLANGUAGELIST1 then gathers it from the units.
  if (SupportedLanguages.empty() || SupportedLanguages.size() == 3) return;
  std::string fixed;
  for (const auto& item : splitList(SupportedLanguages)) {
    std::string c = GETLANGUAGECODE3(item);
    if (!c.empty()) appendItem(fixed, c);
  }
  SupportedLanguages = fixed;
}

void TAppStrings::FIXLANGUAGELIST1() {
  std::unique_lock lock(Lock);
  // Decided once before the loop. The list fills while the first unit is read, and a fresh test
  // for each unit would then delete languages from the later ones.
  const bool collect = SupportedLanguages.empty();
  for (TXMLNode* unit : Units.Children()) {
    // The language level of the unit: its strings node, whatever its kind.
    TXMLNode* node = GETSTRINGSNODE(unit, true, true);
    if (collect) {
      for (TXMLNode* c : node->Children())
        if (!listHolds(SupportedLanguages, c->Name)) appendItem(SupportedLanguages, c->Name);
    } else {
      // Runs from the end because each deletion moves the following children down. Units added
      // after this call are not pruned.
      for (int32_t i = node->Count() - 1; i >= 0; --i)
        if (!listHolds(SupportedLanguages, node->Items(i)->Name)) node->DELETENODE(i);
    }
  }
}

void TAppStrings::FIXLANGUAGELIST2() {
  std::unique_lock lock(Lock);
  TXMLNode* first = Units.Items(0);
  if (!first) return;
  for (const auto& code : splitList(SupportedLanguages))
    if (code.size() == 3) findOrCreate(first, code);
}

// Needs Lock held by the caller. The first unit alone decides which languages are offered and in
// which order; children whose names are not three characters long are passed over.
std::vector<std::string> TAppStrings::languages() const {
  std::vector<std::string> codes;
  TXMLNode* node = GETSTRINGSNODE(Units.Items(0), true, true);
  if (!node) return codes;
  for (TXMLNode* c : node->Children())
    if (c->Name.size() == 3) codes.push_back(c->Name);
  return codes;
}

std::string TAppStrings::GETLANGUAGEINFO(int32_t index, int32_t kind) const {
  std::shared_lock lock(Lock);
  auto codes = languages();
  // The index counts within languages(); outside it the result is empty. Kind 2 gives the code,
  // any other kind the language's own name.
  if (index < 0 || index >= static_cast<int32_t>(codes.size())) return {};
  const std::string& code = codes[static_cast<size_t>(index)];
  return kind == 2 ? code : _S_LANGUAGE_CODE2NAME(code);
}

std::string TAppStrings::GETLISTCS() const {
  std::shared_lock lock(Lock);
  std::string list;
  // Gives for example "deu=Deutsch,eng=English".
  for (const auto& code : languages()) appendItem(list, code + "=" + _S_LANGUAGE_CODE2NAME(code));
  return list;
}

int32_t TAppStrings::GETLANGUAGECOUNT() const {
  const std::string list = GETLISTCS();
  // Counts the commas and adds one, so the result is 1 even when there are no languages. This
  // holds as long as the names in the table contain no comma.
  int32_t count = 1;
  for (char c : list)
    if (c == ',') ++count;
  return count;
}

std::string TAppStrings::HTMLSELECT(int32_t /*unused*/) const {
  std::shared_lock lock(Lock);
  TXMLNode* node = GETSTRINGSNODE(Units.Items(0), true, true);
  // With fewer than two languages there is nothing to choose, so the result is empty.
  if (!node || node->Count() <= 1) return {};
  // The leading "1" makes _S_LANGUAGE_PROCESSCMD answer lcrFirstSelect: the link for German reads
  // "languages:select=1deu".
  const std::string prefix = _S_LANGUAGE_ASSIGNED() ? "" : "1";
  // The current language comes first and the default second, then the rest in the unit's order;
  // the check against done keeps these two from appearing again. LanguageCode is read directly
  // because GETLANGUAGECODE would lock again.
  std::vector<std::string> codes{LanguageCode, _S_LANGUAGE_DEFAULT};
  for (TXMLNode* c : node->Children()) codes.push_back(c->Name);
  std::vector<std::string> done;
  std::string html;
  for (const auto& code : codes) {
    if (code.size() <= 1) continue;
    bool seen = false;
    for (const auto& d : done) seen = seen || d == code;
    if (seen) continue;
    done.push_back(code);
    std::string name = _S_LANGUAGE_CODE2NAME(code);
    if (code == LanguageCode) name = "<b>" + name + "</b>";
    html += "<!--L=" + code + "-->\n";
    html += "<p><li><a href=\"languages:select=" + prefix + code + "\">" + name + "</a>\n";
  }
  return html;
}

// ------------------------------------------------------------ routines

std::string _S(const std::string& text, uint32_t id) {
  // Without a store the text comes back whole, with any "|=|", "||" and insert tags still in it.
  if (!THEAPPSTRINGS) return text;
  return THEAPPSTRINGS->RESOLVE(text, nullptr, id);
}

std::string _S(const std::string& text, const TSInserts& inserts, uint32_t id) {
  if (!THEAPPSTRINGS) return text;
  std::vector<std::string> list;
  list.reserve(inserts.size());
  for (const auto& i : inserts) list.push_back(i.Text);
  return THEAPPSTRINGS->RESOLVE(text, &list, id);
}

std::string _S(const std::string& text, const std::string& inserts, uint32_t id) {
  if (!THEAPPSTRINGS) return text;
  std::vector<std::string> list = SPLITSINSERTS(inserts);
  return THEAPPSTRINGS->RESOLVE(text, &list, id);
}

std::string _S_ID(uint32_t id, const std::string& text) { return _S(text, id); }

void _S_ADD_LOOKUP(const std::string& key, const std::string& record) {
  // Calls made before the store exists are kept in order and replayed by _S_SYSTEM_INIT.
  if (THEAPPSTRINGS)
    THEAPPSTRINGS->ADDLOOKUP(key, record);
  else
    lookupQueue().emplace_back(key, record);
}

int32_t _S_QUEUEDLOOKUPS() { return static_cast<int32_t>(lookupQueue().size()); }

void _S_SYSTEM_INIT(TComponent* owner, TNotifyEvent onLanguageChange, const std::string& files,
                    const std::string& languages, uint16_t flags) {
  // May be called again: the store is kept and the new files and lookups are added to it. An empty
  // handler or language list leaves the earlier one in place.
  if (!THEAPPSTRINGS) THEAPPSTRINGS = new TAppStrings(owner);
  TAppStrings* store = THEAPPSTRINGS;
  if (onLanguageChange) {
    std::unique_lock lock(store->Lock);
    store->OnLanguageChange = std::move(onLanguageChange);
  }
  if (!languages.empty()) {
    {
      std::unique_lock lock(store->Lock);
      store->SupportedLanguages = languages;
    }
    store->FIXLANGUAGES3();
  }
  // The languages must be set by now and the files loaded before FIXLANGUAGELIST1, which either
  // prunes the units by the list or builds the list from them.
  for (const auto& item : splitList(files)) store->ADDFILE(item, flags);
  store->FIXLANGUAGELIST1();
  // The queue is emptied before the replay, so a second call does not register the same pairs
  // again. The order is kept, because a "[[Group]]" pair governs those after it.
  auto queue = std::move(lookupQueue());
  lookupQueue().clear();
  for (const auto& [key, record] : queue) store->ADDLOOKUP(key, record);
  store->FIXLANGUAGELIST2();
}

void _S_LANGUAGE_SET(const std::string& code) {
  if (THEAPPSTRINGS) THEAPPSTRINGS->SETLANGUAGECODE(code);
}

std::string _S_LANGUAGE_GET(const std::string& def) {
  // The default passed in counts only without a store; a store that has no language yet chooses
  // its own default.
  if (!THEAPPSTRINGS) return def;
  return THEAPPSTRINGS->GETLANGUAGECODE();
}

void _S_LANGUAGE_RESET() {}

bool _S_LANGUAGE_ASSIGNED() { return false; }

std::string _S_LANGUAGE_CODE(int32_t index) {
  return THEAPPSTRINGS ? THEAPPSTRINGS->GETLANGUAGEINFO(index, 2) : std::string();
}

std::string _S_LANGUAGE_NAME(int32_t index) {
  return THEAPPSTRINGS ? THEAPPSTRINGS->GETLANGUAGEINFO(index, 1) : std::string();
}

int32_t _S_LANGUAGE_COUNT() { return THEAPPSTRINGS ? THEAPPSTRINGS->GETLANGUAGECOUNT() : 1; }

std::string _S_LANGUAGE_CODE2NAME(const std::string& code) {
  for (const auto& row : APPLANGUAGES)
    if (code == row.Code2 || code == row.Code) return row.Native;
  if (code.empty()) return "N/A";
  // An unknown code is shown with a capital: "xyz" gives "Xyz".
  return UPPERCASEA(code.substr(0, 1)) + LOWERCASEA(code.substr(1, 100));
}

std::string GETLANGUAGECODE2(const std::string& code) {
  // The last row of a language: traditional Chinese is "z2", as the
  // interface's list of languages writes it.
  std::string found;
  // The loop has no early exit on purpose: "ch2" first finds "zf" and then ends with "z2". The
  // code "zf" itself matches one row and stays "zf". An unknown code gives an empty text.
  for (const auto& row : APPLANGUAGES)
    if (code == row.Code || code == row.Code2) found = row.Code2;
  return found;
}

std::string GETLANGUAGECODE3(const std::string& code) {
  // Accepts a code or a language's name, in its own words or in English, with the case as in the
  // table: "de", "Deutsch" and "German" all give "deu", while "DE" gives nothing.
  for (const auto& row : APPLANGUAGES)
    if (code == row.Code || code == row.Code2 || code == row.Native || code == row.English) return row.Code;
  return {};
}

std::string _S_LANGUAGE_SELECT_HTML(int32_t unused) {
  return THEAPPSTRINGS ? THEAPPSTRINGS->HTMLSELECT(unused) : std::string();
}

TLanguageCmdResult _S_LANGUAGE_PROCESSCMD(const std::string& cmd) {
  if (!cmd.starts_with("languages:")) return lcrNone;
  const std::string rest = cmd.substr(cmd.find(':') + 1);
  if (rest == "reset") {
    _S_LANGUAGE_RESET();
    return lcrReset;
  }
  if (rest == "restart") {
    _S_LANGUAGE_RESET();
    return lcrRestart;
  }
  if (rest.starts_with("select=")) {
    std::string code = rest.substr(7);
    // Undoes the prefix from HTMLSELECT: "select=1deu" sets "deu" and reports a first choice. No
    // code in the table starts with "1", so the two forms cannot be confused. The answer tells
    // which command was read, not whether the language was accepted.
    if (code.starts_with("1")) {
      _S_LANGUAGE_SET(code.substr(1));
      return lcrFirstSelect;
    }
    _S_LANGUAGE_SET(code);
    return lcrSelect;
  }
  return lcrNone;
}
