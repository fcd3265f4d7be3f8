// The exercise catalogue: the index page, the random pages, the demo
// exercises played once, and pages that are unknown or missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "speedtraining/kxv_data.h"
#include "tests/speedtraining/player_fixture.h"

namespace kxvtest {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

class CatalogueTest : public PlayerTest {};

TEST_F(CatalogueTest, IndexPageWithTheCurrentDrill) {
  std::vector<std::string> lines = {"kept"};
  LOADKXVPAGE(lines, 3000, 3102);
  ASSERT_GT(lines.size(), 1u);
  EXPECT_EQ(lines[0], "kept");
  lines.erase(lines.begin());
  const std::string text = Joined(lines);
  const std::string path = std::string(CVN_SOURCE_DIR) + "/tests/speedtraining/golden/kxv_index_3000.txt";
  const char* update = std::getenv("CVN_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") std::ofstream(path, std::ios::binary) << text;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream ref;
  ref << in.rdbuf();
  EXPECT_EQ(text, ref.str());
  int bullets = 0;
  for (const auto& l : lines) bullets += l.find("&bull;") != std::string::npos;
  EXPECT_EQ(bullets, 1);
  EXPECT_NE(text.find("<br>1.1&nbsp;<a href=\"kxv:drills.Drill:3102;1.1 String by string\">String by string</a>"
                      "&nbsp;&bull;\n"),
            std::string::npos);
  int links = 0;
  for (const auto& l : lines) links += l.find("kxv:drills.Drill:") != std::string::npos;
  EXPECT_EQ(links, 28);
}

TEST_F(CatalogueTest, UnknownAndMissingPages) {
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 1234, 0);
  LOADKXVPAGE(lines, 0, 0);
  EXPECT_TRUE(lines.empty());
  const size_t logged = log->Lines().size();
  LOADKXVPAGE(lines, 3101, 0);  // not written yet
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(log->Lines().size(), logged + 1);
  EXPECT_NE(log->Lines().back().find("ERROR: LOADKXVPAGE: the embedded page kxv/3101.txt"), std::string::npos);
}

TEST_F(CatalogueTest, RandomPagesHaveNoNotes) {
  for (int id : {3601, 3602}) {
    std::vector<std::string> lines;
    LOADKXVPAGE(lines, id, 0);
    ASSERT_GE(lines.size(), 4u);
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
    ASSERT_TRUE(tune.STRINGLISTTODATA(copy, id, nullptr));
    EXPECT_EQ(tune.NoteCount, 0);
  }
}

TEST_F(CatalogueTest, DemoPhrasesPlayOnce) {
  const std::regex pressed("F([1-4])S=(\\d+),F\\1F=(\\d+),F\\1P=1");
  for (int id : {1011, 1012}) {
    std::vector<std::string> lines;
    LOADKXVPAGE(lines, id, 0);
    ASSERT_EQ(lines.size(), 8u) << id;
    EXPECT_NE(lines[0].find("/U"), std::string::npos);
    ASSERT_TRUE(tune.STRINGLISTTODATA(lines, id, nullptr));
    EXPECT_EQ(tune.NoteCount, 8);
    EXPECT_EQ(tune.BarCount, 1);
    EXPECT_EQ(tune.Description, "");
    for (const TNoteRec& n : tune.Notes) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(n.Marks, m, pressed)) << n.Marks;
      EXPECT_EQ(std::stoi(m[1]), n.Finger);
      EXPECT_EQ(std::stoi(m[2]), n.String);
      EXPECT_EQ(std::stoi(m[3]), n.Fret);
      EXPECT_LE(n.Fret, 24);
    }
    EXPECT_EQ(tune.Notes[0].Note, id == 1011 ? 48 : 60);
    curve->InitialCueBeats = 0;
    curve->LoopsPerPoint = 1;
    synth->Clear();
    ASSERT_TRUE(player->PLAY(true, false, 0, 0));
    synth->RunToEnd();
    EXPECT_EQ(Texts("bar="), std::vector<std::string>{"bar=1"});
    EXPECT_EQ(Texts("end"), std::vector<std::string>{"end"});
  }
}

TEST_F(CatalogueTest, ADrillPageFramesItsExercise) {
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, 3411, 0);
  const std::string text = Joined(lines);
  EXPECT_EQ(text.rfind("<html>\n<p><ul>\n<li>\nALPHA scale position 1 ([C]AGED)\n<br><br>\n<li>\nChange starting "
                       "position on the fretboard: <calc TranspRoot>\n",
                       0),
            0u);
  EXPECT_NE(text.find("</ul></p>\n</html>\n# up...\n6-1 @1 "), std::string::npos);
  ASSERT_TRUE(tune.STRINGLISTTODATA(lines, 3411, nullptr));
  EXPECT_EQ(tune.NoteCount, 32);
  EXPECT_EQ(tune.BarCount, 4);
  EXPECT_EQ(tune.LineSize, 4);
  EXPECT_NE(tune.Description.find("ALPHA scale position 1"), std::string::npos);
  const std::regex pressed("F([1-4])S=(\\d+),F\\1F=(\\d+),F\\1P=1");
  for (const TNoteRec& n : tune.Notes) {
    std::smatch m;
    if (n.Fret == 0) {
      EXPECT_FALSE(std::regex_search(n.Marks, m, pressed)) << n.Marks;
      continue;
    }
    ASSERT_TRUE(std::regex_search(n.Marks, m, pressed)) << n.Marks;
    EXPECT_EQ(std::stoi(m[1]), n.Finger);
    EXPECT_EQ(std::stoi(m[2]), n.String);
    EXPECT_EQ(std::stoi(m[3]), n.Fret);
  }
  curve->InitialCueBeats = 0;
  curve->LoopsPerPoint = 1;
  ASSERT_TRUE(player->PLAY(true, false, 0, 0));
  synth->RunToEnd();
  EXPECT_EQ(Texts("bar="), (std::vector<std::string>{"bar=1", "bar=2", "bar=3", "bar=4"}));
  EXPECT_EQ(Texts("end"), std::vector<std::string>{"end"});
}

}  // namespace
}  // namespace kxvtest
