// The speed trainer's pictures, compared with reference PNGs: bars of the
// catalogue's exercises, the profile pictures and the progress chart, with
// the hover over the chart and the requests that paint nothing.
#include "speedtraining/kxv_images.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "foundation/appstreams.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_screen.h"
#include "speedtraining/kxv_data.h"
#include "speedtraining/kxv_global.h"
#include "speedtraining/kxv_tune.h"
#include "tests/shell/shell_log.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"
#include "ui/appcolors.h"
#include "ui/appimages.h"

namespace {

// Sends request strings to the speed trainer's painter and checks the PNG bytes that come back, by
// size, by single pixels and against golden pictures. Bar requests carry no notes: the painter
// takes them from the exercise THETUNE points to, so a page must be loaded into the fixture's tune
// first. Chart requests name an XML node, which must pass the check installed through
// SETCHARTNODECHECK; painting leaves its measurements on that node, and the hover reads them
// later. Theme, monitors, THETUNE and the chart check are global, so the fixture sets them up and
// puts them back around each test.
const std::string kGolden = "tests/speedtraining/golden/";
// Text is drawn by the font renderer: a little room for its edges.
const cvntest::ImageTolerance kText{255, 0.02};

// Returns the encoded picture; an empty string means that the request painted nothing, which is
// how the refusal tests recognise it.
std::string Paint(const std::string& request) {
  TMemoryStream stream;
  kxv_images::PAINTER(request, stream);
  return stream.Bytes();
}

// Bytes that are empty or no valid PNG give a null image, so tests check isNull or the size before
// they rely on the content.
QImage Decoded(const std::string& bytes) {
  return QImage::fromData(QByteArray(bytes.data(), qsizetype(bytes.size())), "PNG");
}

// The request of a bar's image tag (the text after "paint:kxv.").
std::string BarRequest(TKxvTune& tune, int32_t bar, bool staff) {
  const std::string tag = tune.IMGTAG(bar, staff, true);
  // 10 is the length of "paint:kxv."; the request runs from there to the closing quote of the
  // attribute.
  const size_t from = tag.find("paint:kxv.") + 10;
  return tag.substr(from, tag.find('"', from) - from);
}

// The monitor width decides the spacing of the notes: 1920 gives 20 pixels per note and 800 gives
// 16. Faking it makes the picture sizes independent of the machine.
void SetMonitorWidth(int32_t width) {
  TMonitor m;
  m.Primary = true;
  m.BoundsRect = {0, 0, width, 900};
  m.WorkareaRect = m.BoundsRect;
  platform::SetFakeMonitors({m});
}

class KxvImagesTest : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    log = std::make_unique<shelltest::TestLog>(tmp.Path());
    CLTHEMEINIT("bright");
    INITTHEME();
    SetMonitorWidth(1920);
    THETUNE = &tune;
  }
  void TearDown() override {
    // The tune is a member of the fixture and goes away with it, so the global pointer must be
    // cleared first.
    THETUNE = nullptr;
    // ChartTest installs a check that captures its fixture; it must not outlive the test.
    kxv_images::SETCHARTNODECHECK({});
    platform::SetFakeMonitors({});
    // A test that stops early in the dark theme would otherwise pass it on to the next one.
    CLTHEMEINIT("bright");
    INITTHEME();
    log.reset();
  }
  // A failed parse marks the test as failed but returns only from this helper; the caller carries
  // on.
  void Load(int32_t id) {
    std::vector<std::string> lines;
    LOADKXVPAGE(lines, id, 0);
    ASSERT_TRUE(tune.STRINGLISTTODATA(lines, id, nullptr));
  }
  // Searches everything logged since SetUp, not just the last request.
  bool Warned(const std::string& part) const { return log->Text().find(part) != std::string::npos; }

  std::unique_ptr<shelltest::TestLog> log;
  TKxvTune tune;
};

// ------------------------------------------------------------ bars

struct BarCase {
  const char* Golden;
  int32_t Page;
  int32_t Bar;
  bool Staff;
  bool Dark;
  int32_t BarTo;  // -1 keeps the exercise's
  // A Width of 0 leaves the width open; the picture is then only held against GETBARIMGW and the
  // golden file.
  int32_t Width, Height;
};

