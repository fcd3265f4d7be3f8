/*
 * Checks how TAppPXML looks up texts, titles pages and lists its live objects. The fixture needs
 * the string table in THEAPPSTRINGS, whose language decides which block of the small XML source
 * answers. The list test has no fixture and expects that no TAppPXML is left over.
 */
#include "ui/apppxml.h"

#include <gtest/gtest.h>

#include "data/appstrings.h"

namespace {

class PXml : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(THEAPPSTRINGS, nullptr);
    _S_SYSTEM_INIT(nullptr, nullptr, "", "en,de", 0);
    x.SETSOURCE(R"(<x><pages><a id="m1" t="1"/><b id="m2"/></pages>
<strings><eng><s1>Title</s1><s12>Twelve</s12><ss12>Double</ss12><s13>Only English</s13></eng>
<deu><s12>Zwoelf</s12></deu></strings></x>)");
  }
  void TearDown() override { delete THEAPPSTRINGS; }
  TAppPXML x{"x"};
};

TEST_F(PXml, TextsByIdentifierWithEnglishFallback) {
  EXPECT_EQ(x.STRINGA("12"), "Twelve");
  EXPECT_EQ(x.STRINGA("s12"), "Twelve");
  EXPECT_EQ(x.STRINGA(""), "");
  _S_LANGUAGE_SET("deu");
  EXPECT_EQ(x.STRINGA("12"), "Zwoelf");
  // s13 stands in the eng block only, so the lookup falls back to it; 14 is in neither and gives
  // an empty text.
  EXPECT_EQ(x.STRINGA("13"), "Only English");
  EXPECT_EQ(x.STRINGA("14"), "");
}

TEST_F(PXml, TitlesAndRendering) {
  TXMLNode* pages = x.GETPAGES();
  ASSERT_EQ(pages->Count(), 2);
  EXPECT_EQ(x.PAGETITLEA(pages->Items(0)), "Title");
  EXPECT_EQ(x.PAGETITLEA(pages->Items(1)), "");
  EXPECT_EQ(x.PAGETITLEA(nullptr), "");
  std::vector<std::string> lines;
  TXMLNode node;
  // RENDERP puts an s before the whole attribute, so "s12" reads ss12, whereas STRINGA("s12")
  // above reads s12 itself.
  node.SETATTRIBUTE("t", "s12");
  x.RENDERP(&node, lines);
  node.SETATTRIBUTE("t", "12");
  x.RENDERP(&node, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"Double", "Twelve"}));
}

TEST(PXmlList, LiveInstancesAreListed) {
  ASSERT_EQ(APPPXMLLIST, nullptr);
  {
    TAppPXML a("a");
    TAppPXML b("b");
    ASSERT_NE(APPPXMLLIST, nullptr);
    EXPECT_EQ(*APPPXMLLIST, (std::vector<TAppPXML*>{&a, &b}));
    TAppPXML empty;
    EXPECT_NE(empty.GETSTRINGS(), nullptr);
    EXPECT_EQ(empty.Count(), 1);
  }
  EXPECT_EQ(APPPXMLLIST, nullptr);
}

}  // namespace
