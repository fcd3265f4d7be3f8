/*
 * Exercises the translation store behind _S, from queued start-up lookups to language switches
 * during worker lookups. Most tests run on a fixture that creates the one global store through
 * _S_SYSTEM_INIT and deletes it again, while the plain tests expect the global pointer to be null
 * when they begin. Texts reach the store as lookup rows, numbered unit files or attached
 * translation lists, and each test checks which source answers for the current language. The last
 * part feeds SAFETRANSLATION directly and then through attached lists, to pin down which markup
 * survives.
 */
#include "data/appstrings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/appsyncdata.h"
#include "data/apptranslations.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds one language record of a lookup row: \x01, the code, \x02, the text, \x03. Records are
// simply joined for several languages, so rec("ita", "a") + rec("deu", "b") is a row with two
// translations.
std::string rec(const std::string& code, const std::string& text) {
  return "\x01" + code + "\x02" + text + "\x03";
}

// A store with its languages; freed again after each test.
class Strings : public ::testing::Test {
protected:
  void SetUp() override {
    // The store is one global, so a store left by an earlier test would carry its rows and
    // language into this one.
    ASSERT_EQ(THEAPPSTRINGS, nullptr);
    // The callback captures the fixture, so the store must not outlive it. The two-letter codes
    // given here are held as three-letter codes, "eng,ita,deu".
    _S_SYSTEM_INIT(nullptr, [this](TObject*) { ++changes; }, "", "en,it,de", 0);
  }
  // The next SetUp asserts a null pointer, so the tests count on the deletion clearing the global
  // as well.
  void TearDown() override { delete THEAPPSTRINGS; }
  // Number of change callbacks so far. It starts at 0 for each test, since gtest builds a new
  // fixture object every time.
  int changes = 0;
};

// Without a store nothing is processed: context, notes and placeholders stay in the text, even
// when inserts are given. The language query hands back its own argument, and the count is 1
// rather than 0.
TEST(StringsWithoutStore, TextsPassUnchangedAndQueriesAnswerDefaults) {
  ASSERT_EQ(THEAPPSTRINGS, nullptr);
  EXPECT_EQ(_S("{1} x{{n}}|=|c"), "{1} x{{n}}|=|c");
  EXPECT_EQ(_S("{1} x", TSInserts{3}), "{1} x");
  EXPECT_EQ(_S_LANGUAGE_GET("fra"), "fra");
  EXPECT_EQ(_S_LANGUAGE_COUNT(), 1);
  EXPECT_EQ(_S_LANGUAGE_SELECT_HTML(0), "");
  EXPECT_EQ(_S_LANGUAGE_CODE(0), "");
}

TEST_F(Strings, ContextIsCutAndWholeKeyIsLookedUp) {
  // The context after "|=|" is part of the key but not of the shown text. Asking for "Drills"
  // alone therefore finds no row below.
  _S_ADD_LOOKUP("Drills|=|Exercises", rec("ita", "Esercizi") + rec("deu", "Übungen"));
  EXPECT_EQ(_S("Drills|=|Exercises"), "Drills");
  EXPECT_EQ(_S_LANGUAGE_GET(""), "eng");  // the first query set the default
  // Setting the default language already counted as one change, so the switch to Italian below
  // makes two.
  EXPECT_EQ(changes, 1);
  _S_LANGUAGE_SET("it");
  EXPECT_EQ(_S_LANGUAGE_GET(""), "ita");
  EXPECT_EQ(_S("Drills|=|Exercises"), "Esercizi");
  EXPECT_EQ(_S("Drills"), "Drills");
  EXPECT_EQ(changes, 2);
}

