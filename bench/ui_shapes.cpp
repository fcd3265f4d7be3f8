// The pixel surface's masks and round shapes against the toolkit's painter
// drawing the same things (run a Release build for the figures). The
// painter draws into ARGB32, the surface's own format (alpha not
// premultiplied): the peers of the issue; and, for comparison, into its
// fastest format, premultiplied ARGB32 (peers with the last argument 1).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "ui/appbmp.h"
#include "ui/cvn_images.h"

namespace {

// The coverage of a mask as a black picture whose alpha is the coverage:
// what the toolkit draws in the mask's place.
QImage::Format PeerFormat(int64_t premultiplied) {
  return premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
}

QImage CoverageImage(std::string_view mask, QImage::Format format) {
  TScanLines probe(0, 0);
  const TRect box = probe.PAINTMASKSTRING(mask, 0xFF000000, {0, 0}, 4, 0);
  TScanLines s(box.Right, box.Bottom);
  s.ALLWHITE();
  s.PAINTMASKSTRING(mask, 0xFF000000, {0, 0}, 4, 255);
  QImage img(box.Right, box.Bottom, format);
  for (int32_t y = 0; y < box.Bottom; ++y)
    for (int32_t x = 0; x < box.Right; ++x)
      img.setPixel(x, y, qRgba(0, 0, 0, 255 - (FROMPIXELWORD(s.GETCOLOR(y)[x]) & 255)));
  return img;
}

void BM_MaskBlackBb(benchmark::State& state) {
  const int32_t alpha = static_cast<int32_t>(state.range(0));
  TScanLines s(64, 64);
  s.ALLWHITE();
  for (auto _ : state) {
    s.PAINTMASKSTRING(BITMAPSMASKS[7], 0xFF000000, {10, 10}, 4, alpha);
    benchmark::DoNotOptimize(s.GETLINE(20));
  }
}
BENCHMARK(BM_MaskBlackBb)->Arg(255)->Arg(128);

void BM_PainterMaskImage(benchmark::State& state) {
  const QImage coverage = CoverageImage(BITMAPSMASKS[7], PeerFormat(state.range(1)));
  QImage target(64, 64, PeerFormat(state.range(1)));
  target.fill(Qt::white);
  for (auto _ : state) {
    QPainter p(&target);
    p.setOpacity(state.range(0) / 255.0);
    p.drawImage(10, 10, coverage);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_PainterMaskImage)->Args({255, 0})->Args({128, 0})->Args({255, 1})->Args({128, 1});

void BM_RingOfADot(benchmark::State& state) {
  TScanLines s(30, 30);
  s.TRANSPARENT();
  for (auto _ : state) {
    s.CIRCLE({15, 15}, 1, 30 * 0.47, 0xFFFFFFFF, 0xFFFF0000);
    benchmark::DoNotOptimize(s.GETLINE(15));
  }
}
BENCHMARK(BM_RingOfADot);

void BM_PainterEllipse(benchmark::State& state) {
  QImage target(30, 30, PeerFormat(state.range(0)));
  target.fill(0);
  for (auto _ : state) {
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::red);
    p.drawEllipse(QPointF(15.5, 15.5), 13.6, 13.6);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_PainterEllipse)->Arg(0)->Arg(1);

void BM_Rectoid(benchmark::State& state) {
  TScanLines s(210, 50);
  s.FILLRECT(0xFF808080);
  for (auto _ : state) {
    s.RECTOID({5, 5, 205, 45}, 8, 1, 4, 0xFF000000, 0xFFFFFFFF);
    benchmark::DoNotOptimize(s.GETLINE(20));
  }
}
BENCHMARK(BM_Rectoid);

void BM_PainterRoundedRect(benchmark::State& state) {
  QImage target(210, 50, PeerFormat(state.range(0)));
  target.fill(QColor(128, 128, 128));
  for (auto _ : state) {
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5.5, 5.5, 199, 39), 8, 8);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_PainterRoundedRect)->Arg(0)->Arg(1);

// A frame of the fretboard: 40 finger marks and a panel on 800 x 300.
void BM_MarksFrame(benchmark::State& state) {
  TScanLines s(800, 300);
  for (auto _ : state) {
    s.FILLRECT(0xFF604020);
    for (int32_t i = 0; i < 40; ++i) {
      const int32_t x = 20 + (i % 20) * 38, y = 60 + (i / 20) * 120;
      s.OVALOID(x, y, 15, x, y, 15, 0xFF000000, 0xFFFFD000, 1, 0);
    }
    s.RECTOID({0, 240, 800, 300}, 8, 1, 4, 0xFF000000, 0xFFE0E0E0);
    benchmark::DoNotOptimize(s.GETLINE(100));
  }
}
BENCHMARK(BM_MarksFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
