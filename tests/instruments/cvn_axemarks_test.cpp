/*
 * Feeds mark strings to TMarkInfo and checks the records, texts and calls to the view that come
 * out. ADDMARKS only stores a text under a set name; PARSEMARKS then reads the stored sets in
 * order and fills Marks, which GETMARK finds by string and fret. Fingerings, bends and extra texts
 * are passed on to the view, here a stub that records them. Properties such as colour are shared
 * state that runs from mark to mark and from set to set, so the defaults have to be set again
 * before a parse.
 */
#include "instruments/cvn_axemarks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A six-string, 24-fret guitar in standard tuning that records what the
// marks hand over.
class StubView : public TMarkView {
 public:
  TAxeFingers Hand{6, 24, "stub"};
  // Slot 0 is a filler, so that strings count from 1: string 1 is MIDI 64 and string 6 is 40.
  // SF2MIDI adds the fret without a range check; string 3 at fret 5 gives 55 + 5 = 60, a C.
  std::array<int32_t, 7> Tuning{0, 64, 59, 55, 50, 45, 40};
  // These lists keep growing over setMarks calls, which empty only Pressed; a test that loads
  // twice has to clear them itself.
  std::vector<std::string> Fingerings, Bends, Texts;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> Pressed;

  int32_t FRET0(int32_t) const override { return 0; }
  bool GETBANJO5() const override { return false; }
  int32_t SF2MIDI(int32_t string, int32_t fret) const override { return Tuning[string] + fret; }
  // Loading the code as well as recording it keeps the hand behind FINGERS() in step with it, and
  // the checks on Pressed depend on that.
  void SETFINGERING(const std::string& code) override {
    Fingerings.push_back(code);
    Hand.SETCODESTR(code);
  }
  void SETBENDPARAMS(const std::string& text) override { Bends.push_back(text); }
  void SETEXTRAMARKTEXT(const std::string& text) override { Texts.push_back(text); }
  TAxeFingers& FINGERS() override { return Hand; }
  void ADDSTRINGBENDINFO(int32_t string, int32_t fret, int32_t amount) override {
    Pressed.emplace_back(string, fret, amount);
  }
};

class MarksTest : public ::testing::Test {
 protected:
  StubView view;
  // Takes the address of view, which is declared first so that it is built before the marks and
  // destroyed after them.
  TMarkInfo marks{&view};

  void SetUp() override {
    marks.StringCount = 6;
    marks.FirstFret = 0;
    marks.LastFret = 24;
    marks.DEFAULTMARKPROPERTIES(fnCDE);
  }
  // What the fretboard view does for a new mark string.
  void setMarks(const std::string& set, const std::string& text) {
    // Clearing the set first makes the new text replace the old one. The parse at the end covers
    // the other stored sets too, so their marks come back along with the new ones.
    marks.CLEAR(set);
    view.Hand.CLEAR();
    view.Pressed.clear();
    marks.DEFAULTMARKPROPERTIES(fnCDE);
    marks.ADDMARKS(set, text);
    marks.PARSEMARKS();
  }
  int32_t markCount() const {
    int32_t n = 0;
    for (const TMarkRec& m : marks.Marks) n += m.Kind != 0;
    return n;
  }
  // Only for places inside the layout: GETMARK answers null elsewhere, and this dereferences the
  // result.
  const TMarkRec& at(int32_t string, int32_t fret) { return *marks.GETMARK(string, fret); }
};

