// Cursor shapes and the screen cursor: the shape shown over every window of
// the program while it is set (the hourglass while the program is busy).
#pragma once

enum TCursor { crDefault, crArrow, crHandPoint, crIBeam, crHourGlass };

namespace platform {
TCursor ScreenCursor();
// crDefault gives every control its own cursor back.
void SetScreenCursor(TCursor cursor);
}  // namespace platform
