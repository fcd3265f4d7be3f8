// The direction in which a text is read. Every text the program draws (a
// painted control's text, a label, a button, a list cell, a piece of a page)
// is laid out with the base direction its reader expects: a text in Arabic
// or Hebrew from right to left, so that the colon of "السمة:" and the
// brackets, stops and numbers at its ends stand where that reader meets
// them; a Latin name inside keeps its own order. The window and its pages
// themselves are not mirrored: controls keep their places in every language.
#pragma once

#include <string>

namespace platform {

// Whether the interface language is written from right to left. The
// string store sets it with the language; a text without letters of its
// own ("3.0", "–") takes the interface's direction.
void SetRightToLeftInterface(bool rightToLeft);
bool RightToLeftInterface();

// True when the UTF-8 text is laid out from right to left: its first letter
// of a strong direction is Arabic, Hebrew or another right-to-left script;
// or it holds such a letter and the interface is right to left (an Arabic
// sentence that opens with a Latin name); or it holds no letter of a strong
// direction and the interface is right to left.
bool IsRightToLeftText(const std::string& text);

}  // namespace platform