TEST_F(MarksTest, KindsLabelsAndNotations) {
  struct Case {
    const char* text;
    int32_t string, fret, kind;
    const char* name;
  } cases[] = {
      {"P3.5Fc", 3, 5, 1, "C"},
      {"P3.5FC", 3, 5, 3, "C"},
      {"P3.5FQ", 3, 5, 4, "C"},
      {"P3.5Fq", 3, 5, 4, "C"},
      {"P3.5Fs", 3, 5, 4, "C"},
      {"P3.5Ft", 3, 5, 2, "C"},
      {"P3.5F.", 3, 5, 8, ""},
      {"P3.5F?", 3, 5, 10, "?"},
      {"P3.5Fz", 3, 5, 3, "C"},
      {"P1.3TAb;", 1, 3, 3, "Ab"},
      {"P1.3TLabelTooLong;", 1, 3, 3, "LabelTo"},
      {"P1.3TAb;x P2.2", 1, 3, 3, "Ab;"},  // the text after ";" stays, less one
      {"P1.3TAbc", 1, 3, 3, "Ab"},         // left open: loses its last character
      {"P1.3T\xC3\x84\xC3\x84\xC3\x84\xC3\x84;", 1, 3, 3, "\xC3\x84\xC3\x84\xC3\x84"},
      {"P1.3T();", 1, 3, 3, ""},
      {"NhP2.0", 2, 0, 3, "H"},
      {"NhbP1.6", 1, 6, 3, "B"},
      {"Nh#P1.6", 1, 6, 3, "A#"},
      {"NdbP1.11", 1, 11, 3, "Mib"},
      {"N_P1.0", 1, 0, 3, ""},
      {"NrP1.3", 1, 3, 3, "V"},
      {"NiP1.1", 1, 1, 3, "iv"},
      {"N1bP1.1", 1, 1, 3, "4"},
      {"NbP1.2", 1, 2, 3, "Gb"},
      {"P1.0O2", 1, 0, 3, "F#"},
      {"P1.0O12", 1, 0, 3, "E"},
      {"P1x0", 1, 0, 3, "E"},
      {"P1.0.7", 1, 0, 3, "E"},
      {"xyz P1.0 , S K5 X", 1, 0, 3, "E"},
  };
  // The name follows from string, fret and notation: string 1 at fret 6 is 64 + 6 = 70, in German
  // style B with a flat and A# with a sharp. An O item raises the note, so O2 turns E into F# and
  // O12 comes back to E. Labels are cut at seven bytes without splitting a UTF-8 character, so
  // four two-byte letters leave three.
  for (const Case& c : cases) {
    setMarks("a", c.text);
    const PMarkRec m = marks.GETMARK(c.string, c.fret);
    ASSERT_NE(m, nullptr) << c.text;
    EXPECT_EQ(m->Kind, c.kind) << c.text;
    EXPECT_EQ(GETMARKTEXT(*m), c.name) << c.text;
    EXPECT_EQ(m->SetName, "a") << c.text;
  }
}

TEST_F(MarksTest, KindsCarryOnOnlyBelowSix) {
  setMarks("a", "P1.0FcP2.2");
  EXPECT_EQ(at(1, 0).Kind, 1);
  EXPECT_EQ(at(2, 2).Kind, 1);
  setMarks("a", "P1.0FxP2.2");
  EXPECT_EQ(at(1, 0).Kind, 7);
  EXPECT_EQ(at(2, 2).Kind, 3);
  // After Y a bare position places no mark; one with its own F item still does, as the next string
  // shows.
  setMarks("a", "YP1.0");
  EXPECT_EQ(markCount(), 0);
  setMarks("a", "YP1.0FxP2.2Fc");
  EXPECT_EQ(at(1, 0).Kind, 7);
  EXPECT_EQ(at(2, 2).Kind, 1);
  EXPECT_EQ(GETMARKTEXT(at(2, 2)), "C#");
}

