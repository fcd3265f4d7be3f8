// The catalogue that the program ships, read from the built resource pack.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "data/appresources.h"
#include "data/appstrings.h"
#include "data/appstrings_tables.h"
#include "foundation/appdebug.h"
#include "instruments/cvn_instrument.h"
#include "tests/support/temp_dir.h"

namespace {

// The catalogue is read once and shared by all tests of the suite through the global INSTRUMENTS.
// Tests must therefore leave its entries unchanged; those that need a variant make a node of their
// own and copy into it.
class Shipped : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const std::string share = std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/";
    cvntest::TempDir tmp;
    // True when no debug monitor existed before. Then the one made by INITDEBUG is deleted at the
    // end; otherwise the monitor belongs to someone else and only gets its earlier log file back.
    const bool own = DebugMonitor == nullptr;
    const std::string previous = own ? std::string() : DebugMonitor->LogFile;
    // The log has to be redirected before the pack is opened, so that errors from opening and
    // parsing land in the file read below.
    INITDEBUG(nullptr, tmp.Path() + "log.txt", tmp.Path() + "watches.txt", nullptr);
    {
      // The pack lives only inside this block. The instruments made from it stay in INSTRUMENTS
      // until TearDownTestSuite frees them.
      TResources pack(nullptr, share + "common.dbx");
      loaded_ = pack.Loaded();
      CREATEINSTRUMENTSFROMPACK(pack);
    }
    // Copied into a string now, because the temporary folder's object ends with this function
    // while the tests run later.
    log_ = cvntest::ReadBytes(tmp.Path() + "log.txt");
    if (own)
      delete DebugMonitor;
    else
      DebugMonitor->LogFile = previous;
  }
  static void TearDownTestSuite() { FREEINSTRUMENTS(); }

  // Searches the children in order and returns the first with this ID. The result is null when
  // there is none, or when the node found is not a TCvnInstrument.
  static TCvnInstrument* byId(const std::string& id) {
    for (TXMLNode* child : INSTRUMENTS->Children())
      if (child->VAL("ID") == id) return dynamic_cast<TCvnInstrument*>(child);
    return nullptr;
  }

  // How many languages the built-in tables translate an English text into.
  static size_t translations(const std::string& english) {
    // Each \x01 byte in a record counts as one language. The sum runs over every table and every
    // row with this key, so a missing text gives 0 and a text listed twice with 15 languages gives
    // 30; a check for exactly 15 catches both.
    size_t languages = 0;
    for (const TBuiltinTable* table : BUILTINTABLES())
      for (size_t i = 0; i < table->Count; ++i)
        if (english == table->Rows[i].Key)
          for (const char* c = table->Rows[i].Record; *c; ++c) languages += *c == '\x01';
    return languages;
  }

  // Static because SetUpTestSuite runs before any fixture object exists; inline lets the class
  // define them in place.
  static inline bool loaded_ = false;
  static inline std::string log_;
};

TEST_F(Shipped, BothDocumentsParse) {
  ASSERT_TRUE(loaded_);
  // Parse errors do not stop the loading visibly, so they are looked for in the log text; it is
  // printed whole when one is found.
  EXPECT_EQ(log_.find("ERROR"), std::string::npos) << log_;
  ASSERT_NE(INSTRUMENTS, nullptr);
  EXPECT_EQ(INSTRUMENTS->Name, "StandardInstruments");
  for (const char* file : {"instruments.xml", "guitar_tunings.xml"}) {
    // These are the source documents, not the copies in the pack: they must use plain line feeds
    // and end with one.
    const std::string text =
        cvntest::ReadBytes(std::string(CVN_SOURCE_DIR) + "/resources/pack/instruments/" + file);
    EXPECT_EQ(text.find('\r'), std::string::npos) << file;
    EXPECT_EQ(text.back(), '\n') << file;
  }
}

TEST_F(Shipped, EntriesInOrder) {
  ASSERT_NE(INSTRUMENTS, nullptr);
  const std::vector<std::string> expected = {
      "Guitar_Classical", "Guitar_Steel", "Guitar_Electric", "Guitar_7",      "Bass_4",
      "Bass_5",           "Bass_Fretless", "Ukulele",        "Mandolin",      "Banjo_5",
      "Banjo_Tenor",      "Fiddle",       "Piano",           "Flute",         "Trumpet_Bb",
      "Sax_Alto",         "Sax_Tenor",    "Voice_Soprano",   "Voice_Alto",    "Voice_Tenor",
      "Voice_Bass"};
  TInstrumentList list;
  INSTRUMENTS->FILLLIST(list, icAll);
  // Comparing whole lists catches a missing, an extra and a misplaced entry alike.
  std::vector<std::string> ids;
  for (TCvnInstrument* instrument : list) ids.push_back(instrument->VAL("ID"));
  EXPECT_EQ(ids, expected);
}

