/*
 * Answers what the program asks of the desktop (screens, text sizes, modifier keys, the pointer)
 * and draws the canvas's shapes and text into the picture that Target points to. Several of the
 * answers can be replaced by a function or a list set beforehand, which is then used in place of
 * the toolkit. Drawing does nothing without a usable Target; simple shapes are written straight
 * into its pixels and the rest goes through a QPainter. A message box is built completely in its
 * constructor, so it can be measured and moved before ShowModal runs it and turns the toolkit's
 * button into the program's result.
 */
#include "platform/gui/gui_screen.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QWindow>
#include <mutex>

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_dialoglook_qt.h"
#include "platform/gui/gui_fontface.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_textdirection.h"
#include "platform/gui/gui_textdirection_qt.h"

namespace platform {

namespace {
// What Monitors answers instead of the real screens; none wins over a filled list.
struct MonitorState {
  std::vector<TMonitor> fake;
  bool none = false;
};
MonitorState& monitorState() {
  static MonitorState s;
  return s;
}
TRect toRect(const QRect& r) {
  // Right and bottom exclusive, as the program counts them.
  return TRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}
}  // namespace

std::vector<TMonitor> Monitors() {
  const MonitorState& s = monitorState();
  if (s.none) return {};
  if (!s.fake.empty()) return s.fake;
  std::vector<TMonitor> out;
  // Without an application there are no screens to ask about, and the list stays empty.
  if (!QGuiApplication::instance()) return out;
  const QScreen* primary = QGuiApplication::primaryScreen();
  int n = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    TMonitor m;
    // Numbers follow the toolkit's order of screens, so the primary one need not be 0.
    m.MonitorNum = n++;
    m.Primary = screen == primary;
    m.BoundsRect = toRect(screen->geometry());
    m.WorkareaRect = toRect(screen->availableGeometry());
    out.push_back(m);
  }
  return out;
}

// An empty list brings the real screens back.
void SetFakeMonitors(const std::vector<TMonitor>& monitors) { monitorState().fake = monitors; }
void SetNoMonitorsForTests(bool none) { monitorState().none = none; }

// ------------------------------------------------------------ fonts

namespace {
std::function<int32_t(const std::string&, int32_t, const std::string&)>& measurer() {
  static std::function<int32_t(const std::string&, int32_t, const std::string&)> f;
  return f;
}
// Builds the font for both measuring and painting, so that the two agree on the family chosen for
// a name.
QFont qfont(const std::string& name, int32_t size, uint8_t style) {
  QFont f(QString::fromStdString(InstalledFontFamily(name)));
  // The toolkit refuses point sizes of 0 and less, so these become 1.
  f.setPointSize(size > 0 ? size : 1);
  f.setBold(style & fsBold);
  f.setItalic(style & fsItalic);
  f.setUnderline(style & fsUnderline);
  f.setStrikeOut(style & fsStrikeOut);
  return f;
}
}  // namespace

// The replacement is asked before the application is looked for, so it works without one; with
// neither, the height is 0.
int32_t TextHeightOf(const std::string& fontName, int32_t size, const std::string& sample) {
  if (measurer()) return measurer()(fontName, size, sample);
  if (!QGuiApplication::instance()) return 0;
  const QFontMetrics fm(qfont(fontName, size, 0));
  // As a label shows it: every line of the sample counts.
  return fm.boundingRect(QRect(), 0, QString::fromStdString(sample)).height();
}

void SetTextMeasurerForTests(
    std::function<int32_t(const std::string&, int32_t, const std::string&)> f) {
  measurer() = std::move(f);
}

// Kept apart from the height's replacement: either can be set while the other still measures with
// the real font.
std::function<int32_t(const std::string&, int32_t, const std::string&)>& widthMeasurer() {
  static std::function<int32_t(const std::string&, int32_t, const std::string&)> f;
  return f;
}

void SetTextWidthMeasurerForTests(
    std::function<int32_t(const std::string&, int32_t, const std::string&)> f) {
  widthMeasurer() = std::move(f);
}

namespace {
std::function<void(const std::string&)>& paintedTextRecorder() {
  static std::function<void(const std::string&)> f;
  return f;
}
}  // namespace

