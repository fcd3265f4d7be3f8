/*
 * Checks the built-in translation tables twice: as raw rows, and through the string store that
 * serves them. The data tests read the records directly; a record is a chain of segments, each
 * made of \x01, a language code, \x02, the text and \x03. The store tests register the tables
 * first and start the store afterwards, which takes over the waiting rows, then choose a language
 * and look texts up with _S. Many expected texts are read from the tables themselves, so a changed
 * translation needs no change here.
 */
#include "data/appstrings_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "data/appstrings.h"
#include "data/cvn_vendor.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_screen.h"

namespace {

// The text of one language in a row's record; empty when it has none.
std::string cellOf(const TBuiltinRow& row, const std::string& code) {
  // For "\x01ita\x02S\xC3\xAC\x03" and "ita" the mark is 5 bytes long, so the text starts at 5 and
  // runs up to \x03, giving "Sì". Searching for the code with both marks keeps it from matching
  // letters inside a text.
  const std::string record = row.Record;
  const std::string mark = "\x01" + code + "\x02";
  const size_t at = record.find(mark);
  if (at == std::string::npos) return {};
  const size_t begin = at + mark.size();
  return record.substr(begin, record.find('\x03', begin) - begin);
}

// Compares the whole key, blanks and context marks included, and gives the first match or null.
// Callers that use the result without a check rely on the key being in that table.
const TBuiltinRow* findRow(const TBuiltinTable& table, const std::string& key) {
  for (size_t i = 0; i < table.Count; ++i)
    if (table.Rows[i].Key == key) return &table.Rows[i];
  return nullptr;
}

// A store started after the tables were registered, as at start-up.
class BuiltinTables : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(THEAPPSTRINGS, nullptr);
    REGISTERBUILTINTABLES();
    // Sixteen short codes, English and the fifteen others. Records and _S_LANGUAGE_SET use codes
    // of three characters instead, such as "jap" for "ja".
    _S_SYSTEM_INIT(nullptr, nullptr, "", "en,it,de,es,fr,nl,pt,ru,ja,z1,z2,ko,tr,ar,he,ro", 0);
  }
  void TearDown() override { delete THEAPPSTRINGS; }
};

// The counts and the first and last keys are fixed here, so adding or removing a row in the first
// three tables means changing these numbers too.
TEST(BuiltinTableData, TablesRowsAndRecords) {
  const auto tables = BUILTINTABLES();
  ASSERT_EQ(tables.size(), 4u);
  EXPECT_EQ(tables[3]->Name, std::string("CVN_screen_strings"));
  EXPECT_EQ(tables[3], &BUILTINTABLE_SCREEN());
  const std::vector<std::string> names = {"Common_strings", "Music_strings", "CVN_strings"};
  const std::vector<size_t> counts = {117, 221, 318};
  const std::vector<std::string> firsts = {"Yes", "{1} semitone||{1} semitones", "Ready to start"};
  // The product's table ends with the about page's two lines after "Dark".
  const std::vector<std::string> lasts = {"Trainer", "Course",
                                          "This program is distributed in partnership with "
                                          "<nobr>{1}</nobr>"};
  size_t translations = 0;
  for (size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(tables[t]->Name, names[t]);
    ASSERT_EQ(tables[t]->Count, counts[t]);
    EXPECT_EQ(tables[t]->Rows[0].Key, firsts[t]);
    EXPECT_EQ(tables[t]->Rows[counts[t] - 1].Key, lasts[t]);
    for (size_t i = 0; i < tables[t]->Count; ++i) {
      const std::string record = tables[t]->Rows[i].Record;
      size_t segments = 0;
      // Each segment opens with one \x01, so counting these bytes counts the languages of the row.
      for (char c : record) segments += c == '\x01';
      EXPECT_EQ(segments, 15u) << tables[t]->Rows[i].Key;
      translations += segments;
    }
  }
  // 117 + 221 + 318 = 656 rows, times 15 languages, makes 9840.
  EXPECT_EQ(translations, 9840u);
  // The screens' table: every row with all fifteen languages.
  for (size_t i = 0; i < tables[3]->Count; ++i) {
    size_t segments = 0;
    for (const char* c = tables[3]->Rows[i].Record; *c; ++c) segments += *c == '\x01';
    EXPECT_EQ(segments, 15u) << tables[3]->Rows[i].Key;
  }
  // Row 315 of 318, so the two lines of the about page are rows 316 and 317.
  EXPECT_EQ(std::string(tables[2]->Rows[315].Key), "Dark");

  // The languages stand in the column order.
  const std::string yes = BUILTINTABLE_COMMON().Rows[0].Record;
  // Nine bytes: \x01, three for "ita", \x02, three for "Sì" in UTF-8, and \x03.
  EXPECT_EQ(yes.substr(0, 9), "\x01ita\x02S\xC3\xAC\x03");
  // The literals are split because the "c" of "ch1" is a hex digit and would otherwise be read as
  // part of \x01.
  EXPECT_LT(yes.find("\x01" "ch1\x02"), yes.find("\x01" "ch2\x02"));
}

