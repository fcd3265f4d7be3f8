// Pictures: a bitmap and a PNG picture, decoded from bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QImage;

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

private:
  std::unique_ptr<QImage> image_;
};

class TBitmap : public TGraphic {};
class TPortableNetworkGraphic : public TGraphic {};