void SetPaintedTextRecorderForTests(std::function<void(const std::string& text)> f) {
  paintedTextRecorder() = std::move(f);
}

// ------------------------------------------------------------ dialogs

namespace {
std::function<int32_t(const TMessageDialog&)>& answerer() {
  static std::function<int32_t(const TMessageDialog&)> f;
  return f;
}
}  // namespace

void SetDialogAnswerer(std::function<int32_t(const TMessageDialog&)> a) {
  answerer() = std::move(a);
}

namespace {
std::function<std::string(const std::string&)>& dialogWords() {
  static std::function<std::string(const std::string&)> f;
  return f;
}
}  // namespace

void SetDialogWords(std::function<std::string(const std::string&)> words) {
  dialogWords() = std::move(words);
}

// Translates one caption of a dialog. With no translator, or when it answers with an empty string,
// the English word itself is shown, so a button is not left blank.
std::string DialogWord(const std::string& english) {
  if (!dialogWords()) return english;
  std::string word = dialogWords()(english);
  return word.empty() ? english : word;
}

// The order is fixed: the message box takes the position of a button's bit as the index here. A
// button with the value 8 (bit 3) gets "Cancel", so a word moved or inserted would caption the
// wrong buttons.
const std::vector<std::string>& DialogButtonWords() {
  static const std::vector<std::string> words = {"Yes",       "No",         "OK",     "Cancel",
                                                 "Abort",     "Retry",      "Ignore", "All",
                                                 "No to all", "Yes to all", "Help",   "Close"};
  return words;
}

namespace {
using TInputAnswerer = std::function<bool(const std::string&, const std::string&, std::string&)>;
TInputAnswerer& inputAnswerer() {
  static TInputAnswerer f;
  return f;
}
}  // namespace

void SetInputAnswerer(TInputAnswerer a) { inputAnswerer() = std::move(a); }

// text is the line's first content and, after OK, the result. When the user cancels the box it
// keeps its old value, so the caller must look at the return value to tell the two apart.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& text) {
  // An end that may not wait for the user: cancelled at once.
  if (QApplication::instance() && !Application().EndMayAsk()) return false;
  // Asked only after the check above, so a closing program answers false here too.
  if (inputAnswerer()) return inputAnswerer()(caption, prompt, text);
  if (!QApplication::instance()) return false;
  QInputDialog box;
  box.setInputMode(QInputDialog::TextInput);
  box.setWindowTitle(QString::fromStdString(caption));
  box.setLabelText(QString::fromStdString(prompt));
  box.setTextValue(QString::fromStdString(text));
  box.setOkButtonText(QString::fromStdString(DialogWord("OK")));
  box.setCancelButtonText(QString::fromStdString(DialogWord("Cancel")));
  // The theme's colours, the interface's text size and its direction.
  DressDialog(&box);
  // Its line has room for about forty letters at the box's size (the box
  // takes its size from what it holds).
  if (auto* line = box.findChild<QLineEdit*>())
    line->setMinimumWidth(QFontMetrics(line->font()).averageCharWidth() * 40);
  // Comes after the dressing and the wider line, because both can change the size the box needs.
  box.adjustSize();
  if (box.exec() != QDialog::Accepted) return false;
  text = box.textValue().toStdString();
  return true;
}

// ------------------------------------------------------------ input

namespace {
std::function<TShiftKeys()>& fakeModifiers() {
  static std::function<TShiftKeys()> f;
  return f;
}
}  // namespace

void SetKeyboardModifiersForTests(std::function<TShiftKeys()> f) { fakeModifiers() = std::move(f); }

// Asks for the keys held at this moment, not those of the last event handled. Without an
// application the default value is answered.
TShiftKeys KeyboardModifiers() {
  if (fakeModifiers()) return fakeModifiers()();
  TShiftKeys k;
  if (!QGuiApplication::instance()) return k;
  const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  k.Shift = m & Qt::ShiftModifier;
  k.Alt = m & Qt::AltModifier;
  k.Ctrl = m & Qt::ControlModifier;
  k.Meta = m & Qt::MetaModifier;  // the Super key
  return k;
}