TEST_F(KxvImagesTest, BarsMatchTheirPictures) {
  const BarCase cases[] = {
      {"bar_3101_0_staff.png", 3101, 0, true, false, -1, 200, 225},
      {"bar_3101_0_tab.png", 3101, 0, false, false, -1, 200, 111},
      {"bar_3101_0_dark.png", 3101, 0, true, true, -1, 200, 225},
      {"bar_3101_5_hang.png", 3101, 5, true, false, 4, 200, 225},
      {"bar_3701_0.png", 3701, 0, true, false, -1, 0, 225},
      {"bar_3704_0.png", 3704, 0, true, false, -1, 0, 225},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.Golden);
    CLTHEMEINIT(c.Dark ? "dark" : "bright");
    INITTHEME();
    Load(c.Page);
    // Has to come after Load, since the range belongs to the exercise just parsed.
    if (c.BarTo >= 0) tune.BarTo = int16_t(c.BarTo);
    const std::string request = BarRequest(tune, c.Bar, c.Staff);
    ASSERT_FALSE(request.empty());
    const QImage image = Decoded(Paint(request));
    ASSERT_FALSE(image.isNull());
    if (c.Width > 0) {
      EXPECT_EQ(image.width(), c.Width);
    }
    EXPECT_EQ(image.height(), c.Height);
    // Asked after painting, the tune must report the size of the picture just made.
    EXPECT_EQ(tune.GETBARIMGW(c.Bar), image.width());
    EXPECT_EQ(tune.GETBARIMGH(), image.height());
    EXPECT_TRUE(cvntest::MatchesGolden(image, kGolden + c.Golden, kText));
  }
}

TEST_F(KxvImagesTest, BarGeometryOfTheDefaultExercise) {
  Load(3101);
  const QImage staff = Decoded(Paint(BarRequest(tune, 1, true)));
  ASSERT_EQ(staff.size(), QSize(200, 225));
  const QRgb gray = QColor(0x80, 0x80, 0x80).rgb();
  // The five staff lines are 8 pixels apart, from 50 to 82; 127 and 192 are the outer lines of the
  // tablature. x = 199 is the last column of the picture.
  for (int32_t y : {50, 58, 66, 74, 82, 127, 192}) EXPECT_EQ(staff.pixel(199, y), gray) << y;
  EXPECT_NE(staff.pixel(199, 126), gray);
  const QImage tab = Decoded(Paint(BarRequest(tune, 1, false)));
  // The tablature alone is 111 pixels high instead of 225, so its lines sit 114 pixels further up:
  // 127 becomes 13 and 192 becomes 78.
  EXPECT_EQ(tab.pixel(199, 13), gray);
  EXPECT_EQ(tab.pixel(199, 78), gray);
  // A reload of the same exercise knows the sizes before painting again.
  Load(3102);
  Load(3101);
  // The sizes are those of the last painting of 3101, which was the tablature without staff, hence
  // 111 and not 225.
  EXPECT_EQ(tune.GETBARIMGW(1), 200);
  EXPECT_EQ(tune.GETBARIMGH(), 111);
}

TEST_F(KxvImagesTest, NarrowMonitorSpacesNotesSixteenApart) {
  SetMonitorWidth(800);
  Load(3101);
  // The same bar is 20 + 2 x 10 + 8 x 20 = 200 pixels wide on the wide monitor and 160 here.
  EXPECT_EQ(Decoded(Paint(BarRequest(tune, 0, true))).width(), 16 + 2 * 8 + 8 * 16);
}

TEST_F(KxvImagesTest, BarPastTheExerciseIsEmpty) {
  Load(3101);
  // Bars count from 0 and the exercise has 12, so 12 is the first index past its end.
  const QImage image = Decoded(Paint("Bar:12;3101;Staff;Tab;EOL;"));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 200);  // every position a rest, one column each at four per beat
  EXPECT_TRUE(cvntest::MatchesGolden(image, kGolden + "bar_3101_12_empty.png"));
}