// The order of the steps matters here: the form is chosen first, then inserts are filled in, then
// notes and escapes are cleaned up. An insert can thus bring a note that is removed, but neither a
// new placeholder nor a new form separator.
TEST_F(Strings, FormsInsertsAndCleanup) {
  struct Case {
    std::string text;
    TSInserts inserts;
    std::string expected;
  };
  // The first insert picks the form: 1 takes the text before "||", while 3 or the text "p||q"
  // takes the one after it. An empty insert list takes the first form and blanks its placeholder,
  // giving " semitone". A placeholder without an insert, like {3} with two inserts, becomes empty,
  // and so does a null object.
  const std::vector<Case> cases = {
      {"{1} semitone||{1} semitones", {1}, "1 semitone"},
      {"{1} semitone||{1} semitones", {3}, "3 semitones"},
      {"{1} semitone||{1} semitones", {}, " semitone"},
      {"{1}-{1}", {"a"}, "a-a"},
      {"<{1}>", {"{1}"}, "<{1}>"},
      {"{2} {1} {3}", {"a", "b"}, "b a "},
      {"a{1}b", {"x\\ny{{note}}"}, "ax\nyb"},
      {"{1}||{1}!", {"p||q"}, "p||q!"},
      {"{1} {2} {3} {4}", {true, int64_t{-5}, 2.5, 'c'}, "1 -5 2.5 c"},
      {"[{1}]", {static_cast<const TObject*>(nullptr)}, "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(_S(c.text, c.inserts), c.expected) << c.text;
  // Called without any insert list, the first form is still chosen but {1} stays visible, unlike
  // the empty list above.
  EXPECT_EQ(_S("{1} semitone||{1} semitones"), "{1} semitone");
  EXPECT_EQ(_S("View{{verb}}"), "View");
  // The source holds backslashes followed by letters, which become a real carriage return and line
  // feed.
  EXPECT_EQ(_S("a\\r\\nb"), "a\r\nb");
}

TEST_F(Strings, TextInsertsSplitAsCommaTextOrLines) {
  // Text without a line break splits at commas and at spaces outside quotes. The space after a
  // comma adds no element, but two commas in a row give an empty one.
  EXPECT_EQ(SPLITSINSERTS("a, \"b c\" d,,e"), (std::vector<std::string>{"a", "b c", "d", "", "e"}));
  // One line break switches to splitting by lines, and spaces then stay inside an element.
  EXPECT_EQ(SPLITSINSERTS("a b\r\nc"), (std::vector<std::string>{"a b", "c"}));
  // The line break makes two inserts, "x y" and "z". Split at spaces, {2} would be "y".
  EXPECT_EQ(_S("{1}+{2}", std::string("x y\nz"), 0), "x y+z");
}

TEST_F(Strings, FirstGroupWinsUnlessItLacksTheLanguage) {
  _S_ADD_LOOKUP("Key", rec("ita", "primo"));
  // A key in double brackets is no text to translate: it starts a new group, and the rows added
  // after it belong to that group. This lets "Key" exist twice.
  _S_ADD_LOOKUP("[[Group]]", "Second");
  _S_ADD_LOOKUP("Key", rec("ita", "secondo") + rec("deu", "zweite"));
  _S_ADD_LOOKUP("Empty", rec("ita", ""));
  _S_LANGUAGE_SET("ita");
  EXPECT_EQ(_S("Key"), "primo");
  // An empty translation counts as missing, so the English text is shown.
  EXPECT_EQ(_S("Empty"), "Empty");
  _S_LANGUAGE_SET("deu");
  // The first group's row for "Key" has no German, so the search goes on to the second group
  // instead of falling back to English.
  EXPECT_EQ(_S("Key"), "zweite");
}

// The screens' check asks which texts found no translation: while the
// store records, each miss of a language other than English is kept once,
// as it was asked for; a text found, English, or a lookup made while not
// recording is not kept.
TEST_F(Strings, MissedLookupsAreRecordedOnlyWhenAsked) {
  _S_ADD_LOOKUP("Key", rec("ita", "chiave"));
  _S_ADD_LOOKUP("Half", rec("ita", "metà") + rec("deu", ""));
  _S_LANGUAGE_SET("ita");
  EXPECT_EQ(_S("Unknown"), "Unknown");
  EXPECT_TRUE(THEAPPSTRINGS->TAKEMISSES().empty()) << "recorded while off";

  THEAPPSTRINGS->RECORDMISSES(true);
  EXPECT_EQ(_S("Key"), "chiave");
  EXPECT_EQ(_S("Unknown"), "Unknown");
  EXPECT_EQ(_S("Unknown"), "Unknown");
  // The miss is kept with its placeholder, as "Version {1}", so different inserts don't produce
  // separate entries.
  EXPECT_EQ(_S("Version {1}", TSInserts{"3"}), "Version 3");
  EXPECT_EQ(_S("Last|=|in a list"), "Last");
  _S_LANGUAGE_SET("deu");
  EXPECT_EQ(_S("Half"), "Half");  // a row without this language's text
  EXPECT_EQ(_S("Text", 77), "Text");  // a numbered string no unit holds
  _S_LANGUAGE_SET("eng");
  EXPECT_EQ(_S("English only"), "English only");
  // The set is sorted and holds "Unknown" once although it was asked for twice. Taking the misses
  // also empties the store's own set, as the next check shows.
  EXPECT_EQ(THEAPPSTRINGS->TAKEMISSES(),
            (std::set<std::string>{"Half", "Last|=|in a list", "Text", "Unknown", "Version {1}"}));
  EXPECT_TRUE(THEAPPSTRINGS->TAKEMISSES().empty()) << "taken twice";

  _S_LANGUAGE_SET("ita");
  EXPECT_EQ(_S("Another"), "Another");
  // Ending the recording drops what was not yet taken: "Another" was missed while recording was
  // on, yet nothing is left below.
  THEAPPSTRINGS->RECORDMISSES(false);
  EXPECT_EQ(_S("Later"), "Later");
  EXPECT_TRUE(THEAPPSTRINGS->TAKEMISSES().empty()) << "kept after recording ended";
}

TEST_F(Strings, UnsupportedOrPartialCodesAreRefused) {
  // Besides an unsupported language, these are pieces of the language lists: "ta" lies inside
  // "ita", "e" inside "eng", and "it,de" inside the list given at start. A plain substring search
  // would accept them.
  for (const char* code : {"fra", "", "it,de", "ta", "e"}) {
    _S_LANGUAGE_SET(code);
    // The argument "x" is not returned once a store exists; a refused code leaves the language at
    // English.
    EXPECT_EQ(_S_LANGUAGE_GET("x"), "eng") << code;
  }
  EXPECT_EQ(THEAPPSTRINGS->SupportedLanguages, "eng,ita,deu");
}

TEST_F(Strings, UserTranslationsComeFirst) {
  _S_ADD_LOOKUP("Hello", rec("ita", "Ciao"));
  TTranslationStrings user;
  user.Name = "translations";
  auto* entry = user.ADDNEWNODE("s", "Salve");
  // Attached lists are keyed by the SHA-1 of the English text, not by the text itself. The digest
  // must be taken from exactly the string passed to _S.
  entry->SETATTRIBUTE("sha1", SHA1OFTEXT("Hello"));
  entry->SETATTRIBUTE("ok", "3");
  _S_LANGUAGE_SET("ita");
  THEAPPSTRINGS->SETTRANSLATIONS(&user, nullptr);
  EXPECT_EQ(_S("Hello"), "Salve");
  // With the list detached, the row added by _S_ADD_LOOKUP answers again; the user's entry had
  // only hidden it.
  THEAPPSTRINGS->SETTRANSLATIONS(nullptr, nullptr);
  EXPECT_EQ(_S("Hello"), "Ciao");
}

TEST(LanguageNames, CodesAndNames) {
  EXPECT_EQ(_S_LANGUAGE_CODE2NAME("es"), "Español");
  // An unknown code serves as its own name, with the first letter raised and the others lowered.
  EXPECT_EQ(_S_LANGUAGE_CODE2NAME("xYZ"), "Xyz");
  EXPECT_EQ(_S_LANGUAGE_CODE2NAME(""), "N/A");
  // Input may be a two-letter code, an English name or a language's own name. Two codes, "z2" and
  // "zf", lead to the same result, and an unknown one gives an empty string.
  const std::vector<std::pair<std::string, std::string>> codes = {
      {"es", "spa"}, {"ko", "kor"}, {"z2", "ch2"}, {"zf", "ch2"}, {"German", "deu"}, {"日本語", "jap"}, {"xx", ""}};
  for (const auto& [in, out] : codes) EXPECT_EQ(GETLANGUAGECODE3(in), out) << in;
}

TEST_F(Strings, LanguageCommands) {
  // The result depends on the form of the command: select with a leading 1 gives 2, without it 3.
  // Commands of another prefix and unknown language commands both give 0.
  const std::vector<std::pair<std::string, int>> cases = {
      {"languages:select=1deu", 2}, {"languages:select=ita", 3}, {"languages:restart", 5},
      {"languages:reset", 4},       {"cmd:x", 0},                {"languages:other", 0}};
  for (const auto& [cmd, result] : cases) EXPECT_EQ(_S_LANGUAGE_PROCESSCMD(cmd), result) << cmd;
  // The commands run in order on one store, so "ita" is the last selection, and neither restart
  // nor reset changes it.
  EXPECT_EQ(_S_LANGUAGE_GET(""), "ita");
  // Three languages are supported, but no unit file is loaded, and the count stays 1. With a file
  // it becomes 3, as the list test below shows.
  EXPECT_EQ(_S_LANGUAGE_COUNT(), 1);
}

// Adds a temporary folder for unit files to the store fixture.
class StringFiles : public Strings {
protected:
  // Writes a unit file whose string 7 exists in three languages, with the German text left empty.
  // Writing the same name again replaces the content, which the reload test needs.
  std::string unitFile(const std::string& name, const std::string& ita) {
    return tmp.Write(name, "<u><eng><g><s7>Seven</s7></g></eng><ita><g><s7>" + ita +
                               "</s7></g></ita><deu><g><s7></s7></g></deu></u>");
  }
  cvntest::TempDir tmp;
};

TEST_F(StringFiles, AddFileLoadsOnceUnlessReloaded) {
  const std::string path = unitFile("u.xml", "Sette");
  THEAPPSTRINGS->ADDFILE(path, 0);
  // The file changes on disk, but the second call with 0 skips a path already loaded, so "Sette"
  // is still the answer.
  unitFile("u.xml", "Sette bis");
  THEAPPSTRINGS->ADDFILE(path, 0);
  ASSERT_EQ(THEAPPSTRINGS->Units.Count(), 1);
  _S_LANGUAGE_SET("ita");
  EXPECT_EQ(_S("Seven", 7), "Sette");
  // With 1 the file is read again and its unit replaced, not added: the count stays 1 while the
  // text becomes "Sette bis".
  THEAPPSTRINGS->ADDFILE(path, 1);
  EXPECT_EQ(THEAPPSTRINGS->Units.Count(), 1);
  EXPECT_EQ(_S_ID(7, "Seven"), "Sette bis");
  _S_LANGUAGE_SET("deu");
  EXPECT_EQ(_S("Seven", 7), "Seven");  // an empty text counts as missing
  EXPECT_EQ(THEAPPSTRINGS->LoadedFiles, "[" + path + "]");
  // A missing file is still noted in LoadedFiles, although it yields no unit. The two paths after
  // it are not noted at all.
  THEAPPSTRINGS->ADDFILE(tmp.Path() + "missing.xml", 0);
  THEAPPSTRINGS->ADDFILE("ab", 0);
  THEAPPSTRINGS->ADDFILE("assets/x.xml", 0);
  EXPECT_EQ(THEAPPSTRINGS->Units.Count(), 1);
  EXPECT_EQ(THEAPPSTRINGS->LoadedFiles, "[" + path + "][" + tmp.Path() + "missing.xml]");
}

TEST_F(StringFiles, MissingPackFileIsLoggedOnce) {
  // Another part of the test program may already have a debug monitor. In that case only its log
  // file is put back afterwards; otherwise the one made here is deleted.
  const bool own = DebugMonitor == nullptr;
  const std::string previous = own ? std::string() : DebugMonitor->LogFile;
  INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
  THEAPPSTRINGS->ADDFILE("resources:none/none.pxml", 0);
  THEAPPSTRINGS->ADDFILE("resources:none/none.pxml", 0);
  // The log is read into memory before the monitor is deleted or pointed back, so the checks below
  // no longer depend on it.
  const std::string log = cvntest::ReadBytes(tmp.Path() + "log.txt");
  if (own)
    delete DebugMonitor;
  else
    DebugMonitor->LogFile = previous;
  const std::string line = "Language resources missing: resources:none/none.pxml";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  // Searching again from one character past the first hit must find nothing, which proves a single
  // entry for the two calls.
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
}

TEST_F(StringFiles, LanguageListAndSelection) {
  THEAPPSTRINGS->ADDFILE(unitFile("u.xml", "Sette"), 0);
  EXPECT_EQ(_S_LANGUAGE_COUNT(), 3);
  // Indexes start at 0 and follow the supported list, so eng is 0, ita 1 and deu 2.
  EXPECT_EQ(_S_LANGUAGE_CODE(2), "deu");
  EXPECT_EQ(_S_LANGUAGE_NAME(1), "Italiano");
  EXPECT_EQ(THEAPPSTRINGS->GETLISTCS(), "eng=English,ita=Italiano,deu=Deutsch");
  _S_LANGUAGE_SET("deu");
  // The current language is set in bold and stands first here, although its index is 2. Each link
  // carries the 1 before the code, the form that _S_LANGUAGE_PROCESSCMD answers with 2.
  EXPECT_EQ(_S_LANGUAGE_SELECT_HTML(0),
            "<!--L=deu-->\n<p><li><a href=\"languages:select=1deu\"><b>Deutsch</b></a>\n"
            "<!--L=eng-->\n<p><li><a href=\"languages:select=1eng\">English</a>\n"
            "<!--L=ita-->\n<p><li><a href=\"languages:select=1ita\">Italiano</a>\n");
}

TEST_F(StringFiles, UnsupportedLanguagesAreCutFromLoadedFiles) {
  tmp.Write("c.xml", "<c content=\"pages\"><strings><eng><s1>One</s1></eng><fra><s1>Un</s1></fra>"
                     "<ita><s1>Uno</s1></ita></strings><pages/></c>");
  // This second call works on the store that SetUp made: the file becomes its first unit, and the
  // languages from SetUp still decide what is cut.
  _S_SYSTEM_INIT(nullptr, nullptr, tmp.Path() + "c.xml", "", 0);
  TXMLNode* unit = THEAPPSTRINGS->Units.Items(0);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->Tag, 1);
  EXPECT_EQ(unit->FINDNODE("strings>fra", false), nullptr);
  EXPECT_NE(unit->FINDNODE("strings>ita", false), nullptr);
  _S_LANGUAGE_SET("ita");
  // The unit does hold "Uno" for number 1 in Italian, so the English answer shows that the unit
  // was passed over, not that the text is absent.
  EXPECT_EQ(_S("One", 1), "One");  // page units are not asked by number
}

TEST_F(Strings, UnitStringBlocks) {
  // A header names a group and a language, and "[Main.ita]" with "100=" ends up at ita>main>s100,
  // the group in lower case. Only the first "=" divides number and text, so "Vier=4" stays whole,
  // as do commas. The block for the unsupported fra leaves no node.
  THEAPPSTRINGS->ADDUNITSTRINGS(
      "[Main.ita]\n100=Cento, cento\n12=x\n[x.ita]\n200=bad\n[Main.fra]\n300=no\n[Other.deu]\n400=Vier=4");
  TXMLNode* unit = THEAPPSTRINGS->Units.Items(0);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->Name, "UnitStrings");
  EXPECT_EQ(unit->VAL("ita>main>s100"), "Cento, cento");
  EXPECT_EQ(unit->FINDNODE("ita>main>s12", false), nullptr);
  EXPECT_EQ(unit->FINDNODE("fra", false), nullptr);
  EXPECT_EQ(unit->VAL("deu>other>s400"), "Vier=4");
  EXPECT_EQ(unit->FINDNODE("ita>main>s200", false), nullptr);
  _S_LANGUAGE_SET("ita");
  EXPECT_EQ(_S("Hundred", 100), "Cento, cento");
}

