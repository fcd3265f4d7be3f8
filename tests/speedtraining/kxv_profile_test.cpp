// The speed profile: the measurement with the player on the recording
// synthesiser, the stored values and records, the chart data, the test
// exercises, the demo charts and the profile view's HTML.
#include "speedtraining/kxv_profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "foundation/appxmlfile.h"
#include "speedtraining/kxv_global.h"
#include "tests/speedtraining/player_fixture.h"
#include "ui/appcolors.h"

namespace kxvtest {
namespace {

// Measures a player's speed by feeding Space, Enter and Escape to the profile, which drives a real
// player on the recording synthesiser. Results pass from SAVEPROFILE into the history lines, and
// UPDATECHART turns those lines into one chart value per class. The history folder and the clock
// are hooks reading the fixture's members, so a test moves to another day or an empty store by
// assigning to them. Demo charts take their points from a course text or from built-in data, and
// the view's HTML is compared with golden files.
TDateTime Day(int d, int h) {
  TDateTime dt = 0;
  TRYENCODEDATETIME(2024, 3, d, h, 0, 0, 0, dt);
  return dt;
}

class ProfileTest : public PlayerTest {
protected:
  // The hooks must be in place before Make, because LOAD reads the history from the folder they
  // name. The base comes first, as it provides the temporary folder, the player and the tune.
  void SetUp() override {
    PlayerTest::SetUp();
    CLTHEMEINIT("bright");
    INITTHEME();
    root = tmp.Sub("history");
    SETUSERHISTORYDIRHOOK([this] { return root; });
    now = Day(14, 9);
    SETNOWSOURCE([this] { return now; });
    profile.reset(Make());
  }
  // The profile goes first because it points at the player and the tune. The hooks hold this
  // fixture's address and would outlive it if they weren't cleared here.
  void TearDown() override {
    profile.reset();
    SETPROCESSMESSAGESHOOK({});
    SETNOWSOURCE({});
    SETUSERHISTORYDIRHOOK({});
    PlayerTest::TearDown();
  }
  // The caller owns the result. Each call loads whatever the current root holds, so calling it
  // again acts as a restart of the program on the same history.
  TKxvProfile* Make() {
    TKxvProfile* p = TAppHistory::CREATE<TKxvProfile>(nullptr, "kxv_profile", "7", 3);
    p->LOAD(p->DIR());
    p->Player = player.get();
    p->Tune = &tune;
    p->OnUpdate = [this](TObject*, int32_t code, int32_t value) {
      updates.push_back(std::to_string(code) + "/" + std::to_string(value));
    };
    // Read at the time of the call, so a test can switch the fingering after the profile exists.
    p->ProfileFingering = [this] { return fingering; };
    return p;
  }
  // Keys: "S" Space, "E" Enter, "X" Escape, a number repeats the key after it.
  void Keys(const std::string& keys) {
    int32_t repeat = 0;
    for (char c : keys) {
      if (c >= '0' && c <= '9') {
        repeat = repeat * 10 + (c - '0');
        continue;
      }
      // No number, or 0, means once: "S18SE" is one Space, eighteen more, then Enter.
      for (int32_t k = 0; k < std::max(repeat, 1); ++k) {
        if (c == 'S') profile->ONSPACE();
        if (c == 'E') profile->ONENTER();
        if (c == 'X') profile->ONESCAPE();
      }
      repeat = 0;
    }
  }
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (int32_t k = 0; k < profile->HistoryLines.Count(); ++k) {
      const std::string& line = profile->HistoryLines.Strings(k);
      // Keeps what follows the date, such as "P1M120,135". In a line without "=" the position
      // wraps round to 0 and the whole line is kept.
      out.push_back(line.substr(line.find('=') + 1));
    }
    return out;
  }