TEST_F(KxvImagesTest, BarsStayWithinThePictureSide) {
  struct Case {
    std::vector<std::string> Lines;
    std::string Request;
    int32_t Width;  // 0: not painted
  };
  // With 1,440 steps per beat the 300 notes all fall into the first bar.
  std::vector<std::string> crowded = {".BEATDIV=1440"};
  for (int k = 0; k < 300; ++k) crowded.push_back("5-3");
  const Case cases[] = {
      // 34 bytes asking for 32,767 beats of 1,440 steps: 32 beats of one note.
      {{".BARSIZE=32767", ".BEATDIV=1440", "5-3"}, "Bar:0;1;Enabled;Staff;Tab;", 20 + 32 * 10 + 20},
      {{".BARSIZE=32767", ".BEATDIV=1440", "5-3"}, "Bar:99999;1;Staff;Tab;", 20 + 32 * 10},
      // 300 sounding notes in one bar: 20 + 2 x 10 + 300 x 20 pixels.
      {crowded, "Bar:0;1;Enabled;Staff;Tab;", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Request);
    std::vector<std::string> lines = c.Lines;
    ASSERT_TRUE(tune.STRINGLISTTODATA(lines, 1, nullptr));
    const std::string png = Paint(c.Request);
    if (c.Width == 0) {
      EXPECT_EQ(png, "");
      // The full sum would be 6,040 pixels, yet the warning names 4097: the width is reported as
      // one past the limit, not as its real size.
      EXPECT_TRUE(Warned("size 4097 x 225 outside 1..4096"));
      continue;
    }
    const QImage image = Decoded(png);
    EXPECT_EQ(image.width(), c.Width);
    EXPECT_EQ(image.height(), 225);
  }
}

TEST_F(KxvImagesTest, RequestsThatPaintNothing) {
  THETUNE = nullptr;
  EXPECT_EQ(Paint("Bar:0;3101;Staff;"), "");  // no exercise
  THETUNE = &tune;
  Load(3101);
  EXPECT_EQ(Paint("Picture:0"), "");
  EXPECT_EQ(Paint("#Bar:0;"), "");
  // A "#" ends the request: at the start nothing is left to paint, while here the bar before it is
  // still painted.
  EXPECT_NE(Paint("Bar:0;3101;Staff;#ignored"), "");
  // The last two numbers are the column width and the height. Five columns of 2000 pixels go past
  // the limit of 4096; the next two requests try a negative width and a huge height.
  EXPECT_EQ(Paint("profile5_img=120,140,120,140,120,140,120,140,120,140,2000,170"), "");
  EXPECT_TRUE(Warned("outside 1..4096"));
  EXPECT_EQ(Paint("profile5_img=120,140,120,140,120,140,120,140,120,140,-3,170"), "");
  EXPECT_EQ(Paint("profile5_img=120,140,120,140,120,140,120,140,120,140,40,999999"), "");
}

// ------------------------------------------------------------ profiles

TEST_F(KxvImagesTest, FiveClassProfile) {
  const QImage image =
      Decoded(Paint("profile5_img=HV120,140,110,130,100,125,90,110,80,100,40,170"));
  // 5 columns x 40 + 4 = 204 wide and 170 + 4 = 174 high.
  ASSERT_EQ(image.size(), QSize(204, 174));
  EXPECT_TRUE(cvntest::MatchesGolden(image, kGolden + "profile5.png"));
  // A non-number reads 0: the column stays empty.
  const QImage holes = Decoded(Paint("profile5_img=x,140,120,140,120,140,120,140,120,140,40,170"));
  EXPECT_EQ(holes.size(), QSize(204, 174));
}

