// TPaintBox: a control that its owner paints itself, aligned inside its
// parent.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_timer.h"

class QImage;
class QWidget;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TPaintBox : public TControl {
public:
  explicit TPaintBox(TComponent* owner = nullptr);
  ~TPaintBox() override;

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
  void Invalidate();
  int32_t Invalidations() const { return invalidations_; }
  // The owner's painting; clears the requests. Aims Canvas at a new
  // transparent picture of the box's size and calls OnPaint.
  virtual void Paint();

  // Called by Paint; Canvas targets the new picture while it runs.
  TNotifyEvent OnPaint;
  // The paint canvas: its Target is the picture during OnPaint and nothing
  // otherwise.
  TCanvas& Canvas() { return canvas_; }
  // The picture of the last paint; nullptr before the first.
  const QImage* Picture() const;
  // The widget that shows the box while its parent is a windowed control or
  // a form: it paints through Paint and reports the mouse through
  // TControl's mouse events. nullptr otherwise.
  QWidget* Widget() const;
  void SetVisible(bool visible) override;

private:
  TAlign align_ = alNone;
  int32_t invalidations_ = 0;
  TCanvas canvas_;
  void attachWidget(TControl* parent);
  struct Impl;
  std::unique_ptr<Impl> d;
};
