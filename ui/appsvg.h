// APPSVG: SVG icons drawn into a rectangle of a canvas.
#pragma once

#include <string_view>

#include "foundation/apptypes.h"
#include "platform/gui/gui_screen.h"

// Draws the SVG text, its fill colours made the fill colour, into R of the
// canvas, scaled with its aspect kept and centred, over the background (an
// opaque colour; clDefault keeps the canvas's pixels under R), and answers
// R. A text that does not begin with "<" draws nothing; an unreadable SVG
// draws nothing and logs one warning per text.
TRect DRAWSVG(std::string_view svg, TCanvas& canvas, const TRect& R, TColor background,
              TColor fill);