TEST(BuiltinTableData, QuirksOfTheKeysAreKept) {
  const TBuiltinTable& music = BUILTINTABLE_MUSIC();
  const TBuiltinTable& cvn = BUILTINTABLE_CVN();
  // The 128 instrument names start at row 1 + 26 + 17 = 44, so "Gunshot" is row 171, and the drum
  // names follow from row 172. The blank at the end of "Chorus Piano " belongs to the key, since
  // lookups are exact.
  EXPECT_EQ(std::string(music.Rows[1 + 26 + 17 + 5].Key), "Chorus Piano ");
  EXPECT_EQ(std::string(music.Rows[1 + 26 + 17 + 127].Key), "Gunshot");
  EXPECT_EQ(std::string(music.Rows[1 + 26 + 17 + 128].Key), "Acoustic Bass Drum");
  EXPECT_EQ(std::string(music.Rows[1 + 26 + 17 + 128 + 46].Key), "Open Triangle");
  EXPECT_NE(findRow(cvn, "Use this pattern in the "), nullptr);
  EXPECT_NE(findRow(cvn, "The ID {1}, which you are removing is needed to mark some sections. "), nullptr);
  EXPECT_NE(findRow(cvn, "If you don"), nullptr);
  EXPECT_NE(findRow(cvn, "&Up && Down:"), nullptr);
  EXPECT_NE(findRow(cvn, "The \"%\" cannot be followed by anything else."), nullptr);
  // The vendor's addresses are the configured ones, in the keys and texts.
  const TBuiltinRow* mail =
      findRow(cvn, std::string("The initial password was emailed to you from ") + CVN_SUPPORT_EMAIL);
  ASSERT_NE(mail, nullptr);
  EXPECT_NE(cellOf(*mail, "deu").find(CVN_SUPPORT_EMAIL), std::string::npos);
  const TBuiltinRow* web = findRow(cvn, std::string("Created with Corvalen - ") + CVN_WEB_ADDRESS);
  ASSERT_NE(web, nullptr);
  EXPECT_NE(cellOf(*web, "jap").find(CVN_WEB_ADDRESS), std::string::npos);
  // The texts must hold the addresses themselves, so no record may still contain a name starting
  // with "@CVN_".
  for (const TBuiltinTable* t : BUILTINTABLES())
    for (size_t i = 0; i < t->Count; ++i) EXPECT_EQ(std::string(t->Rows[i].Record).find("@CVN_"), std::string::npos)
        << t->Rows[i].Key;
}

// Registering without a store queues the rows, and starting the store empties the queue into
// groups. The order of the groups is the order of the search.
TEST(BuiltinTablesStartUp, RowsWaitForTheStoreAndFormGroupsInOrder) {
  ASSERT_EQ(THEAPPSTRINGS, nullptr);
  REGISTERBUILTINTABLES();
  // Taken from the table and not written as a number, so new screen texts need no change in this
  // test.
  const auto screen = static_cast<int32_t>(BUILTINTABLE_SCREEN().Count);
  // Each of the four tables queues one item for itself and one for each of its rows. The sum is
  // exact, so nothing may be left waiting from an earlier test.
  EXPECT_EQ(_S_QUEUEDLOOKUPS(), 4 + 117 + 221 + 318 + screen);
  _S_SYSTEM_INIT(nullptr, nullptr, "", "en,it", 0);
  EXPECT_EQ(_S_QUEUEDLOOKUPS(), 0);
  TXMLNode* groups = THEAPPSTRINGS->Lookups.get();
  // Four tables and the store's own "General", which comes first.
  ASSERT_EQ(groups->Count(), 5);
  EXPECT_EQ(groups->Items(0)->Name, "General");
  EXPECT_EQ(groups->Items(1)->Name, "Common_strings");
  EXPECT_EQ(groups->Items(2)->Name, "Music_strings");
  EXPECT_EQ(groups->Items(3)->Name, "CVN_strings");
  EXPECT_EQ(groups->Items(1)->Count(), 117);
  EXPECT_EQ(groups->Items(2)->Count(), 221);
  EXPECT_EQ(groups->Items(3)->Count(), 318);
  // The screens' texts come last: they are searched after the other three.
  EXPECT_EQ(groups->Items(4)->Name, "CVN_screen_strings");
  EXPECT_EQ(groups->Items(4)->Count(), screen);
  delete THEAPPSTRINGS;
}

