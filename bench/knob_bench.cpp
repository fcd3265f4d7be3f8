// A row of eight volume knobs, 50 x 56 with captions, as a training page
// shows them: the surface, ring and indicator, the caption fitted and drawn,
// and the copies onto the controls (run a Release build for the figure; the
// row has a quarter of a 16 ms frame, 4 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <memory>
#include <vector>

#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_winctrls.h"
#include "ui/cvn_volumeknob.h"

namespace {

void BM_KnobRow(benchmark::State& state) {
  TPanel page;
  page.SetBounds(0, 0, 500, 60);
  page.SetColor(0xF0F0F0);
  const char* captions[] = {"Melody", "Bass", "Chords", "Drums",
                            "Metronome", "Count-in", "Clip", "Master"};
  std::vector<std::unique_ptr<TVolumeKnob>> knobs;
  for (int i = 0; i < 8; ++i) {
    auto k = std::make_unique<TVolumeKnob>();
    k->SetParent(&page);
    k->SetBounds(i * 50, 2, 50, 56);
    k->SetColor(clNone);
    k->SetMarginPercent(4);
    k->SetLabelHeightPercent(25);
    k->SetColor1(0xE0E0E0);
    k->SetColorBorder(0x404040);
    k->SetCaption(captions[i]);
    k->SetPosition1(i * 12);
    knobs.push_back(std::move(k));
  }
  QImage picture(50, 56, QImage::Format_ARGB32);
  int step = 0;
  for (auto _ : state) {
    // A value changes each frame, as while a knob is dragged.
    knobs[step % 8]->SetPosition1(step % 100);
    ++step;
    for (auto& k : knobs) k->PaintTo(picture);
    benchmark::DoNotOptimize(picture.constBits());
  }
}
BENCHMARK(BM_KnobRow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
