// Inside platform/: letting go of a widget's signals before its control is
// freed.
#pragma once

#include <QObject>

namespace platform {

// Drops the connections a control made from its widget's signals to its own
// handlers (a handler without a receiver has the widget itself as its
// receiver), so that the widget's end calls none of them. The toolkit's own
// connections stay: a style sheet hears through its own that the widget is
// gone, and forgets it; with them dropped it would keep the freed widget and
// reach it at the next style sheet (a theme switch).
inline void DropOwnConnections(QObject* widget) {
  if (widget) QObject::disconnect(widget, nullptr, widget, nullptr);
}

}  // namespace platform
