// The exercise catalogue: the index page, the random pages, every exercise
// page loaded and played once, and unknown pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <fstream>
#include <regex>
#include <sstream>

#include "speedtraining/kxv_data.h"
#include "tests/speedtraining/player_fixture.h"

namespace kxvtest {
namespace {

// Loads catalogue pages with LOADKXVPAGE as lists of text lines, checks the wording, then has the
// fixture's tune parse the same lines with STRINGLISTTODATA and checks the resulting records. The
// table kPages drives the broadest test: each row gives the figures a page must parse to, and the
// page is then played once and its bar markers compared. A separate test ties that table to
// KXVPAGES, so a page added to the catalogue fails until it has a row. The remaining tests look
// closely at single pages whose notes follow a musical rule that can be computed.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

class CatalogueTest : public PlayerTest {};

// The line put in beforehand proves that loading appends and leaves existing lines alone; it is
// removed again so that the golden text holds the page only.
TEST_F(CatalogueTest, IndexPageWithTheCurrentDrill) {
  std::vector<std::string> lines = {"kept"};
  LOADKXVPAGE(lines, 3000, 3102);
  ASSERT_GT(lines.size(), 1u);
  EXPECT_EQ(lines[0], "kept");
  lines.erase(lines.begin());
  const std::string text = Joined(lines);
  const std::string path = std::string(CVN_SOURCE_DIR) + "/tests/speedtraining/golden/kxv_index_3000.txt";
  const char* update = std::getenv("CVN_UPDATE_GOLDEN");
  // With the variable set to exactly "1" the golden file is rewritten before it is read back, so
  // the comparison below then holds by construction. Any other value leaves the file as it is.
  if (update && std::string(update) == "1") std::ofstream(path, std::ios::binary) << text;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream ref;
  ref << in.rdbuf();
  EXPECT_EQ(text, ref.str());
  int bullets = 0;
  // Adds one for each line that has a bullet. Just one is expected, beside drill 3102, because
  // that id was passed as the current drill.
  for (const auto& l : lines) bullets += l.find("&bull;") != std::string::npos;
  EXPECT_EQ(bullets, 1);
  EXPECT_NE(text.find("<br>1.1&nbsp;<a href=\"kxv:drills.Drill:3102;1.1 String by string\">String by string</a>"
                      "&nbsp;&bull;\n"),
            std::string::npos);
  int links = 0;
  // Lines are counted, not occurrences: two links on one line would add one to the total.
  for (const auto& l : lines) links += l.find("kxv:drills.Drill:") != std::string::npos;
  EXPECT_EQ(links, 28);
}

TEST_F(CatalogueTest, UnknownPagesAppendNothing) {
  std::vector<std::string> lines;
  // The log length is taken first, so the test also requires that an unknown id is passed over
  // without a log entry.
  const size_t logged = log->Lines().size();
  LOADKXVPAGE(lines, 1234, 0);
  LOADKXVPAGE(lines, 0, 0);
  LOADKXVPAGE(lines, 3100, 0);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(log->Lines().size(), logged);
}

TEST_F(CatalogueTest, RandomPagesHaveNoNotes) {
  for (int id : {3601, 3602}) {
    std::vector<std::string> lines;
    LOADKXVPAGE(lines, id, 0);
    ASSERT_GE(lines.size(), 4u);
    // Front, second, last and second-to-last line fix the frame of the page, and the size check
    // above keeps these accesses in range.
    EXPECT_EQ(lines.front(), "<html>");
    EXPECT_EQ(lines[1], "<p><ul>");
    EXPECT_EQ(lines.back(), "</html>");
    EXPECT_EQ(lines[lines.size() - 2], "</ul></p>");
    const std::string text = Joined(lines);
    EXPECT_NE(text.find("<li>\nThe actual phrase is created on the spot, and changes every time you reopen this "
                        "page.\nIf you want a different phrase now, <a href=\"kxv:random_new\">click here to create a "
                        "new one.</a>\n<br><br>\n<li>\n"),
              std::string::npos);
    EXPECT_NE(text.find("<li>\nChange starting position on the fretboard: <calc TranspRoot>\n"), std::string::npos);
    EXPECT_NE(text.find("Show fingers: [<a href=\"kxv:toggle_drill_fingering\"><calc DrillFingeringYesNo></a>]"),
              std::string::npos);
    EXPECT_NE(text.find("<li>\n<a href=\"kxv:drills_home\">Back to Drills list</a> (ESC)\n</ul></p>"),
              std::string::npos);
    EXPECT_NE(text.find(id == 3601 ? "played up and down and repeated twice." : "repeated four times."),
              std::string::npos);
    EXPECT_EQ(text.find("<br><br>\n<li>\nThis exercise is based"), std::string::npos);  // the first item
    std::vector<std::string> copy = lines;
    // A page without notes still parses successfully and gives zero records; it is not an error.
    ASSERT_TRUE(tune.STRINGLISTTODATA(copy, id, nullptr));
    EXPECT_EQ(tune.NoteCount, 0);
  }
}

TEST_F(CatalogueTest, ADrillPageFramesItsExercise) {
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 3411, 0);
  const std::string text = Joined(lines);
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test and
  // not a search through the whole page.
  EXPECT_EQ(text.rfind("<html>\n<p><ul>\n<li>\nALPHA scale position 1 ([C]AGED)\n<br><br>\n<li>\nChange starting "
                       "position on the fretboard: <calc TranspRoot>\n",
                       0),
            0u);
  // The notes follow the closing html line directly, with a "# up..." comment line in between.
  EXPECT_NE(text.find("</ul></p>\n</html>\n# up...\n6-1 @1 "), std::string::npos);
}

// Every exercise page of the catalogue, loaded, checked note by note and
// played once.
struct PageCase {
  int32_t Id;
  // Expected values of the tune's NoteCount, BarCount, LineSize, Loop and BeatDiv after parsing,
  // in that order.
  int16_t Records, Bars, LineSize, Loop, BeatDiv;
  // Classes are Note % 12 with C as 0, so note 40, an E, falls into class 4 whatever its octave.
  std::set<int> PitchClasses;  // the notes the page's key or chords allow; empty for any
};

// googletest uses this to print the parameter, so a failing case is reported by its page id.
std::ostream& operator<<(std::ostream& out, const PageCase& c) { return out << c.Id; }

const std::set<int> kCMajor = {0, 2, 4, 5, 7, 9, 11};
// C major plus 8, G sharp. The plain G, 7, stays in the set, so both forms of the seventh step of
// A minor pass.
const std::set<int> kAHarmonic = {0, 2, 4, 5, 7, 8, 9, 11};

// Bars have 2 beats, so a full bar holds 2 x BeatDiv records: page 3101 has 12 x 8 = 96 and page
// 3701 has 10 x 24 = 240. Pages 3704 and 3705 end in a half bar: 52 records are 6 full bars and 4
// records more, which counts as 7 bars.
const PageCase kPages[] = {
    {1011, 8, 1, 4, 0, 4, kCMajor},
    {1012, 8, 1, 4, 0, 4, kCMajor},
    {3101, 96, 12, 4, 0, 4, {}},
    {3102, 192, 24, 4, 0, 4, {}},
    {3103, 192, 24, 4, 0, 4, {}},
    {3104, 96, 12, 4, 0, 4, {}},
    {3201, 192, 24, 4, 0, 4, {}},
    {3202, 192, 24, 4, 0, 4, {9, 0, 2, 4, 7}},
    {3203, 184, 23, 4, 0, 4, {}},
    {3204, 192, 24, 4, 0, 4, {}},
    {3205, 96, 12, 4, 0, 4, {}},
    {3301, 96, 12, 3, 2, 4, {}},
    {3302, 96, 12, 3, 0, 4, {}},
    {3303, 96, 12, 3, 0, 4, {}},
    {3408, 72, 9, 3, 2, 4, {0, 3, 6, 9}},
    {3411, 32, 4, 4, 0, 4, kCMajor},
    {3412, 32, 4, 4, 0, 4, kCMajor},
    {3413, 32, 4, 4, 0, 4, kCMajor},
    {3414, 32, 4, 4, 0, 4, kCMajor},
    {3415, 32, 4, 4, 0, 4, kCMajor},
    {3501, 96, 12, 3, 0, 4, kCMajor},
    {3503, 64, 8, 4, 0, 4, kCMajor},
    {3504, 96, 12, 3, 0, 4, kCMajor},
    {3505, 176, 22, 4, 0, 4, kCMajor},
    {3701, 240, 10, 2, 0, 12, {}},
    {3702, 240, 10, 2, 0, 12, {}},
    {3703, 256, 16, 2, 2, 8, {4, 7, 11, 0, 2, 6, 9, 3}},  // E minor, C, D, B
    {3704, 52, 7, 4, 0, 4, {5, 9, 0, 7, 11, 2, 4}},       // F, G, A minor
    {3705, 52, 7, 4, 0, 4, {2, 5, 9, 4, 7, 11, 0}},       // D minor, E minor, A minor
    {3706, 64, 8, 2, 0, 4, {9, 0, 4, 7, 11, 2}},          // A minor, G
    {4000, 800, 100, 4, 0, 4, kAHarmonic},
};

class PageTest : public PlayerTest, public ::testing::WithParamInterface<PageCase> {};

// A fingering entry "F<k>S=..,F<k>F=..,F<k>P=..".
struct Finger {
  // The -1 defaults mark an entry that was not found. They can't equal a pressed state of 1, so a
  // missing entry fails the caller's check.
  int String = -1, Fret = -1, Pressed = -1;
};
// Builds the pattern for finger k and reads its three numbers: for k = 1, "F1S=6,F1F=3,F1P=1"
// gives string 6, fret 3, pressed 1. The three parts must stand side by side in this order.
Finger FingerOf(const std::string& marks, int k) {
  const std::regex entry("F" + std::to_string(k) + "S=(\\d+),F" + std::to_string(k) + "F=(\\d+),F" +
                         std::to_string(k) + "P=(\\d)");
  std::smatch m;
  if (!std::regex_search(marks, m, entry)) return {};
  return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
}
// Counts the fingers marked as pressed by walking over all matches; a default-constructed iterator
// is the end of the sequence.
int PressedCount(const std::string& marks) {
  const std::regex pressed("F[1-4]P=1");
  return int(std::distance(std::sregex_iterator(marks.begin(), marks.end(), pressed), std::sregex_iterator()));
}

TEST_P(PageTest, LoadsChecksAndPlaysOnce) {
  const PageCase& c = GetParam();
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, c.Id, 0);
  ASSERT_FALSE(lines.empty());
  const std::vector<std::string> page = lines;
  const std::string text = Joined(page);
  // True for the 3xxx pages of the table. Pages 1011, 1012 and 4000 are bare note lists without
  // html, links or description.
  const bool drill = c.Id > 3000 && c.Id < 4000;
  EXPECT_EQ(text.find("<html>") == 0, drill);
  // Comparing two booleans checks both directions: the control must be present on drills below
  // 3700 and absent on all other pages of the table.
  EXPECT_EQ(text.find("<calc TranspRoot>") != std::string::npos, drill && c.Id < 3700);
  EXPECT_EQ(text.find("<calc TranspAuto>") != std::string::npos, drill && c.Id < 3700);
  EXPECT_EQ(text.find("kxv:toggle_drill_fingering") != std::string::npos, drill && c.Id < 3700);
  EXPECT_EQ(text.find("kxv:drills_home") != std::string::npos, drill);