namespace {
std::function<void(int32_t, int32_t)>& mouseRecorder() {
  static std::function<void(int32_t, int32_t)> f;
  return f;
}
}  // namespace

// With a recorder set, the real pointer stays where it is.
void SetMousePos(int32_t x, int32_t y) {
  if (mouseRecorder()) {
    mouseRecorder()(x, y);
    return;
  }
  // Has no effect where the window system does not allow it (Wayland).
  if (QGuiApplication::instance()) QCursor::setPos(x, y);
}

void SetMousePosRecorderForTests(std::function<void(int32_t, int32_t)> recorder) {
  mouseRecorder() = std::move(recorder);
}


}  // namespace platform

int32_t TCanvas::TextHeight(const std::string& text) const {
  return platform::TextHeightOf(Font.Name, Font.Size, text);
}

// Unlike the height, the width takes the font's style into account, since bold letters can be
// wider. A replacement is given only the name and size.
int32_t TCanvas::TextWidth(const std::string& text) const {
  if (platform::widthMeasurer()) return platform::widthMeasurer()(Font.Name, Font.Size, text);
  if (!QGuiApplication::instance()) return 0;
  const QFontMetrics fm(platform::qfont(Font.Name, Font.Size, Font.Style));
  return fm.horizontalAdvance(QString::fromStdString(text));
}

