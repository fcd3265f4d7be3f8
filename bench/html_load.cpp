// Loading a module page into the HTML view: parse, style, request and decode
// its pictures, lay it out at 900 pixels.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/html/htmlview.h"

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

// A module page of about 30 KB: head, navigation, text, tables and 40 pictures.
std::string ModulePage() {
  std::string s =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />"
      "<style type=\"text/css\"><!--\nbody {background-color:#FFFFFF; color:#000000; }\n"
      "li {margin-top:0.8em; margin-bottom:0.8em;}\na { text-decoration:none; color:#0000FF; }\n"
      "a:hover { text-decoration:underline; color:#FF0000; }\nh1 { font-size:145%; }\n-->"
      "</style></head><body>";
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
  }
  s += "</body></html>";
  return s;
}

void BM_HtmlLoad(benchmark::State& state) {
  THtmlViewer view;
  view.SetBorderStyle(bsNone);
  view.SetMarginWidth(25);
  view.SetMarginHeight(20);
  view.SetBounds(0, 0, 900 + 2 * 25, 700);
  std::map<std::string, std::string> pictures;
  for (int i = 0; i < 40; ++i) pictures["paint:kxv.Bar:" + std::to_string(i) + ";"] = PagePng(i);
  int requests = 0;
  view.OnImageRequest = [&](TObject*, const std::string& src) -> std::string_view {
    ++requests;
    auto it = pictures.find(src);
    return it == pictures.end() ? std::string_view() : std::string_view(it->second);
  };
  const std::string page = ModulePage();
  for (auto _ : state) {
    view.LoadFromString(page);
    benchmark::DoNotOptimize(view.VScrollBarRange());
  }
  state.counters["page_bytes"] = double(page.size());
  state.counters["images"] = double(requests) / double(state.iterations());
}
BENCHMARK(BM_HtmlLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
