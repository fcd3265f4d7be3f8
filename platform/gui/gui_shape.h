// TShape: a plain rectangle drawn with a brush and a pen, placed like any
// painted control (a marker under a button, a thin bar).
#pragma once

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"

class TShape : public TGraphicControl {
public:
  explicit TShape(TComponent* owner = nullptr);
  ~TShape() override;

  // The filling (a clear brush leaves the parent showing) and the outline
  // (a clear pen draws none); a change repaints.
  const TBrush& Brush() const { return brush_; }
  void SetBrush(const TBrush& brush);
  const TPen& Pen() const { return pen_; }
  void SetPen(const TPen& pen);

protected:
  // The rectangle over the control's area, then OnPaint.
  void Paint() override;

private:
  TBrush brush_;
  TPen pen_;
};
