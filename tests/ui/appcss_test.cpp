/*
 * Checks the strings built by the page head, the generated style sheet and the attribute escaper,
 * partly line by line and partly against golden files. The style functions work on program-wide
 * state: colour variables that APPLYTHEMETOCSS fills from the current theme, and a single sheet
 * that ADDCLASS and ADDNAMEVALUE extend. The two fixtures therefore put that state back around
 * their tests, so that one test does not see the colours or lines of another. Sheet tests read the
 * result back through CSSLINES and FINDCLASS, or let LOADCSS append it to a page.
 */
#include "ui/appcss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/support/temp_dir.h"
#include "ui/appcolors.h"
#include "ui/apphtml.h"

using namespace cvntest;

namespace {

// Compares text with a reference file under tests/ui/golden/; with
// CVN_UPDATE_GOLDEN=1 the reference is written instead.
::testing::AssertionResult MatchesGoldenText(const std::string& text, const std::string& name) {
  const std::string path = std::string(CVN_SOURCE_DIR) + "/tests/ui/golden/" + name;
  // Only the exact value "1" rewrites the reference; when the variable is unset or holds anything
  // else, the text is compared.
  if (const char* update = std::getenv("CVN_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    // Binary mode keeps the CRLF pairs as they are; a text stream would turn each LF into CRLF
    // again on Windows.
    std::ofstream(path, std::ios::binary) << text;
    return ::testing::AssertionSuccess();
  }
  if (ReadBytes(path) == text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "differs from " << path;
}

const std::string CRLF = "\r\n";

class PageHeadTest : public ::testing::Test {
protected:
  // APPLYTHEMETOCSS overwrites these globals with hex values. The plain head expects the colour
  // names, so they must be back before another test builds a page without a theme.
  void TearDown() override {
    CLTHEMEINIT("bright");
    CSSFG = "black", CSSBG = "white", CSSLINKCOLOR = "blue", CSSLINKOVER = "red",
    CSSLINKACTIVE = "blue";
  }
};

// The order of the three parts matters: the plain head has to be built before the first
// APPLYTHEMETOCSS, because afterwards the colours are hex values such as #FFFFFF instead of white.
TEST_F(PageHeadTest, BeforeAnyThemeBrightAndDark) {
  const std::string plain = HTMLHEAD("");
  EXPECT_NE(plain.find("body {background-color:white; color:black; " + CRLF + "  }" + CRLF),
            std::string::npos);
  // An empty title still produces its title element, on a line of its own before the style block.
  EXPECT_NE(plain.find("/>" + CRLF + "<title></title>" + CRLF + "<style"), std::string::npos);
  EXPECT_TRUE(MatchesGoldenText(plain, "htmlhead_plain.txt"));

  CLTHEMEINIT("bright");
  APPLYTHEMETOCSS();
  const std::string bright = HTMLHEAD("Übung");
  EXPECT_NE(bright.find("body {background-color:#FFFFFF; color:#000000; "), std::string::npos);
  EXPECT_NE(bright.find("a:hover { text-decoration:underline; color:#EE0000; }" + CRLF),
            std::string::npos);
  // Together with the same search in the dark page, this shows that the rule for bold text depends
  // on the theme.
  EXPECT_EQ(bright.find("b {color:yellow;}"), std::string::npos);
  EXPECT_TRUE(MatchesGoldenText(bright, "htmlhead_bright.txt"));

  CLTHEMEINIT("dark");
  APPLYTHEMETOCSS();
  const std::string dark = HTMLHEAD("Dark");
  EXPECT_NE(dark.find("b {color:yellow;}" + CRLF), std::string::npos);
  EXPECT_NE(dark.find("font[color=green] {color:#5ad75a;}" + CRLF), std::string::npos);
  EXPECT_EQ(bright.find("font[color=green]"), std::string::npos);
  EXPECT_NE(dark.find("a:link { text-decoration:none; color:#FF8888; }"), std::string::npos);
  EXPECT_TRUE(MatchesGoldenText(dark, "htmlhead_dark.txt"));
}

TEST_F(PageHeadTest, InputStyles) {
  // The leading and the trailing space belong to the result, so a caller can put it between other
  // attributes of a tag.
  EXPECT_EQ(STYLEINPUT(), " style=\"background-color:#FBFBFB; color:#101010;\" ");
  EXPECT_EQ(STYLESUBMIT(), " style=\"background-color:#A0A0A0; color:#101010;\" ");
}

class SheetTest : public ::testing::Test {
protected:
  // The sheet is global. Dropping it first makes CSSLINES() return null at the start of a test,
  // which the tests without a sheet rely on.
  void SetUp() override { APPCSS_DONE(); }
  void TearDown() override { APPCSS_DONE(); }
  // Returns a copy, and an empty list when there is no sheet, so the result stays valid while the
  // sheet changes.
  static std::vector<std::string> Lines() { return CSSLINES() ? *CSSLINES() : std::vector<std::string>{}; }
  // The lines of a class from its header to its "}".
  static std::vector<std::string> Class(const std::string& selector) {
    int32_t first = -1, last = -1;
    // FINDCLASS gives the indexes of the header and of the closing line, both inclusive, hence the
    // + 1 for the end iterator. An unknown selector yields an empty list, which makes the
    // comparison in the test fail.
    if (!FINDCLASS(selector, first, last)) return {};
    const auto& l = *CSSLINES();
    return {l.begin() + first, l.begin() + last + 1};
  }
};

TEST_F(SheetTest, NameValuesReplaceInPlaceAndDelete) {
  ADDNAMEVALUE("color", "red");  // no class open
  EXPECT_EQ(CSSLINES(), nullptr);
  ADDCLASS("p");
  ADDNAMEVALUE("text-align", "center");
  ADDNAMEVALUE("width", "1px");
  // Setting a name again changes the line where it stands. An empty value removes the line, as for
  // width, and does nothing when the name is absent, as for height, so only the header and
  // text-align:left are left.
  ADDNAMEVALUE("text-align", "left");
  ADDNAMEVALUE("width", "");
  ADDNAMEVALUE("height", "");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"p{", "text-align:left;"}));
  ADDNAMEVALUE("margin", "0");
  ADDNAMEVALUE("padding", "0");
  ADDCLASS("q");  // more than 3 lines: the class is closed, a blank line follows
  ADDNAMEVALUE("margin", "1");  // the scan stops at the header of q
  EXPECT_EQ(Lines(), (std::vector<std::string>{"p{", "text-align:left;", "margin:0;",
                                               "padding:0;", "}", "", "q{", "margin:1;"}));
  // Copying from a class that does not exist is reported by the return value.
  EXPECT_FALSE(COPYCLASS("r", "missing"));
}