TEST_F(BuiltinTables, YesInEveryLanguage) {
  const std::vector<std::pair<std::string, std::string>> yes = {
      {"ita", "Sì"}, {"deu", "Ja"},   {"spa", "Sí"},   {"fra", "Oui"}, {"dut", "Ja"},
      {"por", "Sim"}, {"rus", "Да"},  {"jap", "はい"}, {"kor", "예"},  {"tur", "Evet"},
      {"ara", "نعم"}, {"heb", "כן"},  {"ron", "Da"},   {"ch1", "是的"}, {"ch2", "是的"}};
  for (const auto& [code, word] : yes) {
    _S_LANGUAGE_SET(code);
    EXPECT_EQ(_S("Yes"), word) << code;
  }
  // The records have no English segment; the key is the English text and is given back.
  _S_LANGUAGE_SET("eng");
  EXPECT_EQ(_S("Yes"), "Yes");
}

// An insert goes in unchanged: "&amp;" is not escaped a second time, and the <nobr> around it
// comes from the translation. In Chinese the insert lands in the middle of the sentence.
TEST_F(BuiltinTables, TheAboutPagesLinesKeepTheirInsertAndTag) {
  _S_LANGUAGE_SET("deu");
  EXPECT_EQ(_S("For technical support and other queries:"),
            "Für technischen Support und andere Fragen:");
  EXPECT_EQ(_S("This program is distributed in partnership with <nobr>{1}</nobr>",
               TSInserts{"Shop &amp; Co"}),
            "Dieses Programm wird in Partnerschaft mit <nobr>Shop &amp; Co</nobr> vertrieben");
  _S_LANGUAGE_SET("ch1");
  EXPECT_EQ(_S("This program is distributed in partnership with <nobr>{1}</nobr>", TSInserts{"X"}),
            "本程序与<nobr>X</nobr>合作发行");
  _S_LANGUAGE_SET("eng");
}

// French sets a no-break space before "?", "!", ":" and ";", so the mark
// never wraps alone onto the next line.
TEST(BuiltinTableData, FrenchMarksKeepTheirNoBreakSpace) {
  size_t marks = 0;
  for (const TBuiltinTable* t : BUILTINTABLES())
    for (size_t i = 0; i < t->Count; ++i) {
      const std::string text = cellOf(t->Rows[i], "fra");
      // Starts at 1 because the byte before the mark is looked at.
      for (size_t at = 1; at < text.size(); ++at) {
        if (std::string_view("?!:;").find(text[at]) == std::string_view::npos) continue;
        EXPECT_NE(text[at - 1], ' ') << t->Rows[i].Key << ": " << text;
        // A no-break space is two bytes in UTF-8, C2 A0, hence the step back by 2 and its guard.
        marks += at >= 2 && text.compare(at - 2, 2, "\xC2\xA0") == 0;
      }
    }
  // A mark with no space at all passes the check above, so this minimum shows that the no-break
  // spaces are really there.
  EXPECT_GE(marks, 45u);
  EXPECT_EQ(cellOf(*findRow(BUILTINTABLE_CVN(), "Continue?"), "fra"), "Continuer\u00A0?");
}

// The words and texts of the program's boxes (their buttons, and the box
// texts its code writes) are table keys with a text in each of the fifteen
// languages besides English.
TEST(BuiltinTableData, EveryTextOfTheBoxesHasEveryLanguage) {
  // The button words come from the platform code, but the box texts below are listed by hand: a
  // new one is checked once it is added here.
  std::vector<std::string> keys = platform::DialogButtonWords();
  for (const char* text :
       {// the Instruments page
        "Delete custom instrument: {1}", "Delete tuning: {1} ({2}) ?",
        "You didn't write a name for this tuning. Proceed anyway?", "Error - {1}",
        "Invalid note #{1}", "You specified {1} strings, but {2} strings are needed.",
        "Error tuning not found: ",
        // the media list and the clips
        "Sorry, I don't know how to read \"{1}\"",
        "Large audio files may cause slow operation or out-of-memory errors.",
        "If loading a file causes an error, try cutting the file down to only what you want to "
        "practice, and "
        "load that instead.",
        "Continue?", "This will remove \"{1}\" from this list.",
        "The file itself will NOT be deleted.", "Proceed?", "Rename", "New title",
        // files, synchronisation, account, update, commands
        "Error ({1}) writing file {2}", "Try again?",
        "Error 2:", "This will erase all the training data on this computer.",
        "The data on your online CVN account is not affected.",
        "Ready to delete {1} from this device.",
        "The online account is not affected, only local files are deleted.",
        "Ready to install the latest version:",
        "Sorry, something went wrong and I could not start the installer.",
        "Try again, or click Yes to open the download page of the website now.",
        "I copied into the clipboard:", "Open home page, go to account", "Version {1}"})
    keys.push_back(text);
  const char* const languages[] = {"ita", "deu", "spa", "fra", "dut", "por", "rus", "jap",
                                   "kor", "tur", "ara", "heb", "ron", "ch1", "ch2"};
  for (const std::string& key : keys) {
    const TBuiltinRow* row = nullptr;
    // Takes the first table that has the key, in the same order as the store.
    for (const TBuiltinTable* t : BUILTINTABLES())
      if (!row) row = findRow(*t, key);
    if (!row) {
      // Reports the key and goes on, so one run names all missing keys.
      ADD_FAILURE() << "no table has \"" << key << "\"";
      continue;
    }
    for (const char* language : languages)
      EXPECT_FALSE(cellOf(*row, language).empty())
          << "\"" << key << "\" has no text in " << language;
  }
}