// Lookups added before a store exists wait in a queue, and the group marker takes a place in it
// too, hence 2. Order matters when they are applied, since a marker decides the group of the rows
// after it.
TEST(StringsStartUp, QueuedLookupsAreAppliedInOrder) {
  ASSERT_EQ(THEAPPSTRINGS, nullptr);
  _S_ADD_LOOKUP("[[Group]]", "Music");
  _S_ADD_LOOKUP("Note", rec("ita", "Nota"));
  EXPECT_EQ(_S_QUEUEDLOOKUPS(), 2);
  _S_SYSTEM_INIT(nullptr, nullptr, "", "it", 0);
  EXPECT_EQ(_S_QUEUEDLOOKUPS(), 0);
  EXPECT_EQ(THEAPPSTRINGS->Lookups->Items(1)->Name, "Music");
  _S_LANGUAGE_SET("ita");
  EXPECT_EQ(_S("Note"), "Nota");
  // No fixture cleans up here, and the next SetUp would fail on a store left behind.
  delete THEAPPSTRINGS;
}

TEST_F(Strings, LookupsOnAWorkerDuringChanges) {
  _S_ADD_LOOKUP("Yes", rec("ita", "Sì") + rec("deu", "Ja"));
  TTranslationStrings user;
  std::atomic<bool> stop{false};
  // The worker only counts wrong answers, and the main thread checks the total after joining it.
  std::atomic<int> bad{0};
  std::thread worker([&] {
    while (!stop) {
      const std::string s = _S("Yes {1}", TSInserts{1});
      if (s != "Yes 1" && s != "Sì 1" && s != "Ja 1" && s != "Yes {1}") ++bad;
    }
  });
  // Each round changes the language, attaches or detaches the list and adds a new key, so that
  // lookups meet all three kinds of change.
  for (int i = 0; i < 2000; ++i) {
    _S_LANGUAGE_SET(i % 2 ? "ita" : "deu");
    THEAPPSTRINGS->SETTRANSLATIONS(i % 3 ? &user : nullptr, nullptr);
    _S_ADD_LOOKUP("K" + std::to_string(i), rec("ita", "k"));
  }
  // The worker loops until this is set; joining first would wait forever.
  stop = true;
  worker.join();
  EXPECT_EQ(bad, 0);
}