  std::string root;
  TDateTime now = 0;
  bool fingering = false;
  std::vector<std::string> updates;
  std::unique_ptr<TKxvProfile> profile;
};

// Opening a class loads its exercise, numbered 2000 + 10 * class, without starting it. The first
// Space starts at 30 and each later one adds 5, so nine more give 30 + 45 = 75.
TEST_F(ProfileTest, SpaceAtAClassViewStartsAtThirty) {
  EXPECT_TRUE(profile->ONCMD("kxv:profile_ready=1"));
  EXPECT_EQ(profile->Class, 1);
  EXPECT_EQ(tune.TuneID, 2010);
  EXPECT_FALSE(profile->Running);
  EXPECT_FALSE(ISBUSY());
  Keys("S");
  EXPECT_TRUE(profile->Running);
  EXPECT_TRUE(player->Playing);
  EXPECT_FALSE(curve->UseCurve);
  EXPECT_EQ(curve->PlainMM, 30);
  Keys("9S");
  EXPECT_EQ(curve->PlainMM, 75);
  EXPECT_EQ(updates.back(), "1101/120");
}

// A result is the clean tempo, marked by the first Enter, and the play-along tempo at which the
// measurement ends. For "S18SE2SE": 30 + 18 * 5 = 120 is marked, Enter goes on to 125, two Spaces
// reach 135 and the second Enter stores M120,135. A Space at 195 ends the measurement at 200; with
// no clean tempo marked, that counts for both values. In "S24SE9S" 150 is marked, so it is stored
// as M150,200.
TEST_F(ProfileTest, MeasurementsStoreTheirResult) {
  struct Case {
    const char* Keys;
    const char* Stored;  // "" nothing
  } cases[] = {
      {"S18SE2SE", "M120,135"},  // Enter at 120 marks it and steps to 125
      {"S33S", ""},              // climbing: 195 is the last tempo played
      {"S33S1S", "M200,200"},
      {"S24SE9S", "M150,200"},
      {"S5SE3SX", ""},           // Escape while running
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keys);
    player->STOP();  // the case before may still run
    profile.reset();
    // Each case gets its own folder, set before Make reads it; otherwise the records of earlier
    // cases would be loaded and the counts below would be wrong.
    root = tmp.Sub("history" + std::string(c.Keys));
    profile.reset(Make());
    ASSERT_TRUE(profile->ONCMD("kxv:profile_ready=1"));
    Keys(c.Keys);
    EXPECT_EQ(profile->PROFILESTRING(1), c.Stored);
    if (*c.Stored) {
      EXPECT_FALSE(profile->Running);
      EXPECT_FALSE(player->Playing);
      // The record is the stored value behind the class number, and the chart's current entry
      // shows the same value without it.
      EXPECT_EQ(Records(), std::vector<std::string>{"P1" + std::string(c.Stored)});
      EXPECT_EQ(profile->CHART()->FINDCHILD("~current")->FINDCHILD("C1")->Value, c.Stored);
    } else {
      EXPECT_TRUE(Records().empty());
    }
  }
  // The last case: Escape while running stops, a second Escape goes home.
  EXPECT_EQ(profile->Class, 1);
  Keys("X");
  EXPECT_TRUE(profile->ISHOME());
  // At home the three keys are answered with false, as there is no class to start or leave.
  EXPECT_FALSE(profile->ONESCAPE());
  EXPECT_FALSE(profile->ONSPACE());
  EXPECT_FALSE(profile->ONENTER());
}

// 30 + 33 * 5 = 195 is still played and the measurement is still running; 200 exists as a result
// but not as a tempo to play.
TEST_F(ProfileTest, TopTempoIsOneHundredNinetyFive) {
  ASSERT_TRUE(profile->ONCMD("kxv:profile_ready=2"));
  Keys("S33S");
  EXPECT_EQ(curve->PlainMM, 195);
  EXPECT_TRUE(profile->Running);
}

// ONSPACE handles messages while it waits, so another key can arrive inside it. The hook plays
// that part by pressing Space and Enter from within the outer call.
TEST_F(ProfileTest, KeysDuringTheWaitAreRefused) {
  ASSERT_TRUE(profile->ONCMD("kxv:profile_ready=1"));
  Keys("S");
  std::vector<bool> answers;
  SETPROCESSMESSAGESHOOK([&] {
    // The limit ends the nested presses after at most four answers, however often the hook is
    // called.
    if (answers.size() < 3) {
      answers.push_back(profile->ONSPACE());
      answers.push_back(profile->ONENTER());
    }
  });
  Keys("S");
  // Without this check the loop below would also pass if the hook had never run.
  ASSERT_FALSE(answers.empty());
  for (bool a : answers) EXPECT_FALSE(a);
  // One step from 30, made by the outer Space alone. The nested Enter marked no clean tempo
  // either.
  EXPECT_EQ(curve->PlainMM, 35);
  EXPECT_EQ(profile->CleanSpeed, 0);
}