// A colour stays in force for the marks after it, while an alpha and the flags set by E and J
// belong to one mark.
TEST_F(MarksTest, ColoursAlphaAndFlags) {
  setMarks("a", "BrP1.0P2.2");
  EXPECT_EQ(at(1, 0).ColorB, C32RED);
  EXPECT_EQ(at(2, 2).ColorB, C32RED);
  setMarks("a", "P1.0A80P2.2");
  EXPECT_EQ(at(1, 0).Alpha, 80);
  EXPECT_EQ(at(2, 2).Alpha, 255);
  setMarks("a", "P1.0EJP2.2");
  EXPECT_EQ(at(1, 0).Flags, MARKFLAG_HIGHLIGHT | MARKFLAG_LARGERTEXT);
  EXPECT_EQ(at(2, 2).Flags, 0);

  struct Case {
    const char* text;
    TColor32 b;
    int32_t alpha;
  } cases[] = {
      {"B0P1.0", C32BLACK, 255},          {"B5P1.0", C32GRAYA0, 255},
      {"BRP1.0", C32RED, 255},            // "R" starts no token: one character
      {"BpP1.0", C32BLACK, 255},          // names no colour: kept
      {"B0000ffP1.0", C32RED, 255},       {"Bff8000P1.0", 0xFF0080FF, 255},
      {"BredP1.0", C32RED, 255},          {"B#11223344P1.0", 0x44332211, 255},
      {"B#1122334GP1.0", C32WHITE, 255},  {"BpurpleP1.0", C32WHITE, 255},
      {"BwP1.0A", C32WHITE, 0},           {"P1.0A999", C32BLACK, 255},
      {"P1.0A99999999999", C32BLACK, 255}, {"P1.0A8x", C32BLACK, 255},
      {"P1.0A12  ", C32BLACK, 12},
  };
  // Hex pairs fill the colour from its lowest byte up: ff8000 gives 0xFF0080FF, with full alpha
  // for want of a fourth pair, and 11223344 gives 0x44332211. An unknown colour word or a bad hex
  // digit gives white. An alpha that is too large or runs into a letter counts as 255, a missing
  // one as 0.
  for (const Case& c : cases) {
    setMarks("a", c.text);
    EXPECT_EQ(at(1, 0).ColorB, c.b) << c.text;
    EXPECT_EQ(at(1, 0).Alpha, c.alpha) << c.text;
  }
  setMarks("a", "P3.5FC");
  EXPECT_EQ(at(3, 5).ColorC, C32WHITE);
  EXPECT_EQ(at(3, 5).ColorD, C32WHITE);
  setMarks("a", "DgP3.5");
  EXPECT_EQ(at(3, 5).ColorD, C32GREEN);
}

TEST_F(MarksTest, PositionsOutsideTheLayoutPlaceNothing) {
  for (const char* text : {"P9.1", "P1.30", "P0.1", "P99999999999.1", "P1", "P", "P1.99999999999"}) {
    setMarks("a", text);
    EXPECT_EQ(markCount(), 0) << text;
  }
  EXPECT_EQ(marks.GETMARK(13, 0), nullptr);
  EXPECT_EQ(marks.GETMARK(1, 25), nullptr);
  EXPECT_EQ(marks.GETMARK(0, 0), nullptr);
  // Records lie string by string, 25 frets each from 0 to 24: (6 - 1) * 25 + 24 = 149.
  EXPECT_EQ(marks.GETMARK(6, 24), &marks.Marks[149]);
  // A layout larger than the records answers none beyond them.
  marks.StringCount = 20;
  // (14 - 1) * 25 + 1 = 326 is the last record, so fret 2 would need number 327 and gets null
  // although the layout has it.
  EXPECT_EQ(marks.GETMARK(14, 1), &marks.Marks[326]);
  EXPECT_EQ(marks.GETMARK(14, 2), nullptr);
}

