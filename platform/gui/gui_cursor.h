// Cursor shapes and the screen cursor: the shape shown over every window of
// the program while it is set (the hourglass while the program is busy).
#pragma once

// crSizeNS and crSizeWE: the north-south and west-east sizing arrows;
// crHSplit a split between columns; crSizeNWSE and crSizeNESW the diagonal
// sizing arrows; crDrag the hand that moves what it holds.
enum TCursor { crDefault, crArrow, crHandPoint, crIBeam, crHourGlass, crSizeNS, crSizeWE,
               crHSplit, crSizeNWSE, crSizeNESW, crDrag };

namespace platform {
TCursor ScreenCursor();
// crDefault gives every control its own cursor back.
void SetScreenCursor(TCursor cursor);
// The toolkit's shape of a cursor (a Qt::CursorShape value), for the
// platform's own widgets.
int CursorShapeOf(TCursor cursor);
}  // namespace platform
