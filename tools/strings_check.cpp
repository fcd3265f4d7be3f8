/*
 * Judges translated texts against the keys they belong to and returns the faults as plain
 * messages. CheckTables walks the tables row by row, passes each non-empty cell to CheckCell and
 * puts path, line and language before the messages it gets back. CheckCell extracts or counts the
 * same marks in key and text with the small helpers above it and compares the two results.
 * CheckTables also compares the leading key columns with stored row counts and checksums, and
 * keeps a map of first occurrences to find repeated keys. Table order therefore matters, and rows
 * must carry non-empty keys.
 */
#include "tools/strings_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include "foundation/apputils.h"

namespace cvnstrings {

namespace {

// The shipped key columns: row count and CRC-32 of the keys joined by LF.
struct KeyColumn {
  const char* File;
  size_t Rows;
  uint32_t Crc;
};
// CheckTables pairs entry i with tables[i], so the order here is the order in which the tables
// must be passed. The number of entries also marks where the added tables begin. A change to a key
// column needs both its row count and its checksum renewed here.
constexpr KeyColumn kKeyColumns[] = {
    {"common_strings.tsv", 117, 0xe23f12fbu},
    {"music_strings.tsv", 221, 0x203c6f0au},
    {"cvn_strings.tsv", 318, 0xf2b3f508u},
};

// Texts that may stay equal to the English key: "*" for every language
// (names), then per language the words that its speakers write as in
// English (loanwords, instrument names, synthesiser patch names).
const std::map<std::string, std::set<std::string>>& allowEqual() {
  // Built once, on the first call, and shared afterwards. Entries are compared exactly, so case
  // and trailing blanks count: "Menu" does not cover "Menu ", and the texts that need both forms
  // list both.
  static const std::map<std::string, std::set<std::string>> lists = {
      {"*",
       {"OK", "CVN", "NOC", "Blues", "Pelmora", "Quillet", "Sorvane", "Dunvik", "Tollery",
        "Marbeck", "Kelvane", "Zorkett", "Wendrake", "Yorvish", "Fennick", "Raskell", "Goviak",
        // A tuning named by its notes.
        "DADGAD"}},
      {"ita",
       {"Account", "Agogo", "Audio", "Backup", "Banjo", "Cabasa", "Celesta", "Claves", "Clavinet",
        "Email", "Extra", "Feedback", "Fiddle", "File", "Glockenspiel", "Home", "Kalimba", "Koto",
        "Layout", "Lead 3 (calliope)", "Lead 4 (chiff)", "Lead 5 (charang)", "Maracas", "Marimba",
        "Menu", "Menu ", "Mixer", "Nickname", "NO", "No", "Oboe", "Ocarina", "Pad 1 (new age)",
        "Pad 8 (sweep)", "Password:", "Pattern", "Playlist", "Shamisen", "Shanai", "Sitar",
        "Standard", "Test", "Timpani", "Trainer", "Trainer:", "Trombone", "Tuba", "Vibraslap",
        "Viola", "Volume"}},
      {"deu",
       {"Agogo", "Audio", "Banjo", "Cabasa", "Celesta", "Cello", "Claves", "Clavinet", "Feedback",
        "Glockenspiel", "Horizontal", "Information", "Instrument:", "Kalimba", "Koto", "Layout",
        "Links:", "Maracas", "Marimba", "Mixer", "Name", "Navigation", "Nickname", "Oboe",
        "Pad 2 (warm)", "Pause", "Phrase", "Shamisen", "Shanai", "Side Stick", "Sitar", "Solo",
        "Standard", "Start", "Status:", "Steel Drums", "System", "Test", "Text", "Trainer",
        "Trainer:", "Tuba", "Tutorials", "Version:", "Version {1}", "Vibraslap", "Videos", "Viola"}},
      {"spa",
       {"Audio", "Banjo", "Cabasa", "Celesta", "Claves", "Clavinet", "Error", "Error - {1}", "Error 2:", "Fiddle",
        "Glockenspiel", "Horizontal", "Kalimba", "Koto", "Lead 4 (chiff)", "Lead 5 (charang)",
        "Manual", "Maracas", "Marimba", "NO", "No", "Oboe", "Ocarina", "Pad 1 (new age)",
        "Pad 7 (halo)", "Piano", "Shamisen", "Shanai", "Sitar", "Solo", "Timbre", "Tuba",
        "Vertical", "Vibraslap", "Viola"}},
      {"fra",
       {"<b>Octave</b>", "Action", "Actions", "Agogo", "Audio", "Banjo", "Cabasa", "Cents",
        "Claves", "Clavinet", "Compact", "Date", "Description", "Double", "Excellent",
        "Glockenspiel", "Harmonica", "Horizontal", "Instruments", "Kalimba", "Koto",
        "Lead 3 (calliope)", "Lead 4 (chiff)", "Lead 5 (charang)", "Maracas", "Marimba", "Menu",
        "Menu ", "Mode {1}", "Navigation", "Note", "Notes", "Ocarina", "Options",
        "Pad 1 (new age)", "Pad 7 (halo)", "Pause", "Phrase", "Piano", "Piccolo", "Shamisen",
        "Sitar", "Solo", "Standard", "Style", "Test", "Timbre", "Trombone", "Tuba", "Version {1}",
        "Vertical", "Vibraphone", "Vibraslap", "Volume", "Xylophone"}},
      {"dut",
       {"Account", "Agogo", "Audio", "Banjo", "Cabasa", "Celesta", "Cello", "Claves", "Clavinet",
        "Compact", "Extra", "Feedback", "Fiddle", "Help", "Instrument:", "Kalimba", "Koto",
        "Lead 4 (chiff)", "Lead 5 (charang)", "Links:", "Maracas", "Marimba", "Media", "Menu",
        "Menu ", "Mixer", "Ocarina", "Pad 1 (new age)", "Pad 2 (warm)", "Pad 7 (halo)",
        "Pad 8 (sweep)", "Piano", "Piccolo", "Shamisen", "Shanai", "Side Stick", "Sitar", "Solo",
        "Status:", "Test", "Trainer", "Trainer:", "Trombone", "Tuba", "Tutorials", "Vibraslap",
        "Volume"}},
      {"por",
       {"Backup", "Banjo", "Cabasa", "Celesta", "Cents", "Claves", "Clavinet", "Cowbell", "Extra",
        "Feedback", "Glockenspiel", "Horizontal", "Kalimba", "Koto", "Layout", "Lead 4 (chiff)",
        "Lead 5 (charang)", "Links:", "Manual", "Maracas", "Marimba", "Menu", "Menu ", "Mixer",
        "Ocarina", "Pad 1 (new age)", "Pad 7 (halo)", "Piano", "Shamisen", "Sitar", "Solo",
        "Timbre", "Trombone", "Tuba", "Vertical", "Vibraslap", "Viola", "Volume"}},
      {"tur",
       {"Agogo", "Banjo", "Cowbell", "Glockenspiel", "Kalimba", "Koto", "Lead 4 (chiff)",
        "Lead 5 (charang)", "Mandolin", "Marimba", "Pad 1 (new age)", "Pad 8 (sweep)", "Shamisen", "Shanai",
        "Sitar", "Solo", "Test", "Timpani", "Tuba", "Vibraslap"}},
      {"ron",
       {"Agogo", "Audio", "Banjo", "Cabasa", "Clarinet", "Claves", "Clavinet", "Compact",
        "Feedback", "Glockenspiel", "Instrument:", "Kalimba", "Koto", "Lead 4 (chiff)",
        "Lead 5 (charang)", "Manual", "Marimba", "Media", "Mixer", "Pad 1 (new age)",
        "Pad 8 (sweep)", "Shamisen", "Sitar", "Solo", "Standard", "Test", "Text", "Vertical",
        "Vibraslap"}},
      {"ch1",
       {"Vibraslap"}},
      {"ch2",
       {"Vibraslap"}},
  };
  return lists;
}

bool allowedEqual(const std::string& language, const std::string& shown) {
  for (const char* list : {"*", language.c_str()}) {
    // A language without a list of its own, such as "rus" or "jap", finds nothing here and is left
    // with the "*" names.
    const auto it = allowEqual().find(list);
    if (it != allowEqual().end() && it->second.count(shown)) return true;
  }
  return false;
}

// The lead byte gives the number n of continuation bytes and the first bits of the code point;
// each continuation byte adds six more. A sequence cut off by the end of the string or broken by a
// byte outside 0x80 to 0xBF fails.
bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Indexed by n, the smallest code point that needs that many continuation bytes. It rejects
    // overlong forms: C0 80 decodes to 0, which is below 0x80.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Surrogates are refused too: ED A0 80 decodes to 0xD800. So is a value past the Unicode
    // range, such as the 0x140000 that a lead byte F5 starts.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// "{1}" ... "{9}" in order of appearance, sorted.
std::vector<std::string> inserts(const std::string& s) {
  std::vector<std::string> out;
  // Writing the bound as i + 2 keeps the unsigned arithmetic right for strings shorter than three
  // characters. Sorting afterwards lets a translation change the word order: "{2} of {1}" matches
  // "{1} of {2}", while a doubled or lost insert still shows. "{0}" and "{10}" are not taken as
  // inserts.
  for (size_t i = 0; i + 2 < s.size(); ++i)
    if (s[i] == '{' && s[i + 1] >= '1' && s[i + 1] <= '9' && s[i + 2] == '}') out.push_back(s.substr(i, 3));
  std::sort(out.begin(), out.end());
  return out;
}

size_t countOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  // Matches do not overlap: "|||" counts as one "||" and "||||" as two. The searched text must not
  // be empty, since the position would then stop moving on.
  for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + what.size())) ++n;
  return n;
}

