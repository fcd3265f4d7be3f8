#include "data/appdotmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "data/appresources.h"
#include "data/appstrings.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "tests/support/temp_dir.h"

namespace {

// A pack holding one dot-map file and its picture; the pack, the language
// store and the map cache are gone again after each test.
class DotMaps : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(RESOURCES, nullptr);
    tmp.Write("src/maps/neck.xml",
              "<neck><dots>"
              "<d1 x=\"10\" y=\"10\"><eng>Nut</eng><ita>Capotasto</ita></d1>"
              "<d2 x=\"0\" y=\"20\"><eng>Fret</eng></d2>"
              "<d3 x=\"30\" y=\"30\"></d3>"
              "</dots></neck>");
    tmp.Write("src/maps/neck.png", "no picture");
    const std::string out = tmp.Sub("pack");
    const std::string cmd = std::string(CVN_BINARY_DIR) + "/tools/cvnpack --out '" + out + "' '" +
                            tmp.Path() + "src' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    RESOURCES = new TResources(nullptr, out + "common.dbx");
    ASSERT_TRUE(RESOURCES->Loaded());
  }
  void TearDown() override {
    DELETEDOTMAPS();
    delete RESOURCES;
    RESOURCES = nullptr;
    delete THEAPPSTRINGS;
  }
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
  EXPECT_NE(dynamic_cast<TDotMapStream*>(STR2OBJ(handle)), nullptr);
  EXPECT_EQ(html, "<p><img src=\"Stream=" + handle +
                      "\" width=\"200\" align=\"left\" border=\"0\">\r\n<p>(1) Nut\r\n<p>(2) Fret\r\n");
  _S_SYSTEM_INIT(nullptr, nullptr, "", "it", 0);
  _S_LANGUAGE_SET("ita");
  // The first tag's attributes stay with the cached map.
  const std::string again = RESOLVEDOTMAPA("<dotmap img=\"maps/neck.png\" dotmap=\"maps/neck.xml\">");
  EXPECT_EQ(again, "<p><img src=\"Stream=" + handle +
                       "\" width=\"200\" align=\"left\" border=\"0\">\r\n<p>(1) Capotasto\r\n<p>(2) Fret\r\n");
}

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
  RESOLVEDOTMAPSW(open);
  EXPECT_EQ(open, kept);

  std::string empty = "x<dotmap img=\"maps/neck.png\">y";
  RESOLVEDOTMAPSA(empty);
  EXPECT_EQ(empty, "xy");
}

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

TEST_F(DotMaps, NoPackOrMissingNamesGiveNothing) {
  EXPECT_EQ(RESOLVEDOTMAPA("<dotmap dotmap=\"maps/neck.xml\">"), "");
  TResources* pack = RESOURCES;
  RESOURCES = nullptr;
  EXPECT_EQ(RESOLVEDOTMAPA("<dotmap img=\"maps/neck.png\" dotmap=\"maps/neck.xml\">"), "");
  RESOURCES = pack;
  EXPECT_EQ(DOTMAPCACHE(), nullptr);
}

}  // namespace