TEST_F(SheetTest, ColourNormalisation) {
  ADDCLASS("x");
  // Two hex digits are repeated three times (80 gives #808080), one digit six times, and six
  // digits only get the "#". A value that already has "#", or that is not pure hex, such as 4CC41G
  // with its G, passes unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"80", "#808080"}, {"F", "#FFFFFF"}, {"4CC417", "#4CC417"},
      {"#e56e21", "#e56e21"}, {"rgba(#FF,#FF,#FF,0)", "rgba(#FF,#FF,#FF,0)"}, {"4CC41G", "4CC41G"},
  };
  for (const auto& [in, out] : cases) {
    // The class x stays open over all cases, and the colour must be the last line each time, so
    // the two empty arguments may not leave a line behind it.
    ADDCOLORS(in, "", "");
    EXPECT_EQ(Lines().back(), std::string("color:") + out + ";") << in;
  }
}

TEST_F(SheetTest, GeneratedSheet) {
  INITCSSBUTTONS();
  EXPECT_EQ(Class("a.button_default"),
            (std::vector<std::string>{
                "a.button_default{", "display:inline-block;", "box-sizing: border-box;",
                "text-decoration:none;", "font-family:sans-serif;", "text-align:center;",
                "transition: all 0.15s;", "color:#000000;", "background-color:#CCCCCC;",
                "border-color:#000000;", "padding:0.3em 0.9em;", "margin:0 0.3em 0.3em 0;",
                "border-radius:2em;", "font-weight:300;",
                "text-shadow:0 0.04em 0.04em rgba(0,0,0,0.35);", "border-width:0.05em;",
                "border-style:solid;", "}"}));
  const auto has = [](const std::vector<std::string>& c, const std::string& line) {
    return std::find(c.begin(), c.end(), line) != c.end();
  };
  const auto duel = Class("a.button_menu_duel");
  EXPECT_TRUE(has(duel, "border-width:0.05;") && has(duel, "width:80%;"));
  // Index 5 is also where a.button_default has its text-align:center, so the expected order of
  // lines is the same with another value.
  EXPECT_EQ(Class("a.button_select_on").at(5), "text-align:left;");
  const auto off = Class("a.button_select_disabled");
  EXPECT_TRUE(has(off, "color:#A0A0A0;") && has(off, "border-color:#A0A0A0;") &&
              has(off, "border-width:0.08em;") && has(off, "font-weight:500;"));
  const auto l = Lines();
  const auto knob = std::find(l.begin(), l.end(), ".toggle_slider_3{");
  ASSERT_NE(knob, l.end());
  // The search starts at the header of the knob, so an equal line further up in the sheet does not
  // count.
  EXPECT_TRUE(std::find(knob, l.end(), "  left: 26px;") != l.end());
  EXPECT_TRUE(has(l, "    margin: 0px 25px 0px 25px auto;") && has(l, "    width: 62px; "));

  std::vector<std::string> page = {"body{}"};
  // LOADCSS appends the whole sheet as one string: the page grows from one entry to two, and a
  // second call appends the same text once more.
  LOADCSS(page);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_TRUE(MatchesGoldenText(page[1], "cssbuttons.txt"));
  LOADCSS(page);
  EXPECT_EQ(page[2], page[1]);

  const size_t size = Lines().size();
  // Two further calls together add a single line, the marker, and not a second set of classes.
  INITCSSBUTTONS();
  INITCSSBUTTONS();
  EXPECT_EQ(Lines().size(), size + 1);
  EXPECT_EQ(Lines().back(), "/*cssbuttons*/");
}

TEST_F(SheetTest, LoadWithoutSheetChangesNothing) {
  std::vector<std::string> page = {"a"};
  // SetUp has dropped the sheet, so there is nothing to append and the page keeps its one entry.
  LOADCSS(page);
  EXPECT_EQ(page, std::vector<std::string>{"a"});
}

TEST(HtmlAttr, MarkupAndBothQuotesBecomeEntities) {
  // The ampersands of the new entities must not be escaped again: "<" gives &lt; and not &amp;lt;.
  EXPECT_EQ(HTMLATTR("a<b>&\"c'd"), "a&lt;b&gt;&amp;&quot;c&#39;d");
  // Bytes above 0x7F, here a two-byte UTF-8 character, pass through untouched.
  EXPECT_EQ(HTMLATTR("plain \xC3\xA9"), "plain \xC3\xA9");
  EXPECT_EQ(HTMLATTR(""), "");
}

}  // namespace
