/*
 * Builds instrument and tuning nodes by hand, from XML text or with DEFAULTGUITAR, and checks the
 * values, texts and lists read from them. Nodes are reached by paths such as Setup > Type: FOCN
 * creates what is missing, while FINDNODE with false only looks. A tuning holds its strings as S1,
 * S2 and so on, and printed note lists run the other way round, with S1 last. The catalogue tests
 * share the global INSTRUMENTS, which CREATEINSTRUMENTS fills once and FREEINSTRUMENTS empties
 * again.
 */
#include "instruments/cvn_instrument.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/appdebug.h"
#include "platform/gui/gui_screen.h"
#include "tests/instruments/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using cvntest::LogCapture;

// Counts the message dialogs, answering OK.
class DialogCounter {
public:
  // The answerer captures this, so the object has to stay in place while it is installed; the
  // destructor takes the hook away before the captured pointer goes stale.
  DialogCounter() {
    platform::SetDialogAnswerer([this](const TMessageDialog& dialog) {
      texts.push_back(dialog.Text());
      return static_cast<int32_t>(mrOk);
    });
  }
  ~DialogCounter() { platform::SetDialogAnswerer(nullptr); }
  std::vector<std::string> texts;
};

std::unique_ptr<TCvnInstrument> guitar(int frets = 19) {
  auto instrument = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  instrument->DEFAULTGUITAR(frets);
  return instrument;
}

std::unique_ptr<TCvnInstrument> withStrings(int count) {
  auto instrument = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  instrument->FOCN("Setup > Type")->SETVALUE("Fretboard");
  instrument->FOCN("Setup > StringCount")->SETIVALUE(count);
  return instrument;
}

// Notes come in child order, S1 first. A string without a MIDI value shows as -1 instead of being
// skipped, so the count still matches.
std::vector<int> stringNotes(TXMLNode* tuning) {
  std::vector<int> notes;
  for (TXMLNode* s : tuning->FOCN("Strings")->Children()) notes.push_back(s->IVAL("N1 > MIDI", -1));
  return notes;
}

// The catalogue is global: every test that makes one frees it.
class Catalogue : public ::testing::Test {
protected:
  // Runs even when an ASSERT leaves the test early. Without it the next CREATEINSTRUMENTS would
  // find a catalogue already there and keep the old one.
  void TearDown() override { FREEINSTRUMENTS(); }
};

// ------------------------------------------------------------ typed tunings

TEST(TypedTuning, Table) {
  // The last note typed becomes S1: E2 A2 D3 G3 B3 E4 stores 64 in S1 and 40 in S6. A wrong number
  // of notes is reported but still stores all six, while a bad note ends the reading and keeps
  // those before it.
  struct Case {
    int strings;
    const char* text;
    std::vector<int> notes;  // S1 first
    const char* error;
  } cases[] = {
      {6, "E2 A2 D3 G3 B3 E4", {64, 59, 55, 50, 45, 40}, ""},
      {4, "E2 A2 D3 G3 B3 E4", {64, 59, 55, 50, 45, 40},
       "You specified 6 strings, but 4 strings are needed."},
      {6, "Eb2 Ab2 Db3 Gb3 Bb3 Eb4", {63, 58, 54, 49, 44, 39}, ""},
      {1, "C#3", {49}, ""},
      {1, "do4", {60}, ""},
      {2, "Sib3\tsol3", {55, 58}, ""},
      {1, "G9", {127}, ""},
      {6, "E2 A", {40}, "Invalid note #2"},
      {6, "E2 ", {40}, "Invalid note #2"},
      {6, "E2  A2", {40}, "Invalid note #2"},
      {6, "Ti4", {}, "Invalid note #1"},
      {6, "G#9", {}, "Invalid note #1"},
      {6, "b3", {}, "Invalid note #1"},
      {6, "C-1", {}, "Invalid note #1"},
      {6, "", {}, "Invalid note #1"},
  };
  // The text is split at single blanks, so a double blank or one at the end makes an empty second
  // note. An octave is required, which is why A alone fails. G9 is MIDI 127, the highest note; G#9
  // would be 128 and is refused.
  for (const Case& c : cases) {
    auto instrument = withStrings(c.strings);
    auto target = TXMLNode::CREATE("target");
    // A leftover child shows that the target is emptied first, also when the text turns out to be
    // invalid.
    target->FOCN("old")->SETVALUE("gone");
    instrument->TUNINGFROMNOTELIST(c.text, target.get());
    EXPECT_EQ(target->GETATTRIBUTE("error"), c.error) << c.text;
    EXPECT_EQ(stringNotes(target.get()), c.notes) << c.text;
    EXPECT_EQ(target->FINDNODE("old", false), nullptr) << c.text;
    const auto& strings = target->FOCN("Strings")->Children();
    for (size_t i = 0; i < strings.size(); ++i)
      EXPECT_EQ(strings[i]->Name, "S" + std::to_string(i + 1)) << c.text;
  }
}

