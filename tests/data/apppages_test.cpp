/*
 * Checks how pages of a course text are found, counted and turned into display lines, and how the
 * helpers below them format single texts. The fixture puts one inline course into the global
 * string store under the name "course", and the page functions look it up there by that name. The
 * text block tests call the formatting helpers directly and need no store. The store pointer is
 * shared by the whole process, so a test that starts one has to delete it again.
 */
#include "data/apppages.h"

#include <gtest/gtest.h>

#include "data/appstrings.h"
#include "data/appstrings_common.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"

namespace {

// A course text with six pages: the second is marked "D"; "p1" holds the
// formatting cases, German lacks some texts.
const char* const COURSE = R"(<course content="pages">
<pages>
<a id="p0" t="1" o="C"><ps><x t="10"/></ps></a>
<b id="gone" t="2" o="D"/>
<c id="p1" t="3" o="U"><ps>
<x t="20" f=""/>
<x t="21" f="br"/>
<x t="22" f="nopara"/>
<x t="23" f="h2,b"/>
<x t="24" f="center,p"/>
<x t="25" f="Center , BR"/>
<x t="26" f="h3,h1"/>
<x t="27" f="quot"/>
<x t="28" f="end"/>
<x t="29" f="b"/>
<x t="30" f="hide_end"/>
<x t="31" f="reg"/>
<x t="32" f="unreg"/>
<x t="33" f="f"/>
<x t="99" f="b"/>
</ps></c>
<d id="p2" t="4" o="!"/>
<e id="p3" t="5"/>
<f id="p4"/>
</pages>
<strings>
<eng><s1>Intro</s1><s2>Gone</s2><s3>Forms</s3><s4>Third</s4><s5>Fourth</s5><s10>Hello</s10>
<s20>plain</s20><s21>broken</s21><s22>bare</s22><s23>head</s23><s24>mid</s24><s25>midbr</s25>
<s26>low</s26><s27>q</s27><s28>hid1</s28><s29>hid2</s29><s30>hidend</s30><s31>forreg</s31>
<s32>forunreg</s32><s33>foot</s33></eng>
<deu><s1>Einleitung</s1><s10></s10></deu>
</strings>
</course>)";

// Starts the store with the course in it and deletes it afterwards. The first assertion stops a
// test at once if an earlier one has left a store behind.
class Pages : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(THEAPPSTRINGS, nullptr);
    _S_SYSTEM_INIT(nullptr, nullptr, "", "en,de,it", 0);
    TXmlFilePtr<TXmlFile> unit(new TXmlFile());
    unit->Name = "course";
    unit->SETSOURCE(COURSE);
    // Named again after SETSOURCE, so ADD receives a unit called "course" whatever parsing does to
    // the name.
    unit->Name = "course";
    // The move hands the unit over; the local pointer must not be used after it.
    ASSERT_TRUE(THEAPPSTRINGS->ADD(std::move(unit)));
  }
  void TearDown() override {
    delete THEAPPSTRINGS;
    // Clears a clock that a test has put in, so its fixed time cannot reach the next test.
    SETNOWSOURCE(nullptr);
  }
  static std::vector<std::string> texts(const TPageLines& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.Text);
    return out;
  }
};

// Fifteen paragraphs give twelve lines. "end" on t=28 opens a hidden run, so 28 and 29 give none,
// and t=99 has no string in the course.
TEST_F(Pages, ParagraphKeywordsGiveTheirLines) {
  TPageLines lines;
  TTextPageOptions po;
  po.CLEAR();
  _S_PAGE_BODY("course", 1, lines, po);
  const std::vector<std::string> expected = {
      "<p>plain",
      "<br>broken",
      "bare",
      "<h2><b>head</b></h2>",
      "<p align=center>mid",
      "<center><br>midbr</center>",
      "<h1>low</h1>",
      "<p>&lsquo;q&rsquo;",
      "",  // the paragraph closing the hidden run
      "",  // "reg" without an account member
      "",  // "unreg" likewise
      "<p><footer>foot</footer>",
  };
  EXPECT_EQ(texts(lines), expected);
  ASSERT_EQ(lines.size(), expected.size());
  EXPECT_EQ(lines[0].Object->GETATTRIBUTE("t"), "20");
  // Index 8 is t=30 because 28 and 29 left no lines; each line still points at the element it came
  // from.
  EXPECT_EQ(lines[8].Object->GETATTRIBUTE("t"), "30");
}

