// The loading counter: above 0 while pages are being made; the loading
// panel that shows it arrives with the main window.
#pragma once

#include <cstdint>

// Adds delta, never going below 0, and answers the new count.
int32_t CVNLOADING(int32_t delta);
