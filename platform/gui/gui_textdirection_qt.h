// The base direction of a text for the toolkit's text drawing (inside the
// platform layer only).
#pragma once

#include <QString>
#include <Qt>

namespace platform {

bool IsRightToLeftText(const QString& text);
inline Qt::LayoutDirection TextDirectionOf(const QString& text) {
  return IsRightToLeftText(text) ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace platform