  std::string error;
  ASSERT_TRUE(tune.STRINGLISTTODATA(lines, c.Id, &error)) << error;
  EXPECT_EQ(tune.NoteCount, c.Records);
  EXPECT_EQ(tune.BarCount, c.Bars);
  EXPECT_EQ(tune.LineSize, c.LineSize);
  EXPECT_EQ(tune.Loop, c.Loop);
  EXPECT_EQ(tune.BeatDiv, c.BeatDiv);
  EXPECT_EQ(tune.BarSize, 2);
  EXPECT_EQ(tune.Description.empty(), !drill);
  if (drill) {
    EXPECT_NE(tune.Description.find("<li>"), std::string::npos);
  }

  int sounding = 0;
  for (size_t i = 0; i < tune.Notes.size(); ++i) {
    const TNoteRec& n = tune.Notes[i];
    // Values below 10 are no pitches; a "-" line, for instance, is stored as 1. Such records have
    // no string, fret or finger to check here.
    if (n.Note < 10) continue;
    ++sounding;
    SCOPED_TRACE("record " + std::to_string(i) + ": string " + std::to_string(n.String) + " fret " +
                 std::to_string(n.Fret) + " " + n.Marks);
    ASSERT_GE(n.String, 1);
    ASSERT_LE(n.String, 6);
    EXPECT_LE(n.Fret, 24);
    if (!c.PitchClasses.empty()) {
      EXPECT_EQ(c.PitchClasses.count(n.Note % 12), 1u) << int(n.Note);
    }
    // Finger 0 has two valid meanings: a tapped note, which carries no marks, or an open string,
    // whose marks may exist but show no pressed finger. The fingering checks below need a finger
    // from 1 to 4, so both cases leave the loop body here.
    if (n.Finger == 0) {
      if (n.UD == 7 || n.UD == 8) {  // tapped with the picking hand
        EXPECT_TRUE(n.Marks.empty());
      } else {
        EXPECT_EQ(n.Fret, 0);  // an open string
        EXPECT_EQ(PressedCount(n.Marks), 0);
      }
      continue;
    }
    ASSERT_LE(n.Finger, 4);
    // The finger named by the note must have an entry in the note's own marks, be pressed there,
    // and stand on the fret that is played.
    const Finger f = FingerOf(n.Marks, n.Finger);
    EXPECT_EQ(f.Pressed, 1);
    EXPECT_EQ(f.Fret, n.Fret);
    // A chord's code serves all its notes; a single note's code is on its string.
    if (PressedCount(n.Marks) == 1) {
      EXPECT_EQ(f.String, n.String);
    }
  }
  // Guards against a page of rests and holds, for which the loop above would pass without checking
  // one note.
  EXPECT_GT(sounding, 0);

