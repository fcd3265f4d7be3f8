/*
 * Keeps a brush and a pen and copies both into the canvas at each paint.
 */
#include "platform/gui/gui_shape.h"

TShape::TShape(TComponent* owner) : TGraphicControl(owner) {}
TShape::~TShape() = default;

void TShape::SetBrush(const TBrush& brush) {
  brush_ = brush;
  Invalidate();
}

void TShape::SetPen(const TPen& pen) {
  pen_ = pen;
  Invalidate();
}

void TShape::Paint() {
  TCanvas& canvas = Canvas();
  canvas.Brush = brush_;
  canvas.Pen = pen_;
  canvas.Rectangle(0, 0, Width(), Height());
  // Comes last so that OnPaint draws over the rectangle.
  TGraphicControl::Paint();
}
