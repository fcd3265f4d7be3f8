// Loading a module page into the HTML view: parse, style, request and decode
// its pictures, lay it out at 900 pixels; and the module-page loader's
// costs: a load, an unchanged reload and the panel naming.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QBuffer>
#include <QImage>
#include <map>
#include <string>

#include "platform/gui/gui_textdirection.h"
#include "platform/html/htmlview.h"
#include "ui/appxml_hv.h"

namespace {

std::string PagePng(int i) {
  QImage img(24, 24, QImage::Format_ARGB32);
  img.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes.toStdString();
}

// The body of a module page of about 30 KB: navigation, text, tables, 40
// pictures and the given number of panels (a quarter of them unnamed, a
// quarter sharing one name).
std::string ModuleBody(int panels) {
  std::string s;
  s += "<p><a href='cvn:open_tab=KXV'>Home</a> | <a href='cvn:course_page=1'>Course</a></p>";
  for (int section = 0; s.size() < 29000; ++section) {
    s += "<h2>Section " + std::to_string(section) + "</h2>";
    s += "<p>The bar player counts in before each exercise; play the notes in time and the "
         "speed curve follows your best runs. <b>Tip:</b> <a href='kxv:drills.Drill:" +
         std::to_string(1000 + section) + "'>open the drill</a> to practise it.</p>";
    s += "<table cellpadding=4 border=1 width='80%'><tr><th>Exercise</th><th>Tempo</th>"
         "<th>Score</th></tr>";
    for (int row = 0; row < 3; ++row)
      s += "<tr><td>Exercise " + std::to_string(row) + "</td><td>" + std::to_string(60 + 8 * row) +
           "</td><td><font color='#008000'>" + std::to_string(80 + row) + "%</font></td></tr>";
    s += "</table><ul><li>Relaxed hands</li><li>Even strokes</li></ul>";
    if (section < 40)
      s += "<p><img src='paint:kxv.Bar:" + std::to_string(section) +
           ";' width=24 height=24> Progress</p>";
    if (section < panels) {
      const std::string name = section % 4 == 0   ? ""
                               : section % 4 == 1 ? " name=\"keys\""
                                                  : " name=\"panel" + std::to_string(section) + "\"";
      s += "<p><panel type=\"keyboard\"" + name + " width=120 height=40></panel></p>";
    }
  }
  return s;
}

// The same as a whole page with the head of the program's pages.
std::string ModulePage() {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />"
         "<style type=\"text/css\"><!--\nbody {background-color:#FFFFFF; color:#000000; }\n"
         "li {margin-top:0.8em; margin-bottom:0.8em;}\na { text-decoration:none; color:#0000FF; }\n"
         "a:hover { text-decoration:underline; color:#FF0000; }\nh1 { font-size:145%; }\n-->"
         "</style></head><body>" +
         ModuleBody(0) + "</body></html>";
}

// A view as the module pages use it, answering the 40 pictures.
struct BenchView {
  THtmlViewer view;
  std::map<std::string, std::string> pictures;
  int requests = 0;
  BenchView() {
    view.SetBorderStyle(bsNone);
    view.SetMarginWidth(25);
    view.SetMarginHeight(20);
    view.SetBounds(0, 0, 900 + 2 * 25, 700);
    for (int i = 0; i < 40; ++i) pictures["paint:kxv.Bar:" + std::to_string(i) + ";"] = PagePng(i);
    view.OnImageRequest = [this](TObject*, const std::string& src) -> std::string_view {
      ++requests;
      auto it = pictures.find(src);
      return it == pictures.end() ? std::string_view() : std::string_view(it->second);
    };
  }
};

void BM_HtmlLoad(benchmark::State& state) {
  BenchView b;
  const std::string page = ModulePage();
  for (auto _ : state) {
    b.view.LoadFromString(page);
    benchmark::DoNotOptimize(b.view.VScrollBarRange());
  }
  state.counters["page_bytes"] = double(page.size());
  state.counters["images"] = double(b.requests) / double(state.iterations());
}
BENCHMARK(BM_HtmlLoad)->Unit(benchmark::kMillisecond);

// A page of about 30 KB of Arabic (or Hebrew) text as a drill description or
// a translated help page brings it: long paragraphs with bold words, links,
// Latin names, numbers and a list, laid out in a right-to-left interface at
// 900 pixels and at 300 (a narrow column wraps each paragraph into many
// lines). The same page in English is the measure: a right-to-left page is
// cut into words as an English one is, and is meant to load in no more time
// than the English page of its size.
std::string SentencePage(const std::string& sentence, const std::string& name,
                         const std::string& link) {
  std::string s;
  for (int section = 0; s.size() < 29000; ++section) {
    s += "<h2>" + name + " " + std::to_string(section + 1) + "</h2><p>";
    for (int k = 0; k < 4; ++k) s += sentence + " ";
    s += "<b>" + name + "</b> <a href='kxv:drills.Drill:" + std::to_string(1000 + section) + "'>" +
         link + "</a> (A.I.) 3.0.</p><ul><li>" + sentence + "</li><li>" + link +
         " CVN, 1/2</li></ul>";
  }
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=UTF-8\" /></head><body>" +
         s + "</body></html>";
}

const char* kArabicSentence =
    "\u0625\u0630\u0627 \u0643\u0646\u062A \u062A\u0633\u062A\u0637\u064A\u0639 "
    "\u0645\u0648\u0627\u0643\u0628\u0629 \u0627\u0644\u0639\u0632\u0641 \u0628\u0647\u0630\u0647 "
    "\u0627\u0644\u0633\u0631\u0639\u0629 \u062F\u0648\u0646 \u0623\u062E\u0637\u0627\u0621\u060C "
    "\u0641\u0627\u0636\u063A\u0637 [SPACE] \u0648\u0627\u0644\u0639\u0628 "
    "\u0627\u0644\u062A\u0645\u0631\u064A\u0646 \u0645\u0631\u0629 \u0623\u062E\u0631\u0649 "
    "\u0628\u0633\u0631\u0639\u0629 120 \u0641\u064A CVN.";
const char* kHebrewSentence =
    "\u05D0\u05DD \u05D1\u05D9\u05DB\u05D5\u05DC\u05EA\u05DA \u05DC\u05E0\u05D2\u05DF "
    "\u05D9\u05D7\u05D3 \u05D1\u05DE\u05D4\u05D9\u05E8\u05D5\u05EA \u05D4\u05D6\u05D5 "
    "\u05DC\u05DC\u05D0 \u05D8\u05E2\u05D5\u05D9\u05D5\u05EA, \u05D9\u05E9 "
    "\u05DC\u05DC\u05D7\u05D5\u05E5 \u05E2\u05DC [SPACE] \u05D5\u05DC\u05E0\u05D2\u05DF "
    "\u05D0\u05EA \u05D4\u05EA\u05E8\u05D2\u05D9\u05DC \u05E9\u05D5\u05D1 "
    "\u05D1\u05DE\u05D4\u05D9\u05E8\u05D5\u05EA 120 \u05D1-CVN.";
const char* kEnglishSentence =
    "If you can keep up with the playing at this speed without mistakes, press [SPACE] and "
    "play the exercise once more at speed 120 in CVN.";

void BM_SentencePageLoad(benchmark::State& state, const char* sentence, bool rightToLeft) {
  platform::SetRightToLeftInterface(rightToLeft);
  BenchView b;
  b.view.SetBounds(0, 0, int(state.range(0)) + 2 * 25, 700);
  const std::string page =
      SentencePage(sentence, rightToLeft ? "\u0627\u0644\u062A\u0645\u0631\u064A\u0646" : "Drill",
                   rightToLeft ? "\u0627\u0641\u062A\u062D" : "open");
  for (auto _ : state) {
    b.view.LoadFromString(page);
    benchmark::DoNotOptimize(b.view.VScrollBarRange());
  }
  platform::SetRightToLeftInterface(false);
  state.counters["page_bytes"] = double(page.size());
}
BENCHMARK_CAPTURE(BM_SentencePageLoad, arabic, kArabicSentence, true)
    ->Arg(900)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SentencePageLoad, hebrew, kHebrewSentence, true)
    ->Arg(900)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SentencePageLoad, english, kEnglishSentence, false)
    ->Arg(900)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond);