  // No cue beats and one loop per point, so the markers expected below are each bar from 1 to Bars
  // once and then a single end. This also applies to pages whose Loop is 2.
  curve->InitialCueBeats = 0;
  curve->LoopsPerPoint = 1;
  synth->Clear();
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  synth->RunToEnd();
  std::vector<std::string> bars;
  for (int b = 1; b <= c.Bars; ++b) bars.push_back("bar=" + std::to_string(b));
  EXPECT_EQ(Texts("bar="), bars);
  EXPECT_EQ(Texts("end"), std::vector<std::string>{"end"});
}

INSTANTIATE_TEST_SUITE_P(Catalogue, PageTest, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                           // Test names must be unique, so an id may appear only once in kPages.
                           return "Page" + std::to_string(info.param.Id);
                         });

// Every drill of the table has a page; the ids left out have none of notes.
TEST(CatalogueTable, EveryExercisePageIsChecked) {
  std::set<int32_t> checked;
  for (const PageCase& c : kPages) checked.insert(c.Id);
  for (const TKxvPage& p : KXVPAGES()) {
    // These three ids must stay out of kPages; every other id of KXVPAGES must be in it.
    const bool noNotes = p.Id == 3000 || p.Id == 3601 || p.Id == 3602;
    EXPECT_EQ(checked.count(p.Id), noNotes ? 0u : 1u) << p.Id;
  }
}

