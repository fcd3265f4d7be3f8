/*
 * Keeps the program's one screen cursor in screenCursor and shows it through Qt as at most one
 * override cursor, which a change of shape replaces.
 */
#include "platform/gui/gui_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

namespace {
TCursor screenCursor = crDefault;

Qt::CursorShape Shape(TCursor c) {
  switch (c) {
    case crHandPoint: return Qt::PointingHandCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crDrag: return Qt::DragMoveCursor;
    default: return Qt::ArrowCursor;
  }
}
}  // namespace

TCursor ScreenCursor() { return screenCursor; }

int CursorShapeOf(TCursor cursor) { return static_cast<int>(Shape(cursor)); }

void SetScreenCursor(TCursor cursor) {
  if (cursor == screenCursor) return;
  // Taken before the new value is stored. From crDefault to crHourGlass pushes an override, on to
  // crDrag changes it, and back to crDefault pops it; pushing every time would leave old shapes on
  // Qt's stack.
  const bool hadOverride = screenCursor != crDefault;
  screenCursor = cursor;
  if (!QGuiApplication::instance()) return;
  if (cursor == crDefault) {
    if (hadOverride) QGuiApplication::restoreOverrideCursor();
  } else if (hadOverride) {
    QGuiApplication::changeOverrideCursor(QCursor(Shape(cursor)));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(Shape(cursor)));
  }
}

}  // namespace platform
