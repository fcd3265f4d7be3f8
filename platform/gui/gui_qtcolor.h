// The program's colours (0x00BBGGRR) as the toolkit's, and the contrast of
// two colours as WCAG reckons it (relative luminance, a ratio from 1 to
// 21), for the controls that keep a colour readable on their ground.
#pragma once

#include <QColor>

#include <cmath>
#include <cstdint>
#include <utility>

namespace platform {

inline QColor QtColor(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

inline double RelativeLuminance(const QColor& c) {
  auto channel = [](int v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double ContrastRatio(const QColor& a, const QColor& b) {
  double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

}  // namespace platform