namespace {
// ColorToRGB comes first, as the byte split needs a plain colour with red lowest: 0x000080FF gives
// red 255, green 128 and blue 0. The result is fully opaque.
QColor canvasColor(TColor c) {
  const TColor rgb = ColorToRGB(c);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
// A canvas may have no picture, and a picture of no size is null; the drawing methods ask this
// before they open a painter or touch a pixel.
bool drawable(const QImage* target) { return target && !target->isNull(); }
// The painter's pen for the canvas pen: none when clear; a 1-pixel pen is
// the toolkit's cosmetic pen, which covers the shape's last column and row.
QPen canvasPen(const TPen& pen) {
  if (pen.Style == psClear || pen.Width <= 0) return QPen(Qt::NoPen);
  QPen p(canvasColor(pen.Color), pen.Width == 1 ? 0 : pen.Width);
  if (pen.Style == psDot) p.setStyle(Qt::DotLine);
  if (pen.Style == psDash) p.setStyle(Qt::DashLine);
  return p;
}
// Shapes: not anti-aliased, outlined with the pen, filled with the brush.
void shapePainter(QPainter& painter, const TPen& pen, const TBrush& brush) {
  // Without smoothing no blended shades appear along the edges.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(canvasPen(pen));
  // Every style except bsClear fills with the plain brush colour.
  if (brush.Style == bsClear)
    painter.setBrush(Qt::NoBrush);
  else
    painter.setBrush(canvasColor(brush.Color));
}
}  // namespace

// The last point is joined to the first. Where the outline crosses itself, areas enclosed twice
// stay unfilled by the odd-even rule.
void TCanvas::Polygon(const std::vector<TPoint>& points) {
  if (!drawable(Target) || points.empty()) return;
  QPolygon poly;
  for (const TPoint& p : points) poly << QPoint(p.X, p.Y);
  QPainter painter(Target);
  shapePainter(painter, Pen, Brush);
  painter.drawPolygon(poly, Qt::OddEvenFill);
}

namespace {
// A polygon of one colour straight into 32-bit pixels: the rows between its
// edges by the even-odd rule at the pixel centres, then its outline.
void fillPolygonDirect(QImage& image, const std::vector<TPoint>& points, QRgb colour) {
  const int32_t w = image.width(), h = image.height();
  // Needs at least one point; Polygons skips empty lists before calling.
  int32_t top = points[0].Y, bottom = points[0].Y;
  for (const TPoint& p : points) {
    top = std::min(top, p.Y);
    bottom = std::max(bottom, p.Y);
  }
  std::vector<double> xs;
  const size_t n = points.size();
  // Rows outside the picture are skipped here, so a polygon reaching far beyond it costs no time
  // for them.
  for (int32_t y = std::max(0, top); y <= std::min(h - 1, bottom); ++y) {
    xs.clear();
    // Points have whole coordinates, so a centre line such as 3.5 never runs through a corner and
    // no corner is counted twice.
    const double cy = y + 0.5;
    for (size_t i = 0; i < n; ++i) {
      const TPoint& a = points[i];
      const TPoint& b = points[(i + 1) % n];
      // Keeps the edges with one end on each side of the centre line. A level edge has both ends
      // on the same side and is skipped, so the division below never meets a zero height.
      if ((a.Y <= cy) == (b.Y <= cy)) continue;
      xs.push_back(a.X + (cy - a.Y) * double(b.X - a.X) / double(b.Y - a.Y));
    }
    // A closed outline crosses the line an even number of times; in order from left to right, the
    // crossings pair up as entering and leaving.
    std::sort(xs.begin(), xs.end());
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Takes the pixels whose centres lie between the crossings: for crossings at 2.0 and 6.0,
      // ceil(1.5) = 2 and floor(5.5) = 5, so columns 2 to 5 are filled. The limits also keep the
      // writes inside the row.
      const int32_t x1 = std::max(0, int32_t(std::ceil(xs[i] - 0.5)));
      const int32_t x2 = std::min(w - 1, int32_t(std::floor(xs[i + 1] - 0.5)));
      for (int32_t x = x1; x <= x2; ++x) row[x] = colour;
    }
  }
  auto put = [&](int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < w && y < h) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
  };
  // The outline adds the border pixels that the centre rule leaves out, such as column 6 in the
  // case above. The index wraps round to close the shape; with a single point the edge runs from
  // it to itself and sets one pixel.
  for (size_t i = 0; i < n; ++i) {
    int32_t x0 = points[i].X, y0 = points[i].Y;
    const int32_t x1 = points[(i + 1) % n].X, y1 = points[(i + 1) % n].Y;
    const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // The same integer walk as Polyline's, here for a steep line: from (0,0) to (1,3), err starts
    // at -2 and the pixels are (0,0), (0,1), (1,2) and (1,3). Both steps may happen in one round,
    // which gives the diagonal move.
    int32_t err = dx + dy;
    for (;;) {
      put(x0, y0);
      if (x0 == x1 && y0 == y1) break;
      const int32_t e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
}
}  // namespace

// Each polygon is filled on its own, so two that overlap do not cut holes into each other.
void TCanvas::Polygons(const std::vector<std::vector<TPoint>>& polygons) {
  if (!drawable(Target) || polygons.empty()) return;
  const QImage::Format format = Target->format();
  // In these three formats an opaque colour is the same 32-bit value, premultiplied or not, so one
  // QRgb can be stored in any of them.
  const bool direct = format == QImage::Format_ARGB32 || format == QImage::Format_RGB32 ||
                      format == QImage::Format_ARGB32_Premultiplied;
  // The direct way knows a single colour, so the outline must be absent or a solid pixel wide in
  // the brush's colour.
  const bool onePen = Pen.Style == psClear || Pen.Width <= 0 ||
                      (Pen.Style == psSolid && Pen.Width == 1 && Pen.Color == Brush.Color);
  if (direct && onePen && Brush.Style == bsSolid) {
    const QRgb colour = canvasColor(Brush.Color).rgb();
    for (const std::vector<TPoint>& points : polygons)
      if (!points.empty()) fillPolygonDirect(*Target, points, colour);
    return;
  }
  QPainter painter(Target);
  shapePainter(painter, Pen, Brush);
  QPolygon poly;
  for (const std::vector<TPoint>& points : polygons) {
    if (points.empty()) continue;
    poly.clear();
    for (const TPoint& p : points) poly << QPoint(p.X, p.Y);
    painter.drawPolygon(poly, Qt::OddEvenFill);
  }
}

// x2 and y2 are exclusive: (0,0,3,3) covers three columns and rows, with the pen on the eight
// outer pixels and the brush on (1,1).
void TCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!drawable(Target) || x2 <= x1 || y2 <= y1) return;
  const QImage::Format format = Target->format();
  const bool direct = format == QImage::Format_ARGB32 || format == QImage::Format_RGB32 ||
                      format == QImage::Format_ARGB32_Premultiplied;
  const bool solidPen = Pen.Style == psSolid && Pen.Width == 1;
  const bool noPen = Pen.Style == psClear || Pen.Width <= 0;
  // Wide or broken pens and other pixel formats need the painter; radii of 0 make RoundRect draw
  // square corners.
  if (!direct || !(solidPen || noPen)) {
    RoundRect(x1, y1, x2, y2, 0, 0);
    return;
  }
  // Straight into the pixels: the same pixels as the painter's rectangle
  // (outline on the outer row and column, brush inside), without setting up
  // a painter for every small shape.
  const QRgb pen = canvasColor(Pen.Color).rgb();
  const QRgb brush = canvasColor(Brush.Color).rgb();
  const bool fill = Brush.Style != bsClear;
  const int32_t w = Target->width(), h = Target->height();
  for (int32_t y = std::max(0, y1); y < std::min(h, y2); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(Target->scanLine(y));
    // Compared with the rectangle's own bounds, not the clipped ones: a shape that begins outside
    // the picture gets no false outline along the picture's border.
    const bool edgeRow = y == y1 || y == y2 - 1;
    for (int32_t x = std::max(0, x1); x < std::min(w, x2); ++x) {
      const bool edge = solidPen && (edgeRow || x == x1 || x == x2 - 1);
      if (edge)
        row[x] = pen;
      else if (fill)
        row[x] = brush;
    }
  }
}