TEST_F(CatalogueTest, ScalePositionsClimbTheScaleWithinOneHand) {
  for (int id = 3411; id <= 3415; ++id) {
    SCOPED_TRACE(id);
    std::vector<std::string> lines;
    LOADKXVPAGE(lines, id, 0);
    ASSERT_TRUE(tune.STRINGLISTTODATA(lines, id, nullptr));
    ASSERT_EQ(tune.Notes.size(), 32u);
    int low = 24, high = 0;
    // The first 16 notes climb and the last 16 mirror them: note i equals note 31 - i, so the top
    // note is played twice, at 15 and 16.
    for (int i = 0; i < 16; ++i) {
      const TNoteRec& n = tune.Notes[size_t(i)];
      EXPECT_EQ(n.Acc, 8);  // C major: no accidentals
      if (i > 0) {
        EXPECT_EQ(n.Note7, tune.Notes[size_t(i - 1)].Note7 + 1) << i;  // the next step of the scale
      }
      EXPECT_EQ(tune.Notes[size_t(31 - i)].Note, n.Note);                     // and the same way down
      // Open strings need no finger and are left out of the span of the hand.
      if (n.Fret > 0) {
        low = std::min(low, int(n.Fret));
        high = std::max(high, int(n.Fret));
      }
    }
    // A difference of 4 covers five frets, for example 5 to 9.
    EXPECT_LE(high - low, 4);  // one position, at most one stretch
  }
}