TEST(TypedTuning, MidiNoteListReadsBack) {
  auto instrument = withStrings(6);
  for (const char* text : {"E2 A2 D3 G3 B3 E4", "Eb2 Ab2 Db3 Gb3 Bb3 Eb4", "D2 A2 D3 F#3 A3 D4"}) {
    auto tuning = TXMLNode::CREATE<TCvnInstrumentTuning>("Tuning");
    instrument->TUNINGFROMNOTELIST(text, tuning.get());
    auto again = TXMLNode::CREATE<TCvnInstrumentTuning>("Tuning");
    instrument->TUNINGFROMNOTELIST(tuning->MIDINOTELIST(true), again.get());
    EXPECT_EQ(again->GETATTRIBUTE("error"), "");
    // Compares MIDI numbers and not texts, since F#3 may come back spelled as Gb3 and still be the
    // same note, 54.
    EXPECT_EQ(stringNotes(again.get()), stringNotes(tuning.get())) << text;
  }
}

// ------------------------------------------------------------ texts

TEST(TuningTexts, StringsAndRanges) {
  auto instrument = guitar();
  TCvnInstrumentTuning* standard = instrument->GETTUNING();
  ASSERT_NE(standard, nullptr);
  // With true the dash is an HTML entity, with false a plain hyphen. In MIDINOTELIST the flag
  // decides whether blanks separate the notes.
  EXPECT_EQ(standard->NOTELIST(true), "E2 A2 D3 G3 B3 E4  &ndash; Standard");
  EXPECT_EQ(standard->NOTELIST(false), "E2 A2 D3 G3 B3 E4  - Standard");
  EXPECT_EQ(standard->MIDINOTELIST(true), "E2 A2 D3 G3 B3 E4");
  EXPECT_EQ(standard->MIDINOTELIST(false), "E2A2D3G3B3E4");

  // Fewer than two strings count as a range: MIDI 21 to 108 is printed as A0 - C8, and the 40
  // stored in S1 does not show. The star comes from the node name tuning.r1, which marks the
  // tuning as the user's own.
  for (int strings : {0, 1}) {
    auto range = TXMLNode::CREATE<TCvnInstrumentTuning>("tuning.r1");
    range->FOCN("MidiMin")->SETIVALUE(21);
    range->FOCN("MidiMax")->SETIVALUE(108);
    if (strings) range->FOCN("Strings > S1 > N1 > MIDI")->SETIVALUE(40);
    EXPECT_EQ(range->NOTELIST(true), "A0 - C8 *") << strings;
    EXPECT_EQ(range->MIDINOTELIST(true), "A0 - C8") << strings;
    EXPECT_EQ(range->MIDINOTELIST(false), "A0-C8") << strings;
  }
}

// HTML appends, so the line put in first has to survive. The node name Instrument is not a custom
// one, so there are no links to delete or modify it.
TEST(InstrumentTexts, DefaultGuitarDescription) {
  auto instrument = guitar();
  std::vector<std::string> lines{"before"};
  instrument->HTML(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "before",
                       "<h3>Instrument: Guitar (classical)</h3>",
                       "<p>TUNING: E2 A2 D3 G3 B3 E4  &ndash; Standard",
                       "<p>STRINGS: 6",
                       "<p>FRETS: 19",
                       "<p><a href=CMD_NEW_TUNING:>Create a new tuning for this instrument</a>",
                       "<p><a href=CMD_NEW_INSTRU:>Create a new custom instrument.</a>",
                   }));
}

TEST(InstrumentTexts, OwnNamesShowAsText) {
  auto own = TXMLNode::CREATE<TCvnInstrument>("instrument.x2");
  own->COPYFROM(guitar().get());
  own->FOCN("Name")->SETVALUE("<b>x</b>");
  TCvnInstrumentTuning* tuning = own->GETTUNING();
  ASSERT_NE(tuning, nullptr);
  tuning->FOCN("Name > A")->SETVALUE("a&<i>");
  std::vector<std::string> lines;
  own->HTML(lines);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "<h3>Instrument: &lt;b&gt;x&lt;/b&gt;</h3>");
  EXPECT_EQ(lines[1], "<p>TUNING: E2 A2 D3 G3 B3 E4  &ndash; a&amp;&lt;i&gt;");
  // The plain form, for dialogs, stays as typed.
  EXPECT_EQ(tuning->NOTELIST(false), "E2 A2 D3 G3 B3 E4  - a&<i>");
}