TEST_F(MarksTest, Sets) {
  setMarks("a", "P1.0");
  setMarks("a", "P2.0");
  EXPECT_EQ(marks.Sets, std::vector<std::string>{"Ma=P2.0"});
  EXPECT_EQ(markCount(), 1);
  setMarks("b", "P3.0");
  EXPECT_EQ(markCount(), 2);
  EXPECT_TRUE(marks.CLEAR("a"));
  EXPECT_EQ(markCount(), 1);
  EXPECT_EQ(at(3, 0).Kind, 3);
  EXPECT_FALSE(marks.CLEAR("a"));
  EXPECT_TRUE(marks.CLEAR("*"));
  EXPECT_EQ(markCount(), 0);
  EXPECT_TRUE(marks.Sets.empty());

  // Properties carry from one set to the next in list order.
  setMarks("a", "BrP1.0");
  setMarks("b", "P2.0");
  // Both sets are parsed in one run, so the red chosen in a is still current when b begins.
  EXPECT_EQ(at(2, 0).ColorB, C32RED);
  EXPECT_EQ(at(2, 0).SetName, "b");

  setMarks("abcdefgh", "P4.0");
  EXPECT_EQ(at(4, 0).SetName, "abcdefg");
  EXPECT_FALSE(marks.CLEAR("abcdefgh"));
  EXPECT_EQ(at(4, 0).Kind, 3);

  marks.ADDMARKS("*", "P5.0");
  EXPECT_EQ(marks.Sets, std::vector<std::string>{"M=P5.0"});
  marks.ADDMARKS("", "P5.1");
  marks.ADDMARKS("c", "");
  // The unnamed set has replaced its earlier text, and the empty text for c stored nothing. The
  // star passed before had already dropped the named sets.
  EXPECT_EQ(marks.Sets, std::vector<std::string>{"M=P5.1"});
  marks.Sets.push_back("Mnoequals");
  marks.PARSEMARKS();
  EXPECT_EQ(at(5, 1).SetName, "");
}

TEST_F(MarksTest, ScaleOverlay) {
  const std::string bytes = "\xABS=1,K=0,A=0,T=1,C=R0N7\xBB";
  const std::string utf8 = "\xC2\xABS=1,K=0,A=0,T=1,C=R0N7\xC2\xBB";
  setMarks("o", bytes);
  int32_t marked = 0;
  for (int32_t s = 1; s <= 6; ++s) {
    for (int32_t f = 0; f <= 24; ++f) {
      const TMarkRec& m = at(s, f);
      const int32_t pc = view.SF2MIDI(s, f) % 12;
      const bool major = pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11;
      ASSERT_EQ(m.Kind, major ? 3 : 0) << s << "." << f;
      if (!major) continue;
      ++marked;
      EXPECT_EQ(m.ColorD, pc == 0 ? C32RED : pc == 7 ? C32YELLOW : C32WHITE) << s << "." << f;
      EXPECT_EQ(m.Alpha, pc == 0 || pc == 7 ? 255 : 150) << s << "." << f;
      EXPECT_EQ(m.ColorB, C32BLACK);
    }
  }
  // Guards against a loop that checks too little: 7 of 12 pitch classes over 150 places come to
  // about 87 marks.
  EXPECT_GT(marked, 80);
  EXPECT_EQ(GETMARKTEXT(at(2, 1)), "C");
  EXPECT_EQ(marks.OverlayText, "S=1,K=0,A=0,T=1,C=R0N7");
  const auto singleBytes = marks.Marks;

  setMarks("o", utf8);
  for (size_t i = 0; i < singleBytes.size(); ++i) {
    EXPECT_EQ(marks.Marks[i].Kind, singleBytes[i].Kind) << i;
    EXPECT_EQ(marks.Marks[i].ColorD, singleBytes[i].ColorD) << i;
    EXPECT_EQ(marks.Marks[i].Alpha, singleBytes[i].Alpha) << i;
  }
  // The overlay stays on for other sets and leaves placed marks alone.
  setMarks("p", "BgP1.0");
  // The open string 1 keeps its placed mark. Fret 1 is F, which the scale holds, and fret 2 is F#,
  // which it does not.
  EXPECT_EQ(at(1, 0).ColorB, C32GREEN);
  EXPECT_EQ(at(1, 1).ColorD, C32WHITE);
  EXPECT_EQ(at(1, 2).Kind, 0);
  // "S=0" switches it off; the overlay marks go with their sets.
  setMarks("o", "\xABS=0\xBB");
  EXPECT_FALSE(marks.OverlayOn);
  setMarks("p", "BgP1.0");
  EXPECT_EQ(markCount(), 1);

  // An unreadable value ends the reading with what was read.
  setMarks("o", "\xABS=1,T=8,K=x,C=R0N\xBB");
  EXPECT_TRUE(marks.OverlayOn);
  EXPECT_EQ(marks.OverlayScale, 8);
  EXPECT_EQ(marks.OverlayHighlight, "N");
  // Only S=1 replaces the settings.
  setMarks("o", "\xABS=2,T=1\xBB");
  EXPECT_EQ(marks.OverlayScale, 8);
  // Glued to a colour, the UTF-8 lead byte does not make it white.
  // (A mark takes the colours current when it is committed: here at the end.)
  setMarks("q", "BrP1.0Bb\xC2\xABS=0\xC2\xBB");
  EXPECT_EQ(at(1, 0).ColorB, C32BLUE);
  setMarks("q", "P1.0Bb\xC2\xABS=0\xC2\xBBP2.0");
  EXPECT_EQ(at(2, 0).ColorB, C32BLUE);
}