TEST_F(KxvImagesTest, ProfileColumns) {
  const QImage empty = Decoded(Paint("profile_img=M0,0"));
  ASSERT_EQ(empty.size(), QSize(80, 324));
  // Equal red, green and blue mean grey, so any coloured pixel from x = 28 on would show that an
  // empty profile had been filled.
  for (int32_t y = 0; y < empty.height(); ++y)
    for (int32_t x = 28; x < 80; ++x) {
      const QColor c = empty.pixelColor(x, y);
      ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;  // only grey outlines
    }
  struct Case {
    const char* Request;
    const char* Golden;
    QSize Size;
  } cases[] = {
      {"profile_img=M120,140,nocache", "profile_img.png", {80, 324}},
      {"profile_run=120,150,nocache", "profile_run.png", {80, 324}},
      {"profile_run=0,90", "profile_run_unmarked.png", {80, 324}},
      {"profile_hist=M120,140", "profile_hist.png", {20, 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Request);
    const QImage image = Decoded(Paint(c.Request));
    EXPECT_EQ(image.size(), c.Size);
    EXPECT_TRUE(cvntest::MatchesGolden(image, kGolden + c.Golden, kText));
  }
}

TEST_F(KxvImagesTest, DigitFont) {
  EXPECT_EQ(kxv_images::PAINTNUMBERWIDTH(0), 5);
  // Each digit takes 5 pixels and the minus sign none, so -42 is as wide as 42.
  EXPECT_EQ(kxv_images::PAINTNUMBERWIDTH(-42), 10);
  EXPECT_EQ(kxv_images::PAINTNUMBERWIDTH(12345), 25);
  TScanLines s(12, 7);
  s.FILLRECT(C32WHITE);
  // The number ends at x = 10, so its two digits fill columns 1 to 10: "1" in 1 to 5 and "7" in 6
  // to 10.
  kxv_images::PAINTNUMBERTOPRIGHT(s, 17, 10, 0, C32BLACK);
  // "1": 00010 / 00110 / 00010 ..., "7": 01111 / 00001 / ...
  std::string rows;
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 1; x <= 10; ++x) rows += FROMPIXELWORD(s.GETCOLOR(y)[x]) == C32BLACK ? '#' : '.';
    rows += '|';
  }
  EXPECT_EQ(rows, "...#..####|..##.....#|...#.....#|");
}

// ------------------------------------------------------------ the chart

class ChartTest : public KxvImagesTest {
protected:
  void SetUp() override {
    KxvImagesTest::SetUp();
    chart = TXMLNode::CREATE("~chart");
    chart->SETATTRIBUTEINT("width", 200);
    chart->SETATTRIBUTEINT("height", 150);
    chart->SETATTRIBUTEINT("step_h", 4);
    // Each point is "@", a day number and two speeds. The stray "bad" must be skipped without
    // losing the point after it, and C2 has no entry for 43880, so the two series differ in
    // length.
    chart->ADDNEWNODE("C1", "@43879,70,85,@43880,80,100,bad,@43882,90,120");
    chart->ADDNEWNODE("C2", "@43879,60,75,@43882,85,95");
    kxv_images::SETCHARTNODECHECK([this](TXMLNode* n) { return n == chart.get(); });
  }
  std::string Request() const { return "progress_chart=" + chart->MYINSTANCE(); }
  std::unique_ptr<TXMLNode> chart;
};

TEST_F(ChartTest, PaintsTheSpeedsAsAsked) {
  for (int32_t red : {0, 1, 2}) {
    SCOPED_TRACE(red);
    chart->SETATTRIBUTEINT("paint_red", red);
    const QImage image = Decoded(Paint(Request()));
    ASSERT_EQ(image.size(), QSize(200, 150));
    EXPECT_EQ(chart->GETATTRIBUTEINT("painted_red"), red);
    EXPECT_TRUE(cvntest::MatchesGolden(image, kGolden + "chart_red" + std::to_string(red) + ".png",
                                       {8, 0.01}));
  }
  const TXMLNode* points = chart->FINDCHILD("~metrics")->FINDCHILD("XX");
  ASSERT_NE(points, nullptr);
  // The points are the days of both series taken together: 43879, 43880 and 43882.
  ASSERT_EQ(points->Count(), 3);
  EXPECT_EQ(points->GETNODE(1)->Name, "XD43880");
  EXPECT_EQ(points->GETNODE(1)->GETATTRIBUTE("c2m1"), "60");  // the previous point's value
  EXPECT_EQ(points->GETNODE(0)->GETATTRIBUTEINT("x"), 4);
  EXPECT_EQ(points->GETNODE(1)->GETATTRIBUTEINT("x"), 54);  // at most 50 apart
  EXPECT_EQ(points->GETNODE(2)->GETATTRIBUTEINT("xr"), 114);
  // 40 units at 4 pixels per 5 units are 32 pixels above y = 140, so the value is 108.
  EXPECT_EQ(points->GETNODE(0)->GETATTRIBUTEINT("c1y1"), 4 + 136 - 40 * 4 / 5);
}

