// APPGRAPHICS: small drawing routines on the toolkit's canvas: the arrow
// triangles of sliders and spinners, text placed by a clock-position code,
// saving a bitmap as PNG, the fill colours of SVG text and the corners of a
// thick line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/apptypes.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_screen.h"

// A filled triangle in the canvas's pen and brush inside R, pointing up
// (code 0 or 12), right (3), down (6) or left (9), every x moved right by
// offset; other codes draw nothing.
void DRAWTRIANGLE(TCanvas& canvas, const TRect& R, int32_t code, int32_t offset);

// The canvas's text width and height of the (UTF-8) text.
TPoint TEXTSIZEW(TCanvas& canvas, const std::string& text);

// Draws the text with the canvas's font and brush, its box placed at (x, y)
// by the clock-position code (codes outside 0 to 12 centre it); answers
// (left, top, left + w + 1, top + h). An empty text draws nothing and
// answers (x, y, x, y).
TRect TEXTOUTW(TCanvas& canvas, int32_t x, int32_t y, const std::string& text, int32_t code);

// Saves a copy of the bitmap as a PNG file; false (logged) when the picture
// cannot be encoded or the file not written.
bool BMP2PNG(const TBitmap& bitmap, const std::string& fileName);

// The SVG text with the values of its fill attributes (written ' fill="')
// replaced by the colour as "#RRGGBB": a value of 7 characters in place,
// one of 3 to 29 characters replaced; others, style attributes and single
// quotes stay.
std::string PATCHSVGFILL(std::string_view svg, TColor colour);

// The four corners of the band of half-width width div 2 around the segment
// from A to B, in order round the band.
void LINETOPOLY(const TPoint& A, const TPoint& B, int32_t width, TPoint& P1, TPoint& P2,
                TPoint& P3, TPoint& P4);

class TImageList;

// Draws image index of the list into R of the canvas: the image's pixels
// of the colour from (alpha not 0) take the colour to, then every visible
// pixel is tinted by amount (0 to 255) towards tint, and the result is
// resampled smoothly to R's size and blended over R. Colours are TColor.
void DRAWBGRA(TCanvas& canvas, const TRect& R, TColor from, TColor to, int32_t amount,
              TColor tint, const TImageList& list, int32_t index);
