// The string store: every text shown to the user passes through _S, which
// gives it in the current interface language with its numbered inserts
// filled in. The store holds the language, the supported languages, the
// string units (string files and course texts), the lookup groups of the
// built-in tables and two references to the user's own translations.
//
// Threads: lookups take the store's lock shared, every change (language,
// files, lookups, translation lists) takes it exclusively, so that the
// synchronisation worker may translate while the main thread changes the
// store. Events are called after the lock is released.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/appxml.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_component.h"

class TTranslationStrings;

using TNotifyEvent = std::function<void(TObject* sender)>;

struct TAppLanguageInfo {
  const char* Code;     // three letters
  const char* Code2;    // two letters
  const char* Native;   // the language's own name
  const char* English;  // its English name
};

inline constexpr int32_t APPLANGUAGECOUNT = 32;
extern const TAppLanguageInfo APPLANGUAGES[APPLANGUAGECOUNT];
inline constexpr const char* _S_LANGUAGE_DEFAULT = "eng";

// Results of a "languages:" link command.
enum TLanguageCmdResult : int32_t {
  lcrNone = 0,
  lcrUnused = 1,
  lcrFirstSelect = 2,  // chosen for the first time: start the first-run pages
  lcrSelect = 3,       // reload the page
  lcrReset = 4,
  lcrRestart = 5,
};

// One insert of the array form of _S: integers in decimal, Booleans as 1 or
// 0, floating-point numbers as shortest text with ".", characters and
// strings as their text; pointers and anything else give an empty insert.
class TSInsert {
public:
  TSInsert(int32_t v) : Text(std::to_string(v)) {}
  TSInsert(uint32_t v) : Text(std::to_string(v)) {}
  TSInsert(int64_t v) : Text(std::to_string(v)) {}
  TSInsert(uint64_t v) : Text(std::to_string(v)) {}
  TSInsert(bool v) : Text(v ? "1" : "0") {}
  TSInsert(double v);
  TSInsert(char c) : Text(1, c) {}
  TSInsert(char16_t c);
  TSInsert(const char* s) : Text(s ? s : "") {}
  TSInsert(const std::string& s) : Text(s) {}
  TSInsert(std::string_view s) : Text(s) {}
  TSInsert(const std::u16string& s);
  TSInsert(std::nullptr_t) {}
  template <class T>
  TSInsert(T* /*pointer*/) {}
  std::string Text;
};
using TSInserts = std::vector<TSInsert>;

// The string units in the order they were added; owned.
class TAppStringUnits : public TXMLNodeList {
public:
  void APPEND(TXMLNode* unit) { FList.push_back(unit); }
  // Takes the unit out of the list and frees it.
  void FREEUNIT(int32_t index);
  void FREEALL();
};

class TAppStrings : public TComponent {
public:
  explicit TAppStrings(TComponent* owner);
  ~TAppStrings() override;

  std::string LoadedFiles;         // "[name]" per requested string file
  std::string LanguageCode;        // empty until first set
  std::string SupportedLanguages;  // comma-separated three-letter codes
  TAppStringUnits Units;
  TNotifyEvent OnLanguageChange;
  std::unique_ptr<TXMLNode> Lookups;  // "lookup" > group > "L" entries
  TXMLNode* CurrentGroup = nullptr;
  const TTranslationStrings* UserTranslations = nullptr;  // not owned
  const TTranslationStrings* NewTranslations = nullptr;   // not owned

  // The lock of lookups (shared) and changes (exclusive). Readers of the
  // public fields on other threads hold it shared.
  mutable std::shared_mutex Lock;