TEST_F(Pages, AccountShowHiddenAndTitle) {
  TPageLines lines;
  TTextPageOptions po;
  po.INITPAGE({tfoShowHidden, tfoTitle});
  po.INITREG(true);
  _S_PAGE_BODY("course", "p1", lines, po.PageOptions);  // the Fmt form drops INITREG's member
  EXPECT_EQ(lines.front().Text, "<h2><font color=green>Forms</font></h2><br>");
  EXPECT_EQ(lines[9].Text, "<font color=silver>hidend</font>");
  EXPECT_EQ(lines[10].Text, "<p>forreg");
  EXPECT_EQ(lines[11].Text, "");
  TPageLines byIndex;
  // Index 1 and id "p1" are the same page, as the deleted second page is not counted.
  _S_PAGE_BODY("course", 1, byIndex, po);
  EXPECT_EQ(byIndex[10].Text, "<p>forreg");
}

TEST_F(Pages, AddressingCountsAndOptions) {
  EXPECT_EQ(_S_PAGE_TITLE("course", "#2"), "Third");  // third page not marked "D"
  EXPECT_EQ(_S_PAGE_TITLE("course", 1), "Forms");
  EXPECT_EQ(_S_PAGE_TITLE("course", 5), "");        // beyond the undeleted ones: by position, no "t"
  // A page marked "D" is skipped when counting but can still be reached by its id.
  EXPECT_EQ(_S_PAGE_TITLE("course", "gone"), "Gone");
  EXPECT_EQ(_S_PAGE_TITLE("course", "c"), "Forms");  // the node name also serves
  EXPECT_EQ(_S_PAGE_TITLE("other", 0), "");
  EXPECT_EQ(_S_PAGE_OPTIONS("course", 0), "C");
  // A page without an "o" attribute gives an empty text and an index past the end gives "0", so
  // the two cases can be told apart.
  EXPECT_EQ(_S_PAGE_OPTIONS("course", 4), "");
  EXPECT_EQ(_S_PAGE_OPTIONS("course", 9), "0");
  EXPECT_EQ(_S_PAGE_COUNT("course"), 4);
  EXPECT_EQ(_S_PAGE_UNIT("")->FINDNODE("pages", false)->GETATTRIBUTE("count"), "4");
  EXPECT_EQ(_S_PAGE_COUNT("nope"), 0);
  EXPECT_EQ(_S_PAGE_UNIT("nope"), nullptr);
}

// German has no s3 and an empty s10: both fall back to English, while s1 is still taken from
// German.
TEST_F(Pages, MissingLanguageFallsBackPerText) {
  _S_LANGUAGE_SET("deu");
  EXPECT_EQ(_S_PAGE_TITLE("course", 0), "Einleitung");
  EXPECT_EQ(_S_PAGE_TITLE("course", 1), "Forms");
  auto body = _S_PAGE_BODY("course", "p0", TTextFmtOptions());
  ASSERT_EQ(body->size(), 1u);
  EXPECT_EQ((*body)[0].Text, "<p>Hello");
  _S_LANGUAGE_SET("ita");  // absent from the course: its first language
  EXPECT_EQ(_S_PAGE_TITLE("course", 0), "Intro");
}

// The body call gives an empty list rather than null, so its result can be dereferenced even
// without a store.
TEST(PagesWithoutStore, EmptyResults) {
  ASSERT_EQ(THEAPPSTRINGS, nullptr);
  EXPECT_EQ(_S_PAGE_UNIT(""), nullptr);
  EXPECT_EQ(_S_PAGE_COUNT(""), 0);
  EXPECT_EQ(_S_PAGE_OPTIONS("", 0), "0");
  EXPECT_TRUE(_S_PAGE_BODY("", "x", TTextFmtOptions({tfoTitle}))->empty());
}

// Each READOPTIONS call starts again from the INITPAGE options: H1 and italic are gone by the last
// call, bold remains. Hide is the one state carried from call to call.
TEST(TextBlock, ReadOptionsRules) {
  TTextPageOptions po;
  po.INITPAGE({tfoBold});
  po.READOPTIONS("");
  EXPECT_EQ(po.Options, TTextFmtOptions({tfoBold, tfoPara}));
  po.READOPTIONS(" H1 ,I ");
  EXPECT_EQ(po.Options, TTextFmtOptions({tfoBold, tfoH1, tfoItalic}));
  po.READOPTIONS("hide_begin");
  EXPECT_TRUE(po.Hide);
  po.READOPTIONS("");  // empty keywords keep the run open
  EXPECT_TRUE(po.Hide);
  // The paragraph that ends the run is itself still hidden; Hide is already false for the one
  // after it.
  po.READOPTIONS("hide_end");
  EXPECT_FALSE(po.Hide);
  EXPECT_TRUE(po.Options.Has(tfoHidden));
  EXPECT_TRUE(po.Options.Has(tfoHideEnd));
  po.READOPTIONS("bend,hidden");  // no keyword matches part of a word
  EXPECT_EQ(po.Options, TTextFmtOptions({tfoBold, tfoPara}));
}

