// TCanvas::Polyline and the pointer's position.
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_screen.h"

// Wide and broken lines go through the painter; a solid line one pixel wide is set pixel by pixel.
// Neither way joins the last point back to the first.
void TCanvas::Polyline(const std::vector<TPoint>& points) {
  if (!Target || Target->isNull() || points.empty() || Pen.Width <= 0 || Pen.Style == psClear)
    return;
  const TColor rgb = ColorToRGB(Pen.Color);
  const QColor colour(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  if (Pen.Width > 1 || Pen.Style == psDot || Pen.Style == psDash) {
    QPainter painter(Target);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Width 0 is the toolkit's cosmetic pen, one pixel wide.
    QPen pen(colour, Pen.Width > 1 ? Pen.Width : 0);
    if (Pen.Style == psDot) pen.setStyle(Qt::DotLine);
    if (Pen.Style == psDash) pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    QPolygon poly;
    for (const TPoint& p : points) poly << QPoint(p.X, p.Y);
    painter.drawPolyline(poly);
    return;
  }
  // One pixel wide: each line's pixels by the integer line walk, so that
  // both ends are always there.
  const QRgb pixel = colour.rgba();
  // Points may lie outside the picture, so each pixel is tested on its own and a line that leaves
  // the picture and returns stays in its place.
  auto put = [&](int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < Target->width() && y < Target->height())
      Target->setPixel(x, y, pixel);
  };
  // A single point makes no line for the loop below, so it is drawn as a dot.
  if (points.size() == 1) put(points[0].X, points[0].Y);
  for (size_t i = 1; i < points.size(); ++i) {
    int32_t x = points[i - 1].X, y = points[i - 1].Y;
    const int32_t x1 = points[i].X, y1 = points[i].Y;
    const int32_t dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
    const int32_t sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    // err weighs the two directions against each other, with dy kept negative. From (0,0) to
    // (3,1), dx is 3, dy is -1 and err starts at 2; the walk sets (0,0), (1,0), (2,1) and (3,1).
    int32_t err = dx + dy;
    for (;;) {
      put(x, y);
      if (x == x1 && y == y1) break;
      const int32_t e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
  }
}

namespace platform {

namespace {

std::function<bool(TPoint&)>& fakeCursor() {
  static std::function<bool(TPoint&)> f;
  return f;
}

// Follows whether the pointer is over one of the program's windows (the
// windows' enter and leave events), for window systems that give no global
// position.
class PointerWatch : public QObject {
public:
  bool inside = true;
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object->isWindowType()) {
      if (event->type() == QEvent::Enter) inside = true;
      if (event->type() == QEvent::Leave) inside = false;
    }
    // Only watches: the event goes on to its window.
    return false;
  }
};

}  // namespace

// False leaves p as it was: there is no application or no screen to ask.
bool CursorPos(TPoint& p) {
  if (fakeCursor()) return fakeCursor()(p);
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || !QGuiApplication::primaryScreen()) return false;
  if (QGuiApplication::platformName().startsWith("wayland")) {
    // The application owns the watch. When it goes, the guarded pointer turns null, and the next
    // call installs a new watch.
    static QPointer<PointerWatch> watch;
    if (!watch) {
      watch = new PointerWatch;
      watch->setParent(app);
      app->installEventFilter(watch);
    }
    if (!watch->inside) {
      // Left of and above every screen.
      int32_t x = 0, y = 0;
      // The search starts at 0, so with a leftmost screen at -1920 the answer's x is -11920, and
      // with none left of 0 it is -10000.
      for (QScreen* s : QGuiApplication::screens()) {
        x = std::min(x, s->geometry().left());
        y = std::min(y, s->geometry().top());
      }
      p = {x - 10000, y - 10000};
      return true;
    }
  }
  const QPoint q = QCursor::pos();
  p = {q.x(), q.y()};
  return true;
}

void SetCursorPosForTests(std::function<bool(TPoint&)> fake) { fakeCursor() = std::move(fake); }

}  // namespace platform