void TCanvas::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t rx, int32_t ry) {
  if (!drawable(Target) || x2 <= x1 || y2 <= y1) return;
  const bool pen = Pen.Style != psClear && Pen.Width > 0;
  // With neither outline nor fill there is nothing to draw, and no painter is set up.
  if (!pen && Brush.Style == bsClear) return;
  QPainter painter(Target);
  shapePainter(painter, Pen, Brush);
  // An outlined rectangle of the toolkit covers one column and row more than
  // its size; without an outline the fill covers the size itself.
  const int32_t less = pen ? 1 : 0;
  // With a one-pixel pen, (0,0,10,10) becomes a 9 by 9 QRect whose outline reaches column and row
  // 9, the same pixels as Rectangle's direct way.
  const QRect r(x1, y1, x2 - x1 - less, y2 - y1 - less);
  // rx and ry are the full width and height of the corner's ellipse, while the toolkit takes
  // radii: 8 is passed on as 4. If either is 0 or less the corners are square.
  if (rx <= 0 || ry <= 0)
    painter.drawRect(r);
  else
    painter.drawRoundedRect(r, rx / 2.0, ry / 2.0);
}

void TCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!drawable(Target) || x2 <= x1 || y2 <= y1) return;
  const bool pen = Pen.Style != psClear && Pen.Width > 0;
  if (!pen && Brush.Style == bsClear) return;
  QPainter painter(Target);
  shapePainter(painter, Pen, Brush);
  // One less with an outline, for the same reason as in RoundRect.
  const int32_t less = pen ? 1 : 0;
  painter.drawEllipse(QRect(x1, y1, x2 - x1 - less, y2 - y1 - less));
}

// Draws up to width nested one-pixel frames and hands back what is left inside: (0,0,10,10) with
// width 2 returns as (2,2,8,8). The rectangle shrinks even when there is no picture, so a caller
// that places its content by it gets the same layout.
void TCanvas::Frame3D(TRect& rect, TColor topLeft, TColor bottomRight, int32_t width) {
  for (int32_t i = 0; i < width; ++i) {
    // Stops once nothing is left inside, so a large width cannot turn the rectangle inside out.
    if (rect.Right - rect.Left <= 0 || rect.Bottom - rect.Top <= 0) break;
    if (drawable(Target)) {
      QPainter painter(Target);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      const QColor tl = canvasColor(topLeft), br = canvasColor(bottomRight);
      const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
      // The top-right and bottom-left corners belong to the lower colour.
      painter.fillRect(QRect(rect.Left, rect.Top, w - 1, 1), tl);
      painter.fillRect(QRect(rect.Left, rect.Top, 1, h - 1), tl);
      painter.fillRect(QRect(rect.Left, rect.Bottom - 1, w, 1), br);
      painter.fillRect(QRect(rect.Right - 1, rect.Top, 1, h), br);
    }
    rect.Left += 1;
    rect.Top += 1;
    rect.Right -= 1;
    rect.Bottom -= 1;
  }
}

