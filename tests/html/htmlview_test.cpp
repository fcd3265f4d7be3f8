#include "platform/html/htmlview.h"

#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_winctrls.h"
#include "platform/html/html_nesting.h"
#include "platform/html/html_words.h"
#include "platform/html/html_bidi.h"
#include "platform/html/html_page.h"
#include "platform/gui/gui_textdirection.h"

#include "tests/support/image_compare.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <tuple>

// The bytes this test binary allocates while Allocated counts.
namespace {
std::atomic<bool> gCountAllocations{false};
std::atomic<size_t> gAllocated{0};
}  // namespace

void* operator new(size_t size) {
  if (gCountAllocations.load(std::memory_order_relaxed)) gAllocated += size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// A view as the program makes them: no border, margins of 2 pixels.
struct View {
  THtmlViewer v;
  View(int w = 400, int h = 300) {
    v.SetBorderStyle(bsNone);
    v.SetMarginWidth(2);
    v.SetMarginHeight(2);
    v.SetBounds(0, 0, w, h);
    v.Widget()->show();
  }
  QWidget* Port() const { return static_cast<QAbstractScrollArea*>(v.Widget())->viewport(); }
};

void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton b = Qt::NoButton) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(b)
                                                                    : Qt::MouseButtons();
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), b, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QPoint p) {
  Send(w, QEvent::MouseMove, p);
  Send(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
  Send(w, QEvent::MouseButtonRelease, p, Qt::LeftButton);
}

void Pump() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Records posted messages with the pass they arrived in.
class RecordingViewer : public THtmlViewer {
public:
  std::vector<std::pair<int64_t, int64_t>> got;
  void LMUSER(int64_t code, int64_t value) override {
    got.emplace_back(code, value);
    if (code == 7) PostUserMessage(8, value);
  }
};


}  // namespace

// ---------------------------------------------------------------- loading, scrolling

TEST(HtmlView, KeepsTheSourceAsLoaded) {
  View view;
  const std::string text = "<html><body><p>Caf\xC3\xA9 &amp; more</p></body></html>";
  view.v.LoadFromString(text, "file:///ignored/");
  EXPECT_EQ(view.v.DocumentSource(), text);
}

namespace {
std::string Times(const std::string& part, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += part;
  return s;
}
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}
}  // namespace

TEST(HtmlNesting, PagesWithinTheDepthPassUnchanged) {
  const std::string cases[] = {
      Times("<p>a paragraph left open", 3000),
      "<ul>" + Times("<li>an item left open", 3000) + "</ul>",
      "<dl>" + Times("<dt>term<dd>meaning", 2000) + "</dl>",
      "<table>" + Times("<tr><td>cell<td>cell", 2000) + "</table>",
      Times("<div><a href='x'>one<a href='y'>two</div>", 1500),
      Times("line<br>", 5000) + Times("<img src='x'>", 2000) + Times("<br/>", 2000),
      "<script>" + Times("<b>", 3000) + "</script><style>" + Times("<i>", 3000) + "</style>",
      "<!-- " + Times("<b>", 3000) + " -->" + Times("<!doctype x>", 3) + "a < b",
      Times("<span title=\"a > b <b>\">x</span>", 2000),
      Times("<b>", 1000) + "as deep as it goes" + Times("</b>", 1000),
      Times("<svg>", 3) + Times("<path d='M0'/>", 3000) + "</svg></svg></svg>",
  };
  for (const std::string& page : cases) {
    SCOPED_TRACE(page.substr(0, 60));
    const cvn_html::TNestingCut cut =
        cvn_html::CutDeepNesting(page, cvn_html::kMaxNesting, cvn_html::kNoLayoutCaps);
    EXPECT_EQ(cut.Cut, 0);
    EXPECT_EQ(cut.Text, page);
  }
}

// Past the caps of one element's attributes, of the elements below one
// element and on the page, and of the levels of all elements together,
// what comes is left out (its content with it); the page before stays.
TEST(HtmlNesting, CrowdedPagesKeepWhatTheCapsHold) {
  const auto keeps = [](const std::string& page) { return cvn_html::CutDeepNesting(page); };
  // Attributes: the tag keeps the first 64 and its end.
  std::string many = "<p";
  for (int i = 0; i < 100; ++i) many += " a" + std::to_string(i) + "='x>y'";
  cvn_html::TNestingCut cut = keeps(many + ">text</p><br" + many.substr(2) + "/>");
  EXPECT_EQ(cut.Attributes, 72);
  EXPECT_EQ(cut.FirstAttribute, many.find(" a64=") + 1);
  EXPECT_EQ(Count(cut.Text, "='x>y'"), 128u);
  EXPECT_NE(cut.Text.find(" a63='x>y' >text</p>"), std::string::npos) << cut.Text.substr(0, 200);
  EXPECT_NE(cut.Text.find(" a63='x>y' />"), std::string::npos);
  EXPECT_EQ(cut.Crowded, 0);
  // Below one element: 2,000 each, whatever the level.
  cut = keeps(Times("<p>x</p>", 3000));
  EXPECT_EQ(Count(cut.Text, "<p>"), 2000u);
  EXPECT_EQ(cut.Crowded, 1000);
  EXPECT_EQ(cut.FirstCrowded, 2000u * 8);
  cut = keeps(Times("x<br>", 50000));
  EXPECT_EQ(Count(cut.Text, "<br>"), 2000u);
  cut = keeps("<b>" + Times("<span>x</span>", 2500) + "</b><i>" + Times("<span>y</span>", 1500) + "</i>");
  EXPECT_EQ(Count(cut.Text, "<span>x"), 2000u);
  EXPECT_EQ(Count(cut.Text, "<span>y"), 1500u) << "the next element's children were cut too";
  // On the page: 10,000 elements, each open table counting them twice over.
  cut = keeps(Times("<div>" + Times("<i>x</i>", 1900) + "</div>", 6));
  EXPECT_EQ(Count(cut.Text, "<i>") + Count(cut.Text, "<div>"), 10000u);
  cut = keeps(Times("<table><tr><td>", 5) + Times("<td>x</td>", 5000));
  EXPECT_LE(Count(cut.Text, "<td>x"), size_t(cvn_html::kMaxElements / 32));
  EXPECT_GT(Count(cut.Text, "<td>x"), size_t(cvn_html::kMaxElements / 64));
  // The levels of all elements: spans below 490 levels stop far sooner
  // than the same spans near the top.
  cut = keeps(Times("<div>", 490) + Times("<span>x</span>", 10000));
  const size_t deep = Count(cut.Text, "<span>");
  EXPECT_GT(deep, 300u);
  EXPECT_LT(deep, 1500u);
  EXPECT_GT(cut.Crowded, 0);
  // Words at such a level: the run is kept up to the word that fits.
  cut = keeps(Times("<div>", 490) + Times("word ", 200000));
  EXPECT_GT(Count(cut.Text, "word"), 2000u);
  EXPECT_LT(Count(cut.Text, "word"), 200000u);
  EXPECT_EQ(cut.Text.substr(0, 490 * 5), Times("<div>", 490));
  for (const std::string& page :
       {Times("<b><p>", 4000), Times("<table><b>", 4000), Times("<table><tr><td>x</table>", 3000)}) {
    SCOPED_TRACE(page.substr(0, 20));
    cut = keeps(page);
    EXPECT_GT(cut.Crowded, 0);
    EXPECT_LE(cvn_html::ParsedDepth(cut.Text), cvn_html::kMaxNesting + 2);
  }
}

// A page of the program's size passes whole: a long course page, a table
// of 500 rows, a list of 300 items, a score of 100 bars.
TEST(HtmlNesting, PagesOfTheProgramsSizePassUnchanged) {
  std::string page = "<h2>Title</h2>";
  for (int i = 0; i < 300; ++i)
    page += "<p>" + Times("Speed on the guitar grows out of clean, relaxed playing. ", 4) +
            "<b>Tip:</b> <a href='kxv:drills.Drill:1001'>open the drill</a></p>";
  page += "<table cellpadding=4 border=1 width='80%'>";
  for (int i = 0; i < 500; ++i)
    page += "<tr><td>Exercise " + std::to_string(i) + "</td><td>60</td><td><font color=green>80%</font></td></tr>";
  page += "</table><ul>" + Times("<li><a href='x'>An instrument</a></li>", 300) + "</ul>";
  page += "<table><tr><td><table><tr>" + Times("<td><img src='paint:kxv.Bar:1;'></td>", 100) +
          "</tr></table></td></tr></table>";
  const cvn_html::TNestingCut cut = cvn_html::CutDeepNesting(page);
  EXPECT_EQ(cut.Crowded, 0);
  EXPECT_EQ(cut.Cut, 0);
  EXPECT_EQ(cut.Text, page);
}

