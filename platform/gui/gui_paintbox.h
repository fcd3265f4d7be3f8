// TPaintBox: a control that its owner paints itself, aligned inside its
// parent.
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

  TAlign Align() const { return align_; }
  // alTop keeps the height and takes the parent's width at the top, alBottom
  // the same at the bottom; alClient takes the parent's whole area. Applied now and whenever the parent is
  // set, through SetBounds.
  void SetAlign(TAlign align);
  void SetParent(TControl* parent) override;
  // Applies the alignment to the bounds asked for.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

  // True when the control and every parent are visible.
  bool Showing() const;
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
  // The bounds that the alignment gives for the bounds asked for.
  void ApplyAlign(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const;
  // For a box that paints by overriding Paint: the requests are answered.
  void ClearInvalidations() { invalidations_ = 0; }

private:
  TAlign align_ = alNone;
  int32_t invalidations_ = 0;
  std::unique_ptr<QImage> picture_;
};