TEST(InstrumentTexts, OwnInstrumentWithOwnTuning) {
  auto own = TXMLNode::CREATE<TCvnInstrument>("instrument.x1");
  own->COPYFROM(guitar().get());
  own->FOCN("Name")->SETVALUE("Lute");
  TXMLNode* tuning = own->FOCN("Tunings")->ADDNEWNODE("tuning.t7");
  // ADDNEWNODE picks the class from the node name; this check is what makes the static_cast
  // further down valid.
  ASSERT_NE(dynamic_cast<TCvnInstrumentTuning*>(tuning), nullptr);
  tuning->FOCN("Name > A")->SETVALUE("Mine");
  // S1 to S6 get 41 to 46, so the printed list starts with S6, Bb2, and falls to S1, F2.
  for (int s = 1; s <= 6; ++s)
    tuning->FOCN("Strings > S" + std::to_string(s) + " > N1 > MIDI")->SETIVALUE(40 + s);
  // Without this call GETTUNING would answer the first tuning, the standard one copied from the
  // guitar.
  own->SETTUNING(static_cast<TCvnInstrumentTuning*>(tuning));
  std::vector<std::string> lines;
  own->HTML(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "<h3>Instrument: Lute</h3>",
                       "<p>TUNING: Bb2 A2 Ab2 G2 Gb2 F2  &ndash; Mine *",
                       "<p>STRINGS: 6",
                       "<p>FRETS: 19",
                       "<p><a href=CMD_DEL_TUNING:>Delete this custom tuning</a>",
                       "<p><a href=CMD_DEL_INSTRU:>Delete this custom instrument</a>",
                       "<p><a href=CMD_MOD_INSTRU:>Modify this custom instrument</a>",
                       "<p><a href=CMD_NEW_INSTRU:>Create a new custom instrument.</a>",
                   }));
  EXPECT_TRUE(own->ISCUSTOM());
  EXPECT_EQ(own->NAMEA(), "Lute *");
  EXPECT_EQ(own->NAMEW(), u"Lute *");
}

TEST(InstrumentTexts, RangeInstrument) {
  auto flute = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  flute->SETSOURCE(
      "<Instrument><Name>Flute</Name><Setup><Type>Wind</Type></Setup><Tunings><Tuning>"
      "<MidiMin>60</MidiMin><MidiMax>96</MidiMax></Tuning></Tunings></Instrument>");
  std::vector<std::string> lines;
  flute->HTML(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "<h3>Instrument: Flute</h3>",
                       "<p>RANGE: C4 - C7",
                       "<p><a href=CMD_NEW_INSTRU:>Create a new custom instrument.</a>",
                   }));
  EXPECT_EQ(flute->GETTUNING()->GETTUNING(1, 1), 60);
}

// ------------------------------------------------------------ set-up values