// The tag names ("b", "/b"), lower-cased and sorted.
std::vector<std::string> tags(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '<') continue;
    size_t j = i + 1;
    std::string name;
    if (s[j] == '/') {
      name = "/";
      ++j;
    }
    const size_t begin = j;
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])))) ++j;
    // A "<" counts as a tag when a letter follows it or its slash, so "a < 5" and "<3" are plain
    // text while "<h1>" gives "h1". Attributes and the closing ">" are not looked at; a translated
    // link title is no difference.
    if (j == begin || !std::isalpha(static_cast<unsigned char>(s[begin]))) continue;
    name += LOWERCASEA(std::string_view(s).substr(begin, j - begin));
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Accelerator marks: "&" before anything but another "&" (the doubled
// "&&" shows one ampersand and is counted apart).
size_t accelerators(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') continue;
    // Pairs are taken from the left, so "&&&File" is one shown ampersand followed by one
    // accelerator. A single "&" at the very end counts as an accelerator as well.
    if (i + 1 < s.size() && s[i + 1] == '&') {
      ++i;
      continue;
    }
    ++n;
  }
  return n;
}

bool hasDirectionControl(const std::string& s) {
  // U+200E, U+200F, U+202A...U+202E, U+2066...U+2069 in UTF-8.
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    // These controls are three bytes long and start with E2, for example U+200E as E2 80 8E and
    // U+2066 as E2 81 A6. In valid UTF-8 an E2 is a lead byte, so the scan cannot match in the
    // middle of another character.
    if (static_cast<unsigned char>(s[i]) != 0xE2) continue;
    const auto b = static_cast<unsigned char>(s[i + 1]);
    const auto c = static_cast<unsigned char>(s[i + 2]);
    if (b == 0x80 && (c == 0x8E || c == 0x8F || (c >= 0xAA && c <= 0xAE))) return true;
    if (b == 0x81 && c >= 0xA6 && c <= 0xA9) return true;
  }
  return false;
}

