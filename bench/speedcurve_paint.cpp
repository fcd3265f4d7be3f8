// The speed-curve grid's paint at cell size 16 with the profile bands, the
// play marker with its two tags (cached after the first paint) and a hovered
// corner: it repaints at every run-time change and mouse move, so the aim is
// under 2 ms, an eighth of a 16 ms frame. Run a Release build.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <memory>

#include "audio/appspeedcurve.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_controls.h"
#include "speedtraining/cvn_speedcurve.h"

namespace {

struct Editor {
  TForm form;
  TComponent admin;
  TSpeedCurveData* image = nullptr;
  TfrSpeedCurve* frame = nullptr;
  TXMLNode node;

  Editor() {
    image = new TSpeedCurveData(&admin);
    frame = new TfrSpeedCurve(&form, image);
    frame->SetParent(&form);
    frame->CellSize = 16;
    frame->SETSHOWCUEBEATS(true);
    frame->SETSHOWLOOPBEATS(true);
    frame->SETSHOWLOOPS(true);
    frame->LOAD(&node, 1);
    frame->LOADPROFILE(70, 90, false);
    frame->SETPOSITION(2, 14);
    image->LoopsPerPoint = 4;
    image->RT_START(false, nullptr);
    image->SETACTIVELOOP(2);
    frame->POSITIONTO(3, 1);
    frame->PBGRIDMOUSEMOVE(frame->pbGrid, 0, frame->COLX(8), frame->ROWY(frame->GETPOINTS(8)));
  }
  ~Editor() { delete frame; }
};

std::unique_ptr<Editor> theEditor;

void BM_GridPaint(benchmark::State& state) {
  if (!theEditor) theEditor = std::make_unique<Editor>();
  TPaintBox* grid = theEditor->frame->pbGrid;
  QImage picture(grid->Width(), grid->Height(), QImage::Format_ARGB32);
  grid->PaintTo(picture);  // the tags are made once
  for (auto _ : state) {
    grid->PaintTo(picture);
    benchmark::DoNotOptimize(picture.constBits());
  }
}
BENCHMARK(BM_GridPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  theEditor.reset();
  CVN_SPEEDCURVE_DONE();
  benchmark::Shutdown();
  return 0;
}