TEST_F(ProfileTest, ANewStoreReadsTheProfileBack) {
  ASSERT_TRUE(profile->ONCMD("kxv:profile_ready=3"));
  Keys("S18SE2SE");
  // Make runs before reset deletes the old profile, so the result must already be on disk when the
  // measurement ends, not when the profile is destroyed.
  profile.reset(Make());
  EXPECT_EQ(profile->PROFILESTRING(3), "M120,135");
  EXPECT_EQ(Records(), std::vector<std::string>{"P3M120,135"});
}

// The chart value is a flat list of day, clean and play-along tempo. The second record of the
// first day replaces 100,120 with 110,125, while the next day adds a point.
TEST_F(ProfileTest, OneChartPointADayTheLater) {
  profile->SAVEPROFILE(2, 100, 120);
  now = Day(14, 10);
  profile->SAVEPROFILE(2, 110, 125);
  now = Day(15, 9);
  profile->SAVEPROFILE(2, 115, 130);
  profile->SAVEPROFILE(1, 20, 120);   // clean under 30: not stored
  profile->SAVEPROFILE(1, 120, 110);  // play-along below clean: not stored
  profile->UPDATECHART();
  const int64_t day = int64_t(Day(14, 0));
  EXPECT_EQ(profile->CHART()->FINDCHILD("C2")->Value,
            "@" + std::to_string(day) + ",110,125,@" + std::to_string(day + 1) + ",115,130");
  EXPECT_EQ(profile->CHART()->FINDCHILD("C1")->Value, "");
  // The chart's id is the number of history lines. Both records of the first day count, although
  // the chart shows just one of them.
  EXPECT_EQ(profile->CHART()->GETATTRIBUTE("id"), "3");
  EXPECT_EQ(Records().size(), 3u);
  EXPECT_EQ(profile->PROFILESTRING(2), "M115,130");
  // The profile offers whole charts, its own and the demo ones, but not the entry of a single
  // class inside them.
  EXPECT_TRUE(profile->OFFERS(profile->CHART()));
  EXPECT_TRUE(profile->OFFERS(profile->DEMOCHART("demo2")));
  EXPECT_FALSE(profile->OFFERS(profile->CHART()->FINDCHILD("C2")));
}

// A later record of a day replaces that day's point and every point after
// it, class by class (records out of day order come from merged files).
TEST_F(ProfileTest, ALaterRecordOfADayCutsTheChartThere) {
  // Saves a record at a given day and hour with a play-along tempo 10 above the clean one, so each
  // point can be recognised by its clean tempo.
  const auto at = [this](int d, int h, int32_t cls, int32_t clean) {
    now = Day(d, h);
    profile->SAVEPROFILE(cls, clean, clean + 10);
  };
  at(14, 9, 1, 100);
  at(15, 9, 1, 110);
  at(15, 10, 1, 111);
  at(16, 9, 1, 120);
  at(15, 9, 2, 60);
  at(16, 9, 2, 70);
  // Sorted, the second record of the 15th comes before the 16th.
  std::vector<std::string> lines;
  for (int32_t k = 0; k < profile->HistoryLines.Count(); ++k) lines.push_back(profile->HistoryLines.Strings(k));
  ASSERT_EQ(lines.size(), 6u);
  const auto day = [](int d) { return "@" + std::to_string(int64_t(Day(d, 0))) + ","; };
  profile->UPDATECHART();
  EXPECT_EQ(profile->CHART()->FINDCHILD("C1")->Value,
            day(14) + "100,110," + day(15) + "111,121," + day(16) + "120,130");
  EXPECT_EQ(profile->CHART()->FINDCHILD("C2")->Value, day(15) + "60,70," + day(16) + "70,80");
  // Out of order: the 15th's second record after the 16th drops the 16th
  // of its class.
  const auto find = [&](int d, int32_t cls, int32_t clean) {
    // The comma after the clean tempo makes the match exact, so 11 would not find 110. A record
    // that isn't found gives an empty string, which the assertion in the loop below catches.
    for (const std::string& line : lines)
      if (line.find("=P" + std::to_string(cls) + "M" + std::to_string(clean) + ",") != std::string::npos &&
          int64_t(HISTORYGETDATE(line)) == int64_t(Day(d, 0)))
        return line;
    return std::string();
  };
  profile->HistoryLines.Clear();
  // Sorting has to be off before the lines go back in, or Add would restore the day order this
  // part needs broken.
  profile->HistoryLines.Sorted = false;
  for (const std::string& line : {find(14, 1, 100), find(15, 1, 110), find(16, 2, 70), find(16, 1, 120),
                                  find(15, 2, 60), find(15, 1, 111)}) {
    ASSERT_FALSE(line.empty());
    profile->HistoryLines.Add(line);
  }
  profile->UPDATECHART();
  // Class 1 has the points 14, 15 and 16 when the second record of the 15th arrives. It cuts from
  // the 15th on, so 110 and 120 go and 111 is appended.
  EXPECT_EQ(profile->CHART()->FINDCHILD("C1")->Value, day(14) + "100,110," + day(15) + "111,121");
  // Another class's days cut nothing; a day new to the class is appended.
  EXPECT_EQ(profile->CHART()->FINDCHILD("C2")->Value, day(16) + "70,80," + day(15) + "60,70");
  // Six lines give id 6, although the two classes show only four points between them.
  EXPECT_EQ(profile->CHART()->GETATTRIBUTE("id"), "6");
}

