// What the pixel surface needs of the toolkit: the anti-aliased bitmap's
// pixel type, pictures read by the toolkit's readers, text rendering and
// copying a bitmap onto a canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_screen.h"

// A pixel of the anti-aliased bitmap: the bytes red, green, blue, alpha.
struct TBGRAPixel {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0;
  // From the four bytes of a $AARRGGBB colour, least significant first:
  // red from byte 2, green from byte 1, blue from byte 0, alpha from byte 3.
  static TBGRAPixel FROMTCOLOR32(const uint8_t bytes[4]);
  friend bool operator==(const TBGRAPixel&, const TBGRAPixel&) = default;
};

// A point with real coordinates.
struct TPointF {
  double x = 0;
  double y = 0;
};

// The anti-aliased 32-bit bitmap: transparent when made, drawn with real
// coordinates. Coordinates are pixel-centred: (x, y) is the centre of pixel
// (x, y), so pixel x covers x - 0.5 to x + 0.5. Filled shapes have no outline;
// the outlined ones stroke the outline centred on the shape's edge.
class TBGRABitmap {
public:
  TBGRABitmap(int32_t width, int32_t height);
  ~TBGRABitmap();
  TBGRABitmap(const TBGRABitmap&) = delete;
  TBGRABitmap& operator=(const TBGRABitmap&) = delete;

  int32_t Width() const;
  int32_t Height() const;
  // Transparent black outside the bitmap.
  TBGRAPixel GetPixel(int32_t x, int32_t y) const;
  // Every pixel becomes the colour, alpha included.
  void Fill(TBGRAPixel colour);

  void FillRectAntialias(double x1, double y1, double x2, double y2, TBGRAPixel colour);
  // Corner radii rx across and ry down; an outline of the width in pen (none
  // for a width of 0 or less), the inside in fill.
  void RoundRectAntialias(double x1, double y1, double x2, double y2, double rx, double ry,
                          TBGRAPixel pen, double penWidth, TBGRAPixel fill);
  void EllipseAntialias(double x, double y, double rx, double ry, TBGRAPixel pen, double penWidth,
                        TBGRAPixel fill);
  // The part of the ellipse between the angles (radians, counter-clockwise
  // from the right), closed by the chord between its ends; from -pi/2 to pi/2
  // is the right half.
  void FillChordAntialias(double x, double y, double rx, double ry, double startAngle,
                                  double endAngle, TBGRAPixel colour);
  // The sector of the ellipse between the angles (as for the chord), closed
  // through the centre.
  void FillPieAntialias(double x, double y, double rx, double ry, double startAngle,
                        double endAngle, TBGRAPixel colour);
  // Even-odd filled polygon.
  void FillPolyAntialias(const std::vector<TPointF>& points, TBGRAPixel colour);
  // A line of the width with round ends.
  void DrawLineAntialias(double x1, double y1, double x2, double y2, TBGRAPixel colour,
                         double width);

  // Blends the bitmap onto the canvas's picture with its top-left corner at
  // (x, y); nothing for a canvas without a picture.
  void Draw(TCanvas& canvas, int32_t x, int32_t y) const;
  // The pixels, 32-bit ARGB (premultiplied by nothing).
  const QImage& Image() const;

  // ---- pixels, pictures and SVG documents (gui_bitmap_svg.cpp)
  // Row y as $AARRGGBB words, changed in place; nullptr outside the bitmap.
  uint32_t* ScanLine(int32_t y);
  // The picture with its top-left corner at (x, y), blended over the
  // bitmap or (blend false) replacing its pixels.
  void PutImage(int32_t x, int32_t y, const TGraphic& picture, bool blend);
  void PutImage(int32_t x, int32_t y, const QImage& picture, bool blend);
  // Copies the bitmap onto the canvas's picture with its top-left corner at
  // (x, y), its pixels replacing those under it (no blending).
  void CopyToCanvas(TCanvas& canvas, int32_t x, int32_t y) const;
  // A copy resampled smoothly to the size (every source pixel counts).
  std::unique_ptr<TBGRABitmap> Resample(int32_t width, int32_t height) const;
  // Reads the SVG document and draws it anti-aliased into the rectangle
  // (x1, y1) to (x2, y2), scaled with its aspect kept and centred; false,
  // with nothing drawn, when the text is no readable SVG document.
  bool DrawSvg(std::string_view svg, double x1, double y1, double x2, double y2);

private:
  std::unique_ptr<QImage> image_;
};

// A picture read by the toolkit's readers, by file name or from bytes with
// the extension (".png", ".jpg" and so on) naming the format.
class TPicture {
public:
  bool LoadFromFile(const std::string& fileName);
  bool LoadFromBytes(std::string_view bytes, const std::string& extension);
  int32_t Width() const { return Bitmap.Width(); }
  int32_t Height() const { return Bitmap.Height(); }
  // The picture as a bitmap; its PixelFormatBits tell the format it was
  // stored in.
  TBitmap Bitmap;
};

namespace platform {

// Makes bitmap the text in white on black, as wide and high as the font's
// metrics give, drawn with grey anti-aliasing (the glyph coverage is the
// same in all three colour bytes).
void RenderText(TBitmap& bitmap, const std::string& text, const TFont& font);

// Copies the source rectangle of the bitmap into the destination rectangle
// of the canvas's picture, scaled when the sizes differ; the target takes the
// colour and alpha bytes unchanged. Nothing happens for a canvas without a
// picture.
void CopyToCanvas(TCanvas& canvas, const TBitmap& bitmap, const TRect& destination,
                  const TRect& source);

}  // namespace platform