std::string hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

// Marks of the "@NAME@" form that FillPlaceholders replaces. A misspelt or translated mark would
// no longer be found there and would stay in the text.
const char* const kPlaceholders[] = {"@CVN_SUPPORT_EMAIL@", "@CVN_WEB_ADDRESS@"};

}  // namespace

std::string ShownEnglish(const std::string& key) {
  std::string s = key;
  // The context goes first, together with whatever follows it: "Open|=|menu" becomes "Open". Notes
  // are then cut from what is left: "Note{{music}} on" becomes "Note on".
  const size_t context = s.find("|=|");
  if (context != std::string::npos) s.erase(context);
  for (size_t open; (open = s.find("{{")) != std::string::npos;) {
    const size_t close = s.find("}}", open + 2);
    // A note that is not closed stays in the text. Without this exit the loop would find the same
    // "{{" again and not end.
    if (close == std::string::npos) break;
    s.erase(open, close + 2 - open);
  }
  return s;
}

std::vector<std::string> CheckCell(const std::string& key, const std::string& language, const std::string& text) {
  std::vector<std::string> faults;
  if (text.empty()) return faults;
  // The later tests search by bytes, and the direction control scan relies on whole characters, so
  // a broken text is reported once and not examined further.
  if (!validUtf8(text)) {
    faults.push_back("invalid UTF-8");
    return faults;
  }
  if (text.find_first_of("\t\r\n") != std::string::npos) faults.push_back("holds TAB, CR or LF");
  if (text.find("{{") != std::string::npos || text.find("}}") != std::string::npos)
    faults.push_back("holds a \"{{...}}\" note");
  if (text.find("|=|") != std::string::npos) faults.push_back("holds \"|=|\"");
  // The marks are taken from the key as written, notes and context included; ShownEnglish is used
  // just for the comparison with the English text at the end.
  if (inserts(text) != inserts(key)) faults.push_back("the inserts differ from the key's");
  if (countOf(text, "||") != countOf(key, "||")) faults.push_back("the \"||\" count differs from the key's");
  if (tags(text) != tags(key)) faults.push_back("the HTML tags differ from the key's");
  for (const char* p : kPlaceholders)
    if (countOf(text, p) != countOf(key, p)) faults.push_back(std::string("the placeholder ") + p + " differs");
  // back() needs a non-empty string on both sides. The text was tested above; the key is the
  // caller's duty, which ParseTable meets by dropping rows with an empty key.
  if ((key.back() == ' ') != (text.back() == ' ')) faults.push_back("the trailing blank differs from the key's");
  if (text.front() == ' ') faults.push_back("begins with a blank");
  // Both counts are needed: a text that turns "&&" into "&" changes the two together, while a lost
  // "&" in "&File" changes the accelerators alone.
  if (countOf(text, "&&") != countOf(key, "&&") || accelerators(text) != accelerators(key))
    faults.push_back("the accelerator \"&\" or the shown \"&&\" differs from the key's");
  if (hasDirectionControl(text)) faults.push_back("holds a direction control character");
  if (text == ShownEnglish(key) && !allowedEqual(language, text))
    faults.push_back("equals the English text and is not on the language's list of kept words");
  return faults;
}

