// The score's HTML: the bar image tags, the score table with the theme's
// padding cells, and the bar-picture size cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/gui_screen.h"
#include "speedtraining/kxv_admin.h"
#include "speedtraining/kxv_data.h"
#include "speedtraining/kxv_global.h"
#include "speedtraining/kxv_images.h"
#include "speedtraining/kxv_tune.h"
#include "ui/appcolors.h"

namespace {

void LoadPage(TKxvTune& tune, int32_t id) {
  std::vector<std::string> lines;
  LOADKXVPAGE(lines, id, 0);
  ASSERT_TRUE(tune.STRINGLISTTODATA(lines, id, nullptr));
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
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

// The score's rows as many bars as the page asks for: each row opens and
// closes with its first and last bar marked.
TEST_F(ScoreHtmlTest, TheTableTakesTheRowsItIsAskedFor) {
  LoadPage(tune, 3102);
  ASSERT_EQ(tune.LineSize, 4);
  ASSERT_EQ(tune.BarCount, 24);
  EXPECT_EQ(tune.ROWBARS(), 4);
  EXPECT_EQ(tune.ROWBARS(2), 2);
  EXPECT_EQ(tune.SCOREHTMLTABLE(false, true), tune.SCOREHTMLTABLE(false, true, 4));
  const std::string table = tune.SCOREHTMLTABLE(false, true, 2);
  EXPECT_EQ(count(table, "<tr>"), 12u);
  for (int32_t bar = 0; bar < 4; ++bar) {
    const std::string src = ImageSource(tune.IMGTAG(bar, false, true, 2));
    EXPECT_EQ(src.find("BOL;") != std::string::npos, bar % 2 == 0) << src;
    EXPECT_EQ(src.find("EOL;") != std::string::npos, bar % 2 == 1) << src;
    EXPECT_NE(table.find(tune.IMGTAG(bar, false, true, 2)), std::string::npos) << bar;
  }
  // The table's width: its columns as wide as their widest bar, and the
  // padding cells at both ends.
  int32_t two = 0;
  for (int32_t bar = 0; bar < 2; ++bar) two += kxv_images::BARWIDTH(tune, bar);
  EXPECT_EQ(kxv_images::SCORETABLEWIDTH(tune, 2), two);
  CLTHEMEINIT("dark");
  INITTHEME();
  EXPECT_EQ(kxv_images::SCORETABLEWIDTH(tune, 2), two + 2 * 24);
}

// The layouts a score may take in a page of a width, the most fitting first:
// the rows whole beside the text, half rows beside it, then the text below
// the most bars a row that fit, down to one.
TEST_F(ScoreHtmlTest, TheScoresLayoutsForTheRoomOfThePage) {
  // A screen of 1920: the notes 20 pixels apart, each bar of the drill 200
  // wide.
  TMonitor m;
  m.Primary = true;
  m.BoundsRect = m.WorkareaRect = TRect{0, 0, 1920, 1080};
  platform::SetFakeMonitors({m});
  LoadPage(tune, 3102);
  ASSERT_EQ(tune.LineSize, 4);
  ASSERT_EQ(kxv_images::SCORETABLEWIDTH(tune, 1), 200);
  ASSERT_EQ(kxv_images::SCORETABLEWIDTH(tune, 4), 800);
  ASSERT_EQ(kScoreTextGap + kScoreTextLeast, 190);
  const struct Case {
    int32_t room;
    std::vector<std::pair<int32_t, bool>> layouts;  // bars a row, the text below
  } cases[] = {
      {0, {{4, false}}},
      {990, {{4, false}, {2, false}, {4, true}, {3, true}, {2, true}, {1, true}}},
      {989, {{2, false}, {4, true}, {3, true}, {2, true}, {1, true}}},
      {600, {{2, false}, {3, true}, {2, true}, {1, true}}},
      {589, {{2, true}, {1, true}}},
      {199, {{1, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    std::vector<std::pair<int32_t, bool>> layouts;
    for (const TScoreFit& f : SCORELAYOUTS(tune, c.room)) layouts.push_back({f.RowBars, f.TextBelow});
    EXPECT_EQ(layouts, c.layouts);
  }
  // A line size that does not halve: rows of three, the text below them.
  LoadPage(tune, 3301);
  ASSERT_EQ(tune.LineSize, 3);
  const std::vector<TScoreFit> three =
      SCORELAYOUTS(tune, kxv_images::SCORETABLEWIDTH(tune, 3) + kScoreTextGap + kScoreTextLeast - 1);
  ASSERT_FALSE(three.empty());
  EXPECT_EQ(three.front().RowBars, 3);
  EXPECT_TRUE(three.front().TextBelow);
  platform::SetFakeMonitors({});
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