// A class exercise has sixteen positions, half of them notes. Values of Note up to 1 count as
// rests here.
TEST_F(ProfileTest, TestExercises) {
  ASSERT_TRUE(profile->ONCMD("kxv:profile_ready=1"));
  int32_t notes = 0, rests = 0;
  for (int32_t i = 0; i < tune.NoteCount; ++i) (tune.Notes[size_t(i)].Note > 1 ? notes : rests)++;
  EXPECT_EQ(notes, 8);
  EXPECT_EQ(rests, 8);
  EXPECT_EQ(tune.Notes[4].Marks, "[FV=2,F1S=4,F1F=3,F1P=0,F2S=5,F2F=4,F2P=1,F3S=4,F3F=5,F3P=0,F4S=4,F4F=6,F4P=0,E=1]");
  // Finger 2 plays fret 4, so the hand covers frets 3 to 6, one per finger. The playing finger
  // gets P=1 and its own string 5; the others wait with P=0 on string 4. On string 1 there is no
  // lower number, so all four stay on 1. The leading space lets the code be appended to a note's
  // line.
  EXPECT_EQ(PROFILEFINGERINGCODE("5-4 @2"),
            " [FV=2,F1S=4,F1F=3,F1P=0,F2S=5,F2F=4,F2P=1,F3S=4,F3F=5,F3P=0,F4S=4,F4F=6,F4P=0,E=1]");
  EXPECT_EQ(PROFILEFINGERINGCODE("1-5 @1"),
            " [FV=2,F1S=1,F1F=5,F1P=1,F2S=1,F2F=6,F2P=0,F3S=1,F3F=7,F3P=0,F4S=1,F4F=8,F4P=0,E=1]");
  for (int32_t c = 2; c <= 5; ++c) {
    ASSERT_TRUE(profile->ONCMD("kxv:profile_ready=" + std::to_string(c)));
    EXPECT_EQ(tune.TuneID, 2000 + 10 * c);
    EXPECT_EQ(tune.NoteCount, 16);
  }
  ASSERT_TRUE(profile->ONCMD("kxv:profile_ready=6"));
  EXPECT_EQ(tune.TuneID, 10001);
  EXPECT_GT(tune.NoteCount, 0);
  // Asking for class 6 again gives another exercise under the next number, where the fixed classes
  // keep one number each.
  ASSERT_TRUE(profile->ONCMD("kxv:profile_ready=6"));
  EXPECT_EQ(tune.TuneID, 10002);
  EXPECT_FALSE(profile->ONCMD("kxv:something_else"));
}

