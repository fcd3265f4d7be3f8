// The toolkit's drawing of texts in their own direction (inside the
// platform layer only; gui_textdirection.h says which direction).
#pragma once

class QApplication;
class QAbstractItemView;

namespace platform {

// Puts the application's style under one that lays out every text of a
// label, button, choice, frame title, list cell, header and menu item in its
// own direction, where it stands today: nothing is mirrored.
void InstallTextDirectionStyle(QApplication* app);

// A list whose cells the style does not draw itself (a style sheet rule for
// its items) lays out their texts so as well.
void UseTextDirectionCells(QAbstractItemView* view);

}  // namespace platform