TEST(HtmlNesting, DeeperElementsLeaveWithTheirContent) {
  struct Case {
    std::string Page, Expected;
    int Cut;
  };
  const Case cases[] = {
      {Times("<b>", 8000) + "deep", Times("<b>", 1000), 1},
      {Times("<div>", 1001) + "x<br>" + Times("</div>", 1001) + "tail",
       Times("<div>", 1000) + Times("</div>", 1000) + "tail", 1},
      // Each paragraph at the limit ends the one cut before it.
      {Times("<i>", 999) + "<p>a<b>cut</b><p>b<br><p>c", Times("<i>", 999) + "<p>a<p>b<p>c", 2},
      {Times("<i>", 1000) + "<br>x", Times("<i>", 1000) + "x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expected.substr(c.Expected.size() > 40 ? c.Expected.size() - 40 : 0));
    const cvn_html::TNestingCut cut = cvn_html::CutDeepNesting(c.Page);
    EXPECT_EQ(cut.Text, c.Expected);
    EXPECT_EQ(cut.Cut, c.Cut);
    EXPECT_EQ(cvn_html::CutDeepNesting(cut.Text).Text, cut.Text);
  }
  const cvn_html::TNestingCut cut = cvn_html::CutDeepNesting(Times("<b>", 1500));
  EXPECT_EQ(cut.FirstCut, 3000u);
}

// The parser of the views is the judge: whatever the markup, the tree it
// builds from what a view lays out is no deeper than the views allow (its
// html and body elements on top). Random tag soups over the tags whose
// rules decide the depth (scope ends, special elements, formatting elements
// with their adoption and reopening, tables with their implied parts,
// foreign content, templates, forms, selects), cut at a few levels so that
// each runs fast. The cut alone foresees what the parser builds for nearly
// all of them; the check behind it holds for any.
TEST(HtmlNesting, TheParserNeverBuildsDeeperThanTheCut) {
  const std::vector<std::string> names = {
      "div", "span", "b", "i", "a", "p", "li", "ul", "ol", "dd", "dt", "dl", "table", "tr", "td",
      "th", "tbody", "thead", "caption", "colgroup", "col", "object", "applet", "marquee",
      "template", "select", "option", "optgroup", "form", "button", "h1", "h2", "nobr", "font",
      "svg", "math", "mi", "foreignObject", "desc", "title", "br", "img", "hr", "input", "noscript",
      "em", "u", "center", "pre", "section", "label", "frameset", "frame", "textarea", "g", "path"};
  std::mt19937 random(94);
  auto pick = [&random](size_t n) { return size_t(random() % n); };
  const int32_t limit = 12;
  int guarded = 0;
  for (int document = 0; document < 600; ++document) {
    std::string page;
    for (int token = 0; token < 400; ++token) {
      const std::string& name = names[pick(names.size())];
      switch (pick(10)) {
        case 0: case 1: case 2: case 3: page += "<" + name + ">"; break;
        case 4: page += "<" + name + " id=" + std::to_string(pick(6)) + ">"; break;
        case 5: page += "<" + name + (name == "font" ? " color=red" : "") + "/>"; break;
        case 6: case 7: page += "</" + name + ">"; break;
        case 8: page += "x"; break;
        default: page += " "; break;
      }
    }
    const cvn_html::TNestingCut cut = cvn_html::CutDeepNesting(page, limit);
    const cvn_html::TNestingCut checked = cvn_html::CutToParsedDepth(page, limit);
    ASSERT_LE(cvn_html::ParsedDepth(checked.Text), limit + 2) << "document " << document << ":\n" << page;
    guarded += checked.Text != cut.Text;
  }
  EXPECT_LT(guarded, 600 / 20);
}

// The shapes that nested without end under the old cut, and those like
// them: each parses no deeper than the views take.
TEST(HtmlNesting, EndTagsOutOfScopeAndReopenedElementsNestNoDeeper) {
  std::string reopened;
  for (int k = 0; k < 2000; ++k) reopened += "<div><b id=" + std::to_string(k) + "></div>";
  const std::pair<const char*, std::string> cases[] = {
      {"object", Times("<div><object></div>", 4000)},
      {"table cell", Times("<div><table><tr><td></div>", 2000)},
      {"applet", Times("<span><applet></span>", 4000)},
      {"marquee", Times("<div><marquee></div>", 4000)},
      {"caption", Times("<div><table><caption></div>", 2000)},
      {"th", Times("<ul><li><table><tr><th></li>", 2000)},
      {"template", Times("<div><template></div>", 4000)},
      {"adoption", Times("<b><div></b>", 4000)},
      {"reopened", reopened},
      {"noscript", Times("<noscript><div>", 4000)},
      {"foreign", Times("<svg><g>", 4000)},
  };
  for (const auto& [what, page] : cases) {
    SCOPED_TRACE(what);
    const cvn_html::TNestingCut cut =
        cvn_html::CutDeepNesting(page, cvn_html::kMaxNesting, cvn_html::kNoLayoutCaps);
    EXPECT_GT(cut.Cut, 0);
    EXPECT_LE(cvn_html::ParsedDepth(cut.Text), cvn_html::kMaxNesting + 2);
    const cvn_html::TNestingCut capped = cvn_html::CutDeepNesting(page);
    EXPECT_GT(capped.Cut + capped.Crowded, 0);
    EXPECT_LE(cvn_html::ParsedDepth(capped.Text), cvn_html::kMaxNesting + 2);
  }
}

// The cut's work and memory follow the page's length, not its length
// times its depth: the shapes that keep the cut at the deepest level for
// thousands of tags allocate a few times the page's size.
TEST(HtmlNesting, TheCutAllocatesInProportionToThePage) {
  const std::pair<const char*, std::string> cases[] = {
      {"object", Times("<div><object></div>", 4000)},
      {"table cell", Times("<div><table><tr><td></div>", 2000)},
      {"adoption", Times("<b><div></b>", 4000)},
  };
  for (const auto& [what, page] : cases) {
    for (const cvn_html::TLayoutCaps& caps : {cvn_html::kNoLayoutCaps, cvn_html::TLayoutCaps{}}) {
      SCOPED_TRACE(what);
      gAllocated = 0;
      gCountAllocations = true;
      const cvn_html::TNestingCut cut = cvn_html::CutDeepNesting(page, cvn_html::kMaxNesting, caps);
      gCountAllocations = false;
      EXPECT_GT(cut.Cut + cut.Crowded, 0);
      if (caps.Levels == false) EXPECT_GT(cut.Cut, 0);
      EXPECT_LT(gAllocated.load(), 16 * page.size());
    }
  }
}

// The layout's time grows with the level of every element and word laid
// out: past one chain's worth in the deeper half of the levels, what
// comes there is left out, be it elements, empty paragraphs, breaks,
// words or formatting elements adopted again and again.
TEST(HtmlNesting, TheDeepestLevelsHoldAboutOneChainsWorth) {
  struct Case {
    std::string Page, Part;
    size_t AtMost;
  };
  const Case cases[] = {
      {Times("<b>", 999) + Times("<span>x</span>", 5000), "<span>", 200},
      {Times("<i>", 999) + Times("</p>", 5000), "</p>", 200},
      {Times("<i>", 999) + Times("<br>", 5000), "<br>", 200},
      {Times("<b>", 999) + Times("word ", 20000), "word", 200},
      {Times("<b><div></b>", 4000), "<b>", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Page.substr(c.Page.size() - 30));
    // The depth's own budget, and with the page's caps besides.
    const cvn_html::TNestingCut cut =
        cvn_html::CutDeepNesting(c.Page, cvn_html::kMaxNesting, cvn_html::kNoLayoutCaps);
    EXPECT_GT(cut.Cut, 0);
    EXPECT_LE(Count(cut.Text, c.Part), c.AtMost);
    EXPECT_LE(cvn_html::ParsedDepth(cut.Text), cvn_html::kMaxNesting + 2);
    const cvn_html::TNestingCut capped = cvn_html::CutDeepNesting(c.Page);
    EXPECT_GT(capped.Cut + capped.Crowded, 0);
    EXPECT_LE(Count(capped.Text, c.Part), c.AtMost);
    EXPECT_LE(cvn_html::ParsedDepth(capped.Text), cvn_html::kMaxNesting + 2);
  }
}

TEST(HtmlView, ElementsBelowTheDeepestLevelAreNotLaidOut) {
  std::vector<std::string> lines;
  SetHtmlLogHook([&lines](const std::string& line) { lines.push_back(line); });
  View view;
  const std::string page = Times("<b>", 10) + "<a href='cvn:shallow'>shallow</a>" + Times("<b>", 7990) +
                           "<a href='cvn:deep'>deep</a>";
  view.v.LoadFromString(page);
  Pump();
  SetHtmlLogHook(nullptr);
  EXPECT_EQ(view.v.DocumentSource(), page);
  EXPECT_NE(view.v.LinkRect("cvn:shallow"), TRect{});
  EXPECT_EQ(view.v.LinkRect("cvn:deep"), TRect{});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("nested deeper than 1000 levels cut"), std::string::npos) << lines[0];
  EXPECT_EQ(Count(lines[0], "byte 3033 "), 1u) << lines[0];
}

// The log line tells the depth the view laid out: half the levels when
// the parser nested the first cut deeper still, plain text when no cut
// held.
TEST(HtmlView, TheDepthLogLineTellsWhatWasLaidOut) {
  const std::pair<std::string, std::string> cases[] = {
      {Times("<b>", 1500), "HTML view: 1 element(s) nested deeper than 1000 levels cut, the first at byte 3000 of 4500"},
      {Times("<frameset><select>x", 1200), " nested deeper than 500 levels cut, the first at byte "},
      {Times("<frameset><p>", 1200),
       "HTML view: elements nested deeper than 1000 levels that cutting cannot bring within them, in 15600 "
       "bytes: the page is shown as plain text"},
  };
  for (const auto& [page, expected] : cases) {
    SCOPED_TRACE(expected);
    std::vector<std::string> lines;
    SetHtmlLogHook([&lines](const std::string& line) { lines.push_back(line); });
    View view;
    view.v.LoadFromString(page);
    SetHtmlLogHook(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
  }
}

// What the caps left out is told as the depth cut is: one line each.
TEST(HtmlView, TheLogTellsWhatTheCapsLeftOut) {
  std::string tag = "<p";
  for (int i = 0; i < 70; ++i) tag += " a" + std::to_string(i) + "=1";
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {Times("<p>x</p>", 3000),
       {"HTML view: 1000 element(s) or text(s) past 2000 below one element, 10000 on the page or "
        "the levels a page lays out cut, the first at byte 16000 of 24000"}},
      {tag + ">x</p>",
       {"HTML view: 6 attribute(s) past 64 of one element cut, the first at byte " +
        std::to_string(tag.find(" a64=") + 1) + " of " + std::to_string(tag.size() + 6)}},
      {Times("<p>x</p>", 100), {}},
  };
  for (const auto& [page, expected] : cases) {
    SCOPED_TRACE(page.substr(0, 30));
    std::vector<std::string> lines;
    SetHtmlLogHook([&lines](const std::string& line) { lines.push_back(line); });
    View view;
    view.v.LoadFromString(page);
    SetHtmlLogHook(nullptr);
    EXPECT_EQ(lines, expected);
  }
}

TEST(HtmlView, RangeIsDocumentHeightPlusMarginsMinusClientHeight) {
  View view(300, 400);
  view.v.LoadFromString("<html><body style='margin:0'><div style='height:3000px'></div></body></html>");
  EXPECT_EQ(view.v.VScrollBarRange(), 3000 + 2 * 2 - 400);
  view.v.SetMarginHeight(10);
  EXPECT_EQ(view.v.VScrollBarRange(), 3000 + 2 * 10 - 400);

  view.v.SetVScrollBarPosition(1000);
  EXPECT_EQ(view.v.VScrollBarPosition(), 1000);
  view.v.SetVScrollBarPosition(99999);
  EXPECT_EQ(view.v.VScrollBarPosition(), view.v.VScrollBarRange());
  view.v.SetVScrollBarPosition(-5);
  EXPECT_EQ(view.v.VScrollBarPosition(), 0);

  view.v.LoadFromString("<html><body>short</body></html>");
  EXPECT_EQ(view.v.VScrollBarRange(), 0);
  EXPECT_EQ(view.v.VScrollBarPosition(), 0);
}

TEST(HtmlView, ScrollBarsOffHidesTheBarButTheTallPageStillScrolls) {
  View view(300, 400);
  view.v.LoadFromString("<html><body style='margin:0'><div style='height:3000px'></div></body></html>");
  auto* area = qobject_cast<QAbstractScrollArea*>(view.v.Widget());
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(view.v.ScrollBars());
  view.v.SetScrollBars(false);
  EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(area->viewport()->width(), area->width() - 2 * area->frameWidth());
  EXPECT_EQ(view.v.VScrollBarRange(), 3000 + 2 * 2 - 400);
  view.v.SetVScrollBarPosition(500);
  EXPECT_EQ(view.v.VScrollBarPosition(), 500);
  view.v.SetScrollBars(true);
  EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST(HtmlView, APageWiderThanTheViewScrollsAcrossAndItsLinksFollow) {
  View view(300, 200);
  bool clicked = false;
  view.v.OnHotSpotClick = [&](TObject*, const std::string& url, bool& handled) {
    clicked = url == "far";
    handled = true;
  };
  view.v.LoadFromString(
      "<html><body style='margin:0'><table cellspacing=0 cellpadding=0><tr><td>"
      "<div style='width:900px;height:40px'></div></td><td><a href=far>far</a></td></tr></table>"
      "</body></html>");
  Pump();
  auto* area = qobject_cast<QAbstractScrollArea*>(view.v.Widget());
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
  EXPECT_GT(view.v.HScrollBarRange(), 600);
  EXPECT_EQ(view.v.ViewportWidth(), area->viewport()->width());
  const TRect before = view.v.LinkRect("far");
  EXPECT_GT(before.Left, view.v.ViewportWidth()) << "the link should lie right of the view";
  view.v.SetHScrollBarPosition(99999);
  EXPECT_EQ(view.v.HScrollBarPosition(), view.v.HScrollBarRange());
  const TRect after = view.v.LinkRect("far");
  EXPECT_EQ(after.Left, before.Left - view.v.HScrollBarPosition());
  ASSERT_LT(after.Right, view.v.ViewportWidth() + 1) << "scrolled right, the link is in view";
  Click(view.Port(), QPoint((after.Left + after.Right) / 2, (after.Top + after.Bottom) / 2));
  EXPECT_TRUE(clicked);
  // The page's own height leaves room for the bar: the last row can show.
  EXPECT_EQ(view.v.VScrollBarRange(), 0);
  // A page that fits has no bar across, and a new page starts at the left.
  view.v.LoadFromString("<html><body>short</body></html>");
  Pump();
  EXPECT_EQ(view.v.HScrollBarRange(), 0);
  EXPECT_EQ(view.v.HScrollBarPosition(), 0);
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
}

// A page whose content ends inside the view's right margin shows whole: no
// bar across for it (a table the layout rounds a pixel wider than the room
// it was given); one that runs past the view's edge gets the bar, and its
// last position shows the right margin whole.
TEST(HtmlView, OnlyAPageRunningPastTheViewsEdgeScrollsAcross) {
  View view(400, 100);
  view.v.SetMarginWidth(25);
  auto* area = qobject_cast<QAbstractScrollArea*>(view.v.Widget());
  ASSERT_NE(area, nullptr);
  // The room the view lays the page out in, the vertical bar beside it (the
  // page is taller than the view).
  const int32_t room = view.v.PageWidth(400);
  ASSERT_EQ(room, 400 - 2 * 25 - area->verticalScrollBar()->sizeHint().width());
  const int32_t shown = 400 - area->verticalScrollBar()->sizeHint().width();
  for (const auto& [extra, across] : {std::pair{0, false}, std::pair{1, false}, std::pair{25, false},
                                      std::pair{26, true}, std::pair{200, true}}) {
    SCOPED_TRACE(extra);
    view.v.LoadFromString("<html><body style='margin:0'><div style='width:" + std::to_string(room + extra) +
                          "px;height:300px'></div></body></html>");
    Pump();
    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), across);
    EXPECT_EQ(view.v.HScrollBarRange(), across ? room + extra + 2 * 25 - shown : 0);
  }
}

TEST(HtmlView, AListItemOutsideAListShowsItsBullet) {
  for (const char* page : {"<html><body><li><a href=one>one</a></body></html>",
                           "<html><body><table><tr><td><li><a href=one>one</a></td></tr></table></body></html>"}) {
    SCOPED_TRACE(page);
    View view(300, 100);
    view.v.LoadFromString(page);
    Pump();
    const TRect link = view.v.LinkRect("one");
    ASSERT_GT(link.Right, link.Left);
    const QImage img = view.v.Widget()->grab().toImage();
    int dark = 0;
    for (int y = link.Top; y < link.Bottom; ++y)
      for (int x = 0; x < link.Left; ++x) dark += qGray(img.pixel(x, y)) < 100;
    EXPECT_GT(dark, 4) << "no bullet before the item";
  }
}

TEST(HtmlView, PageHeadRulesInsideCommentMarkersApply) {
  View view(200, 100);
  view.v.LoadFromString(
      "<html><head><style type=\"text/css\">\r\n<!--\r\nbody {background-color:#404040; "
      "color:#FFFFFF; \r\n  }\r\n-->\r\n</style></head><body>x</body></html>");
  const QImage img = view.v.Widget()->grab().toImage();
  EXPECT_EQ(img.pixelColor(150, 80), QColor(0x40, 0x40, 0x40));
}

