// Pictures: a bitmap and a PNG picture, decoded from bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QImage;
class TCanvas;

class TGraphic {
public:
  TGraphic();
  virtual ~TGraphic();
  // Decodes the bytes (BMP, PNG, JPEG or GIF, whatever they hold); false
  // when they are no picture, which leaves the picture empty.
  bool LoadFromBytes(std::string_view bytes);
  bool Empty() const;
  int32_t Width() const;
  int32_t Height() const;
  // The decoded picture, 32-bit ARGB.
  const QImage& Image() const;

  // Keeps the rectangle (right and bottom exclusive) of the picture, moved to
  // its top left corner; nothing when the rectangle is empty.
  void Crop(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // A filled disc of the radius around (x, y), outlined with a solid 1-pixel
  // pen, not antialiased. Colours are $00BBGGRR.
  void DrawDisc(int32_t x, int32_t y, int32_t radius, int32_t fill, int32_t outline);
  // The width and height of text in the font (name, points, no style).
  static void TextExtent(const std::string& text, const std::string& fontName, int32_t size,
                         int32_t& width, int32_t& height);
  // Writes text without background, its top left corner at (x, y).
  void DrawText(int32_t x, int32_t y, const std::string& text, const std::string& fontName,
                int32_t size, int32_t color);
  // The picture encoded as "PNG" (our writer, gui_pngwrite.h: RGBA, or RGB
  // for a picture without alpha), "BMP" (the toolkit's writer: 24 bits, no
  // alpha) or "BMP32" (32 bits with alpha, a BITMAPV5 header, BI_RGB,
  // bottom-up); empty when it cannot be.
  std::string SaveToBytes(const char* format) const;
  // The same with a quality, 0 to 100 (-1 the writer's default); for "PNG"
  // a higher quality compresses less and sooner (80 and above: zlib level 1
  // with runs only).
  std::string SaveToBytes(const char* format, int32_t quality) const;

protected:
  QImage& MutableImage() { return *image_; }

private:
  std::unique_ptr<QImage> image_;
};

// A bitmap that the program draws on. At 32 bits per pixel it has a row
// buffer of its own, open between BeginUpdate and EndUpdate, in which each
// pixel is the four bytes alpha, red, green, blue; EndUpdate writes the rows
// back into the picture, so the canvas, the screen and streams see them.
// Declared here, made in gui_bitmap.cpp.
class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // 32 for a picture with an alpha channel, 24 for one without, fewer for
  // palette and grey pictures; 0 when empty. A bitmap made by SetSize is 32.
  int32_t PixelFormatBits() const;
  // A new 32-bit picture of the size, every byte 0. Open rows stay as they
  // were until EndUpdate.
  void SetSize(int32_t width, int32_t height);
  // Loads a picture file (any format the readers know); false leaves the
  // bitmap empty.
  bool LoadFromFile(const std::string& fileName);
  // Loads bytes of a picture; false leaves the bitmap empty.
  bool LoadFromBytesAs(std::string_view bytes, const std::string& extension);

  // Nested calls count; the rows are filled by the first and written back
  // by the last.
  void BeginUpdate();
  void EndUpdate();
  // The row's bytes while an update is open (nil otherwise or out of range).
  uint8_t* ScanLine(int32_t row);

  // The canvas that paints on this bitmap.
  TCanvas& Canvas();

private:
  bool adopt(const QImage& img, bool decoded);
  struct Impl;
  std::unique_ptr<Impl> d;
};
class TPortableNetworkGraphic : public TGraphic {};