// Of several dash options one is used, the longest: Mdash wins over Ndash and Dash.
TEST(TextBlock, FormatCases) {
  struct {
    TTextFmtOptions Options;
    std::string Text, Expected;
  } cases[] = {
      {{tfoPara, tfoRight, tfoEndPara}, "x", "<p align=right>x</p>"},
      {{tfoUlBegin, tfoOlBegin, tfoItem, tfoUlEnd, tfoOlEnd}, "x", "<ul><ol><li>x</ul></ol>"},
      {{tfoMdash, tfoNdash, tfoDash}, "x", "&mdash; x"},
      {{tfoDash}, "x", "- x"},
      {{tfoBold, tfoItalic, tfoDoubleQuotes, tfoUnderline, tfoNoBreak}, "x",
       "<b><i>&ldquo;<u><nobr>x</nobr></u>&rdquo;</i></b>"},
      {{tfoPara, tfoBold}, "<li>", "<li>"},
      {{tfoHidden}, "x", ""},
      {{tfoForAccount, tfoUserWithAccount, tfoPara}, "x", "<p>x"},
  };
  for (const auto& c : cases) EXPECT_EQ(_S_FORMAT_TEXT_BLOCK(c.Text, c.Options), c.Expected) << c.Expected;
}

// The dots go inside the bold tag although "." comes first, and of the digits 3 and 2 just the 2
// makes a heading.
TEST(TextBlock, ApplyFmtLetters) {
  struct {
    const char* Letters;
    const char* Expected;
  } cases[] = {
      {"", "w"},
      {".b", "<b>w...</b>"},
      {"ib", "<i><b>w</b></i>"},
      {"rlp", "<br><li><p>w"},
      {"32", "<h2>w</h2>"},
  };
  for (const auto& c : cases) {
    std::string s = "w";
    _S_APPLYFMT(s, c.Letters);
    EXPECT_EQ(s, c.Expected) << c.Letters;
  }
}

// 11 to 13 take "th" in each hundred, so 111 gives "111th" but 21 gives "21st". Ratings outside 1
// to 5 give the heading word.
TEST(CommonWords, OrdinalsRatingsAndWords) {
  const std::pair<int32_t, const char*> ordinals[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"}, {12, "12th"},
      {13, "13th"}, {111, "111th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {0, "0th"}};
  for (const auto& [n, s] : ordinals) EXPECT_EQ(_S_POSITION(n), s);
  EXPECT_EQ(_S_ORDINAL(102), "102nd");
  EXPECT_EQ(_S_RATING15(3), "3.So-so");
  EXPECT_EQ(_S_RATING15(0), "Ratings");
  EXPECT_EQ(_S_RATING15(6), "Ratings");
  EXPECT_EQ(_S_YES("b"), "<b>Yes</b>");
  EXPECT_EQ(_S_YES(""), "Yes");
  EXPECT_EQ(_S_PREV(), "Previous");
}

TEST_F(Pages, HowLongAgoInWords) {
  const TDateTime now = 45000.5;  // 12:00
  SETNOWSOURCE([now] { return now; });
  // Months are whole blocks of 30 days, starting at 60 days: 89 gives 2 and 90 gives 3. The early
  // hours belong to the day before, so 02:00 today is "yesterday" while 45000.2, about 04:48, is
  // "today". A future date also gives "today".
  struct {
    TDateTime Date;
    const char* Expected;
  } cases[] = {
      {now - 59, "59 days ago"},   {now - 60, "2 months ago"}, {now - 89, "2 months ago"},
      {now - 90, "3 months ago"},  {45000 + 2.0 / 24, "yesterday"}, {45000.2, "today"},
      {0, "N/A"},                  {100.9, "N/A"},              {now + 2, "today"},
      {now - 2, "2 days ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(_S_HOWLONGAGO(c.Date), c.Expected) << c.Date;
  SETNOWSOURCE(nullptr);
}

}  // namespace