TEST(InstrumentSetup, ValuesAndDefaults) {
  auto plain = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  EXPECT_EQ(plain->STRINGCOUNT(), 0);
  EXPECT_EQ(plain->FRETCOUNT(), 0);
  EXPECT_EQ(plain->DEFAULTPATCH(), 0);
  EXPECT_EQ(plain->DOTSPOSITION(), "");
  EXPECT_EQ(plain->STRINGCOURSES(), 1);
  EXPECT_FALSE(plain->FRETLESS());
  EXPECT_FALSE(plain->ISCUSTOM());
  EXPECT_TRUE(plain->ISNONFRETBOARD());
  EXPECT_EQ(plain->GETTUNING(), nullptr);
  EXPECT_EQ(plain->TUNINGCOUNT(), 0);
  // The getters above must look without creating. If one of them used FOCN, a Setup node would be
  // found here.
  EXPECT_EQ(plain->Count(), 0) << "reading creates nothing";

  // A star in StringDouble means two strings to a course and wins over StringCourses. Other text
  // there has no effect, so x leaves the default of 1.
  struct Course {
    const char* doubled;
    const char* courses;
    int expected;
  } courses[] = {{"*", "3", 2}, {"*", "", 2}, {"", "3", 3}, {"x", "", 1}};
  for (const Course& c : courses) {
    auto instrument = TXMLNode::CREATE<TCvnInstrument>("Instrument");
    if (*c.doubled) instrument->FOCN("Setup > StringDouble")->SETVALUE(c.doubled);
    if (*c.courses) instrument->FOCN("Setup > StringCourses")->SETVALUE(c.courses);
    EXPECT_EQ(instrument->STRINGCOURSES(), c.expected) << c.doubled << "/" << c.courses;
  }

  // Types are compared with their letter case, so fretboard in small letters is no fretboard.
  // ISNONFRETBOARD holds for whatever is neither Fretboard nor Keyboard, a missing type included.
  struct Kind {
    const char* type;
    bool piano, fretboard, wind, voice, nonFretboard;
  } kinds[] = {
      {"Fretboard", false, true, false, false, false}, {"Keyboard", true, false, false, false, false},
      {"Wind", false, false, true, false, true},       {"Voice", false, false, false, true, true},
      {"fretboard", false, false, false, false, true},
  };
  for (const Kind& k : kinds) {
    auto instrument = TXMLNode::CREATE<TCvnInstrument>("Instrument");
    instrument->FOCN("Setup > Type")->SETVALUE(k.type);
    EXPECT_EQ(instrument->ISPIANO(), k.piano) << k.type;
    EXPECT_EQ(instrument->ISFRETBOARD(), k.fretboard) << k.type;
    EXPECT_EQ(instrument->ISWIND(), k.wind) << k.type;
    EXPECT_EQ(instrument->ISVOICE(), k.voice) << k.type;
    EXPECT_EQ(instrument->ISNONFRETBOARD(), k.nonFretboard) << k.type;
  }

  auto archi = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  archi->SETSOURCE(
      "<I><Setup><SubType>Archi</SubType><BlackWood>1</BlackWood><Fretless>1</Fretless>"
      "</Setup></I>");
  EXPECT_TRUE(archi->ISARCHI());
  EXPECT_TRUE(archi->ISBLACKWOOD());
  EXPECT_TRUE(archi->FRETLESS());

  int32_t line = 0, octaveLine = 0, gap = 0;
  archi->CALCFRETLESSMETRICS(500, line, octaveLine, gap);
  EXPECT_EQ(std::vector<int>({line, octaveLine, gap}), std::vector<int>({1, 1, 2}));
}

TEST(InstrumentSetup, DefaultGuitar) {
  auto instrument = guitar(22);
  EXPECT_EQ(instrument->VAL("ID"), "Guitar_Classical");
  EXPECT_EQ(instrument->FRETCOUNT(), 22);
  EXPECT_EQ(instrument->STRINGCOUNT(), 6);
  EXPECT_EQ(instrument->DEFAULTPATCH(), 24);
  // The dots are not cut to the fret count: 24 is listed on a neck of 22 frets.
  EXPECT_EQ(instrument->DOTSPOSITION(), "3,5,7,9,12,15,17,19,21,24");
  EXPECT_EQ(instrument->VAL("Skins > Skin > Strings > S4 > S1"), "Wound3");
  EXPECT_EQ(instrument->VAL("Skins > Skin > Dots > Side > BgColor"), "Round");
  TCvnInstrumentTuning* tuning = instrument->GETTUNING();
  ASSERT_NE(tuning, nullptr);
  EXPECT_EQ(tuning->GETATTRIBUTE("Comments"), "Standard");
  EXPECT_NE(tuning->FINDNODE("Strings > S1 > N1 > Acc", false), nullptr);
  EXPECT_EQ(tuning->FINDNODE("Strings > S2 > N1 > Acc", false), nullptr);
  EXPECT_EQ(tuning->MYINSTRUMENT(), instrument.get());
  // A second call replaces everything.
  instrument->FOCN("extra");
  instrument->DEFAULTGUITAR(19);
  EXPECT_EQ(instrument->FINDNODE("extra", false), nullptr);
  EXPECT_EQ(instrument->GETSOURCE(), guitar(19)->GETSOURCE());
}

// ------------------------------------------------------------ tunings and classes