// 8,000 nested <b> (24 KB), as a translation or a drill description could
// bring them: the view lays out the first 1,000 levels. Aim: 0.5 s.
void BM_DeeplyNestedLoad(benchmark::State& state) {
  BenchView b;
  std::string page;
  for (int i = 0; i < 8000; ++i) page += "<b>";
  page += "deep";
  for (auto _ : state) {
    b.view.LoadFromString(page);
    benchmark::DoNotOptimize(b.view.VScrollBarRange());
  }
  state.counters["page_bytes"] = double(page.size());
}
BENCHMARK(BM_DeeplyNestedLoad)->Unit(benchmark::kMillisecond);

// Shapes whose end tags the parser ignores (not in scope) or whose
// elements it reopens, as a page from outside could bring them: each loads
// (cut, parsed, laid out) in under 1 s, also in the sanitizer build.
std::string Times(const std::string& part, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += part;
  return s;
}

void LoadShape(benchmark::State& state, const std::string& page) {
  BenchView b;
  for (auto _ : state) {
    b.view.LoadFromString(page);
    benchmark::DoNotOptimize(b.view.VScrollBarRange());
  }
  state.counters["page_bytes"] = double(page.size());
}

// 76 KB: '<div><object></div>' 4,000 times.
void BM_EndTagsPastObjects(benchmark::State& state) {
  LoadShape(state, Times("<div><object></div>", 4000));
}
BENCHMARK(BM_EndTagsPastObjects)->Unit(benchmark::kMillisecond);