// Uses the brush alone, with no outline; the right and bottom bounds are exclusive.
void TCanvas::FillRect(const TRect& rect) {
  if (!drawable(Target) || Brush.Style == bsClear) return;
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
  QPainter painter(Target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top),
                   canvasColor(Brush.Color));
}

namespace {
// The text font of the last TextOut: rows of text in one font reuse it (and
// its resolved glyphs) instead of building it again for every call.
const QFont& textOutFont(const TFont& font) {
  // One cached font per thread, so threads painting at the same time do not disturb each other.
  // The style starts at -1 to make the first call build the font.
  thread_local std::string name;
  thread_local int32_t size = 0;
  thread_local int32_t style = -1;
  thread_local QFont cached;
  // Colour is not compared: it belongs to the painter's pen, so texts that differ only in colour
  // share the font.
  if (style != font.Style || size != font.Size || name != font.Name) {
    cached = platform::qfont(font.Name, font.Size, font.Style);
    cached.setStyleStrategy(QFont::NoAntialias);
    name = font.Name;
    size = font.Size;
    style = font.Style;
  }
  return cached;
}
}  // namespace

// Tries sizes downwards from the current one and returns the first at which the text fits. From 12
// with a least size of 8 it tries 12 to 8 and answers 8 even if that is still too wide. A font
// already below the least size keeps its size, so the text is never enlarged.
int32_t TCanvas::FitFontSize(const std::string& text, int32_t width, int32_t minSize) const {
  // Measures on a canvas of its own, because this one is const and its font must stay as it is.
  TCanvas probe;
  probe.Font = Font;
  const int32_t from = Font.Size;
  for (int32_t size = from; size >= minSize && size > 0; --size) {
    probe.Font.Size = size;
    if (probe.TextWidth(text) <= width) return size;
  }
  return std::min(from, minSize);
}

// Fills each line with as many pieces as fit before starting the next. If every character were one
// unit wide, "aa bb cc" at width 5 would give "aa bb" and "cc".
std::vector<std::string> TCanvas::WrapText(const std::string& text, int32_t width) const {
  // The places a line may break are the Unicode line-breaking rules': at
  // blanks, and between the characters of Chinese and Japanese text (not
  // before a closing mark such as "。").
  const QString all = QString::fromStdString(text);
  std::vector<QString> pieces;  // each with the blanks that follow it
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, all);
  qsizetype from = 0;
  while (breaks.toNextBoundary() >= 0) {
    const qsizetype at = breaks.position();
    if (at > from) pieces.push_back(all.mid(from, at - from));
    from = at;
  }
  // Keeps any rest that the boundaries did not cover, so no text is lost.
  if (from < all.size()) pieces.push_back(all.mid(from));
  const auto trimmedRight = [](QString s) {
    while (!s.isEmpty() && s.back() == u' ') s.chop(1);
    return s;
  };
  const auto trimmedLeft = [](QString s) {
    qsizetype k = 0;
    while (k < s.size() && s[k] == u' ') ++k;
    return s.mid(k);
  };
  std::vector<std::string> lines;
  QString line;
  for (const QString& piece : pieces) {
    // Measured without the blanks at the end, so a blank after the last word does not push that
    // word to the next line.
    const QString longer = trimmedRight(line + (line.isEmpty() ? trimmedLeft(piece) : piece));
    // An empty line takes the piece whatever its width: a word too long for the width stands alone
    // and overhangs, and is not cut.
    if (!trimmedRight(line).isEmpty() && TextWidth(longer.toStdString()) > width) {
      lines.push_back(trimmedRight(line).toStdString());
      line = trimmedLeft(piece);
    } else {
      line += line.isEmpty() ? trimmedLeft(piece) : piece;
    }
  }
  line = trimmedRight(line);
  // Empty text, or blanks alone, still gives one empty line, so the result always has an element.
  if (!line.isEmpty() || lines.empty()) lines.push_back(line.toStdString());
  return lines;
}