// Reading starts at the "M", so a stored record with its class in front works too. Without the
// "M", the comma or text on either side of it, both values are 0; a side that is there but is no
// number gives 0 for itself alone, as "Mab,140" gives 0 and 140.
TEST(ProfileText, ReadProfileMM) {
  struct Case {
    const char* Text;
    int32_t Clean, Play;
  } cases[] = {{"M200,200", 200, 200}, {"M5", 0, 0},        {"X12,34", 0, 0},
               {"P1M120,140", 120, 140}, {"M,140", 0, 0},  {"Mab,140", 0, 140},
               {"M120,", 0, 0},        {"", 0, 0}};
  for (const Case& c : cases) {
    // Starting from -1 shows that both results are written even when the text is refused.
    int32_t clean = -1, play = -1;
    READPROFILEMM(c.Text, clean, play);
    EXPECT_EQ(clean, c.Clean) << c.Text;
    EXPECT_EQ(play, c.Play) << c.Text;
  }
  EXPECT_EQ(PROFILECLASSNAME(1), "Single");
  EXPECT_EQ(PROFILECLASSNAME(6), "Random");
  EXPECT_EQ(PROFILECLASSNAME(0), "");
  EXPECT_EQ(PROFILECLASSNAME(7), "");
}

// ------------------------------------------------------------ demo charts

const char* const kCourse = R"(<kxv_course content="pages">
<pages>
<a id="demo7" t="1"><ps>
<x t="10" f="nopara"/><x t="11" f="nopara"/><x t="12" f="nopara"/><x t="13" f="nopara"/>
<x t="14" f="nopara"/><x t="15" f="nopara"/>
</ps></a>
<b id="demo1" t="1"><ps><x t="10" f="nopara"/><x t="11" f="nopara"/><x t="16" f="nopara"/><x t="15" f="nopara"/></ps></b>
</pages>
<strings>
<eng><s1>Demo</s1><s10>The chart DEMO.BEGIN</s10><s11>44000</s11><s12>0, 60, 5,5,5,5,5,5,5,5,5</s12>
<s13>just words</s13><s14>2,190,30,5,5,5,5,5,5,5,5</s14><s15>DEMO.END</s15>
<s16>3,x0,5,5,5,5,5,5,5,5,5</s16></eng>
</strings>
</kxv_course>)";

// Adds a course to the profile fixture. Its pages list string numbers, and the strings between
// DEMO.BEGIN and DEMO.END hold the chart: first a base day, then rows of a day offset and ten
// numbers, two for each of the classes 5 down to 1. A string of plain words among them is passed
// over.
class DemoChartTest : public ProfileTest {
protected:
  void SetUp() override {
    ProfileTest::SetUp();
    _S_SYSTEM_INIT(nullptr, nullptr, "", "en", 0);
    TXmlFilePtr<TXmlFile> unit(new TXmlFile());
    unit->SETSOURCE(kCourse);
    unit->Name = "kxv_course";
    ASSERT_TRUE(THEAPPSTRINGS->ADD(std::move(unit)));
  }
  void TearDown() override {
    // The strings were set up in this SetUp, so they are removed here before the base takes down
    // the rest.
    delete THEAPPSTRINGS;
    ProfileTest::TearDown();
  }
};

TEST_F(DemoChartTest, CoursePointsOrTheBuiltInData) {
  TXMLNode* demo = profile->DEMOCHART("demo7");
  EXPECT_EQ(demo->GETATTRIBUTE("demo"), "1");
  // Row "0, 60, 5,5,..." gives class 5 the clean tempo 60 and play-along 60 + 5 = 65. Each class
  // below starts 5 higher, so class 1 has 60 + 4 * 5 = 80 and 85. The second row lies at 44000 +
  // 2, and its 190 + 30 is cut to 200.
  EXPECT_EQ(demo->FINDCHILD("C5")->Value, "44000,60,65,44002,190,200");
  EXPECT_EQ(demo->FINDCHILD("C1")->Value, "44000,80,85,44002,200,200");  // capped at 200
  // A value that is no number: the built-in points, with one warning.
  demo = profile->DEMOCHART("demo1");
  // One bad field, "x0", discards the course's points for the whole chart and not just for its
  // row.
  EXPECT_EQ(demo->FINDCHILD("C5")->Value.rfind("43879,70,85,43880,75,100,", 0), 0u);
  EXPECT_EQ(demo->FINDCHILD("C4")->Value.rfind("43879,80,90,", 0), 0u);
  EXPECT_NE(log->Text().find("DEMOCHART demo1"), std::string::npos);
  // An unknown demo still returns a chart with its class entries, so the caller gets empty values
  // and not a null.
  EXPECT_EQ(profile->DEMOCHART("demo9")->FINDCHILD("C1")->Value, "");  // no page, no table
}