// The worker never reads the lists: the main thread may grow them (the
// child list reallocates) while lookups run; they answer from the store's
// own tables, made again by TRANSLATIONSCHANGED.
TEST_F(Strings, WorkerLookupsWhileTranslationsAreAdded) {
  TTranslationStrings user;
  user.Name = "translations";
  _S_LANGUAGE_SET("ita");
  THEAPPSTRINGS->SETTRANSLATIONS(&user, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread worker([&] {
    while (!stop) {
      // This text is missing at first, is translated from round 7 on, and loses its entry again in
      // round 350. Both answers are therefore right at some time.
      const std::string s = _S("Word 7");
      if (s != "Word 7" && s != "Parola 7") ++bad;
    }
  });
  for (int i = 0; i < 400; ++i) {
    auto* entry = user.ADDNEWNODE("s", "Parola " + std::to_string(i));
    entry->SETATTRIBUTE("sha1", SHA1OFTEXT("Word " + std::to_string(i)));
    entry->SETATTRIBUTE("ok", "3");
    // Every 50th round deletes the oldest entry: round 0 removes "Word 0" just added, round 50
    // "Word 1", and round 350 "Word 7". Lists thus shrink as well as grow under the worker.
    if (i % 50 == 0) user.DELETENODE(0);
    THEAPPSTRINGS->TRANSLATIONSCHANGED();
  }
  stop = true;
  worker.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(_S("Word 399"), "Parola 399");
  EXPECT_EQ(_S("Word 0"), "Word 0");  // deleted again
}

// The tables keep the lists' rule: the first entry of a digest decides,
// and a change shows only once the store is told.
TEST_F(Strings, TranslationTablesFollowTheFirstEntry) {
  _S_ADD_LOOKUP("Hello", rec("ita", "Ciao"));
  TTranslationStrings user, added;
  auto entry = [](TTranslationStrings& list, const std::string& value, const char* ok) {
    auto* e = list.ADDNEWNODE("s", value);
    e->SETATTRIBUTE("sha1", SHA1OFTEXT("Hello"));
    e->SETATTRIBUTE("ok", ok);
    return e;
  };
  TXMLNode* first = entry(user, "Salve", "2");
  // This entry has the same digest and a usable "ok", but it is never reached: the first entry
  // with "ok" 2 settles the matter for this list, and the store goes on to the second list.
  entry(user, "Buongiorno", "3");
  entry(added, "Ehi", "3");
  _S_LANGUAGE_SET("ita");
  THEAPPSTRINGS->SETTRANSLATIONS(&user, &added);
  EXPECT_EQ(_S("Hello"), "Ehi");
  first->SETATTRIBUTE("ok", "3");
  // The changed attribute has no effect yet, because lookups read the store's tables and not the
  // list.
  EXPECT_EQ(_S("Hello"), "Ehi");
  THEAPPSTRINGS->TRANSLATIONSCHANGED();
  EXPECT_EQ(_S("Hello"), "Salve");
  THEAPPSTRINGS->SETTRANSLATIONS(nullptr, nullptr);
}

// A translation from the user's file or the server carries no command into
// a page: the program's text without markup takes no tag at all; one with
// markup takes only the formatting tags, rebuilt; loose signs become text.
TEST(SafeTranslation, OnlyFormattingTagsAndOnlyWhereTheTextHasMarkup) {
  struct Case {
    const char* translation;
    const char* source;
    const char* expected;
  };
  // With a plain source even a harmless <br> vanishes without a space in its place. With markup,
  // tags are written anew: lower case, attributes quoted, <br/> as <br>, event attributes and a
  // style with url() left out. Removing a tag keeps the text between its ends, so a script leaves
  // "cmd()". Names must match whole, so <bx> does not pass as <b>.
  const Case cases[] = {
      {"<a href=\"cmd:login.unreg\">x</a>", "Login", "x"},
      {"<a href=\"cmd:login.unreg\">x</a>", "<b>Login</b>", "x"},
      {"<b>fett</b> und <i>k</i><br>", "Plain", "fett und k"},
      {"<b>fett</b> und <I>k</I><br/><u>u</u> <nobr>n</nobr>", "<b>Bold</b>",
       "<b>fett</b> und <i>k</i><br><u>u</u> <nobr>n</nobr>"},
      {"<b onclick=\"x\">b</b>", "<b>B</b>", "<b>b</b>"},
      {"<font color=red size=3 onmouseover='y'>r</font>", "<b>B</b>",
       "<font color=\"red\" size=\"3\">r</font>"},
      {"<span style=\"color:#f00\" class=k>s</span>", "<b>B</b>",
       "<span style=\"color:#f00\" class=\"k\">s</span>"},
      {"<span style=\"background:url(cmd:sync)\">s</span>", "<b>B</b>", "<span>s</span>"},
      {"<script>cmd()</script><form action=cmd:sync><input></form>", "<b>B</b>", "cmd()"},
      {"<calc select_language> <img src=\"file:///etc\">", "<b>B</b>", " "},
      {"<bx>no</bx>", "<b>B</b>", "no"},
      // A "<" that opens no tag cannot join the page's markup after it.
      {"<a href=\"cmd:login.unreg\" x=", "<b>B</b>", "&lt;a href=\"cmd:login.unreg\" x="},
      {"a < b <c> d > e", "Plain", "a &lt; b  d &gt; e"},
      {"<!-- <a href=cmd:sync> -->x", "<b>B</b>", "&lt;!--  --&gt;x"},
      {"Ein &amp; zwei \"drei\"", "One", "Ein &amp; zwei \"drei\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SAFETRANSLATION(c.translation, c.source), c.expected) << c.translation;
}

// A translation longer than a screen of text is cut there: a flood of
// breaks or spans from a translation file stays a screenful.
TEST(SafeTranslation, ATranslationIsCutToWhatAScreenShows) {
  const size_t cap = MAXTRANSLATIONCHARS;
  const std::string letters(cap + 500, 'x');
  EXPECT_EQ(SAFETRANSLATION(letters, "Plain"), std::string(cap, 'x'));
  // Characters, not bytes: two-byte letters are not cut in their middle.
  std::string umlauts;
  for (size_t i = 0; i < cap + 10; ++i) umlauts += "\xC3\xBC";
  const std::string cut = SAFETRANSLATION(umlauts, "Plain");
  EXPECT_EQ(cut.size(), 2 * cap);
  EXPECT_EQ(cut.substr(cut.size() - 2), "\xC3\xBC");
  // 250,000 breaks keep at most a screen's worth of them.
  std::string breaks;
  // Each round adds five characters, one letter and a four-character tag, and the tag counts
  // towards the limit like any text. So cap / 5 breaks remain.
  for (int i = 0; i < 50000; ++i) breaks += "x<br>";
  const std::string kept = SAFETRANSLATION(breaks, "<b>Bold</b> text");
  size_t count = 0;
  for (size_t p = kept.find("<br>"); p != std::string::npos; p = kept.find("<br>", p + 1)) ++count;
  EXPECT_EQ(count, cap / 5);
  EXPECT_LE(kept.size(), cap);
  // A tag cut at the end loses its ">" and shows as text.
  const std::string tagAtEnd = std::string(cap - 3, 'y') + "<br>";
  EXPECT_EQ(SAFETRANSLATION(tagAtEnd, "<b>B</b>"), std::string(cap - 3, 'y') + "&lt;br");
}

TEST_F(Strings, UserTranslationsTakeNoLinks) {
  _S_ADD_LOOKUP("Login", rec("ita", "Accesso"));
  _S_ADD_LOOKUP("<b>Login</b> now", rec("ita", "<b>Accesso</b> ora"));
  TTranslationStrings user, added;
  auto entry = [](TTranslationStrings& list, const std::string& english, const std::string& value) {
    auto* e = list.ADDNEWNODE("s", value);
    e->SETATTRIBUTE("sha1", SHA1OFTEXT(english));
    e->SETATTRIBUTE("ok", "3");
  };
  // The English text decides the treatment: "Login" has no markup, so only "x" remains, while the
  // next entry may keep its <b> but not its link. One entry sits in each list, so both lists are
  // checked.
  entry(user, "Login", "<a href=\"cmd:login.unreg\">x</a>");
  entry(added, "<b>Login</b> now", "<b><a href=\"cvn:clipboard=evil\">y</a></b>");
  _S_LANGUAGE_SET("ita");
  THEAPPSTRINGS->SETTRANSLATIONS(&user, &added);
  EXPECT_EQ(_S("Login"), "x");
  EXPECT_EQ(_S("<b>Login</b> now"), "<b>y</b>");
  THEAPPSTRINGS->SETTRANSLATIONS(nullptr, nullptr);
  // The built-in tables are the program's own: their markup stays.
  EXPECT_EQ(_S("<b>Login</b> now"), "<b>Accesso</b> ora");
}

}  // namespace