TEST_F(MarksTest, HandOffsToTheView) {
  setMarks("a", "V50@3.7Z@3.7P1.0{x}[FV=2,E=1]");
  EXPECT_EQ(view.Bends, (std::vector<std::string>{"V50@3.7", "Z@3.7"}));
  EXPECT_EQ(view.Texts, std::vector<std::string>{"x"});
  EXPECT_EQ(view.Fingerings, std::vector<std::string>{"FV=2,E=1"});
  EXPECT_EQ(at(1, 0).Kind, 3);
  // Token starts inside the text modes do not count; open texts run to the end.
  view.Texts.clear();
  view.Fingerings.clear();
  setMarks("a", "{P1.0 T;}P2.0[F1S=2,F1F=3,F1P=1");
  EXPECT_EQ(view.Texts, std::vector<std::string>{"P1.0 T;"});
  EXPECT_EQ(view.Fingerings, std::vector<std::string>{"F1S=2,F1F=3,F1P=1"});
  // Only P2.0 counts, because the P1.0 between the braces is text.
  EXPECT_EQ(markCount(), 1);
}

TEST_F(MarksTest, FingersPressStrings) {
  const std::string hand = "FV=2,F1S=3,F1F=5,F1P=2,F2F=6,F3F=7,F4F=8,E=1";
  using Press = std::tuple<int32_t, int32_t, int32_t>;
  setMarks("a", "[" + hand + "]");
  // Finger 1 spans two strings from string 3, so it presses strings 3 and 2 at fret 5, while the
  // others hover and press nothing. A bend of 2 changes the amount from 12 to 120, the value
  // CALCSIDEWAYSBEND gives for fret 5 and bend 2.
  EXPECT_EQ(view.Pressed, (std::vector<Press>{{3, 5, 12}, {2, 5, 12}}));
  setMarks("a", "[" + hand + ",F1B=2]");
  EXPECT_EQ(view.Pressed, (std::vector<Press>{{3, 5, 120}, {2, 5, 120}}));
  setMarks("a", "[" + hand + ",NP=1]");
  EXPECT_TRUE(view.Pressed.empty());
  // A keyboard layout presses nothing.
  marks.KeyboardLayout = true;
  setMarks("a", "[" + hand + "]");
  EXPECT_TRUE(view.Pressed.empty());
}

TEST(MarksWithoutView, KeysAboveZero) {
  TMarkInfo keys;
  keys.KeyboardLayout = true;
  keys.DEFAULTMARKPROPERTIES(fnCDE);
  // Without a view the fingering, the text and the bend have nowhere to go and must do no harm. On
  // a keyboard the number after the dot is the key: 60 is a C, while key 0 and key 400, past the
  // records, place no mark.
  keys.ADDMARKS("", "P1.60FcP1.0P1.400[FV=2,E=1]{x}V50@3.7");
  keys.PARSEMARKS();
  ASSERT_NE(keys.GETMARK(1, 60), nullptr);
  EXPECT_EQ(keys.GETMARK(1, 60)->Kind, 1);
  EXPECT_EQ(GETMARKTEXT(*keys.GETMARK(1, 60)), "C");
  EXPECT_EQ(keys.GETMARK(1, 0)->Kind, 0);
  EXPECT_EQ(keys.GETMARK(1, 327), nullptr);
  EXPECT_EQ(keys.GETMARK(1, -1), nullptr);
  EXPECT_EQ(keys.GETMARK(1, 326), &keys.Marks[326]);
}

