// The loading panel: a small caption, "... loading page ...", at the top of
// the main window while a page is being made after start-up, driven by a
// nesting counter that never goes below 0.
//
// Main thread only. Showing the panel for the first time lets the waiting
// messages run.
#pragma once

#include <cstdint>

class TPanel;

// Adds delta to the counter (never below 0), shows or removes the panel and
// answers the new count. While the program starts it only counts.
int32_t CVNLOADING(int32_t delta);
// The panel, or nullptr while there is none.
TPanel* LOADINGPANEL();