TEST_F(Shipped, EveryEntryIsComplete) {
  ASSERT_NE(INSTRUMENTS, nullptr);
  // regex_match needs the whole text to fit, so Wound10 passes through its own alternative while
  // Wound11 and Steel7 fail.
  const std::regex look("(Steel[1-6]|Nylon[1-3]|Wound([1-9]|10))");
  std::set<std::string> names;
  // GETINSTRUMENT returns null past the last entry, which ends the loop, so no count is needed.
  for (int32_t i = 0; TCvnInstrument* instrument = INSTRUMENTS->GETINSTRUMENT(i); ++i) {
    const std::string id = instrument->VAL("ID");
    SCOPED_TRACE(id);
    EXPECT_TRUE(instrument->ISSTANDARD());
    EXPECT_FALSE(instrument->VAL("Name").empty());
    // The insertion reports false for a name already seen, which makes names unique across the
    // catalogue.
    EXPECT_TRUE(names.insert(instrument->VAL("Name")).second);
    EXPECT_FALSE(instrument->VAL("Setup > Type").empty());
    ASSERT_GT(instrument->TUNINGCOUNT(), 0);
    for (int32_t t = 0; t < instrument->TUNINGCOUNT(); ++t) {
      TCvnInstrumentTuning* tuning = instrument->GETTUNINGS(t);
      ASSERT_NE(tuning, nullptr);
      EXPECT_FALSE(tuning->VAL("ID").empty());
      EXPECT_FALSE(tuning->VAL("Name > A").empty());
      if (!instrument->ISFRETBOARD()) {
        // An instrument without a fretboard has a note range instead of strings, so the string
        // checks are skipped for it. The default -1 makes a missing bound fail the range test,
        // since 0 is a valid note.
        const int32_t low = tuning->IVAL("MidiMin", -1), high = tuning->IVAL("MidiMax", -1);
        EXPECT_TRUE(0 <= low && low < high && high <= 127) << low << ".." << high;
        continue;
      }
      TXMLNode* strings = tuning->FINDNODE("Strings", false);
      ASSERT_NE(strings, nullptr);
      EXPECT_EQ(strings->Count(), instrument->STRINGCOUNT()) << tuning->VAL("ID");
      // The typed form reads back to the same notes.
      auto typed = TXMLNode::CREATE<TCvnInstrumentTuning>("Tuning");
      // A round trip: the tuning is written as note text, parsed into an empty tuning, and
      // compared string by string. The error attribute stays empty when the text was understood.
      // Strings count from 1, and only the first course is compared.
      instrument->TUNINGFROMNOTELIST(tuning->MIDINOTELIST(true), typed.get());
      EXPECT_EQ(typed->GETATTRIBUTE("error"), "") << tuning->VAL("ID");
      for (int32_t s = 1; s <= instrument->STRINGCOUNT(); ++s)
        EXPECT_EQ(typed->GETTUNING(s, 1), tuning->GETTUNING(s, 1)) << tuning->VAL("ID") << s;
    }
    // Frets and string looks exist only for fretboard instruments; the range instruments are done
    // at this point.
    if (!instrument->ISFRETBOARD()) continue;
    EXPECT_GT(instrument->FRETCOUNT(), 0);
    for (int32_t s = 1; s <= instrument->STRINGCOUNT(); ++s) {
      const std::string path = "Skins > Skin > Strings > S" + std::to_string(s);
      EXPECT_TRUE(std::regex_match(instrument->VAL(path + " > S1"), look)) << s;
      // A second string per course needs a look of its own, as on the mandolin with its two
      // courses.
      if (instrument->STRINGCOURSES() > 1) {
        EXPECT_TRUE(std::regex_match(instrument->VAL(path + " > S2"), look)) << s;
      }
    }
  }
}

