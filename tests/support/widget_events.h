// Synthetic mouse and wheel events for the tests of painted controls, sent
// straight to a widget (no window system, no timing of the toolkit's own).
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QWheelEvent>
#include <QWidget>

namespace cvntest {

inline void SendMouse(QWidget* w, QEvent::Type type, int x, int y,
                      Qt::KeyboardModifiers mods = Qt::NoModifier,
                      Qt::MouseButton button = Qt::LeftButton) {
  const QPointF local(x, y);
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
  QMouseEvent e(type, local, w->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button,
                held, mods);
  QCoreApplication::sendEvent(w, &e);
}

inline void Press(QWidget* w, int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  SendMouse(w, QEvent::MouseButtonPress, x, y, mods);
}
inline void Release(QWidget* w, int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  SendMouse(w, QEvent::MouseButtonRelease, x, y, mods);
}
inline void Click(QWidget* w, int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Press(w, x, y, mods);
  Release(w, x, y, mods);
}
// The second press of a double click and its release.
inline void DoubleClick(QWidget* w, int x, int y) {
  SendMouse(w, QEvent::MouseButtonDblClick, x, y);
  Release(w, x, y);
}
inline void Move(QWidget* w, int x, int y) { SendMouse(w, QEvent::MouseMove, x, y); }
inline void Leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w, &e);
}
// One wheel notch of the vertical delta (120 away from the user).
inline void Wheel(QWidget* w, int x, int y, int delta) {
  const QPointF local(x, y);
  QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace cvntest
