/*
 * Checks how dotmap tags turn into an image tag followed by a numbered legend. The fixtures pack a
 * map and its picture with the cvnpack tool and open the result as RESOURCES, from which
 * RESOLVEDOTMAPA reads both. The map is then kept in DOTMAPCACHE, and the HTML refers to the
 * picture through the handle of a TDotMapStream. One fixture looks at the text and the cache, the
 * other decodes the stream and looks at pixels and sizes. Pack, cache and language store are
 * globals, so they must be dropped after each test.
 */
#include "data/appdotmap.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <string>

#include "data/appresources.h"
#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_dir.h"

namespace {

// A pack holding one dot-map file and its picture; the pack, the language
// store and the map cache are gone again after each test.
class DotMaps : public ::testing::Test {
protected:
  void SetUp() override {
    // The pointer is overwritten below, so a pack left over from an earlier test has to show up
    // here.
    ASSERT_EQ(RESOURCES, nullptr);
    // The three dots differ on purpose: d1 has two languages, d2 only English, and d3 has no text
    // and so gets no legend line.
    tmp.Write("src/maps/neck.xml",
              "<neck><dots>"
              "<d1 x=\"10\" y=\"10\"><eng>Nut</eng><ita>Capotasto</ita></d1>"
              "<d2 x=\"0\" y=\"20\"><eng>Fret</eng></d2>"
              "<d3 x=\"30\" y=\"30\"></d3>"
              "</dots></neck>");
    // The tests of this fixture never decode the stream, so the picture needs a name in the pack
    // but no real image data.
    tmp.Write("src/maps/neck.png", "no picture");
    const std::string out = tmp.Sub("pack");
    // The command goes through the shell; the single quotes keep a path with a blank in one piece.
    const std::string cmd = std::string(CVN_BINARY_DIR) + "/tools/cvnpack --out '" + out + "' '" +
                            tmp.Path() + "src' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    RESOURCES = new TResources(nullptr, out + "common.dbx");
    ASSERT_TRUE(RESOURCES->Loaded());
  }
  void TearDown() override {
    DELETEDOTMAPS();
    delete RESOURCES;
    // SetUp of the next test asserts that this pointer is null, so deleting the pack is not
    // enough.
    RESOURCES = nullptr;
    delete THEAPPSTRINGS;
  }
  // Takes the text between "Stream=" (7 characters) and the next quote. The HTML must contain a
  // stream; callers pass only results that should have one.
  static std::string handleOf(const std::string& html) {
    const size_t at = html.find("Stream=") + 7;
    return html.substr(at, html.find('"', at) - at);
  }
  cvntest::TempDir tmp;
};

TEST_F(DotMaps, TagBecomesImageAndLegend) {
  const std::string html =
      RESOLVEDOTMAPA("<dotmap img=\"maps/neck.png\" dotmap=\"maps/neck.xml\" width=\"200\" align=\"left\">");
  const std::string handle = handleOf(html);
  ASSERT_NE(handle, "0");
  // The handle in the HTML is the object itself in text form: STR2OBJ leads back to it, and the
  // cast checks its type.
  EXPECT_NE(dynamic_cast<TDotMapStream*>(STR2OBJ(handle)), nullptr);
  EXPECT_EQ(html, "<p><img src=\"Stream=" + handle +
                      "\" width=\"200\" align=\"left\" border=\"0\">\r\n<p>(1) Nut\r\n<p>(2) Fret\r\n");
  // The language changes after the map was cached. The legend follows it while the handle stays
  // the same, so the legend is built on each call and the stream is reused. d2 has no Italian text
  // and falls back to English.
  _S_SYSTEM_INIT(nullptr, nullptr, "", "it", 0);
  _S_LANGUAGE_SET("ita");
  // The first tag's attributes stay with the cached map.
  const std::string again = RESOLVEDOTMAPA("<dotmap img=\"maps/neck.png\" dotmap=\"maps/neck.xml\">");
  EXPECT_EQ(again, "<p><img src=\"Stream=" + handle +
                       "\" width=\"200\" align=\"left\" border=\"0\">\r\n<p>(1) Capotasto\r\n<p>(2) Fret\r\n");
}

// The text is changed in place. Both tags name the same map, so they share one stream, and the
// letters around them survive.
TEST_F(DotMaps, TextReplacement) {
  const std::string tag = "<dotmap img=\"maps/neck.png\" dotmap=\"maps/neck.xml\">";
  std::string text = "a" + tag + "b" + tag + "c";
  RESOLVEDOTMAPSA(text);
  const size_t first = text.find("Stream=");
  ASSERT_NE(first, std::string::npos);
  const size_t second = text.find("Stream=", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(handleOf(text.substr(first)), handleOf(text.substr(second)));
  EXPECT_TRUE(text.starts_with("a<p><img"));
  EXPECT_TRUE(text.ends_with("\r\nc"));

  std::string open = "x<dotmap img=\"maps/neck.png\" dotmap=\"maps/neck.xml\"";
  const std::string kept = open;
  // A tag that is never closed by an angle bracket is left exactly as it was.
  RESOLVEDOTMAPSW(open);
  EXPECT_EQ(open, kept);

  std::string empty = "x<dotmap img=\"maps/neck.png\">y";
  // A closed tag without its dotmap attribute resolves to nothing and so vanishes from the text.
  RESOLVEDOTMAPSA(empty);
  EXPECT_EQ(empty, "xy");
}

// The numbered attributes are read in turn and replace the positions from the file. d3x is no
// number and ends the reading, so d3 keeps its 30 and d4, though numeric, is not created.
TEST_F(DotMaps, TagPositionsStoredUntilTheFirstNonNumber) {
  RESOLVEDOTMAPA("<dotmap img=\"maps/neck.png\" dotmap=\"maps/neck.xml\" id=\"k\" d1x=\"5\" d1y=\"6\" "
                 "d2x=\"7\" d2y=\"8\" d3x=\"a\" d3y=\"9\" d4x=\"1\" d4y=\"1\">");
  TXMLNode* dots = DOTMAPCACHE()->FINDNODE("m>dotmap>dots", false);
  ASSERT_NE(dots, nullptr);
  EXPECT_EQ(dots->FINDNODE("d1", false)->GETATTRIBUTE("x"), "5");
  EXPECT_EQ(dots->FINDNODE("d2", false)->GETATTRIBUTE("y"), "8");
  EXPECT_EQ(dots->FINDNODE("d3", false)->GETATTRIBUTE("x"), "30");
  EXPECT_EQ(dots->FINDNODE("d4", false), nullptr);
  EXPECT_EQ(DOTMAPCACHE()->Items(0)->Tag, 0);
}

// A missing img attribute and a missing pack both give an empty text, and neither creates the
// cache.
TEST_F(DotMaps, NoPackOrMissingNamesGiveNothing) {
  EXPECT_EQ(RESOLVEDOTMAPA("<dotmap dotmap=\"maps/neck.xml\">"), "");
  TResources* pack = RESOURCES;
  RESOURCES = nullptr;
  EXPECT_EQ(RESOLVEDOTMAPA("<dotmap img=\"maps/neck.png\" dotmap=\"maps/neck.xml\">"), "");
  // Put back so that TearDown can delete the pack.
  RESOURCES = pack;
  EXPECT_EQ(DOTMAPCACHE(), nullptr);
}

}  // namespace

namespace {

// A real picture: discs are drawn on the dots, clips cut it.
class DotMapPictures : public ::testing::Test {
protected:
  void SetUp() override {
    QImage img(60, 50, QImage::Format_ARGB32);
    // On a white ground any coloured pixel must come from a drawn disc or number.
    img.fill(qRgb(255, 255, 255));
    ASSERT_TRUE(img.save(QString::fromStdString(tmp.Sub("src/maps") + "board.png"), "PNG"));
    tmp.Write("src/maps/board.xml",
              "<board><dots><d1 x=\"30\" y=\"25\"><eng>One</eng></d1>"
              "<d2 x=\"0\" y=\"10\"><eng>Two</eng></d2></dots></board>");
    const std::string out = tmp.Sub("pack");
    const std::string cmd = std::string(CVN_BINARY_DIR) + "/tools/cvnpack --out '" + out + "' '" +
                            tmp.Path() + "src' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    RESOURCES = new TResources(nullptr, out + "common.dbx");
  }
  void TearDown() override {
    DELETEDOTMAPS();
    delete RESOURCES;
    RESOURCES = nullptr;
    delete THEAPPSTRINGS;
  }
  // The rendered picture of a tag.
  QImage render(const std::string& tag) {
    const std::string html = RESOLVEDOTMAPA(tag);
    const size_t at = html.find("Stream=") + 7;
    auto* stream = dynamic_cast<TDotMapStream*>(STR2OBJ(html.substr(at, html.find('"', at) - at)));
    EXPECT_NE(stream, nullptr);
    QImage img;
    if (stream) img.loadFromData(reinterpret_cast<const uchar*>(stream->Bytes().data()),
                                 static_cast<int>(stream->Bytes().size()), "PNG");
    return img;
  }
  cvntest::TempDir tmp;
};

TEST_F(DotMapPictures, DiscsOnTheDots) {
  const QImage img = render("<dotmap img=\"maps/board.png\" dotmap=\"maps/board.xml\">");
  ASSERT_EQ(img.size(), QSize(60, 50));
  int32_t w = 0, h = 0;
  TGraphic::TextExtent("99", "Arial", 12, w, h);
  // The expected radius is 0.7 times the larger side of the text "99", rounded, so it follows the
  // font present on the machine. An extent of 14 x 18, for example, gives 12.6 and so 13.
  const int r = static_cast<int>(std::nearbyint(0.7 * std::max(w, h)));
  // Yellow inside the disc, beside the number; dark red on its edge; white
  // outside; the dot at x 0 is not drawn.
  EXPECT_EQ(img.pixel(30 + r - 3, 25), qRgb(255, 255, 0));
  EXPECT_EQ(img.pixel(30 - r, 25), qRgb(128, 0, 0));
  EXPECT_EQ(img.pixel(30 + r + 2, 25), qRgb(255, 255, 255));
  // d2 lies at (0, 10), so a disc drawn for it would cover this pixel.
  EXPECT_EQ(img.pixel(3, 10), qRgb(255, 255, 255));
  // Counts dark pixels in a box 13 wide and 20 high around the dot. Yellow has a gray value of
  // 215, so the disc's filling does not count.
  int black = 0;
  for (int y = 15; y < 35; ++y)
    for (int x = 24; x < 37; ++x)
      if (qGray(img.pixel(x, y)) < 60) ++black;
  EXPECT_GT(black, 3);  // the number "1"
  EXPECT_TRUE(cvntest::MatchesGolden(img, "tests/data/golden/dotmap_board.png", {48, 0.03}));
}

TEST_F(DotMapPictures, Clips) {
  // clip holds left, top, right and bottom, so this one gives 50 - 10 by 45 - 5. Each tag has its
  // own id: a cached map keeps its first attributes, and a shared one would keep the first clip
  // too.
  EXPECT_EQ(render("<dotmap img=\"maps/board.png\" dotmap=\"maps/board.xml\" id=\"a\" clip=\"10,5,50,45\">").size(),
            QSize(40, 40));
  EXPECT_EQ(render("<dotmap img=\"maps/board.png\" dotmap=\"maps/board.xml\" id=\"b\" clip=\"50,5,10,45\">").size(),
            QSize(60, 50));  // right not greater than left: the whole picture
  EXPECT_EQ(render("<dotmap img=\"maps/board.png\" dotmap=\"maps/board.xml\" id=\"c\" clip=\"x,5,20,45\">").size(),
            QSize(20, 40));  // a wrong number counts 0
  EXPECT_EQ(render("<dotmap img=\"maps/board.png\" dotmap=\"maps/board.xml\" id=\"d\" clip=\"0,5,20\">").size(),
            QSize(60, 50));  // a missing bottom counts 0: no clip
}

}  // namespace