// ---------------------------------------------------------------- right-to-left text

// Text of every script is cut into its words at blanks, Arabic and Hebrew
// too, each blank on its own: a word keeps its punctuation, its accents and
// its direction marks, a bracket between blanks is a word of its own, and a
// short Chinese name stays whole.
TEST(HtmlWords, TextOfEveryScriptIsCutIntoWordsAtBlanks) {
  const std::string shalom = "\u05E9\u05DC\u05D5\u05DD", olam = "\u05E2\u05D5\u05DC\u05DD";
  const std::string last = "\u0622\u062E\u0631", sync = "\u0645\u0632\u0627\u0645\u0646\u0629";
  const std::string able =
      "\u0642\u0627\u062F\u0631\u064B\u0627\u060C";  // with a tanween and a comma
  struct Case {
    std::string text;
    std::vector<std::string> pieces;  // words as they are, blanks as "_"
  };
  const std::vector<Case> cases = {
      {shalom + " " + olam, {shalom, "_", olam}},
      {" " + last + " " + sync + ": \u2013\n", {"_", last, "_", sync + ":", "_", "\u2013", "_"}},
      {"CVN " + shalom + "  \t" + olam, {"CVN", "_", shalom, "_", "_", "_", olam}},
      {shalom + " " + olam + ": [", {shalom, "_", olam + ":", "_", "["}},
      {"] " + shalom + " (" + olam, {"]", "_", shalom, "_", "(" + olam}},
      {able + " (A.I.)", {able, "_", "(A.I.)"}},
      {"CVN\u200F: " + sync + "\u061C 3.0", {"CVN\u200F:", "_", sync + "\u061C", "_", "3.0"}},
      {"Text size:", {"Text", "_", "size:"}},
      {"\u4E2D\u6587", {"\u4E2D\u6587"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    cvn_html::SplitPageText(
        c.text, [&](const std::string& w) { got.push_back(w); },
        [&](const std::string&) { got.push_back("_"); });
    EXPECT_EQ(got, c.pieces) << c.text;
  }
  EXPECT_TRUE(cvn_html::HasRightToLeft(shalom + " CVN"));
  EXPECT_TRUE(cvn_html::HasRightToLeft(sync));
  EXPECT_FALSE(cvn_html::HasRightToLeft("Stimmung \u65E5\u672C\u8A9E \u0420\u0443\u0441"));
}

// Japanese and Chinese text breaks between its characters, never before a
// closing mark or after an opening one; a Latin word inside stays whole.
TEST(HtmlWords, ChineseAndJapaneseTextBreaksBetweenCharacters) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;  // words as they are, blanks as "_"
  };
  const std::vector<Case> cases = {
      {"今すぐ", {"今", "す", "ぐ"}},
      {"測定できます。", {"測", "定", "で", "き", "ま", "す。"}},
      {"プロファイル5件(F5)",
       {"プ", "ロ", "ファ", "イ", "ル", "5", "件", "(F5)"}},
      {"「ドリル」を", {"「ド", "リ", "ル」", "を"}},
      {"スピード CVN", {"ス", "ピー", "ド", "_", "CVN"}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(cvn_html::HasCjk(c.text));
    std::vector<std::string> got;
    cvn_html::SplitCjkText(
        c.text, [&](const std::string& w) { got.push_back(w); },
        [&](const std::string&) { got.push_back("_"); });
    EXPECT_EQ(got, c.pieces) << c.text;
  }
  EXPECT_FALSE(cvn_html::HasCjk("Stimmung \u0420\u0443\u0441 \uD55C\uAD6D\uC5B4"));
}

// A Japanese sentence wider than its view wraps inside it.
TEST(HtmlView, AJapaneseSentenceWrapsInsideItsView) {
  View view(200, 200);
  std::string sentence;
  for (int i = 0; i < 6; ++i) sentence += "左のスピードクラス。";
  view.v.LoadFromString("<html><body style='margin:0;font-size:16px'><p style='margin:0'>" + sentence +
                        "</p></body></html>");
  const QImage img = view.v.Widget()->grab().toImage();
  EXPECT_EQ(static_cast<QAbstractScrollArea*>(view.v.Widget())->horizontalScrollBar()->maximum(), 0)
      << "the sentence does not wrap";
  int lines = 0;
  bool inked = false;
  for (int y = 0; y < img.height(); ++y) {
    bool row = false;
    for (int x = 0; x < img.width() && !row; ++x) row = qGray(img.pixel(x, y)) < 128;
    if (row && !inked) ++lines;
    inked = row;
  }
  EXPECT_GE(lines, 4);
}

// A Hebrew sentence of a short word and then a long one reads from the right:
// the long word stands left of the short one. A Latin name that follows the
// Hebrew word is part of its sentence and stands to its left; a Latin
// sentence that names a Hebrew word reads from the left.
TEST(HtmlView, AHebrewSentenceReadsFromTheRight) {
  struct Case {
    std::string sentence;
    bool longLeft;  // the long word stands left of the short one
  };
  for (const auto& [sentence, longLeft] :
       {Case{"\u05D0 \u05D0\u05D0\u05D0\u05D0\u05D0\u05D0\u05D0\u05D0", true},
        Case{"\u05D0 CVNCVNCVN", true}, Case{"C \u05D0\u05D0\u05D0\u05D0\u05D0\u05D0\u05D0\u05D0", false}}) {
    View view(400, 60);
    view.v.LoadFromString(
        "<html><body style='margin:10px;background:#ffffff;color:#000000;font-size:20px'>"
        "<p style='margin:0'>" + sentence + "</p></body></html>");
    const QImage img = view.v.Widget()->grab().toImage();
    std::vector<bool> ink(img.width(), false);
    for (int x = 0; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y)
        if (qGray(img.pixel(x, y)) < 128) ink[x] = true;
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
      if (ink[x]) {
        if (first < 0) first = x;
        last = x;
      }
    ASSERT_GE(first, 0) << "no text drawn";
    // The widest blank between the first and the last ink is the word space.
    int gapBegin = first, gapLength = 0;
    for (int x = first; x <= last;) {
      if (ink[x]) {
        ++x;
        continue;
      }
      const int from = x;
      while (x <= last && !ink[x]) ++x;
      if (x - from > gapLength) gapBegin = from, gapLength = x - from;
    }
    ASSERT_GT(gapLength, 0);
    const int left = gapBegin - first, right = last - (gapBegin + gapLength) + 1;
    if (longLeft)
      EXPECT_GT(left, 3 * right) << sentence << ": left part " << left << " px, right part " << right << " px";
    else
      EXPECT_GT(right, 3 * left) << sentence << ": left part " << left << " px, right part " << right << " px";
  }
}

// In a right-to-left interface a word of no letters ("10.", a number of a
// list) keeps its own order: its full stop stands right of its digits.
TEST(HtmlView, AWordOfNoLettersKeepsItsOrderInARightToLeftInterface) {
  platform::SetRightToLeftInterface(true);
  View view(200, 60);
  view.v.LoadFromString(
      "<html><body style='margin:10px;background:#ffffff;color:#000000;font-size:30px'>"
      "<p style='margin:0'>10.</p></body></html>");
  const QImage img = view.v.Widget()->grab().toImage();
  platform::SetRightToLeftInterface(false);
  // The digits' ink reaches the text's top; the full stop's lies low only.
  int top = img.height(), bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_GT(bottom, top) << "no text drawn";
  int digitsLeft = img.width(), digitsRight = -1, allLeft = img.width(), allRight = -1;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (qGray(img.pixel(x, y)) >= 128) continue;
      allLeft = std::min(allLeft, x), allRight = std::max(allRight, x);
      if (y < (top + bottom) / 2) digitsLeft = std::min(digitsLeft, x), digitsRight = std::max(digitsRight, x);
    }
  EXPECT_GT(allRight, digitsRight + 2) << "the full stop stands left of the digits";
  EXPECT_LE(digitsLeft - allLeft, 1);
}

// The order of a line's pieces: a lower-case letter stands for a piece of
// right-to-left text, an upper-case one for left-to-right text, a digit for
// a number, "." for punctuation and "_" for a blank.
TEST(HtmlBidi, ALinesPiecesTakeTheUnicodeOrder) {
  struct Case {
    const char* reading;
    bool rightToLeft;
    const char* seen;  // from left to right
  };
  const auto direction = [](char c) {
    if (c >= 'a' && c <= 'z') return cvn_html::PieceDirection::Right;
    if (c >= 'A' && c <= 'Z') return cvn_html::PieceDirection::Left;
    if (c >= '0' && c <= '9') return cvn_html::PieceDirection::Number;
    return c == '_' ? cvn_html::PieceDirection::Blank : cvn_html::PieceDirection::Neutral;
  };
  for (const Case& c : {
           Case{"a._b_c", true, "c_b_.a"},      // a label, its colon, two choices
           Case{"a_B_C", true, "B_C_a"},        // a Latin name keeps its words' order
           Case{"A_b_C", true, "C_b_A"},
           Case{"a.1", true, "1.a"},            // a label and its number
           Case{"1.2", true, "2.1"},            // a range in a right-to-left paragraph
           Case{"A.B.C", true, "A.B.C"},        // all Latin: one run, kept
           Case{"A_b_c_D", false, "A_c_b_D"},   // Hebrew words inside an English line
           Case{"A_1", false, "A_1"},
           Case{"a_1_2", false, "2_1_a"},       // numbers after Hebrew in an English line
           Case{"", true, ""},
       }) {
    std::vector<cvn_html::PieceDirection> pieces;
    for (const char* p = c.reading; *p; ++p) pieces.push_back(direction(*p));
    const std::vector<size_t> order =
        cvn_html::VisualOrder(cvn_html::PieceLevels(pieces, c.rightToLeft), pieces, c.rightToLeft);
    std::string seen;
    for (const size_t i : order) seen += c.reading[i];
    EXPECT_EQ(seen, c.seen) << c.reading << (c.rightToLeft ? " right to left" : " left to right");
  }
  EXPECT_EQ(cvn_html::DirectionOfPiece("\u05E9\u05E4\u05D4:"), cvn_html::PieceDirection::Right);
  EXPECT_EQ(cvn_html::DirectionOfPiece("CVN3"), cvn_html::PieceDirection::Left);
  EXPECT_EQ(cvn_html::DirectionOfPiece("3.0"), cvn_html::PieceDirection::Number);
  EXPECT_EQ(cvn_html::DirectionOfPiece("\u00B7"), cvn_html::PieceDirection::Neutral);
}

namespace {
// Where the ink of one colour lies across a picture: its first and last column.
struct Span {
  int left = -1, right = -1;
  int Middle() const { return (left + right) / 2; }
};
Span InkOf(const QImage& img, const std::function<bool(QColor)>& colour) {
  Span s;
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y)
      if (colour(img.pixelColor(x, y))) {
        if (s.left < 0) s.left = x;
        s.right = x;
        break;
      }
  return s;
}
bool Black(QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; }
bool Red(QColor c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; }
bool Blue(QColor c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; }
bool Green(QColor c) { return c.green() > 110 && c.red() < 80 && c.blue() < 80; }
bool Magenta(QColor c) { return c.red() > 150 && c.blue() > 150 && c.green() < 100; }

// A line as the Settings page writes it: a label, then its choices as links.
const char* kChoicesLine =
    "<html><body style='margin:0;background:#ffffff;font-size:20px'><p style='margin:0;color:#a0a0a0'>"
    "<span style='color:#000000'>\u05E9\u05E4\u05D4:</span> "
    "<a href='one' style='color:#ff0000;text-decoration:none'>\u05D0\u05D7\u05EA</a> \u00B7 "
    "<a href='two' style='color:#0000ff;text-decoration:none'>\u05E9\u05EA\u05D9\u05D9\u05DD</a>"
    "</p></body></html>";

// The picture of a page of that body on white, fontPx pixels high, in a view
// of w x h in a right-to-left interface.
QImage RightToLeftPage(int w, int h, const std::string& body, int fontPx = 20) {
  platform::SetRightToLeftInterface(true);
  View view(w, h);
  view.v.LoadFromString("<html><body style='margin:0;background:#ffffff;font-size:" + std::to_string(fontPx) +
                        "px'>" + body + "</body></html>");
  const QImage img = view.v.Widget()->grab().toImage();
  platform::SetRightToLeftInterface(false);
  return img;
}
}  // namespace