  void CLEAR();
  // Translates text; consumes the insert list (nullptr: no inserts, no
  // insert pass).
  std::string RESOLVE(const std::string& text, std::vector<std::string>* inserts, uint32_t id);
  std::string LOADS(const std::string& text, uint32_t id);
  static void RESOLVEINSERTS(std::string& s, std::vector<std::string>& inserts);
  static void CLEANUP(std::string& s);
  std::string GETLANGUAGECODE();
  void SETLANGUAGECODE(const std::string& code);
  bool ISSUPPORTED(const std::string& code) const;
  void ADDFILE(const std::string& name, uint16_t flags);
  // Takes the unit; a unit already loaded from the same file is refused.
  bool ADD(TXmlFilePtr<TXmlFile> unit);
  void ADDUNITSTRINGS(const std::string& text);
  void ADDLOOKUP(const std::string& key, const std::string& record);
  void FIXLANGUAGES3();
  void FIXLANGUAGELIST1();
  void FIXLANGUAGELIST2();
  void LOADDEFAULTSTRINGS();
  // Replaces both user translation lists (either may be nullptr). Lookups
  // never read the lists themselves: the store keeps the usable entries in
  // its own tables, made here under the exclusive lock.
  void SETTRANSLATIONS(const TTranslationStrings* user, const TTranslationStrings* added);
  // Makes those tables again from the lists given; the main thread calls it
  // after changing a list it handed to the store (entries added, edited or
  // removed). Until then lookups answer from the tables as they were.
  void TRANSLATIONSCHANGED();
  static TXMLNode* GETSTRINGSNODE(TXMLNode* unit, bool allowPlain, bool allowPages);
  std::string GETLANGUAGEINFO(int32_t index, int32_t kind) const;
  // For the checks of the screens: while on, every text looked up for a
  // language other than English that found no translation is kept (the
  // text as asked for, context and notes included). Off, a lookup pays one
  // relaxed load. TAKEMISSES hands the texts kept and forgets them.
  void RECORDMISSES(bool on);
  std::set<std::string> TAKEMISSES();
  std::string GETLISTCS() const;
  int32_t GETLANGUAGECOUNT() const;
  std::string HTMLSELECT(int32_t unused) const;

protected:
  // Names of default string files; none.
  virtual void DEFAULTSTRINGFILES(std::vector<std::string>& files);

private:
  // The usable translation of each digest (SHA-1 of the English text) of
  // one list: the first entry of a digest decides.
  using TranslationTable = std::unordered_map<std::string, std::string>;
  TranslationTable userTable_, newTable_;
  void makeTranslationTables();
  std::atomic<bool> recordMisses_{false};
  mutable std::mutex missLock_;
  mutable std::set<std::string> misses_;
  void missed(const std::string& text) const;
  std::string loads(const std::string& text, uint32_t id, const std::string& lang) const;
  std::vector<std::string> languages() const;
  void addLookup(const std::string& key, const std::string& record);
  bool setLanguage(const std::string& code);
};

extern TAppStrings* THEAPPSTRINGS;

std::string _S(const std::string& text, uint32_t id = 0);
std::string _S(const std::string& text, const TSInserts& inserts, uint32_t id = 0);
std::string _S(const std::string& text, const std::string& inserts, uint32_t id);
std::string _S_ID(uint32_t id, const std::string& text);
void _S_ADD_LOOKUP(const std::string& key, const std::string& record);
void _S_SYSTEM_INIT(TComponent* owner, TNotifyEvent onLanguageChange, const std::string& files,
                    const std::string& languages, uint16_t flags);
void _S_LANGUAGE_SET(const std::string& code);
std::string _S_LANGUAGE_GET(const std::string& def);
void _S_LANGUAGE_RESET();
bool _S_LANGUAGE_ASSIGNED();
std::string _S_LANGUAGE_CODE(int32_t index);
std::string _S_LANGUAGE_NAME(int32_t index);
int32_t _S_LANGUAGE_COUNT();
std::string _S_LANGUAGE_CODE2NAME(const std::string& code);
std::string GETLANGUAGECODE3(const std::string& code);
// The two-letter code of a language given by its three- or two-letter code
// ("deu" gives "de", "ch2" gives "z2"); empty for an unknown one.
std::string GETLANGUAGECODE2(const std::string& code);
std::string _S_LANGUAGE_SELECT_HTML(int32_t unused);
TLanguageCmdResult _S_LANGUAGE_PROCESSCMD(const std::string& cmd);

// A translation from outside the program (the user's translation file, the
// translations the server sent) made safe for the pages it enters: when the
// program's own text (source) holds markup, only the formatting tags b, i,
// u, br, nobr, font (color, size, face) and span (style, class; no address
// in a style) stay, rebuilt from their parts; when it holds none, no tag
// stays. Every other tag goes, its text stays; a "<" or ">" that is not
// part of a tag becomes "&lt;" or "&gt;". So no link, form, script, command
// or insert of a page comes from a translation. A translation is read up to
// MAXTRANSLATIONCHARS characters (what a screen of the program's pages
// shows at most), so that no translation floods a page.
inline constexpr size_t MAXTRANSLATIONCHARS = 10000;
std::string SAFETRANSLATION(const std::string& translation, const std::string& source);

// The text form's insert split: comma text when it holds a comma (double
// quotes group, blanks outside quotes separate), else its lines.
std::vector<std::string> SPLITSINSERTS(const std::string& inserts);
// Pairs queued before the store exists (for tests: how many wait).
int32_t _S_QUEUEDLOOKUPS();
