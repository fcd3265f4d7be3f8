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
// The text as it is drawn in its direction: in a right-to-left text, a
// Latin word's closing punctuation just before a closing bracket stays with
// the word ("(A.I.)", not "(.A.I)"): a left-to-right mark, which has no
// width, goes between them. A left-to-right text is answered as it is.
QString WithDirectionMarks(const QString& text);

}  // namespace platform