// In a right-to-left interface a line of a label and its links reads from
// the right: the label stands at the right edge, its choices to its left in
// their order, and a click on a choice reaches that choice.
TEST(HtmlView, ALineOfALabelAndItsLinksReadsFromTheRight) {
  platform::SetRightToLeftInterface(true);
  View view(400, 60);
  view.v.LoadFromString(kChoicesLine);
  const QImage img = view.v.Widget()->grab().toImage();
  std::vector<std::string> clicked;
  view.v.OnHotSpotClick = [&](TObject*, const std::string& href, bool& handled) {
    clicked.push_back(href);
    handled = true;
  };
  const Span label = InkOf(img, Black), one = InkOf(img, Red), two = InkOf(img, Blue);
  ASSERT_GE(label.left, 0);
  ASSERT_GE(one.left, 0);
  ASSERT_GE(two.left, 0);
  EXPECT_GT(label.left, one.right) << "the label stands left of its first choice";
  EXPECT_GT(one.left, two.right) << "the second choice stands right of the first";
  EXPECT_GE(label.right, 400 - 2 - 8) << "the line does not start at the right edge";
  Click(view.Port(), QPoint(one.Middle(), 14));
  Click(view.Port(), QPoint(two.Middle(), 14));
  platform::SetRightToLeftInterface(false);
  EXPECT_EQ(clicked, (std::vector<std::string>{"one", "two"}));

  // A Hebrew line in a left-to-right interface is a right-to-left paragraph too.
  View english(400, 60);
  english.v.LoadFromString(kChoicesLine);
  const QImage left = english.v.Widget()->grab().toImage();
  EXPECT_GT(InkOf(left, Black).left, InkOf(left, Red).right);
  EXPECT_GT(InkOf(left, Red).left, InkOf(left, Blue).right);
  EXPECT_GE(InkOf(left, Black).right, 400 - 2 - 8);
}

// A paragraph takes the direction of its first letter: an English course
// text in a right-to-left interface keeps its order and its left edge, and a
// line of no letters follows the interface.
TEST(HtmlView, AnEnglishLineInARightToLeftInterfaceStaysAsItIs) {
  const QImage img = RightToLeftPage(
      400, 90,
      "<p style='margin:0;height:30px'><span style='color:#ff0000'>1.1</span> "
      "<a href='x' style='color:#0000ff;text-decoration:none'>String by string</a></p>"
      "<p style='margin:0;height:30px'><span style='color:#ff0000'>1</span> - "
      "<span style='color:#0000ff'>2</span></p>");
  const QImage english = img.copy(0, 0, 400, 30), numbers = img.copy(0, 30, 400, 30);
  EXPECT_LT(InkOf(english, Red).right, InkOf(english, Blue).left);
  EXPECT_LE(InkOf(english, Red).left, 2 + 4);
  EXPECT_GT(InkOf(numbers, Red).left, InkOf(numbers, Blue).right) << "a range reads from the right";
  EXPECT_GE(InkOf(numbers, Red).right, 400 - 2 - 8);
}

// Brackets around a link in a right-to-left line enclose it: each is drawn
// mirrored where the reading puts it, "]" on the link's right, "[" on its left.
TEST(HtmlView, BracketsAroundALinkInARightToLeftLineEncloseIt) {
  const QImage img = RightToLeftPage(
      400, 60,
      "<p style='margin:0'><span style='color:#000000'>\u05E9\u05E4\u05D4:</span> "
      "<span style='color:#ff0000'>[</span>"
      "<a href='yes' style='color:#0000ff;text-decoration:none'>\u05DB\u05DF</a>"
      "<span style='color:#ff0000'>]</span></p>",
      30);
  const Span link = InkOf(img, Blue);
  ASSERT_GE(link.left, 0);
  // Each bracket's upright stroke is its column of the most ink.
  const auto stroke = [&](int from, int to) {
    int best = -1, most = 0, left = -1, right = -1;
    for (int x = from; x < to; ++x) {
      int n = 0;
      for (int y = 0; y < img.height(); ++y) n += Red(img.pixelColor(x, y));
      if (n > 0) {
        if (left < 0) left = x;
        right = x;
      }
      if (n > most) most = n, best = x;
    }
    return std::tuple{left, best, right};
  };
  const auto [rLeft, rStroke, rRight] = stroke(link.right + 1, img.width());
  const auto [lLeft, lStroke, lRight] = stroke(0, link.left);
  ASSERT_GE(rLeft, 0) << "no bracket right of the link";
  ASSERT_GE(lLeft, 0) << "no bracket left of the link";
  EXPECT_GT(rStroke - rLeft, rRight - rStroke) << "the right bracket reads \"[\"";
  EXPECT_LT(lStroke - lLeft, lRight - lStroke) << "the left bracket reads \"]\"";
  EXPECT_GT(InkOf(img, Black).left, rRight) << "the label stands right of the brackets";
}

// A list item in Hebrew has its bullet at its right, where its first line
// begins, also when its text lies in a paragraph of its own or the item
// stands outside a list; an English item beside it keeps its bullet at its left.
TEST(HtmlView, ARightToLeftListItemHasItsBulletAtItsRight) {
  const QImage img = RightToLeftPage(
      400, 140,
      "<ul style='margin:0;padding-left:40px'>"
      "<li style='color:#ff0000;height:30px'><span style='color:#000000'>\u05E9\u05E4\u05D4</span></li>"
      "<li style='color:#ff0000;height:30px'><span style='color:#000000'>English</span></li>"
      "<li style='color:#ff0000;height:30px'><p style='margin:0'><span style='color:#000000'>"
      "\u05E2\u05D1\u05E8\u05D9\u05EA</span></p></li>"
      "</ul><li style='color:#ff0000;height:30px'><span style='color:#000000'>\u05E9\u05E4\u05D4</span></li>");
  const QImage hebrew = img.copy(0, 0, 400, 30), english = img.copy(0, 30, 400, 30);
  // The last item stands outside a list, its bullet inside its text's box.
  for (const QImage& item : {hebrew, img.copy(0, 60, 400, 30), img.copy(0, 90, 400, 30)}) {
    const Span hBullet = InkOf(item, Red), hText = InkOf(item, Black);
    ASSERT_GE(hBullet.left, 0) << "no bullet drawn";
    EXPECT_GT(hBullet.left, hText.right) << "the bullet stands left of the Hebrew item";
    EXPECT_LE(hBullet.right, 400 - 2);
  }
  const Span eBullet = InkOf(english, Red), eText = InkOf(english, Black);
  ASSERT_GE(eBullet.left, 0);
  EXPECT_LT(eBullet.right, eText.left);
}

// A Latin name of two words inside a right-to-left sentence keeps its words'
// order, and stands where the sentence's reading puts it.
TEST(HtmlView, ALatinNameInARightToLeftLineKeepsItsOrder) {
  const QImage img = RightToLeftPage(400, 60,
                                     "<p style='margin:0'><span style='color:#000000'>\u05E9\u05E4\u05D4</span> "
                                     "<span style='color:#00a000'>Guitar</span> "
                                     "<span style='color:#ff00ff'>Pro</span></p>");
  const Span hebrew = InkOf(img, Black), guitar = InkOf(img, Green), pro = InkOf(img, Magenta);
  ASSERT_GE(guitar.left, 0);
  ASSERT_GE(pro.left, 0);
  EXPECT_LT(guitar.right, pro.left) << "\"Guitar Pro\" reads \"Pro Guitar\"";
  EXPECT_LT(pro.right, hebrew.left) << "the name stands right of the Hebrew word that comes first";
}

// The two brackets of a pair take one direction (written as in the test
// above; "(" and ")" pair): the paragraph's when they hold a piece of it,
// the other one when they hold only pieces of the other and follow one.
TEST(HtmlBidi, TheBracketsOfAPairTakeOneDirection) {
  struct Case {
    const char* reading;
    bool rightToLeft;
    const char* seen;  // from left to right, each bracket as it is written
  };
  const auto direction = [](char c) {
    if (c >= 'a' && c <= 'z') return cvn_html::PieceDirection::Right;
    if (c >= 'A' && c <= 'Z') return cvn_html::PieceDirection::Left;
    return c == '_' ? cvn_html::PieceDirection::Blank : cvn_html::PieceDirection::Neutral;
  };
  for (const Case& c : {
           Case{"a_B_(C)_d", true, "d_B_(C)_a"},  // "Guitar (Pro)" in an Arabic sentence
           Case{"a_(B)_c", true, "c_)B(_a"},      // "(F5)" after an Arabic word
           Case{"a_(B_c)_D", true, "D_)c_B(_a"},  // holding a word of the paragraph's direction
           Case{"A_(b)_C", false, "A_(b)_C"},
           Case{"A_b_(c)_D", false, "A_)c(_b_D"},  // a Hebrew word in brackets after another
           Case{"a_(B", true, "B(_a"},             // no pair
       }) {
    std::vector<cvn_html::PieceDirection> pieces;
    std::vector<std::pair<size_t, size_t>> pairs;
    std::vector<size_t> open;
    for (size_t i = 0; c.reading[i]; ++i) {
      pieces.push_back(direction(c.reading[i]));
      if (c.reading[i] == '(') open.push_back(i);
      if (c.reading[i] == ')' && !open.empty()) pairs.emplace_back(open.back(), i), open.pop_back();
    }
    const std::vector<size_t> order = cvn_html::VisualOrder(
        cvn_html::PieceLevels(pieces, c.rightToLeft, pairs), pieces, c.rightToLeft);
    std::string seen;
    for (const size_t i : order) seen += c.reading[i];
    EXPECT_EQ(seen, c.seen) << c.reading << (c.rightToLeft ? " right to left" : " left to right");
  }
}

// The punctuation at a word's ends, which reads with the words around it.
TEST(HtmlBidi, AWordsEndsAreThePunctuationBeforeAndAfterItsLettersAndDigits) {
  struct Case {
    std::string word, lead, trail;
  };
  for (const Case& c : {
           Case{"\u05E9\u05E4\u05D4:", "", ":"},
           Case{"(A.I.)", "(", ")"},         // the stops stay with the Latin letters
           Case{"CVN\u060C", "", "\u060C"},  // an Arabic comma after a Latin name
           Case{"min).", "", ")."},
           Case{"(GIF,", "(", ","},
           Case{"\u0643\u0644\u0645\u0629\u064C", "", ""},  // an accent after the last letter
           Case{"\u0639\u200D:", "", ":"},                  // a joiner shaping the letter before it
           Case{"50%.", "", "."},                           // the percent is the number's
           Case{"$5", "", ""},
           Case{"CVN\u200F:", "", ":"},  // a direction mark counts as a letter
           Case{"\"R\"", "\"", "\""},
           Case{"\u00B7", "", ""},
           Case{"M2", "", ""},
       }) {
    const cvn_html::PieceEnds ends = cvn_html::EndsOfPiece(c.word);
    EXPECT_EQ(c.word.substr(0, ends.lead), c.lead) << c.word;
    EXPECT_EQ(c.word.substr(c.word.size() - ends.trail), c.trail) << c.word;
  }
}

namespace {
// Distinct words of a language, to find each on the page.
const std::vector<std::string> kArabicWords = {"\u0625\u0630\u0627",
                                               "\u0643\u0646\u062A",
                                               "\u062A\u0633\u062A\u0637\u064A\u0639",
                                               "\u0645\u0648\u0627\u0643\u0628\u0629",
                                               "\u0627\u0644\u0639\u0632\u0641",
                                               "\u0628\u0647\u0630\u0647",
                                               "\u0627\u0644\u0633\u0631\u0639\u0629",
                                               "\u062F\u0648\u0646",
                                               "\u0623\u062E\u0637\u0627\u0621\u060C",
                                               "\u0641\u0627\u0636\u063A\u0637",
                                               "\u0648\u0627\u0644\u0639\u0628",
                                               "\u0627\u0644\u062A\u0645\u0631\u064A\u0646",
                                               "\u0645\u0631\u0629",
                                               "\u0623\u062E\u0631\u0649",
                                               "\u0628\u0633\u0631\u0639\u0629",
                                               "\u0623\u0639\u0644\u0649",
                                               "\u062D\u062A\u0649",
                                               "\u062A\u0635\u0644",
                                               "\u0625\u0644\u0649",
                                               "\u0647\u062F\u0641\u0643."};
const std::vector<std::string> kHebrewWords = {"\u05D0\u05DD",
                                               "\u05D1\u05D9\u05DB\u05D5\u05DC\u05EA\u05DA",
                                               "\u05DC\u05E0\u05D2\u05DF",
                                               "\u05D9\u05D7\u05D3",
                                               "\u05D1\u05DE\u05D4\u05D9\u05E8\u05D5\u05EA",
                                               "\u05D4\u05D6\u05D5",
                                               "\u05DC\u05DC\u05D0",
                                               "\u05D8\u05E2\u05D5\u05D9\u05D5\u05EA,",
                                               "\u05D9\u05E9",
                                               "\u05DC\u05DC\u05D7\u05D5\u05E5",
                                               "\u05E2\u05DC",
                                               "\u05D4\u05DE\u05E7\u05E9",
                                               "\u05D5\u05DC\u05E0\u05D2\u05DF",
                                               "\u05D0\u05EA",
                                               "\u05D4\u05EA\u05E8\u05D2\u05D9\u05DC",
                                               "\u05E9\u05D5\u05D1",
                                               "\u05D1\u05E7\u05E6\u05D1",
                                               "\u05DE\u05D4\u05D9\u05E8",
                                               "\u05D9\u05D5\u05EA\u05E8",
                                               "\u05DE\u05E7\u05D5\u05D3\u05DD."};
}  // namespace

