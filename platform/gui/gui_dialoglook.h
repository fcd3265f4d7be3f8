// The look of the boxes the program shows over its window: message boxes,
// input boxes and the file chooser take the theme's colours (as the menus
// do) and the interface's text size (as the rest of the window does), and
// read from the right in a right-to-left interface language.
#pragma once

#include <cstdint>

namespace platform {

// The boxes' colours, each a colour of the program ($00BBGGRR): the ground
// and its text, the ground and text of their fields and lists, their
// buttons, a selected row or selected text, and the text of what is off.
struct TDialogColors {
  uint32_t Ground = 0, Text = 0;
  uint32_t FieldGround = 0, FieldText = 0;
  uint32_t ButtonGround = 0, ButtonText = 0;
  uint32_t SelectedGround = 0, SelectedText = 0;
  uint32_t OffText = 0;
};
// Boxes made from now on take these colours.
void SetDialogColors(const TDialogColors& colors);
// Boxes made from now on take the toolkit's own colours again.
void ResetDialogColors();
// Whether boxes take colours of the program's (SetDialogColors).
bool DialogColorsSet();

// Boxes made from now on show their texts at this point size; 0 gives the
// toolkit's own size.
void SetDialogFontSize(int32_t points);
int32_t DialogFontSize();

}  // namespace platform
