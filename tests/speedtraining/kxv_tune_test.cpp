// The exercise text: note lines, holds and rests, spelling, bars, passes,
// fade-out, description, directives and the parse errors.
#include <gtest/gtest.h>

#include "speedtraining/kxv_global.h"
#include "speedtraining/kxv_tune.h"
#include "tests/shell/shell_log.h"
#include "tests/support/temp_dir.h"

namespace {

// Parses small exercise texts into a tune and checks the records, bars, settings and warnings that
// come out. The tests hand lines to STRINGLISTTODATA, mostly through Parse, then read the public
// fields of the tune; refused values are seen by counting warning lines in the log. The parser
// carries state from line to line, such as string, finger, marks and accidentals, so many cases
// need a first line that only sets up the second. Large loops and long lines also check how much
// text is walked or read, not just the result.
const std::string kCode = "[FV=2,F1S=4,F1F=2,F1P=0,F2S=5,F2F=3,F2P=1,F3S=4,F3F=4,F3P=0,F4S=4,F4F=5,F4P=0,E=1]";

// One tune serves all parses of a test, so a loop over cases also shows that nothing of the
// previous text leaks into the next.
class TuneTest : public cvntest::TempDirTest {
protected:
  void SetUp() override { log = std::make_unique<shelltest::TestLog>(tmp.Path()); }
  // Takes the lines by value because the parser edits the list it is given, trimming lines and
  // removing the description. Tests that check those edits call STRINGLISTTODATA directly.
  bool Parse(std::vector<std::string> lines, std::string* error = nullptr) {
    return tune.STRINGLISTTODATA(lines, 77, error);
  }
  // Counts from the start of the test, so callers in a loop keep the number from before the parse
  // and compare the difference.
  int Warnings() const {
    int n = 0;
    for (const auto& l : log->Lines()) n += l.rfind("WARNING: ", 0) == 0;
    return n;
  }
  std::vector<std::string> Repeat(const std::string& line, int n) { return std::vector<std::string>(size_t(n), line); }
  std::unique_ptr<shelltest::TestLog> log;
  TKxvTune tune;
};

TEST_F(TuneTest, NoteLinesHoldsAndRests) {
  struct Case {
    std::vector<std::string> Lines;
    int Index;
    int Note, String, Fret, Finger, Note7, Acc, Shaft, UD;
  };
  // Each row names the lines, the record to look at and its expected fields. Pitch is the open
  // string plus the fret: string 5 is 45, so 5-3 gives 48. A lone "7" keeps the string of the line
  // before. Accidentals last for a bar: after "5-4 /S" with Acc 9, the same note gets 8, and a
  // following 5-3 gets 16. With seven rests between them the second 5-4 is record 8, the first of
  // the next bar, and gets 9 again.
  const Case cases[] = {
      {{"5-3 @2 " + kCode + " /U"}, 0, 48, 5, 3, 2, 28, 8, 1, 0},
      {{"5-3 @2 " + kCode + " /U", "2-3 @1 [%] U"}, 1, 62, 2, 3, 1, 36, 8, 1, 1},
      {{"2-12 t"}, 0, 71, 2, 12, 0, 41, 8, 2, 8},
      {{"2-12 T"}, 0, 71, 2, 12, 0, 41, 8, 2, 7},
      {{"3-2", "7"}, 1, 62, 3, 7, 0, 36, 8, 2, 0},
      {{"-"}, 0, 1, 0, 0, 0, 0, 0, 2, 0},
      {{"*"}, 0, 0, 0, 0, 0, 0, 0, 2, 0},
      {{"5-3 @3 /W", "-"}, 1, 1, 0, 0, 3, 28, 8, 0, 0},
      {{"5-4"}, 0, 49, 5, 4, 0, 29, 7, 2, 0},
      {{"5-4 /S"}, 0, 49, 5, 4, 0, 28, 9, 2, 0},
      {{"5-4 /S", "5-4"}, 1, 49, 5, 4, 0, 28, 8, 2, 0},
      {{"5-4 /S", "5-4", "5-3"}, 2, 48, 5, 3, 0, 28, 16, 2, 0},
      {{"5-4 /S", "*", "*", "*", "*", "*", "*", "*", "5-4"}, 8, 49, 5, 4, 0, 28, 9, 2, 0},
      {{"5-3 /Q", "5-3 /N"}, 1, 48, 5, 3, 0, 28, 8, 4, 0},
      {{"1-0 @x"}, 0, 64, 1, 0, 0, 37, 8, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines.back());
    ASSERT_TRUE(Parse(c.Lines));
    // Stops here when the text yields too few records, since the next line indexes the vector.
    ASSERT_GT(tune.NoteCount, c.Index);
    const TNoteRec& n = tune.Notes[size_t(c.Index)];
    EXPECT_EQ(n.Note, c.Note);
    EXPECT_EQ(n.String, c.String);
    EXPECT_EQ(n.Fret, c.Fret);
    EXPECT_EQ(n.Finger, c.Finger);
    EXPECT_EQ(n.Note7, c.Note7);
    EXPECT_EQ(n.Acc, c.Acc);
    EXPECT_EQ(n.Shaft, c.Shaft);
    EXPECT_EQ(n.UD, c.UD);
  }
}

TEST_F(TuneTest, MarksParametersAndTrimmedLines) {
  // "[%]" takes over the marks of the note before, while "[]" clears them. The last line shows
  // that a hold can carry marks of its own.
  std::vector<std::string> lines = {"  5-3 @2 " + kCode + " /U ", "2-3 @1 [%] U", "2-3 []", "1-1 $1,x,3",
                                    "1-1 $ 7 , 8,9,10,11", "1-1 $99999", "- " + kCode};
  ASSERT_TRUE(tune.STRINGLISTTODATA(lines, 12, nullptr));
  // The caller's list holds the trimmed text after the parse.
  EXPECT_EQ(lines[0], "5-3 @2 " + kCode + " /U");
  EXPECT_EQ(tune.TuneID, 12);
  ASSERT_EQ(tune.NoteCount, 7);
  EXPECT_EQ(tune.Notes[0].Marks, kCode);
  EXPECT_EQ(tune.Notes[1].Marks, kCode);
  EXPECT_EQ(tune.Notes[2].Marks, "");
  EXPECT_EQ(tune.Notes[6].Marks, kCode);
  EXPECT_EQ(tune.Notes[6].Note, 1);
  struct P {
    int Index, A, B, C, D;
  };
  // Without a "$" the parameters stay at -1, -1, 0, 0. An unreadable number gives -1, as the x in
  // "$1,x,3" does, and a fifth number spoils the fourth, so "8,9,10,11" after the 7 ends in -1.
  // The too large 99999 leaves -1 in the first.
  for (const P& p : {P{0, -1, -1, 0, 0}, P{3, 1, -1, 3, 0}, P{4, 7, 8, 9, -1}, P{5, -1, -1, 0, 0}}) {
    const TNoteRec& n = tune.Notes[size_t(p.Index)];
    EXPECT_EQ(n.ParamA, p.A) << p.Index;
    EXPECT_EQ(n.ParamB, p.B) << p.Index;
    EXPECT_EQ(n.ParamC, p.C) << p.Index;
    EXPECT_EQ(n.ParamD, p.D) << p.Index;
  }
}

TEST_F(TuneTest, BadNoteLinesStopTheParseNamingTheLine) {
  // In turn: a fret that is no number, a string too high, a fret too high, a negative string and
  // plain text.
  for (const std::string bad : {"5-x", "9-3", "1-25", "-1-3", "x"}) {
    SCOPED_TRACE(bad);
    std::string error;
    const int before = Warnings();
    EXPECT_FALSE(Parse({"5-3", "  " + bad, "5-5"}, &error));
    // Lines are counted from 1, and the message quotes the text after trimming, without the two
    // leading spaces.
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_NE(error.find("\"" + bad + "\""), std::string::npos) << error;
    // The note read before the bad line stays, but the bars are not laid out.
    EXPECT_EQ(tune.NoteCount, 1);
    EXPECT_EQ(tune.BarCount, 0);
    EXPECT_EQ(Warnings(), before + 1);
  }
  // String 0 yields nothing, and neither do the holds on it.
  ASSERT_TRUE(Parse({"0-3", "-", "*", "5-3"}));
  EXPECT_EQ(tune.NoteCount, 1);
}

TEST_F(TuneTest, BarsPassesAndRepeats) {
  struct Case {
    std::vector<std::string> Lines;
    int Notes, Bars, PerBar;
  };
  std::vector<std::string> div12 = Repeat("5-3", 90);
  div12.insert(div12.begin(), ".BEATDIVISION=12");
  std::vector<std::string> loop2 = Repeat("5-3", 5);
  loop2.insert(loop2.begin(), ".Loop=2");
  // A repeat count holds for the lines after it: 5-5 comes twice, "--" is two holds played twice
  // and so gives four, and a count of 0 plays the rest once. The comment adds nothing, so the
  // total is 1 + 2 + 4 + 1 = 8.
  const std::vector<std::string> each = {"5-3", ".EACHNOTE=2", "5-5", "# a comment", "--", ".EACHNOTE=0", "*"};
  // A started bar counts as a whole one: 50 notes at 8 a bar give 7 bars, and 90 notes at 12
  // divisions times 2, or 24 a bar, give 4.
  const Case cases[] = {
      {Repeat("5-3", 48), 48, 6, 8}, {Repeat("5-3", 50), 50, 7, 8}, {div12, 90, 4, 24},
      {loop2, 10, 2, 8},             {each, 1 + 2 + 4 + 1, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Notes);
    ASSERT_TRUE(Parse(c.Lines));
    EXPECT_EQ(tune.NoteCount, c.Notes);
    EXPECT_EQ(tune.BarCount, c.Bars);
    EXPECT_EQ(tune.BarFrom, 0);
    EXPECT_EQ(tune.BarTo, c.Bars - 1);
    // The width list has one entry more than there are bars.
    EXPECT_EQ(tune.BarW.size(), size_t(c.Bars + 1));
    EXPECT_EQ(tune.Notes.size(), size_t(c.Notes));
    for (int i = 0; i < c.Notes; ++i)
      EXPECT_EQ(tune.Notes[size_t(i)].BarInf, i % c.PerBar == 0 ? i / c.PerBar + 1 : 0) << i;
  }
  ASSERT_TRUE(Parse(each));
  EXPECT_EQ(tune.Notes[1].Fret, 5);
  EXPECT_EQ(tune.Notes[2].Fret, 5);
  EXPECT_EQ(tune.Notes[3].Note, 1);
  EXPECT_EQ(tune.Notes[7].Note, 0);
}

TEST_F(TuneTest, FadeOutRamp) {
  std::vector<std::string> lines = Repeat("5-3", 40);
  lines.insert(lines.begin() + 10, "# FADE-OUT");
  ASSERT_TRUE(Parse(lines));
  // Ten notes stand before the marker, and the ramp starts one record after the next, at 11.
  // Records 11 to 39 are 29 steps up to 100, so the first step is 100 / 29, cut to 3.
  EXPECT_EQ(tune.FadeStart, 11);
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(tune.Notes[size_t(k)].Fade, 0) << k;
  EXPECT_EQ(tune.Notes[11].Fade, 3);
  EXPECT_EQ(tune.Notes[39].Fade, 100);
  ASSERT_TRUE(Parse({"5-3", "# FADE-OUT", "5-3", "5-3", "5-3"}));
  EXPECT_EQ(tune.FadeStart, 2);
  // With only records 2 and 3 left after the start there is no ramp, though FadeStart is still
  // set.
  for (const TNoteRec& n : tune.Notes) EXPECT_EQ(n.Fade, 0);
}

TEST_F(TuneTest, DescriptionBlockLeavesTheLines) {
  std::vector<std::string> lines = {"<html>", "<p>Play it <b>slowly</b></p>", "</html>", "5-3", "5-5"};
  ASSERT_TRUE(tune.STRINGLISTTODATA(lines, 3101, nullptr));
  EXPECT_EQ(tune.Description, "\r\n<p>Play it <b>slowly</b></p>\r\n");
  EXPECT_EQ(tune.NoteCount, 2);
  // The whole block shrinks to one empty line, and the notes after it move up.
  EXPECT_EQ(lines, (std::vector<std::string>{"", "5-3", "5-5"}));
}

TEST_F(TuneTest, BadDirectiveValuesKeepTheSettings) {
  struct Case {
    std::string Line;
    int BeatDiv, BarSize;
  };
  // A refused value leaves the defaults, BeatDiv 4 and BarSize 2. The last two rows are accepted,
  // and .clicks in small letters sets the same field as .BEATDIV.
  const Case cases[] = {{".BEATDIV=0", 4, 2}, {".BEATDIV=2000", 4, 2}, {".CLICKS=abc", 4, 2},
                        {".BARSIZE=0", 4, 2}, {".BARSIZE=99999", 4, 2}, {".BARSIZE=3", 4, 3},
                        {".clicks=1440", 1440, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    const int before = Warnings();
    ASSERT_TRUE(Parse({c.Line, "5-3"}));
    EXPECT_EQ(tune.BeatDiv, c.BeatDiv);
    EXPECT_EQ(tune.BarSize, c.BarSize);
    // A case that ends on both defaults was refused, so exactly one warning is expected there and
    // none for the others.
    EXPECT_EQ(Warnings(), before + (c.BeatDiv == 4 && c.BarSize == 2 ? 1 : 0));
  }
  // Millions of records are refused at 32,767, without reading further.
  std::string error;
  // Two notes in 30,000 passes would make 60,000 records; the parse fails once the list is full,
  // and no bars are laid out.
  EXPECT_FALSE(Parse({".LOOP=30000", "5-3", "5-5"}, &error));
  EXPECT_NE(error.find("32,767"), std::string::npos) << error;
  EXPECT_EQ(tune.NoteCount, 32767);
  EXPECT_EQ(tune.BarCount, 0);
  EXPECT_FALSE(Parse({".EACHNOTE=32000", "*", "*"}, &error));
  // A line that yields nothing is not repeated, nor is a pass without notes.
  ASSERT_TRUE(Parse({".LOOP=32000", ".EACHNOTE=32000", "# only words"}));
  EXPECT_EQ(tune.NoteCount, 0);
  EXPECT_EQ(tune.BarCount, 0);
}

TEST_F(TuneTest, DirectiveValuesAreBroughtIntoWhatAPageShows) {
  struct Case {
    std::string Line;
    int BarSize, LineSize, Loop, Warnings;
  };
  // These values are moved to the nearest limit with one warning, unlike the refused ones above:
  // BarSize stops at 32, LineSize lies between 1 and 16, and a negative Loop becomes 0. The limit
  // itself, 32, passes without a warning.
  const Case cases[] = {
      {".BARSIZE=32767", 32, 4, 0, 1}, {".BARSIZE=32", 32, 4, 0, 0}, {".LINESIZE=500", 2, 16, 0, 1},
      {".LINESIZE=0", 2, 1, 0, 1},     {".LINESIZE=-3", 2, 1, 0, 1}, {".LOOP=-5", 2, 4, 0, 1},
      {".LOOP=3", 2, 4, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    const int before = Warnings();
    ASSERT_TRUE(Parse({c.Line, "5-3"}));
    EXPECT_EQ(tune.BarSize, c.BarSize);
    EXPECT_EQ(tune.LineSize, c.LineSize);
    EXPECT_EQ(tune.Loop, c.Loop);
    EXPECT_EQ(Warnings(), before + c.Warnings);
  }
  // A bad value is told once, not once a pass.
  const int before = Warnings();
  ASSERT_TRUE(Parse({".LOOP=50", ".BARSIZE=999", "5-3"}));
  EXPECT_EQ(tune.NoteCount, 50);
  EXPECT_EQ(Warnings(), before + 1);
}

TEST_F(TuneTest, LaterPassesWalkOnlyWhatYieldsNotes) {
  // Most passes over one note among 20,000 empty lines and comments.
  std::vector<std::string> lines = Repeat("", 20000);
  lines[0] = ".LOOP=32767";
  lines[1] = "5-3";
  lines[5000] = "# a comment";
  lines[6000] = "# FADE-OUT";
  ASSERT_TRUE(Parse(lines));
  EXPECT_EQ(tune.NoteCount, 32767);
  // 32,767 notes at 8 a bar fill 4,095 bars and leave 7 notes for one more.
  EXPECT_EQ(tune.BarCount, 4096);
  // The first pass reads every line, each later one the settings and the note.
  EXPECT_EQ(tune.LinesWalked, 20000 + 32766 * 2);
}

TEST_F(TuneTest, ALongLineIsReadOnceHoweverOftenItIsPlayed) {
  // One 65 KB note line read 32,767 times by passes or repeats: its text is
  // read once, and what every note keeps is as short as a mark may be.
  const std::string junk(65000, 'x');
  struct Case {
    const char* What;
    std::vector<std::string> Text;
    size_t Marks;  // what each note keeps
    int Warned;
  };
  // Marks of 65,000 characters are dropped with a warning, while "[F=2]" keeps its 5 characters
  // although the text after it is long.
  const Case cases[] = {
      {"passes, text after the finger", {".LOOP=32767", "5-3 @1" + junk}, 0, 0},
      {"repeats, text after a flag", {".EACHNOTE=32767", "5-3 /U" + junk}, 0, 0},
      {"passes, long marks", {".LOOP=32767", "5-3 [" + junk + "]"}, 0, 1},
      {"passes, marks and a long rest", {".LOOP=32767", "5-3 [F=2] $1," + junk}, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    int64_t bytes = 0;
    for (const std::string& line : c.Text) bytes += int64_t(line.size());
    const int before = Warnings();
    ASSERT_TRUE(Parse(c.Text));
    EXPECT_EQ(tune.NoteCount, 32767);
    // The limit is the size of the text itself, so reading the long line a second time would
    // already exceed it.
    EXPECT_LE(tune.TextBytesRead, bytes);
    size_t longest = 0;
    for (const TNoteRec& n : tune.Notes) longest = std::max(longest, n.Marks.size());
    EXPECT_EQ(longest, c.Marks);
    // Marks too long to keep are told once.
    EXPECT_EQ(Warnings(), before + c.Warned);
  }
}

TEST_F(TuneTest, PassesReadAsTheTextWrittenOutThatManyTimes) {
  // Spelling, accidentals across bars, string 0, directives between the
  // notes, repeats, marks and comments carry from pass to pass as they do
  // through the text written out.
  const std::vector<std::vector<std::string>> texts = {
      {"5-4 /S", "", "5-4", "# c", "5-3", "0-4", "-", "4-1 [F=2]", "4-2 [%]", "*"},
      {".BEATDIV=3", "1-1", ".EACHNOTE=2", "2-2 @1 U", "--", ".BARSIZE=3", "0-3", "*", "7",
       ".EACHNOTE=1", "3-3 /F /U", "-"},
      {"- ", "3-6 /S", ".LINESIZE=2", ".LINESIZE=3", "", "3-6", "3-5 $1,2", "0-1"},
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text[1]);
    std::vector<std::string> looped = text, written;
    // The looped text has one line more than the written one; apart from the Loop setting both
    // must give the same tune.
    looped.insert(looped.begin(), ".LOOP=4");
    for (int k = 0; k < 4; ++k) written.insert(written.end(), text.begin(), text.end());
    ASSERT_TRUE(Parse(written));
    const std::string expected = tune.TUNEINFO(true);
    std::vector<std::string> accidentals;
    // TUNEINFO prints no marks, so they are collected separately, joined to the accidental of the
    // same note.
    for (const TNoteRec& n : tune.Notes) accidentals.push_back(std::to_string(n.Acc) + n.Marks);
    ASSERT_TRUE(Parse(looped));
    std::string got = tune.TUNEINFO(true);
    // The written text has no loop and prints Loop=0, so this one expected difference is evened
    // out before comparing.
    got.replace(got.find("Loop=4"), 6, "Loop=0");
    EXPECT_EQ(got, expected);
    std::vector<std::string> gotAccidentals;
    for (const TNoteRec& n : tune.Notes) gotAccidentals.push_back(std::to_string(n.Acc) + n.Marks);
    EXPECT_EQ(gotAccidentals, accidentals);
  }
}

TEST_F(TuneTest, TuneInfoAndFingering) {
  ASSERT_TRUE(Parse({".LINESIZE=3", "5-3 @2 /U", "-"}));
  // The hold in record 1 has no string or fret of its own but keeps the finger, Note7, Acc and
  // Shaft of the note before.
  const std::string expected =
      "TuneID=77\r\nNoteCount=2\r\nBarCount=1\r\nBarFrom=0\r\nBarTo=0\r\nLineSize=3\r\nLoop=0\r\n"
      "BeatDiv=4\r\nCueBeats=0\r\nRestartPos=0\r\nBarSize=2\r\nTranspOffset=0\r\nTranspStep=0\r\n"
      "------- 0 -------\r\nNote   : 48\r\nString : 5\r\nFret   : 3\r\nFinger : 2\r\nBarInf : 1\r\n"
      "Note7  : 28\r\nAcc    : 8\r\nShaft  : 1\r\nUD     : 0\r\n"
      "------- 1 -------\r\nNote   : 1\r\nString : 0\r\nFret   : 0\r\nFinger : 2\r\nBarInf : 0\r\n"
      "Note7  : 28\r\nAcc    : 8\r\nShaft  : 1\r\nUD     : 0\r\n";
  EXPECT_EQ(tune.TUNEINFO(true), expected);
  EXPECT_EQ(tune.TUNEINFO(false), expected.substr(0, expected.find("-------")));
  EXPECT_EQ(tune.MAXFRET(), 3);
  TNoteRec n;
  n.Marks = kCode;
  EXPECT_EQ(n.FINGERING2(0), kCode);
  // Only the fret values move, those whose key ends in F: F1F goes from 2 to 4, while FV, the
  // strings and E stay.
  EXPECT_EQ(n.FINGERING2(2),
            "[FV=2,F1S=4,F1F=4,F1P=0,F2S=5,F2F=5,F2P=1,F3S=4,F3F=6,F3P=0,F4S=4,F4F=7,F4P=0,E=1]");
  n.Marks = "[F=9,F=,XF=10]";
  // An empty value stays empty, and a number may grow a digit, as 9 does in becoming 10.
  EXPECT_EQ(n.FINGERING2(1), "[F=10,F=,XF=11]");
  tune.CLEAR();
  EXPECT_EQ(tune.MAXFRET(), 0);
  EXPECT_TRUE(tune.Notes.empty());
  // CLEAR leaves 0 here; the default of 4 comes from a parse.
  EXPECT_EQ(tune.BeatDiv, 0);
}

TEST(KxvGlobal, AnalyzeProfile) {
  struct Case {
    const char* Text;
    int First, Second;
  };
  // Text around the numbers is skipped, and a missing second number gives 0. In "P 90;;100" the
  // empty place between the semicolons counts as the second, so 100 is not reached.
  for (const Case& c : {Case{"M120,140", 120, 140}, Case{"120", 120, 0}, Case{"", 0, 0}, Case{"P 90;;100", 90, 0},
                        Case{"x7-8y9", 7, 8}}) {
    // Starting from -1 shows that both results are written even when the text is empty.
    int32_t a = -1, b = -1;
    ANALYZEPROFILE(c.Text, a, b);
    EXPECT_EQ(a, c.First) << c.Text;
    EXPECT_EQ(b, c.Second) << c.Text;
  }
  EXPECT_EQ(TUNINGNOTE(1), 64);
  EXPECT_EQ(TUNINGNOTE(6), 40);
  EXPECT_EQ(TUNINGNOTE(7), 0);
}

}  // namespace
