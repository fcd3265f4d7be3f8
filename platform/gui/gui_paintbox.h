// TPaintBox: a control that its owner paints itself; it is placed and
// aligned as any control (TControl).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/gui_controls.h"

class QImage;

class TPaintBox : public TGraphicControl {
public:
  explicit TPaintBox(TComponent* owner = nullptr);
  ~TPaintBox() override;

  // Asks for a repaint; the number of requests since the last Paint.
  void Invalidate() override {
    ++invalidations_;
    TGraphicControl::Invalidate();
  }
  int32_t Invalidations() const { return invalidations_; }
  // The owner's painting: calls OnPaint when set, with the canvas on a
  // transparent picture of the box's size, and shows the picture where the
  // canvas pointed (the widget's back buffer); clears the requests.
  void Paint() override;
  // The picture of the last paint, kept while the size stays the same;
  // nullptr before the first.
  const QImage* Picture() const { return picture_.get(); }

protected:
  // For a box that paints by overriding Paint: the requests are answered.
  void ClearInvalidations() { invalidations_ = 0; }

private:
  int32_t invalidations_ = 0;
  std::unique_ptr<QImage> picture_;
};
