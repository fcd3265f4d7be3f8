// A full repaint of the fretboard view, 1600 x 300, 24 frets, 6 strings,
// rosewood, twelve marks and a fingering (the layers and the copy to the
// screen), against the same layers drawn with the toolkit's painter on an
// image. Run a Release build for the figures: the view fits a 60 Hz frame
// (16.7 ms) and takes at most twice the painter's time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <string>

#include "data/appresources.h"
#include "instruments/cvn_axe.h"
#include "instruments/cvn_instrument.h"
#include "platform/gui/gui_controls.h"

namespace {

constexpr int kW = 1600, kH = 300;
const char* kMarks =
    "DredP1.3FcP2.5FcP3.7FcP4.9FcDyellowP5.12FtP6.15FtP1.17FxP2.19FxP3.21F?P4.24FcP5.2FcP6.1Fc"
    "[FV=2,E=1,F1S=6,F1F=5,F1P=6,F2S=3,F2F=6,F3S=5,F3F=7,F4S=4,F4F=7]";

// The fretboard both benchmarks share: one paints it, the other takes its wood and measurements.
// The instrument gets its fret count and dot positions before the view loads it, and the marks
// come last.
struct Board {
  Board() {
    const std::string share = std::string(CVN_BINARY_DIR) + "/portable/share/corvalen3/";
    // RESOURCES is global and outlives the board, so only the first board opens the file and later
    // ones reuse it.
    if (!RESOURCES) RESOURCES = new TResources(nullptr, share + "common.dbx");
    CVN_AXESTRINGS_INIT();
    LOADAXEWOODS();
    form.SetBounds(0, 0, kW, kH);
    form.Show();
    instrument = TXMLNode::CREATE<TCvnInstrument>("Instrument");
    instrument->DEFAULTGUITAR(24);
    instrument->FOCN("Setup > FretCount")->SETVALUE("24");
    instrument->FOCN("Setup > DotsPosition")->SETVALUE("3,5,7,9,12,15,17,19,21,24");
    axe = new TAxe(&form);
    axe->SetParent(&form);
    axe->SetBounds(0, 0, kW, kH);
    axe->LOADINSTRUMENT(instrument.get());
    axe->SETDOTS(fdRoundAuto);
    axe->SETMARKS("", kMarks);
  }
  // The body of a destructor runs before the members are destroyed, so the view goes while its
  // form and instrument still exist.
  ~Board() { delete axe; }
  TForm form;
  std::unique_ptr<TCvnInstrument> instrument;
  TAxe* axe = nullptr;
};

void BM_AxeRepaint(benchmark::State& state) {
  Board board;
  // Made outside the loop, like the board, so that only the repaint is timed.
  QImage screen(kW, kH, QImage::Format_ARGB32);
  for (auto _ : state) {
    board.axe->PaintTo(screen);
    benchmark::DoNotOptimize(screen.constBits());
  }
}
BENCHMARK(BM_AxeRepaint)->Unit(benchmark::kMillisecond);

// The same layers with the toolkit's painter: borders, tiled wood, binding,
// dots, frets, nut, six strings with shadows, twelve marks with text and
// four finger ovals, then the copy onto the screen image.
void BM_PainterSameLayers(benchmark::State& state) {
  Board board;  // the same wood tile
  const TScanLines* tile = TEXTUREGET("rosewood01");
  // Converted once, outside the timing. Without a tile, an image of 512 x 128 takes its place and
  // the tiling still has something to draw.
  const QImage wood = tile ? tile->Bitmap->Image().convertToFormat(QImage::Format_ARGB32) : QImage(512, 128, QImage::Format_ARGB32);
  TAxe& a = *board.axe;
  QImage image(kW, kH, QImage::Format_ARGB32), screen(kW, kH, QImage::Format_ARGB32);
  QFont font("DejaVu Sans");
  font.setPixelSize(14);
  for (auto _ : state) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The image is kept from pass to pass. Filling it first stops the translucent shadows and
    // ovals from building up over earlier ones.
    p.fillRect(0, 0, kW, kH, QColor(0, 255, 0));
    // Ten rows of grey on each side, from 96 at j = 0 up to 240 at j = 9, running upward from the
    // top border's last row and downward from the bottom border's first.
    for (int j = 0; j < 10; ++j) {
      p.fillRect(0, a.TopBorder.LastRow - j, kW, 1, QColor(96 + j * 16, 96 + j * 16, 96 + j * 16));
      p.fillRect(0, a.BottomBorder.FirstRow + j, kW, 1, QColor(96 + j * 16, 96 + j * 16, 96 + j * 16));
    }
    p.fillRect(0, 0, kW, a.FrontBand.Height, Qt::white);
    const QRect boardRect(a.BoardRect.Left, a.BoardRect.Top, a.BoardRect.Right - a.BoardRect.Left,
                          a.BoardRect.Bottom - a.BoardRect.Top);
    // The pixmap is made anew in each pass, so its conversion counts in the painter's time.
    p.drawTiledPixmap(boardRect, QPixmap::fromImage(wood));
    p.fillRect(boardRect.left(), boardRect.top(), boardRect.width(), 1, QColor(0xE4, 0xD9, 0x6F));
    // QRect's bottom() is top + height - 1, so this line lies on the last row inside the board.
    p.fillRect(boardRect.left(), boardRect.bottom(), boardRect.width(), 1, QColor(0xE4, 0xD9, 0x6F));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFA, 0xEB, 0xD7));
    for (int n : {3, 5, 7, 9, 15, 17, 19, 21})
      p.drawEllipse(QPoint(a.CELLMIDDLE(n), (a.GETSTRINGY0(1) + a.GETSTRINGY0(6)) / 2), 8, 8);
    for (int n = 1; n <= 24; ++n) {
      // A fret is six pixels wide, from 2 left of its line to 3 right of it: one light column,
      // four middle ones, one dark.
      const int x = a.FRETLINE(n) - 2;
      p.fillRect(x, boardRect.top(), 1, boardRect.height(), QColor(220, 220, 220));
      p.fillRect(x + 1, boardRect.top(), 4, boardRect.height(), QColor(180, 180, 180));
      p.fillRect(x + 5, boardRect.top(), 1, boardRect.height(), QColor(120, 120, 120));
    }
    for (int s = 1; s <= 6; ++s) {
      const int y = a.GETSTRINGY0(s);
      // Whole-number division sets the width: 2 for string 1, 3 for strings 2 and 3, 5 for string
      // 6. The shadows are drawn before the nut and strings so that they lie beneath both.
      p.setPen(QPen(QColor(0, 0, 0, 80), 2 + s / 2));
      p.drawLine(a.NUTX(), y + 3, kW, y + 3);
    }
    p.fillRect(a.NUTX() - 4, boardRect.top(), 8, boardRect.height(), QColor(220, 222, 225));
    for (int s = 1; s <= 6; ++s) {
      const int y = a.GETSTRINGY0(s);
      // The gradient uses image coordinates, so each string needs its own, placed around its y.
      QLinearGradient g(0, y - 2, 0, y + 2);
      g.setColorAt(0, QColor(250, 250, 250));
      g.setColorAt(1, QColor(90, 90, 90));
      p.setPen(QPen(QBrush(g), 1 + s / 2));
      p.drawLine(0, y, kW, y);
    }
    p.setFont(font);
    for (int i = 0; i < 12; ++i) {
      // Spreads the marks over twelve different places: i = 0 gives string 1, fret 1; i = 6 gives
      // string 1, fret 13; i = 11 gives string 6, fret 23.
      const int s = 1 + i % 6, f = 1 + (i * 2) % 24;
      const QPoint c(a.NOTEX(f), a.GETSTRINGY0(s));
      p.setPen(QPen(Qt::black, 2));
      p.setBrush(Qt::red);
      p.drawEllipse(c, 18, 18);
      p.drawText(QRect(c.x() - 18, c.y() - 18, 36, 36), Qt::AlignCenter, "C#");
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xF4, 0xA4, 0x60, 180));
    for (int i = 0; i < 4; ++i) {
      QPainterPath path;
      // i / 2 puts the shapes in pairs: the first two at fret 5 down to string 3, the last two at
      // fret 6 down to string 4.
      const int x = a.NOTEX(5 + i / 2);
      path.moveTo(x - 8, 10);
      path.lineTo(x + 8, 10);
      path.lineTo(x + 6, a.GETSTRINGY0(3 + i / 2));
      path.lineTo(x - 6, a.GETSTRINGY0(3 + i / 2));
      path.closeSubpath();
      p.drawPath(path);
    }
    // Painting on the image ends before it serves as the source of the copy.
    p.end();
    QPainter s(&screen);
    s.drawImage(0, 0, image);
    s.end();
    benchmark::DoNotOptimize(screen.constBits());
  }
}
BENCHMARK(BM_PainterSameLayers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The boards use widgets and the painter uses pixmaps and fonts, all of which need the
  // application object, so it is built before any benchmark runs.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
