// The progress screen's repaints: a hover move onto another point of the
// chart (the five columns painted anew, the chart picture reused) and a
// repaint with nothing changed. Aims: the hover move within 8 ms (half a
// 60 Hz frame), the unchanged repaint under 1 ms. Run a Release build.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "foundation/appxml.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_graphics.h"
#include "speedtraining/cvn_kxv_progress.h"
#include "ui/appcolors.h"

namespace {

// A year of weekly profiles of every class on a 1100 x 700 screen.
struct Screen {
  std::unique_ptr<TXMLNode> Node = TXMLNode::CREATE("~chart");
  TForm Form;
  TKxvProgress* Chart = new TKxvProgress(&Form);
  TBitmap Canvas;
  int32_t X1 = 0, X2 = 0, Y = 0;
  Screen() {
    CLTHEMEINIT("bright");
    Node->SETATTRIBUTE("id", "52");
    for (int32_t c = 1; c <= 5; ++c) {
      std::string list;
      for (int32_t week = 0; week < 52; ++week) {
        const int32_t clean = 60 + week + 5 * c, along = clean + 10 + week % 7;
        if (!list.empty()) list += ",";
        list += "@" + std::to_string(45000 + 7 * week) + "," + std::to_string(clean) + "," +
                std::to_string(along);
      }
      Node->FOCN("C" + std::to_string(c))->SETVALUE(list);
      Node->FOCN("~current")->FOCN("C" + std::to_string(c))->SETVALUE("M100,120");
    }
    Form.SetBounds(0, 0, 1100, 700);
    Chart->SetParent(&Form);
    Chart->SetBounds(0, 0, 1100, 700);
    Chart->Node = Node.get();
    Canvas.SetSize(1100, 700);
    Chart->PAINT(Canvas.Canvas());
    TXMLNode* points = Node->FINDCHILD("~metrics")->FINDCHILD("XX");
    X1 = Chart->ChartArea.Left + int32_t(points->GETNODE(10)->GETATTRIBUTEINT("x"));
    X2 = Chart->ChartArea.Left + int32_t(points->GETNODE(11)->GETATTRIBUTEINT("x"));
    Y = Chart->ChartArea.Top + 100;
  }
};

Screen& screen() {
  static Screen s;
  return s;
}

void BM_HoverOntoAnotherPoint(benchmark::State& state) {
  Screen& s = screen();
  bool odd = false;
  const int32_t redraws = s.Chart->ChartRedraws;
  for (auto _ : state) {
    s.Chart->MouseMove(0, odd ? s.X1 : s.X2, s.Y);
    s.Chart->PAINT(s.Canvas.Canvas());
    odd = !odd;
  }
  state.counters["chart_redraws"] = double(s.Chart->ChartRedraws - redraws);
}
BENCHMARK(BM_HoverOntoAnotherPoint)->Unit(benchmark::kMillisecond);

void BM_UnchangedRepaint(benchmark::State& state) {
  Screen& s = screen();
  for (auto _ : state) s.Chart->PAINT(s.Canvas.Canvas());
}
BENCHMARK(BM_UnchangedRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