// (x, y) is the top left corner of the text. What is drawn is also noted in shown_ with its place
// and font, so the painted texts can be looked up later.
void TCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  if (!drawable(Target) || text.empty()) return;
  if (const auto& record = platform::paintedTextRecorder()) record(text);
  const QFont f = textOutFont(Font);
  const QFontMetrics fm(f);
  const QString s = QString::fromStdString(text);
  // The limit bounds the memory of the list; texts after the first 1000 are drawn but not noted.
  if (shown_.size() < 1000)
    shown_.push_back({text, TRect{x, y, x + fm.horizontalAdvance(s), y + fm.height()}, Font});
  QPainter painter(Target);
  // A brush that is not clear first paints the ground of the text's whole box, covering what was
  // there.
  if (Brush.Style != bsClear) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), canvasColor(Brush.Color));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  painter.setFont(f);
  painter.setPen(canvasColor(Font.Color));
  // From x on, in the text's own direction (gui_textdirection.h).
  painter.setLayoutDirection(platform::TextDirectionOf(s));
  // The toolkit places text by its baseline, so the ascent is added to the top.
  painter.drawText(QPoint(x, y + fm.ascent()), platform::WithDirectionMarks(s));
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor colour) {
  if (!drawable(Target) || x < 0 || y < 0 || x >= Target->width() || y >= Target->height()) return;
  Target->setPixelColor(x, y, canvasColor(colour));
}

// -1 means there is no such pixel. Otherwise the colour comes back with red in the lowest byte and
// without its alpha.
TColor TCanvas::GetPixel(int32_t x, int32_t y) const {
  if (!drawable(Target) || x < 0 || y < 0 || x >= Target->width() || y >= Target->height())
    return -1;
  const QRgb p = Target->pixel(x, y);
  return static_cast<TColor>(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16);
}

// Drawn at its own size and blended, so transparent parts let the picture below show through.
void TCanvas::Draw(int32_t x, int32_t y, const TGraphic& graphic) {
  if (!drawable(Target) || graphic.Empty()) return;
  QPainter painter(Target);
  painter.drawImage(QPoint(x, y), graphic.Image());
}

void TCanvas::ReadRect(const TRect& rect, TBitmap& dest) const {
  // The right and bottom bounds are exclusive. dest takes the rectangle's size before the checks,
  // so it is resized even when nothing can be copied.
  const int32_t w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  dest.SetSize(w, h);
  if (!drawable(Target) || w <= 0 || h <= 0) return;
  QPainter painter(dest.Canvas().Target);
  // Copies the alpha as it is; blending would mix the pixels with what dest already holds.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(0, 0), *Target, QRect(rect.Left, rect.Top, w, h));
}

// Owns the toolkit's box for the dialog's whole life, so size, position and captions can be read
// before and after it is shown.
struct TMessageDialog::Impl {
  std::unique_ptr<QMessageBox> box;
};

namespace {
// Each button of a box and the toolkit's button that shows it.
struct ButtonKind {
  TMsgDlgBtn b;
  QMessageBox::StandardButton q;
};
// The toolkit has no plain "All" button, so mbAll borrows YesToAll; ShowModal tells the two apart
// by the buttons asked for.
constexpr ButtonKind kButtonKinds[] = {
    {mbYes, QMessageBox::Yes},         {mbNo, QMessageBox::No},
    {mbOK, QMessageBox::Ok},           {mbCancel, QMessageBox::Cancel},
    {mbAbort, QMessageBox::Abort},     {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore},   {mbAll, QMessageBox::YesToAll},
    {mbNoToAll, QMessageBox::NoToAll}, {mbYesToAll, QMessageBox::YesToAll},
    {mbHelp, QMessageBox::Help},       {mbClose, QMessageBox::Close},
};
// The buttons a box shows: OK when it was given none.
TMsgDlgButtons shownButtons(TMsgDlgButtons buttons) {
  // Only the low twelve bits count as buttons.
  return (buttons & 0xFFFu) ? buttons : TMsgDlgButtons{mbOK};
}
}  // namespace