TEST_F(CatalogueTest, ChromaticScaleOverTwoOctaves) {
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 3303, 0);
  ASSERT_TRUE(tune.STRINGLISTTODATA(lines, 3303, nullptr));
  ASSERT_EQ(tune.Notes.size(), 96u);
  EXPECT_EQ(tune.Notes[0].Note, 40);
  EXPECT_EQ(tune.Notes[24].Note, 64);
  for (size_t i = 1; i < 96; ++i) {
    const int step = int(tune.Notes[i].Note) - int(tune.Notes[i - 1].Note);
    const size_t at = i % 48;
    // One pass is 48 notes: 24 steps up from 40 to 64, then down to 41 at index 47. Index 48
    // starts the second pass on 40, which is again a step of -1, hence the special case for 0.
    EXPECT_EQ(step, at == 0 ? -1 : (at <= 24 ? 1 : -1)) << i;
    EXPECT_LE(tune.Notes[i].Fret, 4);
  }
  // Notes 2 and 46 have the same pitch, 42, so only the sign differs: 9 for the sharp and 7 for
  // the flat.
  EXPECT_EQ(tune.Notes[2].Acc, 9);   // F sharp going up
  EXPECT_EQ(tune.Notes[46].Acc, 7);  // G flat coming down
}

TEST_F(CatalogueTest, ZigZagOpensWithItsBox) {
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 3101, 0);
  const std::string first = "6-3 @1 [FV=2,F1S=6,F1F=3,F1P=1,F2S=5,F2F=4,F2P=0,F3S=5,F3F=5,F3P=0,F4S=5,F4F=6,F4P=0,E=1]";
  const auto at = std::find(lines.begin(), lines.end(), first);
  ASSERT_NE(at, lines.end());
  // at[4] is read below, so five lines must remain from the match onwards.
  ASSERT_GE(lines.end() - at, 5);
  EXPECT_EQ(at[1], "-");
  EXPECT_EQ(at[2], first);
  EXPECT_EQ(at[3], "-");
  EXPECT_EQ(at[4], "6-5 @3 [FV=2,F1S=5,F1F=3,F1P=0,F2S=5,F2F=4,F2P=0,F3S=6,F3F=5,F3P=1,F4S=5,F4F=6,F4P=0,E=1]");
  const std::string text = Joined(lines);
  EXPECT_NE(text.find("Use only downstrokes in the first half (bar 1 to 6)"), std::string::npos);
  ASSERT_TRUE(tune.STRINGLISTTODATA(lines, 3101, nullptr));
  // Checks both ways: each odd record is a hold, and no even record is one.
  for (size_t i = 0; i < tune.Notes.size(); ++i) EXPECT_EQ(tune.Notes[i].Note == 1, i % 2 == 1) << i;
}

