// APPBMP: the 32-bit pixel surface with alpha, and the lines, text, shapes,
// round shapes and mask strings drawn on it. Every drawing operation clips
// its loops to the surface before it starts, so coordinates far outside it
// cost no more than the surface.
//
// A pixel is four bytes: alpha, red, green, blue. A TColor32 ($AARRGGBB)
// enters a pixel with its bytes reversed (RGBX), through TOPIXELWORD, and
// comes back through FROMPIXELWORD; never store a TColor32 straight into a
// PColorArray word.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/appstreams.h"
#include "foundation/apptypes.h"
#include "platform/gui/gui_bitmap.h"

using TColor32 = uint32_t;

// For pixel byte k, the index of the TColor32 byte (from the least
// significant) that goes there.
inline constexpr std::array<int, 4> RGBX = {3, 2, 1, 0};

using PByteArray = uint8_t*;
using PColorArray = uint32_t*;  // whole pixel words, in pixel byte order
struct TPixel {
  uint8_t a, r, g, b;
};
using PPixelArray = TPixel*;

// The pixel word of a colour, and the colour of a pixel word.
uint32_t TOPIXELWORD(TColor32 colour);
TColor32 FROMPIXELWORD(uint32_t word);

TBGRAPixel TCOLOR322BGRAPIXEL(TColor32 colour);

// The top-left corner of a w x h object placed at (x, y) by a clock-position
// code; codes outside 0 to 12 centre it.
TPoint CLOCKCORNER(int32_t code, int32_t x, int32_t y, int32_t w, int32_t h);

// The run lengths of the mask-string body characters, by byte: 1 for every
// byte but the runs and repeats; the to-the-end characters "B", "e" and "y"
// hold 10000 and do not use it.
inline constexpr std::array<int32_t, 256> RunLengths = [] {
  std::array<int32_t, 256> t{};
  for (int32_t b = 0; b < 256; ++b) t[b] = 1;
  for (int32_t b = 32; b <= 63; ++b) t[b] = b - 31;  // transparent 1 to 32
  t[64] = 64;                                        // "@"
  t[65] = 128;                                       // "A"
  for (int32_t b = 67; b <= 98; ++b) t[b] = b - 66;  // opaque 1 to 32
  t[99] = 64;                                        // "c"
  t[100] = 128;                                      // "d"
  for (int32_t b = 102; b <= 117; ++b) t[b] = b - 101;  // repeats 1 to 16
  t[118] = 32;                                          // "v"
  t[119] = 64;                                          // "w"
  t[120] = 128;                                         // "x"
  t[66] = t[101] = t[121] = 10000;                      // "B", "e", "y"
  return t;
}();

class TScanLines;

struct TTextCacheEntry {
  std::string Text;
  std::unique_ptr<TScanLines> Surface;
};

class TScanLines {
public:
  // Wraps the bitmap without owning it; listed in LeakList until destroyed.
  explicit TScanLines(TBitmap* bitmap);
  // An owned 32-bit bitmap of the size, zero-filled.
  TScanLines(int32_t width, int32_t height);
  virtual ~TScanLines();
  TScanLines(const TScanLines&) = delete;
  TScanLines& operator=(const TScanLines&) = delete;

  // White text on black in the font; Text keeps the text.
  static std::unique_ptr<TScanLines> CREATEFROMTEXT(const std::string& text, const TFont& font);
  // Empty when the picture cannot be read (logged).
  static std::unique_ptr<TScanLines> CREATEFROMFILE(const std::string& fileName);
  static std::unique_ptr<TScanLines> CREATEFROMSTREAM(TStream& stream, const std::string& extension);

  bool IMPORTFILE(const std::string& fileName);
  bool IMPORTSTREAM(TStream& stream, const std::string& extension);

  void BEGINUPDATE();
  void ENDUPDATE();
  PByteArray GETLINE(int32_t row) const;
  PColorArray GETCOLOR(int32_t row) const;
  PPixelArray GETPIXELS(int32_t row) const;

  void COPYTOCANVAS(TCanvas& canvas);
  void COPYTOCANVAS(TCanvas& canvas, const TRect& destination, const TRect& source);
  void TRANSPARENT();
  void ALLWHITE();
  void FILLRECT(TColor32 colour);
  void FILLRECT(const TRect& rect, TColor32 colour);
  void FILLRECT(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 colour);

  void TRACKLEAK(const std::string& name);

