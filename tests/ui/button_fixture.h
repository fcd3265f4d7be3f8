// What the graphic-button tests share: image lists whose glyphs are told
// apart by their number of black bars, a pointer that the test places, and
// pictures of painted controls.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cstdint>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_imagelist.h"
#include "platform/gui/gui_screen.h"
#include "tests/support/image_compare.h"

namespace cvntest {

// Glyph i has i + 1 black vertical bars, 2 units wide with gaps of 3,
// from x = 2 units (bars past the edge are cut), on a transparent ground.
inline void MakeBarGlyphs(TImageList& list, int32_t size, int32_t count, int32_t unit = 1) {
  list.SetSize(size, size);
  for (int32_t i = 0; i < count; ++i) {
    TBitmap b;
    b.SetSize(size, size);
    b.Canvas().Brush.Color = 0x000000;
    for (int32_t k = 0; k <= i; ++k)
      b.Canvas().FillRect({unit * (2 + 5 * k), 2, unit * (4 + 5 * k), size - 2});
    list.Add(b);
  }
}

// The runs of dark pixels (every channel below 100) along row y from x0 to
// x1 (exclusive).
inline int CountBars(const QImage& img, int y, int x0, int x1) {
  int runs = 0;
  bool inRun = false;
  for (int x = x0; x < x1; ++x) {
    const QRgb p = img.pixel(x, y);
    const bool dark = qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100;
    if (dark && !inRun) ++runs;
    inRun = dark;
  }
  return runs;
}

// The control as it paints itself now.
inline QImage Picture(TControl& c) {
  return c.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pointer stays where the test puts it (far off at first).
class FakePointer {
public:
  FakePointer() {
    platform::SetCursorPosForTests([this](TPoint& p) {
      p = at;
      return true;
    });
  }
  ~FakePointer() { platform::SetCursorPosForTests(nullptr); }
  // Over the control's client point.
  void Over(const TControl& c, TPoint p = {2, 2}) { at = c.ClientToScreen(p); }
  void Away() { at = {-30000, -30000}; }
  TPoint at{-30000, -30000};
};

// Captions are drawn in the machine's fonts: up to 3 % of the pixels may
// differ by any amount.
inline const ImageTolerance kTextTolerance{0, 0.03};

}  // namespace cvntest