TEST_F(Shipped, SixStringGuitarsShareEightTunings) {
  ASSERT_NE(INSTRUMENTS, nullptr);
  TCvnInstrument* classical = byId("Guitar_Classical");
  ASSERT_NE(classical, nullptr);
  ASSERT_EQ(classical->TUNINGCOUNT(), 8);
  EXPECT_EQ(classical->GETTUNING()->NOTELIST(true), "E2 A2 D3 G3 B3 E4  &ndash; Standard");
  // Comparing the source text of the whole node covers names, IDs and order as well as the notes.
  const std::string tunings = classical->FINDNODE("Tunings", false)->GETSOURCE();
  for (const char* id : {"Guitar_Steel", "Guitar_Electric"}) {
    TCvnInstrument* other = byId(id);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->STRINGCOUNT(), 6);
    EXPECT_EQ(other->FINDNODE("Tunings", false)->GETSOURCE(), tunings) << id;
  }
  std::vector<std::string> notes;
  // MIDINOTELIST gives the notes alone, whereas NOTELIST above appends the tuning's name.
  for (int32_t t = 0; t < 8; ++t) notes.push_back(classical->GETTUNINGS(t)->MIDINOTELIST(true));
  EXPECT_EQ(notes, (std::vector<std::string>{"E2 A2 D3 G3 B3 E4", "D2 A2 D3 G3 B3 E4",
                                             "Eb2 Ab2 Db3 Gb3 Bb3 Eb4", "D2 G2 C3 F3 A3 D4",
                                             "C2 G2 C3 F3 A3 D4", "D2 G2 D3 G3 B3 D4",
                                             "D2 A2 D3 Gb3 A3 D4", "D2 A2 D3 G3 A3 D4"}));

  // The classical guitar is the default one.
  auto expected = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  // Builds the default guitar in code and compares four of its parts as source text, so a change
  // to either the catalogue or DEFAULTGUITAR has to be made in both. Tunings are not among the
  // compared parts.
  expected->DEFAULTGUITAR(19);
  for (const char* part : {"ID", "Name", "Setup", "Skins"})
    EXPECT_EQ(classical->FINDNODE(part, false)->GETSOURCE(), expected->FINDNODE(part, false)->GETSOURCE())
        << part;
}

// The notes run from the highest string number down to string 1, which is not always from low to
// high: the banjo's list starts with D4, its fifth string. The piano shows its range instead, from
// A0 to C8.
TEST_F(Shipped, FirstTunings) {
  ASSERT_NE(INSTRUMENTS, nullptr);
  struct Case {
    const char* id;
    const char* notes;
    int tunings;
  } cases[] = {
      {"Guitar_7", "B1 E2 A2 D3 G3 B3 E4", 2}, {"Bass_4", "E1 A1 D2 G2", 2},
      {"Bass_5", "B0 E1 A1 D2 G2", 2},         {"Bass_Fretless", "E1 A1 D2 G2", 1},
      {"Ukulele", "G4 C4 E4 A4", 3},           {"Mandolin", "G3 D4 A4 E5", 1},
      {"Banjo_5", "D4 D3 G3 B3 D4", 2},        {"Banjo_Tenor", "C3 G3 D4 A4", 2},
      {"Fiddle", "G3 D4 A4 E5", 2},            {"Piano", "A0 - C8", 1},
  };
  for (const Case& c : cases) {
    TCvnInstrument* instrument = byId(c.id);
    ASSERT_NE(instrument, nullptr) << c.id;
    EXPECT_EQ(instrument->GETTUNING()->MIDINOTELIST(true), c.notes) << c.id;
    EXPECT_EQ(instrument->TUNINGCOUNT(), c.tunings) << c.id;
  }
  // GETTUNINGS counts from 0, so index 1 is the second tuning and index 2 the third.
  EXPECT_EQ(byId("Banjo_5")->GETTUNINGS(1)->MIDINOTELIST(true), "D4 C3 G3 C4 D4");
  EXPECT_EQ(byId("Ukulele")->GETTUNINGS(2)->MIDINOTELIST(true), "A4 D4 Gb4 B4");
  EXPECT_TRUE(byId("Bass_Fretless")->FRETLESS());
  EXPECT_TRUE(byId("Fiddle")->FRETLESS());
  EXPECT_TRUE(byId("Piano")->ISPIANO());
}

TEST_F(Shipped, BanjoDroneAndMandolinCourses) {
  ASSERT_NE(INSTRUMENTS, nullptr);
  TCvnInstrumentTuning* banjo = byId("Banjo_5")->GETTUNING();
  // The drone string starts at the fifth fret. Its tuning is stored as if it ran the full length,
  // D4 or 62, and adding the 5 frets gives the sounding 67.
  EXPECT_EQ(banjo->IVAL("Strings > S5 > Fret0", 0), 5);
  EXPECT_EQ(banjo->GETTUNING(5, 1) + 5, 67) << "the drone is g4";
  for (int32_t s = 1; s <= 4; ++s) EXPECT_EQ(banjo->IVAL("Strings > S" + std::to_string(s) + " > Fret0", 0), 0);

  TCvnInstrument* mandolin = byId("Mandolin");
  EXPECT_EQ(mandolin->STRINGCOURSES(), 2);
  // Both strings of a course are tuned in unison, so course 2 repeats the note of course 1.
  for (int32_t s = 1; s <= 4; ++s)
    EXPECT_EQ(mandolin->GETTUNING()->GETTUNING(s, 2), mandolin->GETTUNING()->GETTUNING(s, 1));
}