// The store searches the groups in the order of registration, so the text for "Trainer" has to
// come from Common_strings. Registering the tables in another order could change which translation
// is shown.
TEST_F(BuiltinTables, EarlierTableWinsForAKeyInTwoTables) {
  _S_LANGUAGE_SET("deu");
  const TBuiltinRow* common = findRow(BUILTINTABLE_COMMON(), "Trainer");
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(_S("Trainer"), cellOf(*common, "deu"));
  EXPECT_EQ(_S("Cancel"), cellOf(*findRow(BUILTINTABLE_COMMON(), "Cancel"), "deu"));
  EXPECT_EQ(_S("Blues"), cellOf(*findRow(BUILTINTABLE_MUSIC(), "Blues"), "deu"));
}

TEST_F(BuiltinTables, InsertsFormsNotesAndBlanks) {
  // The translation decides where the insert goes: "Mode {1}" has it last, the Turkish text first.
  _S_LANGUAGE_SET("tur");
  EXPECT_EQ(_S("Mode {1}", TSInserts{"3"}), "3 Modu");

  _S_LANGUAGE_SET("deu");
  const std::string forms = cellOf(*findRow(BUILTINTABLE_MUSIC(), "{1} semitone||{1} semitones"), "deu");
  const size_t bar = forms.find("||");
  ASSERT_NE(bar, std::string::npos);
  // The part before "||" serves the number 1 and the part after it serves 3. The expected texts
  // are built by hand by putting the number in place of the three characters "{1}".
  std::string one = forms.substr(0, bar), many = forms.substr(bar + 2);
  one.replace(one.find("{1}"), 3, "1");
  many.replace(many.find("{1}"), 3, "3");
  EXPECT_EQ(_S("{1} semitone||{1} semitones", TSInserts{"1"}), one);
  EXPECT_EQ(_S("{1} semitone||{1} semitones", TSInserts{"3"}), many);
  // Leaves out the leading digit, so that the words are compared and not the numbers 1 and 3.
  EXPECT_NE(one.substr(1), many.substr(1));
  // The same English word with a different note in {{ }} is a different key, which lets a verb and
  // a noun have separate translations.
  EXPECT_NE(_S("View{{verb}}"), _S("View{{noun}}"));
  EXPECT_NE(_S("Compact{{verb}}"), _S("Compact{{noun}}"));
  EXPECT_EQ(_S("Drills|=|Exercises"), cellOf(*findRow(BUILTINTABLE_CVN(), "Drills|=|Exercises"), "deu"));
  EXPECT_NE(_S("Chorus Piano "), "Chorus Piano ");
  EXPECT_EQ(_S("Chorus Piano"), "Chorus Piano");  // only the key with its blank is found

  _S_LANGUAGE_SET("jap");
  const std::string jOne = _S("{1} semitone||{1} semitones", TSInserts{"1"});
  std::string jMany = _S("{1} semitone||{1} semitones", TSInserts{"3"});
  // Japanese uses one form for both numbers, so once the 3 is changed to 1 the two texts must be
  // equal.
  jMany.replace(jMany.find('3'), 1, "1");
  EXPECT_EQ(jOne, jMany);
}

// What stands after "|=|" or inside {{ }} serves to tell keys apart and is cut off before the text
// is shown: "Drills|=|Exercises" becomes "Drills".
TEST_F(BuiltinTables, EnglishShowsTheKeyWithoutItsContext) {
  _S_LANGUAGE_SET("eng");
  EXPECT_EQ(_S("Drills|=|Exercises"), "Drills");
  EXPECT_EQ(_S("View{{verb}}"), "View");
}

}  // namespace