// A long Arabic or Hebrew paragraph in a narrow box wraps inside it, as
// other text does: every word lies within the box, each whole on one line,
// the lines start at the box's right edge and the words follow one another
// from the right, line by line; nothing of the text is drawn outside the box.
TEST(HtmlView, ALongRightToLeftParagraphWrapsInsideANarrowBox) {
  for (const auto* words : {&kArabicWords, &kHebrewWords}) {
    std::string paragraph;
    for (const std::string& w : *words) paragraph += (paragraph.empty() ? "" : " ") + w;
    platform::SetRightToLeftInterface(true);
    View view(400, 400);
    view.v.LoadFromString(
        "<html><body style='margin:0;background:#ffffff;color:#000000;font-size:16px'>"
        "<div style='margin-left:100px;width:120px'><p style='margin:0'>" +
        paragraph + "</p></div></body></html>");
    const QImage img = view.v.Widget()->grab().toImage();
    platform::SetRightToLeftInterface(false);
    SCOPED_TRACE(words == &kArabicWords ? "Arabic" : "Hebrew");
    const int boxLeft = 2 + 100, boxRight = 2 + 100 + 120;  // the view's margin, then the box
    int ink = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 160) {
          ++ink;
          if (x < boxLeft - 1 || x > boxRight) ++outside;
        }
    EXPECT_GT(ink, 0) << "no text drawn";
    EXPECT_EQ(outside, 0) << "pixels of the text drawn outside its box";
    int lines = 1, lineTop = -1;
    TRect before{};
    for (const std::string& w : *words) {
      const TRect r = view.v.TextRect(w);
      ASSERT_GT(r.Right, r.Left) << "no word \"" << w << "\" laid out whole";
      EXPECT_LT(r.Bottom - r.Top, 30) << "\"" << w << "\" is cut across two lines";
      EXPECT_GE(r.Left, boxLeft - 1) << w;
      EXPECT_LE(r.Right, boxRight + 1) << w;
      if (lineTop < 0 || r.Top > lineTop) {
        if (lineTop >= 0) ++lines;
        lineTop = r.Top;
        EXPECT_GE(r.Right, boxRight - 2)
            << "the line of \"" << w << "\" does not start at the box's right edge";
      } else {
        EXPECT_EQ(r.Top, lineTop) << w;
        EXPECT_LE(r.Right, before.Left)
            << "\"" << w << "\" does not stand left of the word before it";
      }
      before = r;
    }
    EXPECT_GE(lines, 5);
  }
}

// A long right-to-left list item wraps inside its list: each of its lines
// ends where its first one does, left of the bullet, a full line taking
// the list's margin at its left end.
TEST(HtmlView, EachLineOfARightToLeftListItemEndsWhereItsFirstDoes) {
  std::string item;
  for (const std::string& w : kHebrewWords) item += (item.empty() ? "" : " ") + w;
  platform::SetRightToLeftInterface(true);
  View view(400, 400);
  view.v.LoadFromString(
      "<html><body style='margin:0;background:#ffffff;font-size:16px'><div "
      "style='margin-left:100px;width:200px'>"
      "<ul style='margin:0;padding-left:40px'><li style='color:#ff0000'><span "
      "style='color:#000000'>" +
      item + "</span></li></ul></div></body></html>");
  const QImage img = view.v.Widget()->grab().toImage();
  std::map<int, int> lineRight;  // by the line's top
  for (const std::string& w : kHebrewWords) {
    const TRect r = view.v.TextRect(w);
    ASSERT_GT(r.Right, r.Left) << w;
    lineRight[r.Top] = std::max(lineRight[r.Top], r.Right);
  }
  platform::SetRightToLeftInterface(false);
  ASSERT_GE(lineRight.size(), 4u);
  const int first = lineRight.begin()->second;
  for (const auto& [top, right] : lineRight) EXPECT_NEAR(right, first, 1) << "the line at " << top;
  const Span bullet = InkOf(img.copy(0, 0, img.width(), lineRight.begin()->first + 14), Red);
  ASSERT_GE(bullet.left, 0) << "no bullet drawn";
  EXPECT_GT(bullet.left, first);
  EXPECT_LE(bullet.right, 2 + 100 + 200);
}

namespace {
// Which side of a word, drawn in red in a picture of a line, carries only
// low ink (a full stop's or a comma's) in its outermost columns.
enum class Low { Left, Right, Neither };
Low LowSideOfRedWord(const QImage& img) {
  const Span red = InkOf(img, Red);
  if (red.left < 0) return Low::Neither;
  int top = img.height(), bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = red.left; x <= red.right; ++x)
      if (Red(img.pixelColor(x, y))) top = std::min(top, y), bottom = std::max(bottom, y);
  const auto lowOnly = [&](int from, int to) {
    for (int x = from; x <= to; ++x)
      for (int y = top; y < top + (bottom - top) / 2; ++y)
        if (Red(img.pixelColor(x, y))) return false;
    return true;
  };
  if (lowOnly(red.left, red.left + 1)) return Low::Left;
  if (lowOnly(red.right - 1, red.right)) return Low::Right;
  return Low::Neither;
}
}  // namespace

// A word's end punctuation reads with the words around it: the full stop
// or comma after a Latin name in a right-to-left sentence stands left of
// it, where that sentence's reader meets it, also after a number of the
// sentence; a comma after a Hebrew word in an English sentence stands right
// of it. A number of its own keeps its order ("10.").
TEST(HtmlView, AWordsEndPunctuationReadsWithTheWordsAroundIt) {
  const std::string shalom = "\u05E9\u05DC\u05D5\u05DD", olam = "\u05E2\u05D5\u05DC\u05DD";
  const std::string upto = "\u05E2\u05D3";
  struct Case {
    std::string body;
    Low low;
  };
  for (const Case& c : {
           Case{shalom + " <span style='color:#ff0000'>CVN.</span>", Low::Left},
           Case{shalom + " <span style='color:#ff0000'>CVN,</span> " + olam, Low::Left},
           Case{"Hello <span style='color:#ff0000'>" + shalom + ",</span> world", Low::Right},
           Case{shalom + " <span style='color:#ff0000'>" + upto + " 9.</span>", Low::Left},
           Case{"<span style='color:#ff0000'>10.</span>", Low::Right},
       }) {
    const QImage img = RightToLeftPage(
        400, 60, "<p style='margin:10px 0 0 0;color:#000000'>" + c.body + "</p>", 30);
    EXPECT_EQ(int(LowSideOfRedWord(img)), int(c.low))
        << c.body << " (0: left, 1: right, 2: neither)";
  }
}

// A word's brackets enclose it where the line order puts it: "(Pro)" after
// "Guitar" in an Arabic sentence stands right of "Guitar", both brackets
// with it, and "(F5)" after an Arabic word left of that word.
TEST(HtmlView, BracketsAtAWordsEndsEncloseItInARightToLeftSentence) {
  const std::string play = "\u0639\u0632\u0641", now = "\u0627\u0644\u0622\u0646";
  const QImage img = RightToLeftPage(
      500, 90,
      "<p style='margin:0;height:40px'><span style='color:#000000'>" + play +
          "</span> "
          "<span style='color:#00a000'>Guitar</span> <span style='color:#ff0000'>(Pro)</span> "
          "<span style='color:#0000ff'>" +
          now +
          "</span></p>"
          "<p style='margin:0;height:40px'><span style='color:#000000'>" +
          play +
          "</span> "
          "<span style='color:#ff0000'>(F5)</span></p>",
      24);
  const QImage name = img.copy(0, 0, 500, 40), key = img.copy(0, 40, 500, 40);
  const Span guitar = InkOf(name, Green), pro = InkOf(name, Red), last = InkOf(name, Blue);
  ASSERT_GE(pro.left, 0);
  EXPECT_GT(pro.left, guitar.right) << "a bracket of \"(Pro)\" stands left of \"Guitar\"";
  EXPECT_GT(InkOf(name, Black).left, pro.right);
  EXPECT_LT(last.right, guitar.left);
  EXPECT_LT(InkOf(key, Red).right, InkOf(key, Black).left);
}

// A link of several words in a right-to-left line answers a click on each
// of its words where the line order put them, and an inline part's
// background lies behind all its words: the order may have put a link's
// first word right of its last one.
TEST(HtmlView, ALinkOfSeveralRightToLeftWordsAnswersWhereItsWordsStand) {
  const std::string smaller = "\u05E7\u05D8\u05DF", larger = "\u05D2\u05D3\u05D5\u05DC",
                    more = "\u05D9\u05D5\u05EA\u05E8";
  const std::string instruments = "\u05DB\u05DC\u05D9", playing = "\u05E0\u05D2\u05D9\u05E0\u05D4";
  platform::SetRightToLeftInterface(true);
  View view(600, 120);
  view.v.LoadFromString(
      "<html><body style='margin:0;background:#ffffff;font-size:16px'><p style='margin:0'>"
      "\u05D2\u05D5\u05D3\u05DC: <a href='font.dec'>" +
      smaller + " " + more +
      "</a> \u00B7 "
      "<a href='font.inc'>" +
      larger + " " + more +
      "</a></p>"
      "<p style='margin:10px 0 0 0'><span style='background:#00ff00'>" +
      instruments + " " + playing +
      "</span></p>"
      "</body></html>");
  const QImage img = view.v.Widget()->grab().toImage();
  std::vector<std::string> clicked;
  view.v.OnHotSpotClick = [&](TObject*, const std::string& href, bool& handled) {
    clicked.push_back(href);
    handled = true;
  };
  const auto clickOn = [&](const std::string& word) {
    const TRect r = view.v.TextRect(word);
    EXPECT_GT(r.Right, r.Left) << word;
    Click(view.Port(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  };
  clickOn(smaller);
  clickOn(smaller + " " + more);
  clickOn(larger);
  clickOn(larger + " " + more);
  const TRect first = view.v.TextRect(instruments), second = view.v.TextRect(playing);
  platform::SetRightToLeftInterface(false);
  EXPECT_EQ(clicked, (std::vector<std::string>{"font.dec", "font.dec", "font.inc", "font.inc"}));
  ASSERT_GT(first.Left, second.Right) << "the span's first word stands right of its second";
  const Span green = InkOf(img.copy(0, first.Top, img.width(), first.Bottom - first.Top), Green);
  EXPECT_LE(green.left, second.Left + 1) << "the background leaves the span's last word";
  EXPECT_GE(green.right, first.Right - 1) << "the background leaves the span's first word";
}

// ---------------------------------------------------------------- links

namespace {
const char* kLinks =
    "<html><body style='margin:0'>"
    "<a href='cvn:open_tab=KXV' style='display:block;height:30px'>one</a>"
    "<a href='kxv:drills.Drill:1234' style='display:block;height:30px'>two</a>"
    "<a href='abort' style='display:block;height:30px'>three</a>"
    "<a href='a b%20c&amp;d' style='display:block;height:30px'>four</a>"
    "<p style='margin:0;height:30px'>plain <a href='inline'>inline link</a></p>"
    "</body></html>";
}

TEST(HtmlView, ClicksDeliverTheHrefAsParsed) {
  View view;
  view.v.LoadFromString(kLinks);
  std::vector<std::string> clicked;
  view.v.OnHotSpotClick = [&](TObject* sender, const std::string& href, bool& handled) {
    EXPECT_EQ(sender, &view.v);
    clicked.push_back(href);
    handled = true;
  };
  for (int i = 0; i < 4; ++i) Click(view.Port(), QPoint(10, 2 + 15 + 30 * i));
  Click(view.Port(), QPoint(60, 2 + 4 * 30 + 8));   // the inline link
  Click(view.Port(), QPoint(10, 2 + 4 * 30 + 8));   // plain text
  Click(view.Port(), QPoint(10, 250));              // nothing
  EXPECT_EQ(clicked, (std::vector<std::string>{"cvn:open_tab=KXV", "kxv:drills.Drill:1234",
                                               "abort", "a b%20c&d", "inline"}));
}

TEST(HtmlView, APressOverAnImageReportsItsSourceAndThePointInsideIt) {
  View view;
  view.v.LoadFromString(
      "<html><body style='margin:0'><div style='height:50px'></div>"
      "<a href='bar'><img src='paint:kxv.Bar:7;x' style='width:100px;height:40px'></a>"
      "<img src='second' style='width:60px;height:40px'></body></html>");
  struct Down {
    std::string Src;
    TMouseButton Button;
    TShiftState Shift;
    int32_t X, Y;
  };
  std::vector<Down> downs;
  view.v.OnImageMouseDown = [&](TObject* sender, const std::string& src, TMouseButton button,
                                TShiftState shift, int32_t x, int32_t y) {
    EXPECT_EQ(sender, &view.v);
    downs.push_back({src, button, shift, x, y});
  };
  Send(view.Port(), QEvent::MouseButtonPress, QPoint(2 + 30, 2 + 50 + 10), Qt::LeftButton);
  Send(view.Port(), QEvent::MouseButtonRelease, QPoint(2 + 30, 2 + 50 + 10), Qt::LeftButton);
  Send(view.Port(), QEvent::MouseButtonPress, QPoint(2 + 100 + 5, 2 + 50 + 20), Qt::RightButton);
  Send(view.Port(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);  // no image
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].Src, "paint:kxv.Bar:7;x");
  EXPECT_EQ(downs[0].Button, mbLeft);
  EXPECT_EQ(downs[0].X, 30);
  EXPECT_EQ(downs[0].Y, 10);
  EXPECT_EQ(downs[1].Src, "second");
  EXPECT_EQ(downs[1].Button, mbRight);
  EXPECT_EQ(downs[1].X, 5);
  EXPECT_EQ(downs[1].Y, 20);
}

// A click (press and release over the same image) and a move over an image
// report its source and the point inside it; a press anywhere reports the
// point of the page area, before the image's press.
TEST(HtmlView, ImageClicksMovesAndPressesReportWhereTheyHappen) {
  View view;
  view.v.LoadFromString(
      "<html><body style='margin:0'><div style='height:50px'></div>"
      "<img src='first' style='width:100px;height:40px'>"
      "<img src='second' style='width:60px;height:40px'></body></html>");
  std::vector<std::string> got;
  auto text = [](const std::string& what, const std::string& src, int x, int y) {
    return what + " " + src + " " + std::to_string(x) + "," + std::to_string(y);
  };
  view.v.OnImageClick = [&](TObject* sender, const std::string& src, TMouseButton button,
                            TShiftState, int32_t x, int32_t y) {
    EXPECT_EQ(sender, &view.v);
    got.push_back(text(button == mbRight ? "right-click" : "click", src, x, y));
  };
  view.v.OnImageOver = [&](TObject* sender, const std::string& src, TShiftState, int32_t x,
                           int32_t y) {
    EXPECT_EQ(sender, &view.v);
    got.push_back(text("over", src, x, y));
  };
  view.v.OnMouseDown = [&](TObject* sender, TMouseButton button, TShiftState, int32_t x, int32_t y) {
    EXPECT_EQ(sender, &view.v);
    got.push_back(text(button == mbRight ? "right-down" : "down", "at", x, y));
  };
  view.v.OnImageMouseDown = [&](TObject*, const std::string& src, TMouseButton, TShiftState,
                                int32_t x, int32_t y) { got.push_back(text("image-down", src, x, y)); };
  const QPoint inFirst(2 + 30, 2 + 50 + 10), inSecond(2 + 100 + 5, 2 + 50 + 20);
  Send(view.Port(), QEvent::MouseMove, QPoint(10, 10));  // over no image
  Send(view.Port(), QEvent::MouseMove, inFirst);
  Send(view.Port(), QEvent::MouseButtonPress, inFirst, Qt::LeftButton);
  Send(view.Port(), QEvent::MouseButtonRelease, inFirst + QPoint(4, 1), Qt::LeftButton);
  Send(view.Port(), QEvent::MouseButtonPress, inSecond, Qt::RightButton);
  Send(view.Port(), QEvent::MouseButtonRelease, inSecond, Qt::RightButton);
  // Pressed on one image and released on the other: no click.
  Send(view.Port(), QEvent::MouseButtonPress, inFirst, Qt::LeftButton);
  Send(view.Port(), QEvent::MouseButtonRelease, inSecond, Qt::LeftButton);
  Send(view.Port(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
  Send(view.Port(), QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "over first 30,10",
                     "down at 32,62", "image-down first 30,10", "click first 34,11",
                     "right-down at 107,72", "image-down second 5,20", "right-click second 5,20",
                     "down at 32,62", "image-down first 30,10",
                     "down at 10,10"}));
}

TEST(HtmlView, HoverReportsEnteringAndLeavingOnce) {
  View view;
  view.v.LoadFromString(kLinks);
  std::vector<std::string> covered;
  view.v.OnHotSpotCovered = [&](TObject*, const std::string& href) { covered.push_back(href); };
  Send(view.Port(), QEvent::MouseMove, QPoint(10, 10));
  Send(view.Port(), QEvent::MouseMove, QPoint(12, 12));
  Send(view.Port(), QEvent::MouseMove, QPoint(10, 40));
  Send(view.Port(), QEvent::MouseMove, QPoint(10, 250));
  Send(view.Port(), QEvent::MouseMove, QPoint(11, 251));
  Send(view.Port(), QEvent::MouseMove, QPoint(10, 100));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view.Port(), &leave);
  EXPECT_EQ(covered, (std::vector<std::string>{"cvn:open_tab=KXV", "kxv:drills.Drill:1234", "",
                                               "a b%20c&d", ""}));
}

