/*
 * Pins down the string helpers for markup: escapes, tag removal and lookup, attributes, replacing
 * between tags, token splitting and e-mail checks. They work on the text directly, without
 * building a tree, so many cases are about unclosed, nested or misplaced tags. Positions count
 * from 1, and several helpers change the caller's string or list in place, which is why tests
 * preset these with old values.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/apputils.h"

namespace {

TEST(AppUtilsMarkup, HtmlEscapes) {
  EXPECT_EQ(XMLENCODE_HTML("a < b & c"), "a &lt; b &amp; c");
  EXPECT_EQ(XMLDECODE_HTML("a &lt; b &amp; c"), "a < b & c");
  // This entity is left as written; the ones decoded here stand for "<", ">" and "&".
  EXPECT_EQ(XMLDECODE_HTML("&quot;"), "&quot;");
  EXPECT_EQ(XMLDECODE_HTML("&gt;x"), ">x");
  EXPECT_EQ(XMLDECODE_HTML("&gt;"), ">");
  EXPECT_EQ(XMLDECODE_HTML("&lt"), "&lt");                       // 3 characters: unchanged
  EXPECT_EQ(XMLDECODE_HTML("&amp;lt;"), "&lt;");                 // one pass only
  EXPECT_EQ(XMLDECODE_HTML(XMLENCODE_HTML("<&>\x01 é")), "<&>\x01 é");
}

TEST(AppUtilsMarkup, UrlEscapes) {
  EXPECT_EQ(XMLENCODE_URL("50% <b>"), "50%25 %3Cb%3E");
  // With the flag set a second pass follows: "%2541" becomes "%41" and then "A". Without it,
  // decoding stops after the first.
  EXPECT_EQ(XMLDECODE_URL("%2541", true), "A");
  EXPECT_EQ(XMLDECODE_URL("%2541", false), "%41");
  EXPECT_EQ(XMLDECODE_URL("%4", true), "%4");
  // An invalid escape is kept as text and decoding goes on behind it.
  EXPECT_EQ(XMLDECODE_URL("%zz%3c", false), "%zz<");

  EXPECT_EQ(URLENCODE(" "), "%20");
  EXPECT_EQ(URLENCODE("\x80"), "%80");
  EXPECT_EQ(URLENCODE("~"), "~");
  EXPECT_EQ(URLENCODE("*#%<>[]\\@"), "%2A%23%25%3C%3E%5B%5D%5C%40");
  EXPECT_EQ(URLENCODE("a=1&b=2+c?d/e:f"), "a=1&b=2+c?d/e:f");  // left as stored links expect
  // The escapes are made per UTF-8 byte, so one letter may give two.
  EXPECT_EQ(URLENCODE("é"), "%C3%A9");

  // A plus sign is read as a space, besides the percent escapes.
  EXPECT_EQ(URLDECODEA("a+b%41"), "a bA");
  EXPECT_EQ(URLDECODEA("ab%4"), "ab");   // "%" in the last two characters
  EXPECT_EQ(URLDECODEA("ab%"), "ab");
  EXPECT_EQ(URLDECODEA("a%zzb"), "ab");  // not hexadecimal: nothing
  EXPECT_EQ(URLDECODEA(URLENCODE("x y@z")), "x y@z");
}

TEST(AppUtilsMarkup, RemoveTags) {
  EXPECT_EQ(REMOVETAGS("<b>bold</b> text"), "bold text");
  EXPECT_EQ(REMOVETAGS("a > b < c"), "a >< c");
  EXPECT_EQ(REMOVETAGS("<a<b>>x"), "x");
  // Spaces and line breaks between tags do not count as text.
  EXPECT_TRUE(ONLYTAGS(" <br>\n<p></p> "));
  EXPECT_FALSE(ONLYTAGS("<p>x</p>"));
}

TEST(AppUtilsMarkup, TagContent) {
  EXPECT_EQ(EXTRACTTAGCONTENT("<r><a>1</a></r>", "a", "d"), "1");
  EXPECT_EQ(EXTRACTTAGCONTENT("<r><A>1</A></r>", "a", "d"), "d");  // case-sensitive
  EXPECT_EQ(EXTRACTTAGCONTENT("</a>x<a>", "a", "d"), "d");
  EXPECT_EQ(EXTRACTTAGCONTENT("<a>open", "a", "d"), "d");
  // An empty element is a result of its own; the default is only for a missing or unclosed one.
  EXPECT_EQ(EXTRACTTAGCONTENT("<a></a>", "a", "d"), "");
}

TEST(AppUtilsMarkup, ParseTag) {
  using L = std::vector<std::string>;
  struct Case {
    const char* tag;
    L items;
  };
  // The tag name comes first, then the attributes as name=value, without the outer quotes or the
  // spaces around "=". Quotes of the other kind inside a value stay. A tag that never closes gives
  // no items.
  const Case cases[] = {
      {"<a href='x y' b = 3 c>", {"a", "href=x y", "b=3", "c"}},
      {"<img src=\"a 'b'.png\" alt='say \"hi\"'>", {"img", "src=a 'b'.png", "alt=say \"hi\""}},
      {"<td width =\"50\" x= 'q'>", {"td", "width=50", "x=q"}},
      {"  <br>  ", {"br"}},
      {"<>", {}},
      {"no tag", {}},
      {"<a b", {}},
  };
  for (const Case& c : cases) {
    // The old entry shows that the list is emptied even when no tag is found.
    L items{"stale"};
    PARSETAG(c.tag, items);
    EXPECT_EQ(items, c.items) << c.tag;
  }
  EXPECT_EQ(EXTRACTATTRVALUE("<a HREF='x y' b = 3 c>", "href"), "x y");
  // The attribute name is trimmed and compared without regard to case.
  EXPECT_EQ(EXTRACTTAGATTR("<a href='x y' b = 3 c>", " B "), "3");
  EXPECT_EQ(EXTRACTATTRVALUE("<a href='x y' b = 3 c>", "c"), "");
  EXPECT_EQ(EXTRACTATTRVALUE("<a href='x y'>", "a"), "");  // the tag name is no attribute
}

TEST(AppUtilsMarkup, FindNextTag) {
  struct Case {
    const char* text;
    const char* tag;
    int start;
    bool found;
    int pos, len;
  };
  // "<tdx>" takes positions 1 to 5 and is no "td", so the match starts at 6 and is 12 long. A
  // leading "<" in the name searched for is allowed.
  const Case cases[] = {
      {"<tdx><td class=a>", "TD", 1, true, 6, 12},
      {"<tdx><td class=a>", "td", 1, true, 6, 12},
      {"<TD>x</td>", "/TD", 1, true, 6, 5},
      {"<td>x<td>", "TD", 2, true, 6, 4},
      {"<td", "TD", 1, false, 0, 0},
      {"<td x", "TD", 1, false, 0, 0},  // no closing ">"
      {"<td>", "", 1, false, 0, 0},
      {"a <P>b", "<p", 1, true, 3, 3},
  };
  for (const Case& c : cases) {
    // The -1 shows that both outputs are set to 0 when nothing is found.
    int32_t pos = -1, len = -1;
    EXPECT_EQ(FINDNEXTTAG(c.text, c.tag, c.start, pos, len), c.found) << c.text << " " << c.tag;
    EXPECT_EQ(pos, c.pos) << c.text << " " << c.tag;
    EXPECT_EQ(len, c.len) << c.text << " " << c.tag;
  }
}

TEST(AppUtilsMarkup, ReplaceBetweenTags) {
  std::string t = "<b>1</b><b>2</b>";
  EXPECT_EQ(REPLACEBETWEENTAGS("B", t, "X", false), 2);
  EXPECT_EQ(t, "<b>X</b><b>X</b>");
  t = "<b>1</b><b>2</b>";
  // The flag decides whether the tags themselves go too. The return value counts the replaced
  // pairs.
  EXPECT_EQ(REPLACEBETWEENTAGS(" b ", t, "X", true), 2);
  EXPECT_EQ(t, "XX");
  t = "<b>1</b><b>2</b>";
  // The new content holds the same tag, so searching it again would never come to an end.
  EXPECT_EQ(REPLACEBETWEENTAGS("b", t, "<b>in</b>", true), 2);  // no re-scan of new content
  EXPECT_EQ(t, "<b>in</b><b>in</b>");
  t = "a<i x=1>b<i>c</i>d</i>e";
  EXPECT_EQ(DELETEBETWEENTAGS("i", t, true), 1);  // the first closing tag ends it
  EXPECT_EQ(t, "ad</i>e");
  t = "<b>open";
  EXPECT_EQ(DELETEBETWEENTAGS("b", t, false), 0);
  EXPECT_EQ(t, "<b>open");
}

TEST(AppUtilsMarkup, ClipToNextToken) {
  std::string text = "a, b", token;
  // The token is cut off the front and both parts are trimmed. The last piece still returns true
  // and only an empty text gives false, so the call can drive a loop.
  EXPECT_TRUE(CLIPTONEXTTOKEN(text, token, ",", false));
  EXPECT_EQ(token, "a");
  EXPECT_EQ(text, "b");
  EXPECT_TRUE(CLIPTONEXTTOKEN(text, token, ",", false));
  EXPECT_EQ(token, "b");
  EXPECT_EQ(text, "");
  EXPECT_FALSE(CLIPTONEXTTOKEN(text, token, ",", false));

  text = "one AND two and three";
  // With the flag set, case must match: "AND" is passed over and the cut comes at "and".
  EXPECT_TRUE(CLIPTONEXTTOKEN(text, token, "and", true));
  EXPECT_EQ(token, "one AND two");
  text = "one AND two";
  EXPECT_TRUE(CLIPTONEXTTOKEN(text, token, "and", false));
  EXPECT_EQ(token, "one");
  EXPECT_EQ(text, "two");
  text = " , x";
  EXPECT_TRUE(CLIPTONEXTTOKEN(text, token, ",", false));  // empty token, text left
  EXPECT_EQ(token, "");
  EXPECT_EQ(text, "x");
}

// The callback is a plain function and cannot capture anything, so it reaches the test's list
// through this pointer, which must be set before the scan.
std::vector<std::pair<std::string, int>>* scanned = nullptr;
void record(const std::string& tag, int32_t pos, int64_t user) {
  EXPECT_EQ(user, 77);
  scanned->push_back({tag, pos});
}

TEST(AppUtilsMarkup, ScanTagsBackwards) {
  std::vector<std::pair<std::string, int>> got;
  scanned = &got;
  SCANSTRINGFORTAGS("<a>x<!-- <b> -->y</a>", record, 77);
  // Tags are reported from the end of the text to the start. One inside a comment is reported as
  // well, before the comment that holds it.
  const std::vector<std::pair<std::string, int>> expected = {
      {"</a>", 18}, {"<b>", 10}, {"<!-- <b> -->", 5}, {"<a>", 1}};
  EXPECT_EQ(got, expected);
  scanned = nullptr;
}

TEST(AppUtilsMarkup, TextInsideTags) {
  EXPECT_EQ(GETTEXTINSIDETAGS("x<B>inner</b>y", "<b>", "</B>"), "inner");
  EXPECT_EQ(GETTEXTINSIDETAGS("<b>1</b><b>2</b>", "<b>", "</b>"), "1");
  EXPECT_EQ(GETTEXTINSIDETAGS("no tags", "<b>", "</b>"), "");
  // A closing tag counts only behind the opening one.
  EXPECT_EQ(GETTEXTINSIDETAGS("</b><b>", "<b>", "</b>"), "");
  EXPECT_EQ(GETTEXTINSIDETAGS("<p class=a>t</p>", "<p class=a>", "</p>"), "t");
}

TEST(AppUtilsMarkup, ValidEmail) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Valid here means one "@", a dot in the domain with a letter or digit before it and something
  // after it, no spaces, and plain ASCII in the domain. A comma before the "@" is accepted.
  const Case cases[] = {
      {"anna@example.org", true},
      {"a+b,c@example.org", true},
      {"first.last_x-y@mail.example.co", true},
      {"@example.org", false},
      {"anna@example", false},
      {"anna@ex@ample.org", false},
      {"anna@example.", false},
      {"anna smith@example.org", false},
      {"anna@.org", false},       // no letter or digit before the dot
      {"anna@-.org", false},
      {"anna@e.x", true},
      {"anna", false},
      {"", false},
      {"anna@exämple.org", false},
  };
  for (const Case& c : cases) EXPECT_EQ(VALIDEMAIL(c.text), c.valid) << c.text;
}

}  // namespace
