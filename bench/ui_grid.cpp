// Repainting the list grid: a 400 x 800 grid of 40 visible rows whose owner
// fills each row and writes its text with the grid's drawing operations,
// against the toolkit's painter filling the same 40 rectangles and drawing
// the same 40 texts on a QImage of the same size (run a Release build for
// the figures).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "platform/gui/gui_colors.h"
#include "ui/appdrawgrid.h"

namespace {

constexpr int kWidth = 400, kHeight = 800, kRows = 40, kRowHeight = kHeight / kRows;

std::string RowText(int row) { return "Lesson " + std::to_string(row + 1) + ": scales and arpeggios"; }

void BM_GridRepaint(benchmark::State& state) {
  TAppDrawGrid grid;
  grid.SetBounds(0, 0, kWidth, kHeight);
  grid.SETITEMHEIGHT(kRowHeight);
  std::vector<std::string> texts;
  for (int i = 0; i < kRows; ++i) texts.push_back(RowText(i));
  grid.OnItemDraw = [&texts](TAppDrawGrid* g) {
    g->DRAWBACKGROUND(clDefault);
    g->DRAWTEXT(texts[static_cast<size_t>(g->DrawRow)], 4, clDefault, 0);
  };
  grid.LOAD(kRows, 3);
  grid.Show();
  QApplication::processEvents();  // shown and exposed
  grid.Repaint();                 // the first paint takes the width
  grid.Repaint();
  int64_t rows = 0;
  grid.OnItemDraw = [&texts, &rows](TAppDrawGrid* g) {
    g->DRAWBACKGROUND(clDefault);
    g->DRAWTEXT(texts[static_cast<size_t>(g->DrawRow)], 4, clDefault, 0);
    ++rows;
  };
  for (auto _ : state) grid.Repaint();
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows) / state.iterations());
  grid.Hide();
}
BENCHMARK(BM_GridRepaint)->Unit(benchmark::kMicrosecond);

void BM_PainterRows(benchmark::State& state) {
  QImage target(kWidth, kHeight, QImage::Format_RGB32);
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(10);
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics fm(font);
  std::vector<QString> texts;
  for (int i = 0; i < kRows; ++i) texts.push_back(QString::fromStdString(RowText(i)));
  for (auto _ : state) {
    QPainter p(&target);
    p.setFont(font);
    for (int i = 0; i < kRows; ++i) {
      const int top = i * kRowHeight;
      p.fillRect(QRect(0, top, kWidth, kRowHeight), i == 3 ? QColor(0, 0, 255) : Qt::white);
      p.setPen(i == 3 ? Qt::white : Qt::black);
      p.drawText(QPoint(4, top + (kRowHeight - fm.height()) / 2 + fm.ascent()),
                 texts[static_cast<size_t>(i)]);
    }
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_PainterRows)->Unit(benchmark::kMicrosecond);

}  // namespace