TEST(HtmlView, UnhandledAnchorClickPostsTheAnchorPosition) {
  RecordingViewer v;
  v.SetMarginHeight(2);
  v.SetBounds(0, 0, 300, 200);
  v.Widget()->show();
  v.LoadFromString(
      "<html><body style='margin:0'><a href='#part2' style='display:block;height:20px'>go</a>"
      "<div style='height:700px'></div><h2 id='part2' style='margin:0'>Second half</h2>"
      "<div style='height:300px'></div><a name='part3'>three</a><div style='height:300px'></div>"
      "</body></html>");
  auto* port = static_cast<QAbstractScrollArea*>(v.Widget())->viewport();
  Click(port, QPoint(10, 10));
  EXPECT_TRUE(v.got.empty());  // posted, not sent
  Pump();
  ASSERT_EQ(v.got.size(), 1u);
  EXPECT_EQ(v.got[0], std::make_pair(int64_t(1), int64_t(720)));

  // A handled click posts nothing; a named anchor is found too.
  v.got.clear();
  v.OnHotSpotClick = [](TObject*, const std::string&, bool& handled) { handled = true; };
  Click(port, QPoint(10, 10));
  Pump();
  EXPECT_TRUE(v.got.empty());
  v.LoadFromString(
      "<html><body style='margin:0'><a href='#part3' style='display:block;height:20px'>go</a>"
      "<div style='height:100px'></div><p style='margin:0'><a name='part3'>x</a></p></body></html>");
  v.OnHotSpotClick = nullptr;
  Click(port, QPoint(10, 10));
  Pump();
  ASSERT_EQ(v.got.size(), 1u);
  EXPECT_EQ(v.got[0], std::make_pair(int64_t(1), int64_t(120)));
}

// ---------------------------------------------------------------- posted messages

TEST(HtmlView, PostedMessagesArriveInOrderAndLaterOnesWaitAPass) {
  RecordingViewer v;
  v.PostUserMessage(5, 50);
  v.PostUserMessage(7, 70);
  v.PostUserMessage(6, 60);
  EXPECT_TRUE(v.got.empty());
  QApplication::sendPostedEvents();  // one pass
  EXPECT_EQ(v.got, (std::vector<std::pair<int64_t, int64_t>>{{5, 50}, {7, 70}, {6, 60}}));
  QApplication::sendPostedEvents();  // the one posted while 7 ran
  EXPECT_EQ(v.got.size(), 4u);
  EXPECT_EQ(v.got.back(), std::make_pair(int64_t(8), int64_t(70)));
}

TEST(HtmlView, MessagesPostedToADestroyedViewAreDropped) {
  auto* v = new RecordingViewer;
  v->PostUserMessage(1, 2);
  delete v;
  Pump();  // must not reach the freed view
}

// A viewer freed by its own handler: the code that called the handler
// touches nothing of it afterwards (AddressSanitizer keeps this honest).
class SelfFreeingViewer : public THtmlViewer {
public:
  explicit SelfFreeingViewer(int* seen) : seen_(seen) {}
  void LMUSER(int64_t code, int64_t) override {
    ++*seen_;
    if (code == 1) delete this;
  }
  int* seen_;
};

TEST(HtmlView, AViewerFreedInItsOwnHandlerIsLeftAlone) {
  enum Way { ByClick, ByHover, ByLeave };
  for (Way way : {ByClick, ByHover, ByLeave}) {
    auto* view = new View;
    view->v.LoadFromString(kLinks);
    QWidget* port = view->Port();
    int calls = 0;
    if (way == ByClick) {
      view->v.OnHotSpotClick = [&](TObject*, const std::string&, bool&) {
        ++calls;
        delete view;
      };
      Click(port, QPoint(10, 17));
    } else {
      view->v.OnHotSpotCovered = [&, way](TObject*, const std::string& href) {
        if (way == ByLeave ? !href.empty() : href.empty()) return;
        ++calls;
        delete view;
      };
      Send(port, QEvent::MouseMove, QPoint(10, 17));
      if (way == ByLeave) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(port, &leave);
      }
    }
    EXPECT_EQ(calls, 1) << way;
    Pump();  // the view area goes now
  }
  // A message handler that frees the viewer with a second message queued.
  int seen = 0;
  auto* v = new SelfFreeingViewer(&seen);
  v->PostUserMessage(1, 0);
  v->PostUserMessage(2, 0);
  Pump();
  EXPECT_EQ(seen, 1);
}

// ---------------------------------------------------------------- images

namespace {

// A 32-bit bottom-up BMP of one colour with alpha.
std::string Bmp32(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::string s;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&](uint16_t v) { s += char(v & 0xFF); s += char(v >> 8); };
  s += "BM";
  u32(54 + w * h * 4); u32(0); u32(54);
  u32(40); u32(w); u32(h); u16(1); u16(32); u32(0); u32(w * h * 4); u32(2835); u32(2835); u32(0); u32(0);
  for (int i = 0; i < w * h; ++i) { s += char(b); s += char(g); s += char(r); s += char(a); }
  return s;
}

std::string Encoded(QColor c, const char* format) {
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(c);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format, 100);
  return bytes.toStdString();
}

// A 1 × 1 GIF whose only pixel is palette entry 0, pure green.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\xFF\x00\x00\x00\x00"
                       ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35);

}  // namespace

TEST(HtmlView, ImageRequestsArriveVerbatimOncePerLoad) {
  View view;
  std::vector<std::string> requests;
  view.v.OnImageRequest = [&](TObject* sender, const std::string& src) -> std::string_view {
    EXPECT_EQ(sender, &view.v);
    requests.push_back(src);
    return {};
  };
  const std::vector<std::string> srcs = {"resources:img/misc/wait200x200.gif", "paint:kxv.Bar:3;",
                                         "TCOLOR_24x4:16777215", "Sharp26x43#FF0000", "stream=17",
                                         "a&b c"};
  std::string page = "<html><body>";
  for (const char* src : {"resources:img/misc/wait200x200.gif", "paint:kxv.Bar:3;",
                          "TCOLOR_24x4:16777215", "Sharp26x43#FF0000", "stream=17", "a&amp;b c",
                          "paint:kxv.Bar:3;"})
    page += std::string("<img src=\"") + src + "\">";
  page += "</body></html>";
  view.v.LoadFromString(page);
  view.v.Widget()->grab();
  EXPECT_EQ(requests, srcs);
  requests.clear();
  view.v.LoadFromString(page);
  EXPECT_EQ(requests, srcs);
}

TEST(HtmlView, DecodesBmpWithAlphaPngJpegAndGif) {
  View view(400, 100);
  view.v.SetDefBackground(0xFFFFFF);
  std::map<std::string, std::string> pictures = {
      {"bmp", Bmp32(4, 4, 255, 0, 0, 128)},  // half-transparent red
      {"png", Encoded(QColor(0, 0, 255), "PNG")},
      {"jpg", Encoded(QColor(0, 0, 0), "JPEG")},
      {"gif", kGif},
  };
  std::string work;  // like the image service: valid until the next request
  view.v.OnImageRequest = [&](TObject*, const std::string& src) -> std::string_view {
    work = pictures.count(src) ? pictures[src] : std::string();
    return work;
  };
  view.v.LoadFromString(
      "<html><body style='margin:0'><img src=bmp width=40 height=40><img src=png width=40 "
      "height=40><img src=jpg width=40 height=40><img src=gif width=40 height=40>"
      "<img src=none width=40 height=40>|</body></html>");
  const QImage img = view.v.Widget()->grab().toImage();
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
           std::abs(a.blue() - b.blue()) < 8;
  };
  EXPECT_TRUE(near(img.pixelColor(2 + 20, 2 + 20), QColor(255, 127, 127))) << img.pixelColor(22, 22).name().toStdString();
  EXPECT_TRUE(near(img.pixelColor(2 + 60, 2 + 20), QColor(0, 0, 255)));
  EXPECT_TRUE(near(img.pixelColor(2 + 100, 2 + 20), QColor(0, 0, 0)));
  EXPECT_TRUE(near(img.pixelColor(2 + 140, 2 + 20), QColor(0, 255, 0)));
  // No answer: an empty box of its own size, the text after it follows it.
  EXPECT_TRUE(near(img.pixelColor(2 + 180, 2 + 20), QColor(255, 255, 255)));
  bool barAfter = false;
  for (int x = 200; x < 215; ++x) barAfter |= img.pixelColor(2 + x, 2 + 30).value() < 128;
  EXPECT_TRUE(barAfter);
}

// ---------------------------------------------------------------- forms

