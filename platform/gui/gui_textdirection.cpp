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
  return !strongLeft && RightToLeftInterface();
}

bool IsRightToLeftText(const std::string& text) { return IsRightToLeftText(QString::fromUtf8(text)); }

}  // namespace platform