TEST_F(CatalogueTest, BurstsAndSweepsUseTheirMarks) {
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 3701, 0);
  std::vector<std::string> comments;
  for (const std::string& l : lines)
    if (l.rfind("# ", 0) == 0) comments.push_back(l);
  EXPECT_EQ(comments, (std::vector<std::string>{"# 1 and 2...", "# 2 and 3...", "# 3 and 4...", "# 4 and 5 ...",
                                                "# 5 and 6 ..."}));
  ASSERT_TRUE(tune.STRINGLISTTODATA(lines, 3701, nullptr));
  int pulls = 0;
  // The condition counts as 1 or 0. Requiring a pitch of at least 10 keeps rests and holds out of
  // the count.
  for (const TNoteRec& n : tune.Notes) pulls += n.Note >= 10 && n.UD == 6;
  EXPECT_EQ(pulls, 5 * 4);  // two pull-offs after each picked note of the bursts

  lines.clear();
  LOADKXVPAGE(lines, 3703, 0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2-12 t"), lines.end());

  lines.clear();
  LOADKXVPAGE(lines, 3704, 0);
  int chords = 0, repeats = 0;
  for (const std::string& l : lines) {
    // A chord opening is a line on string 4 that names a finger and has no "[%]"; the lines with
    // "[%]" and a stroke letter are counted as repeats instead.
    chords += l.rfind("4-", 0) == 0 && l.find("@") != std::string::npos && l.find("[%]") == std::string::npos;
    repeats += l.find("[%] D") != std::string::npos || l.find("[%] U") != std::string::npos;
  }
  EXPECT_EQ(chords, 5);  // F, G, A minor, G, and the closing A minor, each from its code
  EXPECT_GT(repeats, 40);
}

TEST_F(CatalogueTest, TheLongSolo) {
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 4000, 0);
  int noteLines = 0, holds = 0, records = 0, bar = 0, empty = 0;
  std::map<std::string, int> flags;
  for (const std::string& l : lines) {
    if (l.empty()) {
      ++empty;
    } else if (l[0] == '#') {
      ++bar;
      EXPECT_EQ(l, "#" + std::to_string(bar));
      // Each marker must follow exactly 8 records per bar before it: at "#3" there must be 16.
      // Note lines and holds both count as records.
      EXPECT_EQ(records, (bar - 1) * 8) << l;
    } else if (l == "-") {
      ++holds;
      ++records;
    } else {
      ++noteLines;
      ++records;
      EXPECT_NE(l.find(" @"), std::string::npos) << l;
      // Counts the lines that contain a flag, so a flag repeated within one line adds only one.
      for (const char* f : {"/F", "/S", "/U", "/D", "/W", "/N"})
        if (l.find(f) != std::string::npos) ++flags[f];
    }
  }
  // 776 note lines and 24 holds make the 800 records that kPages expects for this page.
  EXPECT_EQ(noteLines, 776);
  EXPECT_EQ(holds, 24);
  EXPECT_EQ(bar, 100);
  EXPECT_GT(empty, 10);
  for (const char* f : {"/F", "/S", "/U", "/D", "/W"}) EXPECT_GT(flags[f], 0) << f;
  EXPECT_EQ(flags["/N"], 1);
  ASSERT_TRUE(tune.STRINGLISTTODATA(lines, 4000, nullptr));
  // G sharp is spelled as a sharp (the fifth step, G, with a sharp sign or in force).
  for (const TNoteRec& n : tune.Notes) {
    if (n.Note >= 10 && n.Note % 12 == 8) {
      // Note7 % 7 numbers the steps from C as 0, so G is 4; the same pitch written as A flat would
      // give 5.
      EXPECT_EQ(n.Note7 % 7, 4);
    }
  }
  EXPECT_EQ(tune.Notes.back().Shaft, 0);  // "/W" on the last note
}

TEST_F(CatalogueTest, ProgressDemoNotesInTheCombo) {
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 3505, 0);
  int fingered = 0;
  // Counts only lines that have both a finger and a fingering code starting with "FV=2".
  for (const std::string& l : lines) fingered += l.find(" @") != std::string::npos && l.find("[FV=2") != std::string::npos;
  EXPECT_GE(fingered, 32);
}
}  // namespace
}  // namespace kxvtest