TEST_F(ChartTest, OnePointSitsAtTheLeftMargin) {
  chart->FINDCHILD("C1")->SETVALUE("@43879,70,85");
  // C2 has to go as well, or its second day would still add a point.
  chart->DELETENODE("C2");
  EXPECT_NE(Paint(Request()), "");
  EXPECT_EQ(chart->FINDCHILD("~metrics")->FINDCHILD("XX")->GETNODE(0)->GETATTRIBUTEINT("x"), 4);
}

TEST_F(ChartTest, HoverFollowsThePoints) {
  // The hover works on the measurements that painting stores on the node, so the chart is painted
  // first.
  ASSERT_NE(Paint(Request()), "");
  kxv_images::HOVERPROGRESSCHART(chart.get(), 54, 50);
  TXMLNode* hover = chart->FINDCHILD("~hover");
  ASSERT_NE(hover, nullptr);
  EXPECT_EQ(hover->GETATTRIBUTE("hover_id"), "XD43880");
  EXPECT_EQ(hover->GETATTRIBUTE("c1m2"), "100");
  EXPECT_EQ(hover->GETATTRIBUTE("changed"), "1");
  // x = 60 still belongs to the point at 54. The point stays the same, so "changed" is removed
  // again.
  kxv_images::HOVERPROGRESSCHART(chart.get(), 60, 50);
  EXPECT_EQ(hover->GETATTRIBUTE("hover_id"), "XD43880");
  EXPECT_FALSE(hover->HASATTRIBUTE("changed"));
  kxv_images::HOVERPROGRESSCHART(chart.get(), 60, 148);  // below the drawing
  // Leaving the drawing clears the point's values and reports the change once; the next call
  // outside it, at x = 300, finds nothing to change and leaves no attributes.
  EXPECT_EQ(hover->ATTRIBUTECOUNT(), 1);
  EXPECT_EQ(hover->GETATTRIBUTE("changed"), "1");
  kxv_images::HOVERPROGRESSCHART(chart.get(), 300, 50);
  EXPECT_EQ(hover->ATTRIBUTECOUNT(), 0);
}

TEST_F(ChartTest, OnlyOfferedNodesOfSaneSize) {
  std::unique_ptr<TXMLNode> other = TXMLNode::CREATE("other");
  // The copied attributes give this node a valid size, so it is the node check alone that refuses
  // it.
  other->COPYATTRIBUTES(chart.get(), true);
  EXPECT_EQ(Paint("progress_chart=" + other->MYINSTANCE()), "");
  EXPECT_TRUE(Warned("is no chart of the speed profile"));
  EXPECT_EQ(Paint("progress_chart=12345"), "");
  chart->SETATTRIBUTEINT("width", 5000);
  EXPECT_EQ(Paint(Request()), "");
  chart->SETATTRIBUTEINT("width", 0);
  EXPECT_EQ(Paint(Request()), "");
  EXPECT_TRUE(Warned("progress_chart: size 0 x 150"));
}

}  // namespace

namespace {

TEST_F(KxvImagesTest, RegisteredWithTheImageService) {
  Load(3101);
  KXV_IMAGES_INIT();
  TStream* stream = nullptr;
  // Goes through the image service with the full "paint:kxv." prefix, unlike Paint, which calls
  // the painter directly.
  EXPECT_TRUE(appimages::ONIMAGEREQUEST("paint:kxv.Bar:0;3101;Enabled;Staff;Tab;nocache", stream, false,
                                        nullptr));
  ASSERT_NE(stream, nullptr);
  EXPECT_GT(stream->Size(), 0);
  KXV_IMAGES_DONE();
  // KXV_IMAGES_DONE must take the "kxv" entry out of the shared Painters list again.
  EXPECT_TRUE(std::none_of(Painters.begin(), Painters.end(),
                           [](const TPainterEntry& e) { return e.Name == "kxv"; }));
  APPIMAGES_DONE();
}

}  // namespace