TEST(Classes, ChosenByNameAndPlace) {
  // The class of a node follows from its name and its place. A child of Tunings becomes a tuning
  // whatever it is called, as x shows, and a name such as tuning.ab makes one outside a list too.
  // Strings and Other stay plain nodes, yet a Tunings below Other is still recognised.
  auto catalogue = TXMLNode::CREATE<TCvnInstruments>("c");
  catalogue->SETSOURCE(
      "<c><Instrument><Tunings><Tuning><Strings/></Tuning><x/></Tunings><tuning.ab/>"
      "<Other><Tunings><TUNING/></Tunings></Other></Instrument><instrument.u1/></c>");
  TCvnInstrument* instrument = catalogue->GETINSTRUMENT(0);
  ASSERT_NE(instrument, nullptr);
  // Index -1 stands for the last instrument, and an index past the end gives null.
  EXPECT_NE(catalogue->GETINSTRUMENT(-1), nullptr);
  EXPECT_EQ(catalogue->GETINSTRUMENT(-1)->Name, "instrument.u1");
  EXPECT_EQ(catalogue->GETINSTRUMENT(2), nullptr);
  TXMLNode* tunings = instrument->FINDNODE("Tunings", false);
  EXPECT_EQ(tunings->CLASSNAME(), "TCvnTunings");
  EXPECT_EQ(tunings->Items(0)->CLASSNAME(), "TCvnInstrumentTuning");
  EXPECT_EQ(tunings->Items(1)->CLASSNAME(), "TCvnInstrumentTuning");
  EXPECT_EQ(tunings->Items(0)->FINDNODE("Strings", false)->CLASSNAME(), "TXMLNode");
  EXPECT_EQ(instrument->FINDNODE("tuning.ab", false)->CLASSNAME(), "TCvnInstrumentTuning");
  EXPECT_EQ(instrument->FINDNODE("Other > Tunings", false)->CLASSNAME(), "TCvnTunings");
  EXPECT_EQ(instrument->FINDNODE("Other", false)->CLASSNAME(), "TXMLNode");
  EXPECT_EQ(instrument->CLASSNAME(), "TCvnInstrument");
  EXPECT_EQ(catalogue->CLASSNAME(), "TCvnInstruments");

  // A catalogue's deeper "tuning" below a "tunings", in any letter case.
  auto user = TXMLNode::CREATE<TCvnInstruments>("instruments");
  user->SETSOURCE("<instruments><a><b><TUNINGS><tuning/></TUNINGS></b></a></instruments>");
  // At this depth the list itself stays a plain node; its tuning child gets the special class all
  // the same.
  EXPECT_EQ(user->FINDNODE("a > b > TUNINGS", false)->CLASSNAME(), "TXMLNode");
  EXPECT_EQ(user->FINDNODE("a > b > TUNINGS > tuning", false)->CLASSNAME(), "TCvnInstrumentTuning");

  // The user's own list of tunings.
  auto own = TXMLNode::CREATE<TCvnTunings>("tunings");
  own->SETSOURCE("<tunings><tuning.t1><Strings/></tuning.t1></tunings>");
  ASSERT_NE(own->GETTUNING(0), nullptr);
  EXPECT_EQ(own->GETTUNING(-1), own->GETTUNING(0));
  EXPECT_EQ(own->GETTUNING(1), nullptr);
  EXPECT_TRUE(own->GETTUNING(0)->ISCUSTOM());
  EXPECT_EQ(own->GETTUNING(0)->FINDNODE("Strings", false)->CLASSNAME(), "TXMLNode");
  EXPECT_EQ(own->GETTUNING(0)->MYINSTRUMENT(), nullptr);
}

TEST(Tunings, CurrentTuningFollowsItsNode) {
  auto instrument = guitar();
  TCvnInstrumentTuning* first = instrument->GETTUNING();
  auto* own = dynamic_cast<TCvnInstrumentTuning*>(instrument->FOCN("Tunings")->ADDNEWNODE("tuning.x"));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(instrument->TUNINGCOUNT(), 2);
  instrument->SETTUNING(own);
  EXPECT_EQ(instrument->GETTUNING(), own);
  // The instrument has to notice that its current tuning is gone and fall back to the first one,
  // instead of keeping a pointer to a deleted node.
  own->DELETENODE();
  EXPECT_EQ(instrument->GETTUNING(), first);

  // One of the user's own tunings, kept elsewhere.
  auto userTunings = TXMLNode::CREATE<TCvnTunings>("tunings");
  TCvnInstrumentTuning* elsewhere = userTunings->GETTUNING(0);
  EXPECT_EQ(elsewhere, nullptr);
  elsewhere = dynamic_cast<TCvnInstrumentTuning*>(userTunings->ADDNEWNODE("tuning.y"));
  instrument->SETTUNING(elsewhere);
  EXPECT_EQ(instrument->GETTUNING(), elsewhere);
  // Destroying the whole list takes the tuning with it, which must have the same effect as
  // deleting the node alone.
  userTunings.reset();
  EXPECT_EQ(instrument->GETTUNING(), first);
  instrument->SETTUNING(nullptr);
  EXPECT_EQ(instrument->GETTUNING(), first);
}

