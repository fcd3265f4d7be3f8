#include "tools/strings_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cvnstrings::CheckCell;
using cvnstrings::CheckOptions;
using cvnstrings::CheckTables;
using cvnstrings::ParseTable;
using cvnstrings::Table;

const std::string kHeader = "key\tita\tdeu\tspa\tfra\tdut\tpor\trus\tjap\tkor\ttur\tara\theb\tron\tch1\tch2\n";

// A row with the same text in every language.
std::string row(const std::string& key, const std::string& text) {
  std::string line = key;
  for (int i = 0; i < 15; ++i) line += "\t" + text;
  return line + "\n";
}

std::vector<std::string> faultsOf(const std::string& text, bool complete = true) {
  std::vector<std::string> faults;
  Table t = ParseTable("t.tsv", text, faults);
  if (!faults.empty()) return faults;
  CheckOptions options;
  options.Complete = complete;
  options.KeyColumns = false;
  return CheckTables({t}, options);
}

bool mentions(const std::vector<std::string>& faults, const std::string& what) {
  for (const auto& f : faults)
    if (f.find(what) != std::string::npos) return true;
  return false;
}

struct CellCase {
  const char* key;
  const char* text;
  const char* fault;  // nullptr: none
};

class CellRules : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellRules, TextKeepsWhatTheKeyNeeds) {
  const CellCase& c = GetParam();
  const auto faults = CheckCell(c.key, "deu", c.text);
  if (!c.fault) {
    EXPECT_TRUE(faults.empty()) << c.text << ": " << (faults.empty() ? "" : faults[0]);
  } else {
    EXPECT_TRUE(mentions(faults, c.fault)) << c.text << " should give \"" << c.fault << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellRules,
    ::testing::Values(
        CellCase{"Mode {1}", "Modus {1}", nullptr},
        CellCase{"Mode {1}", "{1}. Modus", nullptr},
        CellCase{"Mode {1}", "Modus", "inserts"},
        CellCase{"Previewing file 1 of {1} ({2}%)", "Vorschau: Datei 1 von {1} ({1}%)", "inserts"},
        CellCase{"{1} semitone||{1} semitones", "{1} Halbton||{1} Halbtöne", nullptr},
        CellCase{"{1} semitone||{1} semitones", "{1} Halbton {1} Halbtöne", "\"||\""},
        CellCase{"<b>Octave</b>", "<b>Oktave</b>", nullptr},
        CellCase{"<b>Octave</b>", "<i>Oktave</i>", "HTML tags"},
        CellCase{"<b>Octave</b>", "Oktave", "HTML tags"},
        CellCase{"Created with Corvalen - @CVN_WEB_ADDRESS@", "Erstellt mit Corvalen - @CVN_WEB_ADDRESS@", nullptr},
        CellCase{"Created with Corvalen - @CVN_WEB_ADDRESS@", "Erstellt mit Corvalen", "placeholder"},
        CellCase{"Use this pattern in the ", "Dieses Muster verwenden im ", nullptr},
        CellCase{"Use this pattern in the ", "Dieses Muster verwenden im", "trailing blank"},
        CellCase{"Chorus Piano ", " Chorus-Klavier ", "begins with a blank"},
        CellCase{"&Up && Down:", "&Auf && Ab:", nullptr},
        CellCase{"&Up && Down:", "Auf && Ab:", "accelerator"},
        CellCase{"&Up && Down:", "&Auf & Ab:", "accelerator"},
        CellCase{"View{{noun}}", "Ansicht{{noun}}", "note"},
        CellCase{"Drills|=|Exercises", "Übungen|=|Übungen", "|=|"},
        CellCase{"Drills|=|Exercises", "Drills", "English"},
        CellCase{"View{{verb}}", "View", "English"},
        CellCase{"Yes", "Yes", "English"},
        CellCase{"OK", "OK", nullptr},
        CellCase{"Pelmora", "Pelmora", nullptr},
        CellCase{"Yes", "\xE2\x80\x8FJa", "direction control"},
        CellCase{"Yes", "J\xC3", "UTF-8"},
        CellCase{"Yes", "J\xC0\xAF", "UTF-8"}));

TEST(StringTables, FileFaultsAreFoundWithTheirPlace) {
  EXPECT_TRUE(faultsOf(kHeader + row("Yes", "Ja") + row("Mode {1}", "Modus {1}")).empty());

  auto f = faultsOf(kHeader + row("Yes", "Ja") + row("Mode {1}", "Modus"));
  ASSERT_EQ(f.size(), 15u);  // one per language
  EXPECT_EQ(f[0].rfind("t.tsv:3: ita: ", 0), 0u) << f[0];

  std::string oneEmpty = kHeader + "No\tNo_\t\tNo_\tNo_\tNo_\tNo_\tNo_\tNo_\tNo_\tNo_\tNo_\tNo_\tNo_\tNo_\tNo_\n";
  EXPECT_TRUE(mentions(faultsOf(oneEmpty), "t.tsv:2: deu: empty"));
  EXPECT_TRUE(faultsOf(oneEmpty, /*complete=*/false).empty());

  EXPECT_TRUE(mentions(faultsOf("key\tita\n" + row("Yes", "Ja")), "header"));
  EXPECT_TRUE(mentions(faultsOf(kHeader + "Yes\tJa\tJa\n"), "3 fields, expected 16"));
  EXPECT_TRUE(mentions(faultsOf(kHeader + row("Yes", "Ja\r")), "CR"));
  EXPECT_TRUE(mentions(faultsOf(kHeader + row("Yes", "Ja") + row("Yes", "Ja")), "repeated"));
  std::string noFinalLf = kHeader + row("Yes", "Ja");
  noFinalLf.pop_back();
  EXPECT_TRUE(mentions(faultsOf(noFinalLf), "LF"));
}

TEST(StringTables, AKeyInTwoTablesHasTheSameTexts) {
  std::vector<std::string> faults;
  Table a = ParseTable("a.tsv", kHeader + row("Save", "Speichern"), faults);
  Table b = ParseTable("b.tsv", kHeader + row("Blues", "Blues") + row("Save", "Sichern"), faults);
  ASSERT_TRUE(faults.empty());
  CheckOptions options;
  options.KeyColumns = false;
  faults = CheckTables({a, b}, options);
  ASSERT_EQ(faults.size(), 15u);
  EXPECT_EQ(faults[1], "b.tsv:3: deu: differs from the same key at a.tsv:2: ");
}

TEST(StringTables, KeyColumnsMustBeTheShippedOnes) {
  std::vector<std::string> faults;
  Table t = ParseTable("t.tsv", kHeader + row("Yes", "Ja"), faults);
  faults = CheckTables({t, t, t}, CheckOptions{});
  EXPECT_EQ(faults.size(), 3u);
  EXPECT_TRUE(mentions(faults, "the key column is not the shipped one (1 rows"));
}

// The screens' table comes fourth: its key column is its own, but it only
// adds keys, and every one of its cells is filled and keeps the rules.
TEST(StringTables, TheFourthTableAddsNewKeysWithEveryCellFilled) {
  std::vector<std::string> faults;
  Table t = ParseTable("t.tsv", kHeader + row("Yes", "Ja"), faults);
  Table screen = ParseTable("screen.tsv", kHeader + row("Text size:", "Textgröße:"), faults);
  ASSERT_TRUE(faults.empty());
  // Four tables are taken: only the first three are held to the shipped keys.
  faults = CheckTables({t, t, t, screen}, CheckOptions{});
  EXPECT_EQ(faults.size(), 3u);
  for (const auto& f : faults) EXPECT_EQ(f.rfind("t.tsv: the key column", 0), 0u) << f;
  EXPECT_TRUE(mentions(CheckTables({t, t, t, screen, screen}, CheckOptions{}), "at most the screen table"));

  CheckOptions anyKeys;
  anyKeys.KeyColumns = false;
  faults.clear();
  Table a = ParseTable("a.tsv", kHeader + row("Save", "Speichern"), faults);
  Table b = ParseTable("b.tsv", kHeader + row("Blues", "Blues"), faults);
  Table c = ParseTable("c.tsv", kHeader + row("Open", "Öffnen"), faults);
  ASSERT_TRUE(faults.empty());
  EXPECT_TRUE(CheckTables({a, b, c, screen}, anyKeys).empty());

  struct Case {
    const char* what;
    std::string rows;
    const char* fault;
  } cases[] = {
      // The same key as a first table, even with the same texts: never read.
      {"a repeated key", row("Text size:", "Textgröße:") + row("Save", "Speichern"),
       "screen.tsv:3: repeats the key of a.tsv:2: "},
      {"a repeated key of the third table", row("Open", "Aufmachen"), "screen.tsv:2: repeats the key of c.tsv:2: "},
      {"an empty cell", "Text size:\tA:\t\tA:\tA:\tA:\tA:\tA:\tA:\tA:\tA:\tA:\tA:\tA:\tA:\tA:\n",
       "screen.tsv:2: deu: empty"},
      {"a lost insert", row("Last opened {1}", "Zuletzt geöffnet"), "screen.tsv:2: ita: the inserts differ"},
      {"a text left English", row("Last sync", "Last sync"), "screen.tsv:2: deu: equals the English text"},
      {"a leading blank", row("Tuning ", " Stimmung "), "begins with a blank"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> parse;
    Table bad = ParseTable("screen.tsv", kHeader + k.rows, parse);
    ASSERT_TRUE(parse.empty()) << k.what;
    EXPECT_TRUE(mentions(CheckTables({a, b, c, bad}, anyKeys), k.fault)) << k.what;
  }
}

TEST(StringTables, ShownEnglishDropsNotesAndContext) {
  EXPECT_EQ(cvnstrings::ShownEnglish("View{{verb}}"), "View");
  EXPECT_EQ(cvnstrings::ShownEnglish("Drills|=|Exercises"), "Drills");
  EXPECT_EQ(cvnstrings::ShownEnglish("Chorus Piano "), "Chorus Piano ");
}

}  // namespace