// 52 KB: '<div><table><tr><td></div>' 2,000 times.
void BM_EndTagsPastTableCells(benchmark::State& state) {
  LoadShape(state, Times("<div><table><tr><td></div>", 2000));
}
BENCHMARK(BM_EndTagsPastTableCells)->Unit(benchmark::kMillisecond);

// 56 KB: '<ul><li><table><tr><th></li>' 2,000 times (a list item's end
// past a header cell, tables in tables).
void BM_EndTagsPastHeaderCells(benchmark::State& state) {
  LoadShape(state, Times("<ul><li><table><tr><th></li>", 2000));
}
BENCHMARK(BM_EndTagsPastHeaderCells)->Unit(benchmark::kMillisecond);

// '<b><div></b>' 4,000 times (48 KB): each end tag adopts the element
// anew, each adoption rewrites the stack from the element up only. What
// the deeper half of the levels holds past one chain's worth is cut, so
// the repetitions that would each leave a <b></b> at the deepest level
// (whose layout costs its depth) are left out: under 1 s, also in the
// sanitizer build.
void BM_AdoptedFormatting(benchmark::State& state) { LoadShape(state, Times("<b><div></b>", 4000)); }
BENCHMARK(BM_AdoptedFormatting)->Unit(benchmark::kMillisecond);

// 5,000 small elements just above the deepest level (73 KB): past one
// chain's worth there they are cut, and the layout stays near that of the
// chain alone.
void BM_ManyElementsAtTheDeepestLevel(benchmark::State& state) {
  LoadShape(state, Times("<b>", 999) + Times("<span>x</span>", 5000));
}
BENCHMARK(BM_ManyElementsAtTheDeepestLevel)->Unit(benchmark::kMillisecond);

// 2,000 differing formatting elements closed by a block and reopened.
void BM_ReopenedFormatting(benchmark::State& state) {
  std::string page;
  for (int k = 0; k < 2000; ++k) page += "<div><b id=" + std::to_string(k) + "></div>";
  LoadShape(state, page);
}
BENCHMARK(BM_ReopenedFormatting)->Unit(benchmark::kMillisecond);