TEST(Tunings, OwnInstrumentByHandle) {
  auto userTunings = TXMLNode::CREATE<TCvnTunings>("tunings");
  auto* tuning = dynamic_cast<TCvnInstrumentTuning*>(userTunings->ADDNEWNODE("tuning.z"));
  ASSERT_NE(tuning, nullptr);
  {
    auto instrument = guitar();
    // The tuning does not keep this instrument alive: when the inner block ends, the link reads as
    // null instead of dangling.
    tuning->SETMYINSTRUMENT(instrument.get());
    EXPECT_EQ(tuning->MYINSTRUMENT(), instrument.get());
  }
  EXPECT_EQ(tuning->MYINSTRUMENT(), nullptr);
}

TEST(Tunings, OpenNotesOfCourses) {
  auto mandolin = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  mandolin->SETSOURCE(
      "<Instrument><Setup><Type>Fretboard</Type></Setup><Tunings><Tuning><Strings>"
      "<S1><N1><MIDI>76</MIDI></N1><N2><MIDI>64</MIDI></N2></S1></Strings><MidiMin>5</MidiMin>"
      "</Tuning></Tunings></Instrument>");
  TCvnInstrumentTuning* tuning = mandolin->GETTUNING();
  ASSERT_NE(tuning, nullptr);
  // The arguments are the string and the place within its course, both counted from 1. Place 0
  // reads the first note, and a missing string gives 0.
  EXPECT_EQ(tuning->GETTUNING(1, 1), 76);
  EXPECT_EQ(tuning->GETTUNING(1, 2), 64);
  EXPECT_EQ(tuning->GETTUNING(1, 0), 76);
  EXPECT_EQ(tuning->GETTUNING(2, 1), 0);
  // Once the type is not Fretboard the strings no longer count: the same call now answers MidiMin,
  // 5, instead of 76.
  mandolin->FOCN("Setup > Type")->SETVALUE("Wind");
  EXPECT_EQ(tuning->GETTUNING(1, 1), 5);
}

