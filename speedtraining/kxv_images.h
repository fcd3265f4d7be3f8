// KXV_IMAGES: the speed trainer's painted pictures, served to the HTML views
// as "paint:kxv." + request through the painter registered as "kxv": the
// bars of the current exercise (tablature and optional staff), the
// five-class speed profile, a single profile column and the progress chart
// with its hover. Every picture leaves as PNG. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/appbmp.h"

class TKxvTune;
class TStream;
class TXMLNode;

namespace kxv_images {

// The registered painter: request is the text after "paint:kxv."; from the
// first "#" on it is ignored. An unknown request writes nothing.
void PAINTER(const std::string& request, TStream& stream);

// One bar of THETUNE for the request "Bar:" + bar + ";" + flags; nullptr
// without THETUNE, and for a bar wider than 4096 (logged). Records the
// sizes in the exercise's cache.
std::unique_ptr<TBitmap> PAINTBAR(const std::string& request);
// The width of the picture PAINTBAR paints for a bar of the tune, found
// without painting it (4097 for a bar too wide to paint).
int32_t BARWIDTH(const TKxvTune& tune, int32_t bar);
// The width of the tune's score table with rows of rowBars bars (at least
// one): each column as wide as its widest bar, and the theme's padding
// cells at both ends of a row.
int32_t SCORETABLEWIDTH(const TKxvTune& tune, int32_t rowBars);
// The five-class profile of the values (10 speeds, column width, height;
// "H" and "V" ask for grid and separator lines); nullptr for a side outside
// 1..4096 (logged).
std::unique_ptr<TBitmap> PAINTPROFILE5(const std::string& values);
// One profile column, rows for 200 down to 30 bpm; style 1 labelled, 2 small.
std::unique_ptr<TBitmap> PAINTPROFILE2(int32_t width, int32_t rowHeight, int32_t green,
                                       int32_t yellow, int32_t limit, int32_t style);
// The progress chart of the node; nullptr for a side outside 1..4096
// (logged). Rebuilds the node's "~metrics".
std::unique_ptr<TBitmap> PAINTPROGRESSCHART(TXMLNode* node);
// The chart point under (x, y) into the node's "~hover", with "changed"
// when it differs from the one before.
void HOVERPROGRESSCHART(TXMLNode* node, int32_t x, int32_t y);

// The built-in 5 x 7 digit font of the pictures.
void PAINTNUMBERTOPRIGHT(TScanLines& canvas, int32_t number, int32_t x, int32_t y, TColor32 colour);
void PAINTNUMBERTOPLEFT(TScanLines& canvas, int32_t number, int32_t x, int32_t y, TColor32 colour);
int32_t PAINTNUMBERWIDTH(int32_t number);

// Answers whether a chart node named by a "progress_chart=" handle may be
// painted: the speed profile installs it and accepts only the nodes it
// offers (its chart and its demo charts). Without it no chart is painted.
void SETCHARTNODECHECK(std::function<bool(TXMLNode*)> check);

}  // namespace kxv_images

// Unit start and end: the painter "kxv" registered with the image service,
// and removed again.
void KXV_IMAGES_INIT();
void KXV_IMAGES_DONE();
