// Painting the info panel of the note-on-chord-shaped trainer (seven lines of
// 4, 2, 2, 2, 10, 2 and 2 steps: 1,280 edges) at 1200 x 600: the Automatic
// view must paint within a frame (16 ms) and the Neural Network view within
// 100 ms, so that a hover follows the mouse. Run a Release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <memory>
#include <string>

#include "eartraining/appenvelopetrainer.h"
#include "foundation/apputils.h"
#include "data/apphistory.h"
#include "foundation/appxmlfile.h"

namespace {

// Only the shape of the trainer matters here. An edge takes one step from each line, so the counts
// multiply: 4 x 2 x 2 x 2 x 10 x 2 x 2 = 1,280.
class TChordShapedTrainer : public TEnvelopeTrainer {
public:
  std::string CLASSNAME() const override { return "TChordShapedTrainer"; }
  void CREATELINES() override {
    const int counts[] = {4, 2, 2, 2, 10, 2, 2};
    const char* names[] = {"Lc", "Lv", "Li", "Lr", "Ln", "Lt", "Lx"};
    for (int l = 0; l < 7; ++l) {
      TLine* line = ADDLINE(names[l], names[l]);
      for (int s = 0; s < counts[l]; ++s) line->ADDSTEP("", "", 0);
    }
    SETLEVELUP(12, 15, 6, 10);
  }
};

// The letter picks the view through the trainer's stored mode, which is written before the panel
// gets the trainer. One paint runs ahead of the timed loop, so work done only the first time is
// not counted.
void paintMode(benchmark::State& state, const char* letter, bool hover) {
  const std::string folder = std::string(CVN_BINARY_DIR) + "/bench_data/info_panel/";
  FORCEDIRECTORIES_W(folder);
  SETUSERHISTORYDIRHOOK([folder] { return folder; });
  auto data = std::make_unique<TXmlDataFile>();
  data->Name = "app_data_local";
  auto trainer = TEnvelopeTrainer::CREATE<TChordShapedTrainer>("zqkt_bench", nullptr);
  // The trainer gets a bare pointer and data keeps ownership. Locals are destroyed in reverse
  // order, so the panel goes first, then the trainer, then the data they work on.
  trainer->AdminData = data.get();
  data->FOCN("options")->FOCN(trainer->MYID())->FOCN("mode")->SETVALUE(letter);
  TEdgeInfoPanel panel(nullptr);
  panel.SetBounds(0, 0, 1200, 600);
  panel.SetVisible(true);
  panel.SETTRAINER(trainer.get());
  panel.FlowLabelNick = true;
  QImage picture(1200, 600, QImage::Format_ARGB32);
  panel.PaintTo(picture);
  if (hover) {
    TEdges* edges = trainer->EDGES();
    // The middle edge, number 640 when all 1,280 are there. The "c" view takes its hover from a
    // different field than the other view.
    TEdge* edge = edges->GETEDGE(edges->Count() / 2);
    if (letter[0] == 'c')
      panel.FlowHoverEdge = edge;
    else
      panel.HoverEdge = edge;
  }
  for (auto _ : state) {
    panel.PaintTo(picture);
    benchmark::DoNotOptimize(picture.constBits());
  }
  // The hook is global, so it is cleared before the next benchmark sets its own.
  SETUSERHISTORYDIRHOOK(nullptr);
}

void BM_PanelAutomatic(benchmark::State& state) { paintMode(state, "a", true); }
void BM_PanelNeuralNetwork(benchmark::State& state) { paintMode(state, "c", true); }
BENCHMARK(BM_PanelAutomatic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelNeuralNetwork)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a platform already set by the caller. Qt reads the variable while
  // QApplication is built, so it has to be set before that.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  APPSTARTING(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
