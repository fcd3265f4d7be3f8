// The score's HTML: the bar image tags, the score table with the theme's
// padding cells, and the bar-picture size cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speedtraining/kxv_data.h"
#include "speedtraining/kxv_global.h"
#include "speedtraining/kxv_tune.h"
#include "ui/appcolors.h"

namespace {

void LoadPage(TKxvTune& tune, int32_t id) {
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, id, 0);
  ASSERT_TRUE(tune.STRINGLISTTODATA(lines, id, nullptr));
}

std::string ImageSource(const std::string& tag) {
  const size_t from = tag.find("src=\"") + 5;
  return tag.substr(from, tag.find('"', from) - from);
}

class ScoreHtmlTest : public ::testing::Test {
protected:
  void SetUp() override {
    CLTHEMEINIT("bright");
    INITTHEME();
  }
  void TearDown() override {
    CLTHEMEINIT("bright");
    INITTHEME();
  }
  TKxvTune tune;
};

TEST_F(ScoreHtmlTest, BarTagFlagsInOrder) {
  LoadPage(tune, 3101);
  ASSERT_EQ(tune.BarCount, 12);
  EXPECT_EQ(tune.IMGTAG(0, true, true),
            "<a name=\"bar0\" id=\"bar0\"></a><img src=\"paint:kxv.Bar:0;3101;Enabled;First;Staff;BOL;"
            "Tab;TranspOffset:0;TranspStep:0;ScoreImg;\" border=0 alt=\"Bar#0\" id=\"bar0\" trans-p>");
  EXPECT_EQ(ImageSource(tune.IMGTAG(11, false, false)),
            "paint:kxv.Bar:11;3101;Enabled;Last;EOL;Tab;TranspOffset:0;TranspStep:0;ScoreImg;")
      << "LineSize " << tune.LineSize;
  tune.BarTo = 4;
  const std::string hang = ImageSource(tune.IMGTAG(5, true, true));
  EXPECT_NE(hang.find("Hang;"), std::string::npos);
  EXPECT_EQ(hang.find("Enabled;"), std::string::npos);
  EXPECT_EQ(tune.IMGTAG(-1, true, true), "");
  EXPECT_EQ(tune.IMGTAG(12, true, true), "");
  tune.TuneID = 10001;
  EXPECT_NE(tune.IMGTAG(0, true, true).find("ScoreImg;NoCache;\""), std::string::npos);
}

TEST_F(ScoreHtmlTest, DarkThemeNamesItselfAndPadsTheRows) {
  CLTHEMEINIT("dark");
  INITTHEME();
  EXPECT_EQ(CLSTAFFWHITE, 14737632u);
  EXPECT_EQ(CLSTAFFSILVER, 10526880u);
  EXPECT_EQ(CLSTAFFGRAY, 7368816u);
  EXPECT_EQ(BARPADDINGWIDTH, 24);
  LoadPage(tune, 3301);
  EXPECT_NE(tune.IMGTAG(0, true, true).find(";Dark;"), std::string::npos);
  const std::string table = tune.SCOREHTMLTABLE(true, true);
  size_t rows = 0, pads = 0;
  for (size_t p = table.find("<tr>"); p != std::string::npos; p = table.find("<tr>", p + 1)) ++rows;
  for (size_t p = table.find("TCOLOR_24x4:14737632"); p != std::string::npos;
       p = table.find("TCOLOR_24x4:14737632", p + 1))
    ++pads;
  EXPECT_EQ(rows, size_t((tune.BarCount + 2) / 3));
  EXPECT_EQ(pads, 2 * rows);  // at the start and the end of every row
}

TEST_F(ScoreHtmlTest, LightTableRowsThreeBars) {
  LoadPage(tune, 3301);
  ASSERT_EQ(tune.LineSize, 3);
  EXPECT_EQ(BARPADDINGTD, "");
  const std::string table = tune.SCOREHTMLTABLE(true, true);
  EXPECT_EQ(table.rfind("<table cellpadding=0 cellspacing=0>\r\n<tr>\r\n<td><a name=\"bar0\"></a><a name", 0), 0u);
  const size_t row2 = table.find("<tr>", table.find("<tr>") + 1);
  ASSERT_NE(row2, std::string::npos);
  EXPECT_NE(table.find("alt=\"Bar#2\""), std::string::npos);
  EXPECT_LT(table.find("alt=\"Bar#2\""), row2);
  EXPECT_GT(table.find("alt=\"Bar#3\""), row2);
  EXPECT_NE(table.find("</tr>\r\n</table>\r\n"), std::string::npos);
  EXPECT_EQ(table.find("TCOLOR_"), std::string::npos);
}

TEST_F(ScoreHtmlTest, SizeCacheSurvivesAReload) {
  LoadPage(tune, 3101);
  EXPECT_EQ(tune.GETBARIMGW(3), 0);
  EXPECT_EQ(tune.GETBARIMGH(), 0);
  tune.SETBARIMGW(3, 200);
  tune.SETBARIMGW(4, 180);
  tune.SETBARIMGH(225);
  EXPECT_EQ(tune.GETBARIMGW(3), 200);
  EXPECT_EQ(tune.GETBARIMGW(99), 0);
  LoadPage(tune, 3102);
  EXPECT_EQ(tune.GETBARIMGW(3), 0);
  LoadPage(tune, 3101);
  EXPECT_EQ(tune.BarW[4], 0);
  EXPECT_EQ(tune.GETBARIMGW(3), 200);
  EXPECT_EQ(tune.BarW[4], 180);  // all bars reloaded at once
  EXPECT_EQ(tune.GETBARIMGH(), 225);
}

}  // namespace