TEST_F(Shipped, RangeInstruments) {
  ASSERT_NE(INSTRUMENTS, nullptr);
  struct Case {
    const char* id;
    const char* type;
    int low, high, offset;
    const char* key;
    int patch;
  } cases[] = {
      {"Piano", "Keyboard", 21, 108, 0, "C", 0},
      {"Flute", "Wind", 60, 96, 0, "C", 73},
      {"Trumpet_Bb", "Wind", 54, 82, -2, "Bb", 56},
      {"Sax_Alto", "Wind", 58, 89, -9, "Eb", 65},
      {"Sax_Tenor", "Wind", 58, 89, -14, "Bb", 66},
      {"Voice_Soprano", "Voice", 60, 81, 0, "C", 52},
      {"Voice_Alto", "Voice", 53, 74, 0, "C", 52},
      {"Voice_Tenor", "Voice", 48, 69, 0, "C", 52},
      {"Voice_Bass", "Voice", 40, 64, 0, "C", 52},
  };
  for (const Case& c : cases) {
    TCvnInstrument* instrument = byId(c.id);
    ASSERT_NE(instrument, nullptr) << c.id;
    TCvnInstrumentTuning* tuning = instrument->GETTUNING();
    EXPECT_EQ(instrument->VAL("Setup > Type"), c.type) << c.id;
    EXPECT_EQ(tuning->IVAL("MidiMin", -1), c.low) << c.id;
    EXPECT_EQ(tuning->IVAL("MidiMax", -1), c.high) << c.id;
    // Here 0 is a real value, so the default is 99, which no row expects: a missing Offset then
    // fails instead of passing as 0. The two saxophones share one range and differ in offset and
    // key.
    EXPECT_EQ(tuning->IVAL("Offset", 99), c.offset) << c.id;
    EXPECT_EQ(tuning->VAL("Key"), c.key) << c.id;
    EXPECT_EQ(instrument->DEFAULTPATCH(), c.patch) << c.id;
  }
}