std::vector<std::string> CheckTables(const std::vector<Table>& tables, const CheckOptions& options) {
  std::vector<std::string> faults;
  // Ends in a colon and a blank, so that a language code, a message or a second place can follow
  // directly.
  auto at = [](const Table& t, int line) { return t.path + ":" + std::to_string(line) + ": "; };
  if (options.KeyColumns) {
    // With another number of tables the comparison is skipped, because the loop below indexes the
    // tables by the entries of kKeyColumns.
    if (tables.size() != std::size(kKeyColumns) && tables.size() != std::size(kKeyColumns) + 1) {
      faults.push_back("expected the three tables common, music and cvn, and at most the screen table");
    } else {
      for (size_t i = 0; i < std::size(kKeyColumns); ++i) {
        std::string column;
        // The last key gets an LF too, so the keys "a" and "b" are summed as four bytes. The order
        // of the rows enters the checksum, hence moving a row is reported like changing one.
        for (const auto& row : tables[i].rows) column += row.key + "\n";
        uint32_t crc = 0;
        CALCSTRINGCRC32(column, crc);
        if (tables[i].rows.size() != kKeyColumns[i].Rows || crc != kKeyColumns[i].Crc)
          faults.push_back(tables[i].path + ": the key column is not the shipped one (" +
                           std::to_string(tables[i].rows.size()) + " rows, CRC " + hex32(crc) + ")");
      }
    }
  }
  // Points into the caller's tables, which stay unchanged during the call, so no row is copied.
  std::map<std::string, std::pair<const Table*, const TableRow*>> first;
  for (const auto& table : tables) {
    for (const auto& row : table.rows) {
      if (!validUtf8(row.key)) faults.push_back(at(table, row.line) + "the key is not valid UTF-8");
      for (size_t c = 0; c < kLanguages.size(); ++c) {
        const std::string& text = row.cells[c];
        if (text.empty()) {
          if (options.Complete) faults.push_back(at(table, row.line) + kLanguages[c] + ": empty");
          continue;
        }
        for (const auto& f : CheckCell(row.key, kLanguages[c], text))
          faults.push_back(at(table, row.line) + kLanguages[c] + ": " + f);
      }
      // emplace leaves an existing entry alone, so a key stays tied to its first occurrence and
      // later ones are compared with that row.
      const auto [it, fresh] = first.emplace(row.key, std::make_pair(&table, &row));
      // The tables after the first three only add keys: a lookup finds the
      // earlier table's row first, so a repeat there would never be read.
      const bool added = &table - tables.data() >= static_cast<std::ptrdiff_t>(std::size(kKeyColumns));
      // A key from another table is a fault in an added table even when its texts agree. Elsewhere
      // a repeat is allowed as long as the cells are equal, and each differing language gets its
      // own message below.
      if (!fresh && added && it->second.first != &table) {
        faults.push_back(at(table, row.line) + "repeats the key of " + at(*it->second.first, it->second.second->line) +
                         "an added table holds new keys only");
      } else if (!fresh) {
        for (size_t c = 0; c < kLanguages.size(); ++c)
          if (row.cells[c] != it->second.second->cells[c])
            faults.push_back(at(table, row.line) + kLanguages[c] + ": differs from the same key at " +
                             at(*it->second.first, it->second.second->line));
      }
    }
  }
  return faults;
}

}  // namespace cvnstrings