TEST(MarksWithoutView, EmptyLayoutsLoadEveryCode) {
  const char* texts[] = {"[FV=2,E=1]", "[FV=2,DS=1,DF=2,F1S=3,F1F=1,F1P=1,F2S=3,F2F=2,E=1]",
                         "[F1S=9,F1F=3,F1P=1,F2S=6]", "[F1S=3,F1P=5]", "[F1B=2,F2B=3]",
                         "[a5x3b4x5R]", "[a5x3b5x3]", "[a6x00]", "P1.0P0.0"};
  for (const auto& [strings, frets] : {std::pair{0, 0}, std::pair{6, 0}, std::pair{0, 24}}) {
    StubView view;
    view.Hand.StringCount = strings;
    view.Hand.FretCount = frets;
    TMarkInfo marks(&view);
    marks.StringCount = strings;
    marks.LastFret = frets;
    for (const char* text : texts) {
      marks.CLEAR("*");
      marks.DEFAULTMARKPROPERTIES(fnCDE);
      marks.ADDMARKS("", text);
      marks.PARSEMARKS();
    }
    // Pressed holds the fingers of all the texts, as nothing empties it in this test. String 1 is
    // allowed even when the layout has no strings.
    for (const auto& [s, f, amount] : view.Pressed) {
      EXPECT_GE(s, 1);
      EXPECT_LE(s, std::max(1, strings));
    }
  }
}

TEST(MarkText, Table) {
  struct Case {
    int32_t kind;
    TFretboardNotation notation;
    int32_t degree, accidental;
    const char* label;
    const char* text;
  } cases[] = {
      {10, fnCDE, 0, 0, "x", "?"},     {7, fnCDE, 0, 0, "x", ""},       {8, fnCDE, 0, 0, "", ""},
      {3, fnNoText, 0, 0, "x", ""},    {3, fnCDE, -1, 0, "", ""},       {3, fnLabel, 2, 0, "()", ""},
      {3, fnLabel, 2, 0, "Lab", "Lab"}, {3, fnLabel, 2, 0, "", "E"},    {3, fnDefault, 3, 2, "", "F##"},
      {3, fnDoReMi, 2, -1, "", "Mib"}, {3, fnDoReMi, 4, -2, "", "Solbb"}, {3, fnGerman, 6, -2, "", "A"},
      {3, fnGerman, 6, -1, "", "B"},   {3, fnGerman, 6, 0, "", "H"},    {3, fnGerman, 6, 1, "", "H#"},
      {3, fnGerman, 6, 2, "", "C#"},   {3, fnGerman, 5, -1, "", "Ab"},  {3, fnDigit, 6, 0, "", "7"},
      {3, fnRomanUC, 4, 1, "", "V#"},  {3, fnRomanLC, 1, 0, "", "ii"},  {1, fnU, 0, 0, "", "C"},
  };
  // Degrees count from 0, so degree 6 reads 7 in digits and H in German, where one flat makes it B
  // and two make it A. Kinds 7 and 10 ignore the label. The label () hides the text, and an empty
  // one falls back to the note name.
  for (const Case& c : cases) {
    TMarkRec m;
    m.Kind = c.kind;
    m.Notation = c.notation;
    m.Degree = c.degree;
    m.Accidental = c.accidental;
    m.Label = c.label;
    EXPECT_EQ(GETMARKTEXT(m), c.text) << c.kind << "/" << c.notation << "/" << c.degree;
  }
}

}  // namespace
