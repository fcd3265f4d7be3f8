// TPaintBox: a control that its owner paints itself, aligned inside its
// parent.
#pragma once

#include <cstdint>

#include "platform/gui/gui_controls.h"

class TPaintBox : public TControl {
public:
  explicit TPaintBox(TComponent* owner = nullptr);

  TAlign Align() const { return align_; }
  // alTop keeps the height and takes the parent's width at the top; alClient
  // takes the parent's whole area. Applied now and whenever the parent is
  // set, through SetBounds.
  void SetAlign(TAlign align);
  void SetParent(TControl* parent) override;
  // Applies the alignment to the bounds asked for.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

  // True when the control and every parent are visible.
  bool Showing() const;
  // Asks for a repaint; the number of requests since the last Paint.
  void Invalidate() { ++invalidations_; }
  int32_t Invalidations() const { return invalidations_; }
  // The owner's painting; clears the requests.
  virtual void Paint() { invalidations_ = 0; }

private:
  TAlign align_ = alNone;
  int32_t invalidations_ = 0;
};