namespace {

const char* kLogin =
    "<html><body><form name=\"login_form\" action=\"login_form\">"
    "User <input type=\"text\" name=\"id\" size=\"20\" maxlength=\"40\" "
    "style=\"background-color:#FBFBFB; color:#101010;\" ><br>"
    "Password <input type=\"password\" name=\"pw\" size=\"12\" "
    "style=\"background-color:#FBFBFB; color:#101010;\" ><br>"
    "<input type=\"submit\" name=\"submit\" value=\"Login\" "
    "style=\"background-color:#A0A0A0; color:#101010;\" ></form></body></html>";

struct Submission {
  std::string action, target, enctype, method;
  THtmlFormResults results;
};

QWidget* Field(THtmlViewer& v, const std::string& name) {
  for (const auto& c : v.FormControls())
    if (c.Name == name) return c.Control;
  return nullptr;
}

}  // namespace

TEST(HtmlView, FormControlsListFieldsInOrderWithNativeControls) {
  View view;
  view.v.LoadFromString(
      "<html><body><form><input type=hidden name=h value=v><input name=t value='abc' size=10 "
      "maxlength=5><input type=PASSWORD name=p><input type=submit value=Go></form></body></html>");
  const auto controls = view.v.FormControls();
  ASSERT_EQ(controls.size(), 4u);
  EXPECT_EQ(controls[0].Name, "h");
  EXPECT_EQ(controls[0].Control, nullptr);
  EXPECT_EQ(controls[1].Name, "t");
  auto* t = qobject_cast<QLineEdit*>(controls[1].Control);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text(), "abc");
  EXPECT_EQ(t->maxLength(), 5);
  EXPECT_NE(std::find(controls[1].Attributes.begin(), controls[1].Attributes.end(),
                      std::make_pair(std::string("size"), std::string("10"))),
            controls[1].Attributes.end());
  auto* p = qobject_cast<QLineEdit*>(controls[2].Control);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->echoMode(), QLineEdit::Password);
  auto* b = qobject_cast<QPushButton*>(controls[3].Control);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->text(), "Go");
  EXPECT_TRUE(b->isVisible());
  // The size attribute counts average character widths.
  EXPECT_GT(t->width(), 10 * t->fontMetrics().averageCharWidth());
  EXPECT_LT(t->width(), 12 * t->fontMetrics().averageCharWidth() + 8);
}

TEST(HtmlView, LoginFormSubmitsTypedFieldsAndTheClickedButton) {
  View view;
  std::vector<Submission> got;
  view.v.OnFormSubmit = [&](TObject* sender, const std::string& a, const std::string& t,
                            const std::string& e, const std::string& m, const THtmlFormResults& r) {
    EXPECT_EQ(sender, &view.v);
    got.push_back({a, t, e, m, r});
  };
  view.v.LoadFromString(kLogin);
  QTest::keyClicks(Field(view.v, "id"), "user1");
  QTest::keyClicks(Field(view.v, "pw"), "s3cret");
  QTest::mouseClick(Field(view.v, "submit"), Qt::LeftButton);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].action, "login_form");
  EXPECT_EQ(got[0].target, "");
  EXPECT_EQ(got[0].enctype, "");
  EXPECT_EQ(got[0].method, "");
  EXPECT_EQ(got[0].results,
            (THtmlFormResults{{"id", "user1"}, {"pw", "s3cret"}, {"submit", "Login"}}));

  QTest::keyClick(Field(view.v, "pw"), Qt::Key_Return);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].results, (THtmlFormResults{{"id", "user1"}, {"pw", "s3cret"}}));
}

TEST(HtmlView, FormAttributesHiddenFieldsAndDuplicateNames) {
  View view;
  std::vector<Submission> got;
  view.v.OnFormSubmit = [&](TObject*, const std::string& a, const std::string& t,
                            const std::string& e, const std::string& m, const THtmlFormResults& r) {
    got.push_back({a, t, e, m, r});
  };
  view.v.LoadFromString(
      "<html><body><input name=outside value=o>"
      "<form action=\"new_tuning\" target=\"cmd\" method=\"post\" enctype=\"text/plain\"/>"
      "<input type=hidden name=\"cmd\" value=\"new&amp;tuning\">"
      "<input name=x value=1><input name=x value=2><input name='' value=unnamed>"
      "<input type=submit value=Create><input type=submit name=other value=Other>"
      "</body></html>");
  const auto controls = view.v.FormControls();
  ASSERT_EQ(controls.size(), 7u);
  QTest::mouseClick(controls[5].Control, Qt::LeftButton);  // the unnamed button
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].action, "new_tuning");
  EXPECT_EQ(got[0].target, "cmd");
  EXPECT_EQ(got[0].enctype, "text/plain");
  EXPECT_EQ(got[0].method, "post");
  EXPECT_EQ(got[0].results, (THtmlFormResults{{"cmd", "new&tuning"}, {"x", "1"}, {"x", "2"}}));
  // A field outside any form submits nothing.
  QTest::keyClick(controls[0].Control, Qt::Key_Return);
  EXPECT_EQ(got.size(), 1u);
}

// A push button with an onclick text reports the text and the field; a
// submit button then submits its form too; a button without one does
// nothing.
TEST(HtmlView, AButtonWithAnOnClickTextReportsIt) {
  View view;
  std::vector<std::string> clicks;
  std::vector<Submission> submitted;
  view.v.OnObjectClick = [&](TObject* sender, const THtmlFormControl& control,
                             const std::string& onClick) {
    EXPECT_EQ(sender, &view.v);
    clicks.push_back(control.Name + "=" + onClick);
  };
  view.v.OnFormSubmit = [&](TObject*, const std::string& a, const std::string& t,
                            const std::string& e, const std::string& m, const THtmlFormResults& r) {
    submitted.push_back({a, t, e, m, r});
  };
  view.v.LoadFromString(
      "<html><body><input type=button name=play value=Play onclick=\"kxv:play\">"
      "<input type=BUTTON value=Quiet><form action=f><input name=x value=1>"
      "<input type=submit name=go value=Go onclick='cvn:note=go'></form></body></html>");
  const auto controls = view.v.FormControls();
  ASSERT_EQ(controls.size(), 4u);
  auto* play = qobject_cast<QPushButton*>(controls[0].Control);
  auto* quiet = qobject_cast<QPushButton*>(controls[1].Control);
  ASSERT_NE(play, nullptr);
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(play->text(), "Play");
  EXPECT_EQ(quiet->text(), "Quiet");
  QTest::mouseClick(play, Qt::LeftButton);
  QTest::mouseClick(quiet, Qt::LeftButton);
  EXPECT_EQ(clicks, (std::vector<std::string>{"play=kxv:play"}));
  EXPECT_TRUE(submitted.empty()) << "a plain button submitted a form";
  QTest::mouseClick(controls[3].Control, Qt::LeftButton);
  EXPECT_EQ(clicks, (std::vector<std::string>{"play=kxv:play", "go=cvn:note=go"}));
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted[0].results, (THtmlFormResults{{"x", "1"}, {"go", "Go"}}));
}

// A handler that loads another page (a command that reloads it) leaves the
// view working.
TEST(HtmlView, AnOnClickHandlerMayLoadAnotherPage) {
  View view;
  int clicks = 0;
  view.v.OnObjectClick = [&](TObject*, const THtmlFormControl&, const std::string&) {
    ++clicks;
    view.v.LoadFromString("<html><body><input type=button value=Again onclick=again></body></html>");
  };
  view.v.LoadFromString("<html><body><input type=button value=Once onclick=once></body></html>");
  QTest::mouseClick(view.v.FormControls()[0].Control, Qt::LeftButton);
  Pump();
  QTest::mouseClick(view.v.FormControls()[0].Control, Qt::LeftButton);
  Pump();
  EXPECT_EQ(clicks, 2);
}

TEST(HtmlView, FieldsAndPanelsFollowLayoutScrollAndResize) {
  View view(400, 200);
  THtmlPanel* panel = nullptr;
  view.v.OnPanelCreate = [&](TObject*, const std::string&, const std::string&,
                             const std::string&, THtmlPanel* p) { panel = p; };
  view.v.LoadFromString(
      "<html><body style='margin:0'><div style='height:500px'></div>"
      "<p style='margin:0'>Name <input name=n> <panel name=p1 width=50 height=20></panel>"
      "</p></body></html>");
  QWidget* field = Field(view.v, "n");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(panel, nullptr);
  const QPoint f0 = field->pos(), p0 = panel->Widget()->pos();
  EXPECT_GT(f0.y(), 500);
  EXPECT_GT(p0.x(), f0.x() + field->width());
  view.v.SetVScrollBarPosition(300);
  EXPECT_EQ(field->pos(), f0 - QPoint(0, 300));
  EXPECT_EQ(panel->Widget()->pos(), p0 - QPoint(0, 300));
  // In a narrow view the field and the panel wrap onto lines of their own.
  view.v.SetBounds(0, 0, 90, 200);
  QApplication::processEvents();
  view.v.SetVScrollBarPosition(0);
  EXPECT_EQ(field->x(), 2 + 2);  // the margin, then the field's own margin
  EXPECT_EQ(panel->Widget()->x(), 2);
  EXPECT_GT(panel->Widget()->y(), field->y());
}

TEST(HtmlView, PanelsAreAnnouncedAfterLayoutAndDestroyedBeforeTheNextLoad) {
  View view;
  std::vector<std::string> log;
  std::vector<THtmlPanel*> created;
  view.v.OnPanelCreate = [&](TObject* sender, const std::string& name, const std::string& type,
                             const std::string& src, THtmlPanel* panel) {
    EXPECT_EQ(sender, &view.v);
    log.push_back("create " + name + "|" + type + "|" + src);
    EXPECT_EQ(panel->Width(), 120);
    EXPECT_EQ(panel->Height(), 40);
    EXPECT_EQ(panel->Widget()->parentWidget(), view.Port());
    EXPECT_GE(panel->Widget()->y(), 2);  // placed: the page has been laid out
    created.push_back(panel);
  };
  view.v.OnPanelDestroy = [&](TObject*, THtmlPanel* panel) {
    log.push_back(std::string("destroy ") + (panel == created.at(0) ? "same" : "other"));
  };
  view.v.LoadFromString(
      "<html><body>Before<panel name=\"keys\" type=\"keyboard\" src=\"a&amp;b\" width=120 "
      "height=40></panel></body></html>");
  EXPECT_EQ(log, (std::vector<std::string>{"create keys|keyboard|a&b"}));
  view.v.LoadFromString("<html><body>no panel</body></html>");
  EXPECT_EQ(log, (std::vector<std::string>{"create keys|keyboard|a&b", "destroy same"}));
}

// ---------------------------------------------------------------- reloading inside events

namespace {
const char* kReloadPage =
    "<html><body style='margin:0'><a href='cmd:LoadHV' style='display:block;height:30px'>reload</a>"
    "<form action=f><input name=a value=1><input type=submit name=s value=Go></form>"
    "<panel name=p width=20 height=20></panel><img src=pic width=5 height=5></body></html>";
}

TEST(HtmlView, HandlersMayReplaceTheDocumentInsideTheirOwnEvent) {
  // The counts outlive the view: its end drops the last page's panels.
  int loads = 0, destroyed = 0;
  View view;
  auto reload = [&] {
    ++loads;
    view.v.LoadFromString(kReloadPage);
  };
  view.v.OnPanelDestroy = [&](TObject*, THtmlPanel*) { ++destroyed; };
  view.v.OnHotSpotClick = [&](TObject*, const std::string& href, bool& handled) {
    handled = href == "cmd:LoadHV";
    reload();
  };
  view.v.LoadFromString(kReloadPage);
  Click(view.Port(), QPoint(10, 10));
  EXPECT_EQ(loads, 1);

  view.v.OnHotSpotCovered = [&](TObject*, const std::string& href) {
    if (!href.empty()) reload();
  };
  Send(view.Port(), QEvent::MouseMove, QPoint(12, 12));
  Send(view.Port(), QEvent::MouseMove, QPoint(10, 250));
  EXPECT_EQ(loads, 2);
  view.v.OnHotSpotCovered = nullptr;

  view.v.OnFormSubmit = [&](TObject*, const std::string&, const std::string&, const std::string&,
                            const std::string&, const THtmlFormResults& results) {
    EXPECT_EQ(results.at(0), std::make_pair(std::string("a"), std::string("1")));
    reload();
  };
  QTest::mouseClick(Field(view.v, "s"), Qt::LeftButton);
  EXPECT_EQ(loads, 3);
  QTest::keyClick(Field(view.v, "a"), Qt::Key_Return);
  EXPECT_EQ(loads, 4);
  Pump();  // the old widgets go now
  EXPECT_EQ(destroyed, 4);
  // The page still works after all that.
  EXPECT_EQ(view.v.FormControls().size(), 2u);
  EXPECT_TRUE(Field(view.v, "a")->isVisible());
}

// ---------------------------------------------------------------- pictures of pages