// Shapes whose cost grows with the square of a count or carries a large
// constant, as a translation (which keeps <br> and <span>) or a page from
// outside could bring them. Each loads in under 1 s, and in the sanitizer
// build in under 2 s and 300 MB: the attributes of one element, the
// elements at one level and the elements of a page are capped (what is
// past a cap is left out and told in the log). peak_rss_mb is the
// process's peak so far: run one shape alone (--benchmark_filter) to read
// its own.
double PeakRssMb() {
  struct rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void LoadCappedShape(benchmark::State& state, const std::string& page) {
  LoadShape(state, page);
  state.counters["peak_rss_mb"] = PeakRssMb();
}

// 169 KB: one element with 20,000 attributes.
void BM_ManyAttributesOnOneElement(benchmark::State& state) {
  std::string page = "<p";
  for (int i = 0; i < 20000; ++i) page += " a" + std::to_string(i) + "=1";
  LoadCappedShape(state, page + ">x</p>");
}
BENCHMARK(BM_ManyAttributesOnOneElement)->Unit(benchmark::kMillisecond);

// 50 KB: 5 nested tables, then 5,000 cells in the innermost row.
void BM_CellsInNestedTables(benchmark::State& state) {
  LoadCappedShape(state, Times("<table><tr><td>", 5) + Times("<td>x</td>", 5000));
}
BENCHMARK(BM_CellsInNestedTables)->Unit(benchmark::kMillisecond);

// 142 KB: 490 nested divs, then 10,000 spans inside the innermost.
void BM_SpansInNestedDivs(benchmark::State& state) {
  LoadCappedShape(state, Times("<div>", 490) + Times("<span>x</span>", 10000));
}
BENCHMARK(BM_SpansInNestedDivs)->Unit(benchmark::kMillisecond);

// 250 KB: 'x<br>' 50,000 times.
void BM_ManyBreaks(benchmark::State& state) { LoadCappedShape(state, Times("x<br>", 50000)); }
BENCHMARK(BM_ManyBreaks)->Unit(benchmark::kMillisecond);

// 24 KB: '<b><p>' 4,000 times (each paragraph reopens the bold ones).
void BM_ParagraphsInFormatting(benchmark::State& state) {
  LoadCappedShape(state, Times("<b><p>", 4000));
}
BENCHMARK(BM_ParagraphsInFormatting)->Unit(benchmark::kMillisecond);

// 40 KB: '<table><b>' 4,000 times (each table ends the one before; the bold
// ones go in front of it).
void BM_FormattingBeforeTables(benchmark::State& state) {
  LoadCappedShape(state, Times("<table><b>", 4000));
}
BENCHMARK(BM_FormattingBeforeTables)->Unit(benchmark::kMillisecond);

// A module page fragment with 20 panels through the module-page loader:
// loaded every time (forced), loaded again unchanged, and the panel-naming
// pass alone. The unchanged reload is meant to cost under 1 % of the load,
// the naming pass under 5 %.
constexpr int kPanels = 20;

void BM_ModulePageLoad(benchmark::State& state) {
  BenchView b;
  const std::string body = ModuleBody(kPanels);
  for (auto _ : state) {
    appxml::HVLOADFROMSTRING(&b.view, body, appxml::hvoForceLoad);
    benchmark::DoNotOptimize(b.view.VScrollBarRange());
  }
  state.counters["page_bytes"] = double(b.view.DocumentSource().size());
}
BENCHMARK(BM_ModulePageLoad)->Unit(benchmark::kMicrosecond);

void BM_ModulePageUnchanged(benchmark::State& state) {
  BenchView b;
  const std::string body = ModuleBody(kPanels);
  appxml::HVLOADFROMSTRING(&b.view, body);
  const int loaded = b.requests;
  for (auto _ : state) {
    appxml::HVLOADFROMSTRING(&b.view, body);
    benchmark::DoNotOptimize(b.view.VScrollBarPosition());
  }
  if (b.requests != loaded) state.SkipWithError("the unchanged page was loaded again");
}
BENCHMARK(BM_ModulePageUnchanged)->Unit(benchmark::kMicrosecond);

void BM_ModulePagePanelNames(benchmark::State& state) {
  const std::string page = std::string(appxml::HVLIGHTHEAD) + "<body>" + ModuleBody(kPanels) +
                           "</body></html>";
  for (auto _ : state) {
    std::string text = page;
    appxml::HVNAMEPANELS(text);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_ModulePagePanelNames)->Unit(benchmark::kMicrosecond);

}  // namespace
