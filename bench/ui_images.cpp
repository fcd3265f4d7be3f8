// The image service and the icon routines against the toolkit doing the same
// work alone (run a Release build for the figures):
//   DRAWBGRA of a 128 x 128 glyph into 32 x 32 against a smooth QImage::scaled;
//   DRAWSVG of a 24 x 24 icon against QSvgRenderer::render into an image;
//   a cached dot request against the first request of the same address.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdlib>
#include <string>

#include "foundation/apputils.h"
#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_imagelist.h"
#include "ui/appgraphics.h"
#include "ui/appimages.h"
#include "ui/appsvg.h"
#include "ui/cvn_images.h"

namespace {

// Reads the file from disk at each call, so the benchmarks call it before their timed loops.
std::string PlayGlyph() {
  return FILETOSTRING(std::string(CVN_SOURCE_DIR) + "/resources/pack/imagelists/png_128/19.svg");
}

const char* kIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<path fill="#000000" d="M3 9 H7 L12 4 V20 L7 15 H3 Z"/>)"
    R"(<path fill="none" stroke="#000000" stroke-width="2" d="M15 8 A5 5 0 0 1 15 16"/></svg>)";

void BM_DrawBgra(benchmark::State& state) {
  // The glyph is rasterised and put into the list once, outside the loop, so the figure holds only
  // the drawing from the list into the canvas.
  TImageList list;
  list.SetSize(128, 128);
  TBGRABitmap glyph(128, 128);
  glyph.DrawSvg(PlayGlyph(), 0, 0, 128, 128);
  list.Add(glyph);
  TBitmap canvas;
  canvas.SetSize(32, 32);
  for (auto _ : state)
    DRAWBGRA(canvas.Canvas(), TRect{0, 0, 32, 32}, 0x000000, 0x0000FF, 0, 0, list, 0);
}
BENCHMARK(BM_DrawBgra);

void BM_QImageScaled(benchmark::State& state) {
  TBGRABitmap glyph(128, 128);
  glyph.DrawSvg(PlayGlyph(), 0, 0, 128, 128);
  const QImage source = glyph.Image();
  for (auto _ : state) {
    // Each pass creates a new image, so its allocation is part of this figure, whereas BM_DrawBgra
    // draws into one canvas that it keeps.
    QImage small = source.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(small);
  }
}
BENCHMARK(BM_QImageScaled);

void BM_DrawSvg(benchmark::State& state) {
  TBitmap canvas;
  canvas.SetSize(24, 24);
  for (auto _ : state) DRAWSVG(kIcon, canvas.Canvas(), TRect{0, 0, 24, 24}, 0xFFFFFF, 0);
}
BENCHMARK(BM_DrawSvg);

void BM_QSvgRender(benchmark::State& state) {
  QImage target(24, 24, QImage::Format_ARGB32);
  for (auto _ : state) {
    // The renderer is built inside the loop so that parsing the icon is timed too: DRAWSVG is also
    // handed the SVG text at each call.
    QSvgRenderer renderer{QByteArray(kIcon)};
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer.render(&painter, QRectF(0, 0, 24, 24));
  }
}
BENCHMARK(BM_QSvgRender);

void BM_DotFirstRequest(benchmark::State& state) {
  for (auto _ : state) {
    // Clearing inside the loop makes each request meet an empty cache; the cost of the clearing is
    // included in the figure.
    CLEARIMAGECACHE();
    TStream* s = nullptr;
    cvn_images::ONIMAGEREQUEST("appimages:dot?size=30;col_fill=RED", s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_DotFirstRequest);

void BM_DotCachedRequest(benchmark::State& state) {
  CLEARIMAGECACHE();
  TStream* s = nullptr;
  // This untimed request fills the cache, so the first timed one already finds the dot there. The
  // address must be the same in both calls.
  cvn_images::ONIMAGEREQUEST("appimages:dot?size=30;col_fill=RED", s);
  for (auto _ : state) {
    cvn_images::ONIMAGEREQUEST("appimages:dot?size=30;col_fill=RED", s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_DotCachedRequest);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform when constructed; a value
  // already in the environment is kept.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Both closing calls run while app is still alive, since it is destroyed only when main returns.
  APPIMAGES_DONE();
  CVN_IMAGES_DONE();
  return 0;
}