// Every tuning the catalogue ships is named in the interface language: each
// name has a row with all fifteen languages in the built-in tables, and the
// Instruments list and the pages show it so; a user's own tuning keeps the
// name the user gave it.
TEST_F(Shipped, TuningNamesShowInTheInterfaceLanguage) {
  ASSERT_NE(INSTRUMENTS, nullptr);
  std::set<std::string> names;
  for (TXMLNode* child : INSTRUMENTS->Children())
    if (auto* instrument = dynamic_cast<TCvnInstrument*>(child))
      for (int32_t t = 0; t < instrument->TUNINGCOUNT(); ++t)
        names.insert(instrument->GETTUNINGS(t)->VAL("Name > A"));
  // Guards the loop below, which would pass without checking anything if no names were collected.
  ASSERT_GE(names.size(), 15u);
  for (const std::string& name : names)
    EXPECT_EQ(translations(name), 15u) << "the tuning name \"" << name << "\"";

  // The string system is a global that this test sets up and deletes itself, so none may be left
  // from an earlier test.
  ASSERT_EQ(THEAPPSTRINGS, nullptr);
  REGISTERBUILTINTABLES();
  // The languages offered are listed here by two-letter codes, while _S_LANGUAGE_SET below takes
  // three-letter ones.
  _S_SYSTEM_INIT(nullptr, nullptr, "", "en,de,ar", 0);
  TCvnInstrument* classical = byId("Guitar_Classical");
  TCvnInstrument* ukulele = byId("Ukulele");
  ASSERT_TRUE(classical && ukulele);
  TCvnInstrumentTuning* halfDown = classical->GETTUNINGS(2);
  TCvnInstrumentTuning* lowG = ukulele->GETTUNINGS(1);
  ASSERT_TRUE(halfDown && lowG);
  // The stored name stays English in every language. It is the key under which the translation is
  // found; only the display methods translate it.
  ASSERT_EQ(halfDown->VAL("Name > A"), "Half step down");
  ASSERT_EQ(lowG->VAL("Name > A"), "Low G");
  // The user's own tuning of the same name.
  auto own = TXMLNode::CREATE<TCvnInstrumentTuning>("tuning.x1");
  // The copy takes over the name and notes but must still count as custom, as that decides whether
  // the name is translated.
  own->COPYFROM(halfDown);
  ASSERT_TRUE(own->ISCUSTOM());
  struct Case {
    const char* language;
    std::string halfDown, lowG;
  };
  for (const Case& c : {Case{"eng", "Half step down", "Low G"}, Case{"deu", "Halbton tiefer", "Tiefes G"},
                        Case{"ara", "\u062E\u0641\u0636 \u0646\u0635\u0641 \u062F\u0631\u062C\u0629",
                             "\u0648\u062A\u0631 G \u0645\u0646\u062E\u0641\u0636"}}) {
    // The language changes while the same tuning objects live on, so a name kept from an earlier
    // call would fail in the next round.
    _S_LANGUAGE_SET(c.language);
    EXPECT_EQ(halfDown->DISPLAYNAME(), c.halfDown) << c.language;
    // With false the name follows a plain hyphen, with true the HTML entity for a dash. The note
    // names stay the same in all three languages.
    EXPECT_EQ(halfDown->NOTELIST(false), "Eb2 Ab2 Db3 Gb3 Bb3 Eb4  - " + c.halfDown) << c.language;
    EXPECT_EQ(lowG->NOTELIST(true), "G3 C4 E4 A4  &ndash; " + c.lowG) << c.language;
    // A custom tuning keeps its stored name and is marked with a star, even where the tables hold
    // a translation of the same text.
    EXPECT_EQ(own->NOTELIST(false), "Eb2 Ab2 Db3 Gb3 Bb3 Eb4  - Half step down *") << c.language;
  }
  // Ends the string system again; the next test asserts that the global is null before it starts
  // its own.
  delete THEAPPSTRINGS;
}

// Every instrument the catalogue ships is named in the interface language
// too: each name has a row with all fifteen languages, and the name, the
// list's name and the description show it so; a user's own instrument
// keeps the name the user gave it.
TEST_F(Shipped, InstrumentNamesShowInTheInterfaceLanguage) {
  ASSERT_NE(INSTRUMENTS, nullptr);
  std::set<std::string> names;
  for (TXMLNode* child : INSTRUMENTS->Children())
    if (auto* instrument = dynamic_cast<TCvnInstrument*>(child))
      names.insert(instrument->VAL("Name"));
  // The catalogue has 21 entries with distinct names, so this bound mainly makes sure that the
  // loop below has names to check.
  ASSERT_GE(names.size(), 20u);
  for (const std::string& name : names)
    EXPECT_EQ(translations(name), 15u) << "the instrument name \"" << name << "\"";

  ASSERT_EQ(THEAPPSTRINGS, nullptr);
  REGISTERBUILTINTABLES();
  _S_SYSTEM_INIT(nullptr, nullptr, "", "en,de,ja", 0);
  TCvnInstrument* classical = byId("Guitar_Classical");
  ASSERT_NE(classical, nullptr);
  ASSERT_EQ(classical->VAL("Name"), "Guitar (classical)");
  auto own = TXMLNode::CREATE<TCvnInstrument>("instrument.x1");
  // The same name under a custom instrument: the tables know the text, yet it must not be
  // translated.
  own->COPYFROM(classical);
  ASSERT_TRUE(own->ISCUSTOM());
  struct Case {
    const char* language;
    std::string name;
  };
  for (const Case& c : {Case{"eng", "Guitar (classical)"}, Case{"deu", "Gitarre (klassisch)"},
                        Case{"jap", "\u30AE\u30BF\u30FC (\u30AF\u30E9\u30B7\u30C3\u30AF)"}}) {
    _S_LANGUAGE_SET(c.language);
    EXPECT_EQ(classical->DISPLAYNAME(), c.name) << c.language;
    // For a shipped instrument NAMEA equals the display name; the star is added only for a custom
    // one, as the check on own shows.
    EXPECT_EQ(classical->NAMEA(), c.name) << c.language;
    std::vector<std::string> lines;
    classical->HTML(lines);
    // Asserted because the next line reads the first entry, which does not exist in an empty list.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(c.name), std::string::npos) << lines[0];
    EXPECT_EQ(own->NAMEA(), "Guitar (classical) *") << c.language;
  }
  delete THEAPPSTRINGS;
}

}  // namespace
