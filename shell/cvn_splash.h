// The splash shown while the program starts; the window itself arrives with
// the main window, until then there is none.
#pragma once

#include <string>

// Whether a splash exists and is visible.
bool ISSPLASHING();
// Shows the text on the splash when there is one.
void SPLASH(const std::string& text);
