// Checks on painted pictures shared by the painted controls' tests.
#pragma once

#include <QImage>

namespace cvntest {

// Whether no pixel of the picture has been painted (all fully transparent).
inline bool Blank(const QImage& p) {
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (qAlpha(p.pixel(x, y)) != 0) return false;
  return true;
}

}  // namespace cvntest