TEST(Tunings, ForeignChildIsReportedOnce) {
  LogCapture log;
  DialogCounter dialogs;
  auto instrument = guitar();
  TXMLNode* tunings = instrument->FOCN("Tunings");
  // CREATE without a type gives a plain TXMLNode, and ADDNODE keeps that class in spite of the
  // name Tuning, unlike ADDNEWNODE. The node goes in at index 0, which moves the real tuning to
  // index 1.
  tunings->ADDNODE(TXMLNode::CREATE("Tuning"), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(instrument->GETTUNINGS(0), nullptr);
  EXPECT_EQ(instrument->GETTUNINGS(1), instrument->GETTUNINGS(-1));
  EXPECT_EQ(instrument->GETTUNINGS(2), nullptr);
  // Three failed reads give three log lines but one dialog, since the dialog is held back when the
  // same node fails again.
  EXPECT_EQ(dialogs.texts, std::vector<std::string>{"Error tuning not found: TXMLNode"});
  EXPECT_EQ(log.Count("ERROR: Error tuning not found: TXMLNode"), 3) << log.Text();

  // Another foreign node is shown again.
  tunings->ADDNODE(TXMLNode::CREATE("Tuning"), 0);
  EXPECT_EQ(instrument->GETTUNINGS(0), nullptr);
  EXPECT_EQ(dialogs.texts.size(), 2u);
}

TEST(Tunings, LoadCopiesTheInstrumentWithOneTuning) {
  auto source = guitar();
  TXMLNode* second = source->FOCN("Tunings")->ADDNEWNODE("Tuning");
  second->SETATTRIBUTE("Comments", "Drop");
  second->FOCN("Name > A")->SETVALUE("Drop D");
  second->FOCN("Strings > S1 > N1 > MIDI")->SETIVALUE(64);
  second->FOCN("Strings > S2 > N1 > MIDI")->SETIVALUE(38);

  auto copy = TXMLNode::CREATE<TCvnInstrument>("Instrument");
  // With null as the second argument all tunings come along; with a tuning only that one does.
  // LOAD replaces what the copy held before, so the counts do not add up.
  copy->LOAD(source.get(), nullptr);
  EXPECT_EQ(copy->TUNINGCOUNT(), 2);
  copy->LOAD(source.get(), second);
  ASSERT_EQ(copy->TUNINGCOUNT(), 1);
  TCvnInstrumentTuning* tuning = copy->GETTUNING();
  ASSERT_NE(tuning, nullptr);
  EXPECT_EQ(tuning->Name, "Tuning");
  EXPECT_EQ(tuning->MIDINOTELIST(true), "D2 E4");
  EXPECT_EQ(tuning->GETATTRIBUTE("Comments"), "Drop");
  EXPECT_EQ(copy->VAL("Name"), "Guitar (classical)");
  EXPECT_EQ(source->TUNINGCOUNT(), 2);

  // Its own tuning, which the copy replaces, and itself.
  copy->LOAD(source.get(), copy->GETTUNING());
  EXPECT_EQ(copy->GETTUNING()->MIDINOTELIST(true), "D2 E4");
  copy->LOAD(copy.get(), nullptr);
  EXPECT_EQ(copy->TUNINGCOUNT(), 1);
}

// ------------------------------------------------------------ the catalogue

const char* const kCatalogue =
    "<StandardInstruments>\r\n"
    "\t<Instrument><ID>G</ID><Name>Guitar</Name><Setup><Type>Fretboard</Type>"
    "<StringCount>6</StringCount></Setup>\r\n"
    "<GuitarTunings/>\r\n"
    "\t</Instrument>\n"
    "\t<Instrument><ID>P</ID><Setup><Type>Keyboard</Type></Setup></Instrument>\n"
    "\t<Instrument><ID>W</ID><Setup><Type>Wind</Type></Setup></Instrument>\n"
    "\t<Instrument><ID>V</ID><Setup><Type>Voice</Type></Setup></Instrument>\n"
    "\t<Instrument><ID>E</ID><Setup><Type>Fretboard</Type></Setup>\n"
    " <GuitarTunings/>\n"
    "\t</Instrument>\n"
    "</StandardInstruments>";
// These shared tunings take the place of a GuitarTunings line in the catalogue text. That line
// stands there twice: without indentation for instrument G, and after a blank for E, where it is
// left alone.
const char* const kTunings =
    "<Tunings><Tuning><Name><A>Standard</A></Name><Strings><S1><N1><MIDI>64</MIDI></N1></S1>"
    "<S2><N1><MIDI>59</MIDI></N1></S2></Strings></Tuning></Tunings>";

// The IDs are single letters, so the order and content of a list read as one word, such as GPWVE.
std::string ids(const TInstrumentList& list) {
  std::string text;
  for (TCvnInstrument* instrument : list) text += instrument->VAL("ID");
  return text;
}

TEST_F(Catalogue, CreatedOnceWithSharedTunings) {
  EXPECT_EQ(INSTRUMENTS, nullptr);
  CREATEINSTRUMENTS(kCatalogue, kTunings);
  ASSERT_NE(INSTRUMENTS, nullptr);
  const std::string before = INSTRUMENTS->GETSOURCE();
  EXPECT_EQ(INSTRUMENTS->Name, "StandardInstruments");
  TCvnInstrument* first = INSTRUMENTS->GETINSTRUMENT(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->GETTUNING(), nullptr);
  EXPECT_EQ(first->GETTUNING()->MIDINOTELIST(true), "B3 E4");
  EXPECT_TRUE(first->ISSTANDARD());
  // Only the unindented line is replaced.
  TCvnInstrument* last = INSTRUMENTS->GETINSTRUMENT(-1);
  EXPECT_EQ(last->TUNINGCOUNT(), 0);
  EXPECT_NE(last->FINDNODE("GuitarTunings", false), nullptr);

  TCvnInstruments* same = INSTRUMENTS;
  // A second call has no effect while a catalogue exists, even with a different document; it has
  // to be freed before another can be made.
  CREATEINSTRUMENTS("<Other/>", "");
  EXPECT_EQ(INSTRUMENTS, same);
  EXPECT_EQ(INSTRUMENTS->GETSOURCE(), before);

  auto outside = guitar();
  // Standard means belonging to the catalogue; a guitar built outside it does not qualify.
  EXPECT_FALSE(outside->ISSTANDARD());
  FREEINSTRUMENTS();
  EXPECT_EQ(INSTRUMENTS, nullptr);
  // Freeing twice is allowed, as the first call has already set INSTRUMENTS to null.
  FREEINSTRUMENTS();
}

TEST_F(Catalogue, FillList) {
  CREATEINSTRUMENTS(kCatalogue, kTunings);
  // A standard instrument needs both icStandard and a bit for its kind; either one alone finds
  // nothing. Kinds add up, so wind and voice together give WV, and icNonFretboard covers the same
  // two. icAll works without other bits.
  struct Case {
    TInstrumentCategories categories;
    const char* ids;
  } cases[] = {
      {icAll, "GPWVE"},
      {icStandard, ""},
      {icStandard | icFretboard, "GE"},
      {icStandard | icPiano, "P"},
      {icStandard | icWind | icVoice, "WV"},
      {icStandard | icNonFretboard, "WV"},
      {icFretboard, ""},
      {icCustom | icFretboard, ""},
  };
  for (const Case& c : cases) {
    TInstrumentList list;
    INSTRUMENTS->FILLLIST(list, c.categories | icClear);
    EXPECT_EQ(ids(list), c.ids) << c.categories;
  }
  TInstrumentList list;
  INSTRUMENTS->FILLLIST(list, icStandard | icPiano);
  INSTRUMENTS->FILLLIST(list, icStandard | icWind);
  EXPECT_EQ(ids(list), "PW") << "appended without icClear";
  INSTRUMENTS->FILLLIST(list, icClear | icAll);
  EXPECT_EQ(list.GETINSTR(0)->VAL("ID"), "G");
  EXPECT_EQ(list.GETINSTR(-1)->VAL("ID"), "E");
  EXPECT_EQ(list.GETINSTR(5), nullptr);
  EXPECT_EQ(TInstrumentList().GETINSTR(-1), nullptr);

  // The user's list: an own instrument and one that is neither standard nor
  // the user's own.
  auto user = TXMLNode::CREATE<TCvnInstruments>("instruments");
  user->SETSOURCE(
      "<instruments><instrument.u><ID>U</ID><Setup><Type>Fretboard</Type></Setup></instrument.u>"
      "<Instrument><ID>N</ID><Setup><Type>Wind</Type></Setup></Instrument></instruments>");
  // U is the user's own by its node name, so it needs icCustom as well as its kind. N is neither
  // standard nor own, so its kind alone is enough, and an added icCustom does not shut it out.
  const Case userCases[] = {
      {icAll, "UN"}, {icCustom | icFretboard, "U"}, {icFretboard, ""},
      {icWind, "N"}, {icCustom | icNonFretboard, "N"}, {icCustom, ""},
  };
  for (const Case& c : userCases) {
    TInstrumentList found;
    user->FILLLIST(found, c.categories);
    EXPECT_EQ(ids(found), c.ids) << c.categories;
  }
}

TEST_F(Catalogue, MissingDocumentsGiveTheDefaultGuitar) {
  LogCapture log;
  CREATEINSTRUMENTS("", "");
  ASSERT_NE(INSTRUMENTS, nullptr);
  ASSERT_EQ(INSTRUMENTS->Count(), 1);
  // The fallback has to match what DEFAULTGUITAR builds with 19 frets, and it counts as standard
  // because it sits in the catalogue.
  auto expected = guitar(19);
  EXPECT_EQ(INSTRUMENTS->GETINSTRUMENT(0)->GETSOURCE(), expected->GETSOURCE());
  EXPECT_TRUE(INSTRUMENTS->GETINSTRUMENT(0)->ISSTANDARD());
  EXPECT_EQ(log.Count("ERROR: "), 2) << log.Text();
  EXPECT_EQ(log.Count("instruments/instruments.xml is missing"), 1) << log.Text();
  EXPECT_EQ(log.Count("instruments/guitar_tunings.xml is missing"), 1) << log.Text();
}

TEST_F(Catalogue, BrokenMarkupKeepsWhatWasRead) {
  LogCapture log;
  CREATEINSTRUMENTS(
      "<StandardInstruments><Instrument><ID>A</ID></Instrument><Instrument><ID>B</ID>",
      kTunings);
  ASSERT_NE(INSTRUMENTS, nullptr);
  // The text breaks off inside B, after A is complete, so A must still be readable, and the damage
  // is logged once.
  EXPECT_EQ(INSTRUMENTS->GETINSTRUMENT(0)->VAL("ID"), "A");
  EXPECT_EQ(log.Count("ERROR: "), 1) << log.Text();
  EXPECT_EQ(log.Count("instruments/instruments.xml does not parse"), 1) << log.Text();
}

TEST_F(Catalogue, BrokenTuningsAreLeftOut) {
  LogCapture log;
  CREATEINSTRUMENTS(kCatalogue, "<Tunings><Tuning>");
  ASSERT_NE(INSTRUMENTS, nullptr);
  // The tunings text does not close its tags and is dropped as a whole. All five instruments still
  // load; the guitar just has no tuning to offer.
  EXPECT_EQ(INSTRUMENTS->Count(), 5);
  EXPECT_EQ(INSTRUMENTS->GETINSTRUMENT(0)->GETTUNING(), nullptr);
  EXPECT_EQ(log.Count("ERROR: "), 1) << log.Text();
  EXPECT_EQ(log.Count("instruments/guitar_tunings.xml does not parse"), 1) << log.Text();
}

}  // namespace
