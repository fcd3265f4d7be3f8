// What the pixel surface needs of the toolkit: the anti-aliased bitmap's
// pixel type, pictures read by the toolkit's readers, text rendering and
// copying a bitmap onto a canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