// Order matters here: the buttons are added before their captions are set, and the box is dressed
// and captioned before it takes its size.
TMessageDialog::TMessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons)
    : d(std::make_unique<Impl>()), text_(text), type_(type), buttons_(buttons) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (type) {
    case mtWarning: icon = QMessageBox::Warning; break;
    case mtError: icon = QMessageBox::Critical; break;
    case mtInformation: icon = QMessageBox::Information; break;
    case mtConfirmation: icon = QMessageBox::Question; break;
    case mtCustom: break;
  }
  d->box = std::make_unique<QMessageBox>(icon, QString(), QString::fromStdString(text));
  // The text is shown as written, never as markup.
  d->box->setTextFormat(Qt::PlainText);
  QMessageBox::StandardButtons qb;
  for (const ButtonKind& k : kButtonKinds)
    if (shownButtons(buttons) & k.b) qb |= k.q;
  d->box->setStandardButtons(qb);
  // The captions in the interface language, not the toolkit's English.
  const std::vector<std::string>& words = platform::DialogButtonWords();
  for (const ButtonKind& k : kButtonKinds) {
    if (!(shownButtons(buttons) & k.b)) continue;
    // The bit's position is the index of the word: for the value 4 it is 2, which is "OK".
    const size_t bit = static_cast<size_t>(std::countr_zero(static_cast<uint32_t>(k.b)));
    if (QAbstractButton* b = d->box->button(k.q); b && bit < words.size())
      b->setText(QString::fromStdString(platform::DialogWord(words[bit])));
  }
  platform::DressDialog(d->box.get());
  d->box->adjustSize();
}

TMessageDialog::~TMessageDialog() = default;

bool TMessageDialog::PlainText() const { return d->box->textFormat() == Qt::PlainText; }

// The captions as the box really shows them, in the order of the table above, which need not be
// their order on the screen.
std::vector<std::string> TMessageDialog::ButtonCaptions() const {
  std::vector<std::string> captions;
  for (const ButtonKind& k : kButtonKinds)
    if (shownButtons(buttons_) & k.b)
      if (QAbstractButton* b = d->box->button(k.q)) captions.push_back(b->text().toStdString());
  return captions;
}

bool TMessageDialog::RightToLeft() const { return d->box->layoutDirection() == Qt::RightToLeft; }

int32_t TMessageDialog::Left() const { return d->box->geometry().x(); }
int32_t TMessageDialog::Top() const { return d->box->geometry().y(); }
int32_t TMessageDialog::Width() const { return d->box->width(); }
int32_t TMessageDialog::Height() const { return d->box->height(); }
void TMessageDialog::SetPosition(int32_t left, int32_t top) { d->box->move(left, top); }
// To be set before the box is shown: the toolkit hides a visible window when one of its flags
// changes.
void TMessageDialog::SetStayOnTop(bool on) {
  d->box->setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

// Returns the program's mr value for the chosen button. The replacement answerer receives the
// finished dialog, so it can read its captions and size without the box being shown.
int32_t TMessageDialog::ShowModal() {
  // An end that may not wait for the user (the display gone, the system's
  // request): answered at once as the box's close button would answer.
  if (QApplication::instance() && !platform::Application().EndMayAsk()) {
    // The mildest button present wins: a box with Yes and No gives mrNo. One with OK alone, or
    // made with no buttons, gives mrOk, and one with only Yes gives mrCancel.
    if (buttons_ & mbCancel) return mrCancel;
    if (buttons_ & mbClose) return mrClose;
    if (buttons_ & mbNo) return mrNo;
    if (buttons_ & mbAbort) return mrAbort;
    if (buttons_ & mbIgnore) return mrIgnore;
    return (buttons_ & mbOK) || !buttons_ ? mrOk : mrCancel;
  }
  if (platform::answerer()) return platform::answerer()(*this);
  const int r = d->box->exec();
  switch (r) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Cancel: return mrCancel;
    case QMessageBox::Abort: return mrAbort;
    case QMessageBox::Retry: return mrRetry;
    case QMessageBox::Ignore: return mrIgnore;
    // Both kinds share this toolkit button, so the buttons asked for decide which result is meant.
    case QMessageBox::YesToAll: return (buttons_ & mbYesToAll) ? mrYesToAll : mrAll;
    case QMessageBox::NoToAll: return mrNoToAll;
    case QMessageBox::Close: return mrClose;
    // Whatever has no result of its own counts as cancelled, the Help button included.
    default: return mrCancel;
  }
}
