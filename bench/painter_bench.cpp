// A whole repaint of the painted element tree in an 800 x 600 paint box:
// layout, caption fitting, drawing and the copy to the box (run a Release
// build for the figure; one frame is 16 ms). The tree: a title bar, a 4 x 4
// grid of buttons in one caption group and a veil over the rating form,
// about 40 elements.
#include <benchmark/benchmark.h>

#include "platform/gui/gui_paintbox.h"
#include "ui/apppainter.h"

namespace {

class Admin : public TComponent, public IAppAdmin {
public:
  explicit Admin(TComponent* owner) : TComponent(owner) {}
  std::string RATINGID() override { return "bench"; }
  std::string RATINGDESC() override { return "How was this exercise?"; }
  int32_t GETRATING(const std::string&) override { return 4; }
};

void BM_PainterRepaint(benchmark::State& state) {
  const bool withVeil = state.range(0) != 0;
  TComponent owner;
  auto* box = new TPaintBox(&owner);
  box->SetBounds(0, 0, 800, 600);
  auto* admin = new Admin(&owner);
  auto* root = new TPainter(admin);
  root->SHOW();
  box->OnPaint = [&](TObject*) {
    root->LayoutRect = {0, 0, 800, 600};
    root->PAINT();
  };
  auto* title = new TAppPanel(root);
  title->Alignment = alPainterTop;
  title->HeightSize.LOAD(smPercent, 10);
  title->BgColor = 0xFF335577;
  title->CaptionColor = 0xFFFFFFFF;
  title->SETCAPTION("Speed trainer: exercise 12");
  auto* grid = new TPainter(root);
  grid->Alignment = alPainterFill;
  grid->InnerMargin.LOAD(smShortsidePercent, 2);
  for (int row = 0; row < 4; ++row) {
    auto* line = new TPainter(grid);
    line->Alignment = alPainterTop;
    line->HeightSize.LOAD(smPercent, 25);
    for (int col = 0; col < 4; ++col) {
      auto* b = new TAppButton(line);
      b->Alignment = alPainterFill;
      b->OuterMargin.LOAD(smShortsidePercent, 5);
      b->CaptionGroup = 1;
      b->SETCAPTION("Button " + std::to_string(row * 4 + col + 1));
      b->Command = "cmd:b" + std::to_string(row * 4 + col);
    }
  }
  auto* veil = new TAppVeil(root);
  veil->Alignment = alPainterFill;
  veil->Layer = 1;
  auto* form = new TAPPRATINGFORM(veil);
  if (withVeil) form->SHOW("Exercise 12");
  box->Paint();  // the fonts load once, outside the measurement
  for (auto _ : state) {
    box->Paint();
    benchmark::DoNotOptimize(box->Picture());
  }
}
BENCHMARK(BM_PainterRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