// With no course loaded at all, the same built-in points are used. Demo charts hang under "~demo",
// apart from the profile's own chart.
TEST_F(ProfileTest, BuiltInDemoWithoutCourse) {
  TXMLNode* demo = profile->DEMOCHART("demo1");
  EXPECT_EQ(demo->FINDCHILD("C5")->Value.rfind("43879,70,85", 0), 0u);
  EXPECT_EQ(demo->Parent->Name, "~demo");
  EXPECT_EQ(demo->FINDCHILD("C1")->Value.rfind("43879,", 0), 0u);
}

// ------------------------------------------------------------ the view

std::string GoldenText(const std::string& name, const std::string& text) {
  const std::string path = std::string(CVN_SOURCE_DIR) + "/tests/speedtraining/golden/" + name;
  const char* update = std::getenv("CVN_UPDATE_GOLDEN");
  // After writing, the file is read back and returned, so an updating run compares the text with
  // itself and passes. A file that doesn't exist reads as empty text and fails the comparison.
  if (update && std::string(update) == "1") std::ofstream(path, std::ios::binary) << text;
  std::ifstream in(path, std::ios::binary);
  std::stringstream ref;
  ref << in.rdbuf();
  return ref.str();
}

// The view's green heading reads at AA contrast on the page's ground in
// both themes.
TEST_F(DemoChartTest, TheViewsHeadingReadsInBothThemes) {
  // The view is built anew after each switch, because its heading colour and CLTHEMEBG must come
  // from the same theme.
  for (const char* theme : {"bright", "dark"}) {
    CLTHEMEINIT(theme);
    std::vector<std::string> lines;
    profile->ONLOADHV(lines);
    ASSERT_FALSE(lines.empty());
    const size_t at = lines.front().find("color=#");
    ASSERT_NE(at, std::string::npos) << lines.front();
    const uint32_t rgb = uint32_t(std::stoul(lines.front().substr(at + 7, 6), nullptr, 16));
    // HTML writes red first, while a TColor keeps red in the low byte, so the outer bytes change
    // places: 123456 becomes 563412. The contrast would otherwise be taken for a different colour.
    const TColor colour = TColor((rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    EXPECT_GE(CONTRASTRATIO(colour, CLTHEMEBG), 4.5) << theme << ": " << lines.front();
  }
  // The theme is shared by the whole program, so it goes back to the one the fixture starts with.
  CLTHEMEINIT("bright");
}

// Compares the view in three states: home with one stored result, a class before its measurement,
// and a measurement in progress with a clean tempo marked. The states build on each other, so the
// order of the steps matters.
TEST_F(DemoChartTest, ProfileViewHtml) {
  profile->SAVEPROFILE(1, 120, 140);
  auto view = [&] {
    std::vector<std::string> lines;
    profile->ONLOADHV(lines);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  };
  std::string text = view();
  EXPECT_EQ(text, GoldenText("profile_home.txt", text));
  ASSERT_TRUE(profile->ONCMD("kxv:profile_ready=1"));
  text = view();
  EXPECT_EQ(text, GoldenText("profile_class.txt", text));
  EXPECT_TRUE(profile->ONCMD("kxv:profile_run"));
  // Switched on before the last view is built, so the running page is the one that shows the
  // effect of fingering.
  fingering = true;
  Keys("3SE");
  text = view();
  EXPECT_EQ(text, GoldenText("profile_running.txt", text));
  EXPECT_TRUE(profile->ONCMD("kxv:profile_home"));
  EXPECT_TRUE(profile->ISHOME());
  // Going home during a measurement also stops the player.
  EXPECT_FALSE(player->Playing);
}

}  // namespace
}  // namespace kxvtest
