/*
 * Decides whether a text is laid out from right to left and adds the marks that keep Latin
 * punctuation in place. The decision scans for strong letters and falls back on one process-wide
 * interface flag, so the same text can get another answer once the flag changes.
 * WithDirectionMarks builds on that decision.
 */
#include "platform/gui/gui_textdirection.h"

#include <atomic>

#include <QList>

#include "platform/gui/gui_textdirection_qt.h"

namespace platform {
namespace {

std::atomic<bool> rightToLeftInterface{false};

}  // namespace

void SetRightToLeftInterface(bool rightToLeft) { rightToLeftInterface = rightToLeft; }
bool RightToLeftInterface() { return rightToLeftInterface; }

bool IsRightToLeftText(const QString& text) {
  bool strongLeft = false;
  // Whole code points are needed, since letters outside the basic plane take two QChars.
  for (const char32_t cp : text.toUcs4()) {
    switch (QChar::direction(cp)) {
      case QChar::DirR:
      case QChar::DirAL:
        // The first strong letter, or one after a Latin start in a
        // right-to-left interface.
        return !strongLeft || RightToLeftInterface();
      case QChar::DirL:
        if (!RightToLeftInterface()) return false;
        strongLeft = true;
        break;
      default:
        break;
    }
  }
  // With the flag set, "3.0" ends here as true, but "abc" as false because strongLeft is set.
  return !strongLeft && RightToLeftInterface();
}

bool IsRightToLeftText(const std::string& text) { return IsRightToLeftText(QString::fromUtf8(text)); }

QString WithDirectionMarks(const QString& text) {
  if (!IsRightToLeftText(text)) return text;
  const auto closing = [](QChar c) { return c == u')' || c == u']' || c == u'}'; };
  const auto punctuation = [](QChar c) {
    return c == u'.' || c == u',' || c == u':' || c == u';' || c == u'!' || c == u'?';
  };
  QString out;
  out.reserve(text.size() + 4);
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (closing(text[i]) && i > 0 && punctuation(text[i - 1])) {
      qsizetype k = i - 1;
      while (k > 0 && punctuation(text[k - 1])) --k;
      // In "(A.I.)" the bracket is at i = 5 and k stops at 4; text[3] is the Latin I, so the mark
      // goes in before the bracket.
      if (k > 0 && text[k - 1].direction() == QChar::DirL) out += QChar(0x200E);
    }
    out += text[i];
  }
  return out;
}

}  // namespace platform