  // Lines, text and shapes. Rectangles exclude their right column and
  // bottom row unless said otherwise; a colour of alpha 0 draws nothing.
  void RECTANGLE(const TRect& rect, int32_t width, TColor32 border, TColor32 fill);
  // Vertical and horizontal lines are fills that exclude the higher end;
  // others are LINE1. Answers the end points as given.
  TRect LINE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 colour);
  TRect LINE(const TPoint& p1, const TPoint& p2, TColor32 colour);
  // Anti-aliased line that includes both end points.
  void LINE1(double x1, double y1, double x2, double y2, TColor32 colour);
  // The text in the canvas font, its box placed at the point by the clock
  // code; answers the box, unclipped.
  TRect TEXTOUT(const TPoint& point, int32_t code, const std::string& text, TColor32 colour,
                bool useCache, bool measureOnly);
  void SETFONTSIZE(int32_t size);
  void CLEARCACHE();
  // Even-odd filled polygon with an outline; answers its clipped bounding box.
  TRect POLY(const std::vector<TPoint>& points, TColor32 border, TColor32 fill);
  // Answers the last outline segment (start and end points).
  TRect CORNER(const TPoint& point, int32_t code, int32_t size, TColor32 border, TColor32 fill);
  // A triangle inscribed in the closed rectangle.
  void TRIANGLE(const TRect& rect, int32_t code, TColor32 border, TColor32 fill);
  TRect CROSS(const TPoint& point, int32_t passes, int32_t size, TColor32 border, TColor32 fill);
  // Answers the horizontal bar.
  TRect PLUSMINUS(bool plus, const TPoint& point, int32_t borderWidth, int32_t size,
                  TColor32 border, TColor32 fill);
  // Covers the rectangle with copies of the source's Clip area.
  void TILE(const TRect& rect, const TScanLines& source);
  // A grey veil: the colours mapped into low..high, percent of the way to grey.
  void GRAYSCALE(const TRect& rect, int32_t percent, int32_t low, int32_t high);

  // Round shapes. A filled disc of the radius.
  void CIRCLE(const TPoint& centre, double radius, TColor32 colour);
  // A ring: a disc of the radius whose outer band of the border's width is in
  // the border colour, the inside in the fill; the border colour's alpha
  // governs the whole ring. A border below 0.1 draws the disc in the fill.
  void CIRCLE(const TPoint& centre, double border, double radius, TColor32 borderColour,
              TColor32 fill);

  // The filled hull of the circles (x1, y1, r1) and (x2, y2, r2) with an
  // anti-aliased border of the width; with stripes s > 0 every row y with
  // y mod (s + 1) = s stays empty. Rows more than 40 above or 300 below the
  // upper centre are not drawn.
  void OVALOID(int32_t x1, int32_t y1, int32_t r1, int32_t x2, int32_t y2, int32_t r2,
               TColor32 border, TColor32 fill, uint8_t borderWidth, uint8_t stripes);
  // A rounded rectangle inside the rectangle, corner radius max(radius,
  // border width), with a border band and, for a shadow of 2 or more, a soft
  // shadow of that width outside it.
  void RECTOID(const TRect& rect, int32_t radius, int32_t borderWidth, int32_t shadow,
               TColor32 border, TColor32 fill);

  // Paints the mask string (bytes; 128 to 254 occur) in the colour at the
  // point, scaled by alpha (0 to 255). Anchor: a clock code 0 to 12 places the
  // W x H box by the point, -1 puts the hot-spot on it, any other value the
  // top-left corner. Answers the box, clipped or not; alpha 0 paints nothing
  // but answers it too.
  TRect PAINTMASKSTRING(std::string_view mask, TColor32 colour, const TPoint& point,
                        int32_t anchor, int32_t alpha);
  // The decoder behind it, one pass over the string.
  TRect PAINTMASKSTRINGX(std::string_view mask, TColor32 colour, const TPoint& point,
                         int32_t anchor, int32_t alpha);

  int32_t Width() const { return Bounds.Right; }
  int32_t Height() const { return Bounds.Bottom; }

  TBitmap* Bitmap = nullptr;
  TRect Bounds;
  TRect Clip;
  bool OwnsBitmap = false;
  std::unique_ptr<std::vector<TTextCacheEntry>> TextCache;
  std::string Text;
  std::vector<uint8_t*> Rows;

private:
  TScanLines() = default;
  bool importPicture(TPicture& picture);
  void plot(double u, double v, double brightness, bool steep, TColor32 colour);
  void span(int32_t row, int32_t x1, int32_t x2, uint32_t word);
  void lineWide(int64_t x1, int64_t y1, int64_t x2, int64_t y2, TColor32 colour);
};

// The surfaces that wrap a caller's bitmap, by name.
struct TLeakEntry {
  std::string Name;
  TScanLines* Surface;
};
extern std::unique_ptr<std::vector<TLeakEntry>> LeakList;

// Unit start and end. APPBMP_DONE writes the names still listed to
// "_leaks.txt" in the program's folder and opens it; with none listed it
// writes nothing.
void APPBMP_INIT();
void APPBMP_DONE();
