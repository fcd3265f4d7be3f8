// TCanvas: rectangles, rounded rectangles, open lines and 3-D frames.
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_screen.h"

namespace {

QColor shapeColor(TColor c) {
  const TColor rgb = ColorToRGB(c);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

bool drawable(const QImage* target) { return target && !target->isNull(); }

// The pen as the canvas uses it: width 1 is the one-pixel line, 0 or less
// none; round ends and joins as the framework's pens have.
QPen shapePen(const TPen& pen) {
  if (pen.Width <= 0) return QPen(Qt::NoPen);
  QPen p(shapeColor(pen.Color), pen.Width == 1 ? 0 : pen.Width);
  p.setCapStyle(Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  return p;
}

void prepare(QPainter& painter, const TCanvas& canvas) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(shapePen(canvas.Pen));
  if (canvas.Brush.Style == bsClear)
    painter.setBrush(Qt::NoBrush);
  else
    painter.setBrush(shapeColor(canvas.Brush.Color));
}

}  // namespace

void TCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!drawable(Target) || x2 <= x1 || y2 <= y1) return;
  QPainter painter(Target);
  prepare(painter, *this);
  if (Pen.Width <= 0) {
    if (Brush.Style != bsClear) painter.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), painter.brush());
    return;
  }
  // A one-pixel outline covers the first and the last column and row.
  painter.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

void TCanvas::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t rx, int32_t ry) {
  if (!drawable(Target) || x2 <= x1 || y2 <= y1) return;
  QPainter painter(Target);
  prepare(painter, *this);
  painter.drawRoundedRect(QRectF(x1, y1, x2 - x1 - 1, y2 - y1 - 1), rx / 2.0, ry / 2.0);
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  if (!drawable(Target) || points.size() < 2) return;
  QPolygon line;
  for (const TPoint& p : points) line << QPoint(p.X, p.Y);
  QPainter painter(Target);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(shapePen(Pen));
  painter.drawPolyline(line);
}

void TCanvas::Frame3D(TRect& rect, TColor topLeft, TColor bottomRight, int32_t width) {
  for (int32_t i = 0; i < width; ++i) {
    if (rect.Right - rect.Left <= 0 || rect.Bottom - rect.Top <= 0) break;
    if (drawable(Target)) {
      QPainter painter(Target);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      const QColor tl = shapeColor(topLeft), br = shapeColor(bottomRight);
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