namespace {

std::string Fixture(const std::string& name) {
  QFile f(QString(CVN_SOURCE_DIR) + "/tests/html/fixtures/" + QString::fromStdString(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll().toStdString();
}

// The program's page head for a theme, as its style-sheet unit writes it.
std::string PageHead(const std::string& bg, const std::string& fg, const std::string& link,
                     const std::string& over, bool dark) {
  const std::string nl = "\r\n";
  std::string s = "<html>" + nl + "<head>" + nl +
                  "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />" + nl +
                  "<title></title>" + nl + "<style type=\"text/css\">" + nl + "<!--" + nl +
                  "body {background-color:" + bg + "; color:" + fg + "; " + nl + "  }" + nl;
  if (dark) s += "b {color:yellow;}" + nl;
  s += "li {margin-top:0.8em; margin-bottom:0.8em;}" + nl + nl + nl;
  s += "a { text-decoration:none; color:" + link + "; }" + nl;
  s += "a:link { text-decoration:none; color:" + link + "; }" + nl;
  s += "a:hover { text-decoration:underline; color:" + over + "; }" + nl;
  s += "a:active { text-decoration:underline; color:" + link + "; }" + nl;
  s += "a:visited { text-decoration:none; color:" + link + "; }" + nl;
  s += "a.clip {text-decoration:none; color:" + fg + "; } " + nl;
  s += nl + "h1 { font-size:145%; }" + nl + "h2 { font-size:130%; }" + nl + nl;
  s += "-->" + nl + "</style>" + nl;
  s += "<script type=\"text/javascript\">" + nl + "function highlight(x, c) {" + nl +
       "  var el = document.getElementById(x);" + nl + "  el.style.color = c;" + nl + "}" + nl +
       "</script>" + nl + "</head>" + nl + "<body>" + nl;
  return s;
}

// The generated default button class, with a hover rule of the page's own.
const char* kButtonCss =
    "<style type=\"text/css\">a.button_default{display:inline-block;box-sizing: border-box;"
    "text-decoration:none;font-family:sans-serif;text-align:center;transition: all 0.15s;"
    "color:#000000;background-color:#CCCCCC;border-color:#000000;padding:0.3em 0.9em;"
    "margin:0 0.3em 0.3em 0;border-radius:2em;font-weight:300;border-width:0.05em;"
    "border-style:solid;}\na.button_default:hover{background-color:#EEEEEE;}</style>";

constexpr cvntest::ImageTolerance kText{64, 0.02};

}  // namespace

TEST(HtmlViewGolden, Html32Fixture) {
  View view(600, 520);
  view.v.SetDefFontName("Arial");
  view.v.SetDefFontSize(12);
  std::map<std::string, std::string> pictures = {
      {"TCOLOR_24x4:255", Bmp32(24, 4, 255, 0, 0, 255)},
      {"wait", Encoded(QColor(0x30, 0x90, 0x30), "PNG")},
      {"dot", kGif},
  };
  std::string work;
  view.v.OnImageRequest = [&](TObject*, const std::string& src) -> std::string_view {
    work = pictures.count(src) ? pictures[src] : std::string();
    return work;
  };
  view.v.LoadFromString(Fixture("html32.html"));
  EXPECT_TRUE(cvntest::MatchesGolden(view.v.Widget()->grab().toImage(),
                                     "tests/html/golden/html32.png", kText));
}

TEST(HtmlViewGolden, PageHeadBrightAndDarkWithAHoveredButton) {
  const std::string body = std::string(kButtonCss) +
      "<h1>Ear training</h1><p>Plain text, <b>bold text</b> and <a href='x'>a link</a>.</p>"
      "<ul><li>first</li><li>second</li></ul>"
      "<a class='button_default' href='cvn:start'>Start</a> "
      "<a class='button_default' href='cvn:stop'>Stop</a></body></html>";
  struct Theme { const char* name; const char* bg; const char* fg; const char* link; bool dark; };
  for (const Theme& t : {Theme{"bright", "#FFFFFF", "#000000", "#0000FF", false},
                         Theme{"dark", "#404040", "#FFFFFF", "#FF6060", true}}) {
    View view(420, 260);
    view.v.LoadFromString(PageHead(t.bg, t.fg, t.link, "#FF0000", t.dark) + body);
    // Hover the first button: its text sits at the start of the last line.
    std::string covered;
    view.v.OnHotSpotCovered = [&](TObject*, const std::string& href) { covered = href; };
    for (int y = 259; y > 0 && covered != "cvn:start"; y -= 2)
      Send(view.Port(), QEvent::MouseMove, QPoint(30, y));
    EXPECT_EQ(covered, "cvn:start") << t.name;
    EXPECT_TRUE(cvntest::MatchesGolden(view.v.Widget()->grab().toImage(),
                                       std::string("tests/html/golden/head_") + t.name + ".png",
                                       kText));
  }
}

TEST(HtmlViewGolden, LoginForm) {
  View view(420, 200);
  view.v.LoadFromString(Fixture("login.html"));
  EXPECT_TRUE(cvntest::MatchesGolden(view.v.Widget()->grab().toImage(),
                                     "tests/html/golden/login.png", kText));
}

// ---------------------------------------------------------------- focus and placement

TEST(HtmlView, FocusingAFieldScrollsItIntoViewUnlessNoFocusScroll) {
  const std::string page =
      "<html><body style='margin:0'><div style='height:1500px'></div><input name=far>"
      "<div style='height:1500px'></div></body></html>";
  for (const bool noScroll : {false, true}) {
    View view(300, 200);
    view.v.SetNoFocusScroll(noScroll);
    view.v.LoadFromString(page);
    QWidget* field = Field(view.v, "far");
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(field, &in);
    if (noScroll) {
      EXPECT_EQ(view.v.VScrollBarPosition(), 0);
    } else {
      EXPECT_GT(view.v.VScrollBarPosition(), 1300);
      EXPECT_GE(field->y(), 0);
      EXPECT_LE(field->y() + field->height(), 200);
    }
  }
}

TEST(HtmlView, ClientAlignedViewFillsItsFormAndTakesTheFocus) {
  TForm form;
  form.SetBounds(0, 0, 500, 300);
  THtmlViewer v(&form);
  v.SetParent(&form);
  v.SetAlign(alClient);
  EXPECT_EQ(v.Widget()->parentWidget(), form.Widget());
  EXPECT_EQ(v.Width(), form.Widget()->width());
  EXPECT_FALSE(v.CanFocus());  // the form is not showing
  form.Show();
  EXPECT_TRUE(v.CanFocus());
  form.Widget()->resize(640, 480);
  EXPECT_EQ(v.Width(), 640);
  EXPECT_EQ(v.Height(), 480);
}

TEST(HtmlView, AViewOwnedByAFormGoesWithIt) {
  auto* form = new TForm;
  form->SetBounds(0, 0, 300, 200);
  auto* v = new THtmlViewer(form);
  v->SetParent(form);
  v->SetAlign(alClient);
  v->LoadFromString(
      "<html><body><input name=a><panel name=p width=10 height=10></panel></body></html>");
  form->Show();
  delete form;  // frees its window first, then the view
  Pump();
}

TEST(HtmlView, Bmp32WithAnAlphaMaskStaysTransparentWhereAllAlphaIsZero) {
  TBitmap clear;
  clear.SetSize(5, 4);  // every byte 0
  const QImage named = cvn_html::DecodeImage(clear.SaveToBytes("BMP32"));
  ASSERT_EQ(named.size(), QSize(5, 4));
  EXPECT_EQ(qAlpha(named.pixel(2, 2)), 0);
  // Without a header that names the alpha byte, zero alpha means no alpha.
  const QImage plain = cvn_html::DecodeImage(Bmp32(5, 4, 10, 20, 30, 0));
  EXPECT_EQ(plain.pixel(2, 2), qRgba(10, 20, 30, 255));
}

// ---------------------------------------------------------------- the view's own codes

namespace {
const char* kTallPage =
    "<html><body style='margin:0'><a href='#part2' style='display:block;height:20px'>go</a>"
    "<div style='height:700px'></div><h2 id='part2' style='margin:0'>Second half</h2>"
    "<div style='height:1000px'></div></body></html>";
}  // namespace

TEST(HtmlView, CountdownCodesScrollAfterTheirPasses) {
  struct Case {
    int64_t code;
    int passes;  // passes after which the position is set
  };
  for (const Case c : {Case{1, 1}, Case{3, 3}, Case{10, 10}}) {
    View view(300, 200);
    view.v.LoadFromString(kTallPage);
    view.v.PostUserMessage(c.code, 200);
    for (int pass = 1; pass < c.passes; ++pass) {
      QApplication::sendPostedEvents();
      EXPECT_EQ(view.v.VScrollBarPosition(), 0) << c.code << " pass " << pass;
    }
    EXPECT_FALSE(view.v.NoFocusScroll());
    QApplication::sendPostedEvents();
    EXPECT_EQ(view.v.VScrollBarPosition(), 200) << c.code;
    EXPECT_TRUE(view.v.NoFocusScroll());  // code 1 leaves it set
  }
}

TEST(HtmlView, OtherCodesRepaintFocusOrAreIgnored) {
  TForm form;
  form.SetBounds(0, 0, 300, 240);
  QLineEdit other(form.Widget());
  other.setGeometry(0, 200, 300, 40);
  THtmlViewer v;
  v.SetParent(&form);
  v.SetBounds(0, 0, 300, 200);
  v.LoadFromString(kTallPage);
  form.Show();
  other.setFocus();
  Pump();
  v.SetVScrollBarPosition(50);
  for (int64_t code : {0, 11, 15, 16, 77, 89, 91}) v.PostUserMessage(code, 300);
  Pump();
  EXPECT_EQ(v.VScrollBarPosition(), 50);
  EXPECT_FALSE(v.NoFocusScroll());
  EXPECT_EQ(form.Widget()->focusWidget(), &other);
  v.PostUserMessage(90, 0);
  QApplication::sendPostedEvents();
  EXPECT_EQ(form.Widget()->focusWidget(), v.Widget());
  // A view that is not showing cannot take the focus.
  THtmlViewer hidden;
  hidden.PostUserMessage(90, 0);
  Pump();
  EXPECT_EQ(hidden.Widget()->focusWidget(), nullptr);
}

TEST(HtmlView, AnUnhandledAnchorClickScrollsToTheAnchor) {
  View view(300, 200);
  view.v.LoadFromString(kTallPage);
  Click(view.Port(), QPoint(10, 10));
  EXPECT_EQ(view.v.VScrollBarPosition(), 0);  // posted
  QApplication::sendPostedEvents();
  EXPECT_EQ(view.v.VScrollBarPosition(), 720);
}

TEST(HtmlView, LoadFromString2LoadsWithoutABase) {
  View view;
  view.v.LOADFROMSTRING2("<p>x");
  EXPECT_EQ(view.v.DocumentSource(), "<p>x");
}

// ---------------------------------------------------------------- fitting the height

TEST(HtmlView, FitHeightGrowsByTheRangeWithinItsLimits) {
  struct Case {
    int pageHeight, extra, minHeight, maxHeight, want;
  };
  const Case cases[] = {
      {50, 0, 0, 1000, 100},     // range 0, extra 0: unchanged
      {50, 10, 0, 1000, 110},    // the extra alone
      {300, 0, 0, 1000, 304},    // 100 + range 204
      {300, 0, 0, 250, 250},     // at most maxHeight
      {50, 5, 150, 1000, 150},   // at least minHeight
      {300, 0, 400, 250, 250},   // maxHeight below minHeight wins
  };
  for (const Case& c : cases) {
    View view(300, 100);
    view.v.LoadFromString("<html><body style='margin:0'><div style='height:" +
                          std::to_string(c.pageHeight) + "px'></div></body></html>");
    HVFITHEIGHT(&view.v, c.extra, c.minHeight, c.maxHeight);
    EXPECT_EQ(view.v.Height(), c.want) << c.pageHeight << " " << c.extra;
  }
  HVFITHEIGHT(nullptr, 1, 0, 10);
}

TEST(HtmlView, FitHeightOfAClientAlignedViewGoesToItsParent) {
  TPanel panel;
  panel.SetBounds(0, 0, 300, 100);
  THtmlViewer v;
  v.SetParent(&panel);
  v.SetAlign(alClient);
  v.SetBorderStyle(bsNone);
  v.SetMarginHeight(2);
  panel.Show();
  v.LoadFromString("<html><body style='margin:0'><div style='height:300px'></div></body></html>");
  ASSERT_EQ(v.VScrollBarRange(), 204);
  HVFITHEIGHT(&v, 0, 0, 1000);
  EXPECT_EQ(panel.Height(), 304);
  EXPECT_EQ(v.Height(), 304);  // the view follows its parent
}

TEST(HtmlView, PositionToScrollsAnIdOrANamedAnchorToTheTop) {
  View view(300, 200);
  view.v.LoadFromString(
      "<html><body style='margin:0'><div style='height:700px'></div>"
      "<h2 id='part2' style='margin:0'>Second</h2><div style='height:300px'></div>"
      "<p style='margin:0'><a name='part3'>three</a></p><div style='height:900px'></div>"
      "</body></html>");
  view.v.POSITIONTO("part2", true);  // at once, nothing posted
  EXPECT_EQ(view.v.VScrollBarPosition(), 700);
  view.v.POSITIONTO("#part3", true);
  EXPECT_GT(view.v.VScrollBarPosition(), 700);
  const int32_t at = view.v.VScrollBarPosition();
  view.v.POSITIONTO("nowhere", true);
  view.v.POSITIONTO("", false);
  EXPECT_EQ(view.v.VScrollBarPosition(), at);
}
