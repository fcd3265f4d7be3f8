/*
 * Holds the pictures of a list as ARGB32 images that all have the list's width and height. Adding
 * copies a picture onto a transparent image of that size, so drawing and saving can rely on equal
 * sizes. Saving lays the images side by side in one strip and encodes it as PNG after a
 * twelve-byte header; loading checks the header and cuts the strip apart at the same offsets.
 */
#include "platform/gui/gui_imagelist.h"

#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_screen.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The largest side and image count that a list's data may give.
constexpr int32_t kMaxSide = 4096;
constexpr int32_t kMaxCount = 4096;
// 67,108,864 pixels, or 256 MiB at four bytes each. The side and count limits alone would let a
// header ask for 2^36 pixels.
constexpr int64_t kMaxStripPixels = 64ll * 1024 * 1024;

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The caller makes sure that four bytes follow at. A value from 2^31 up comes out negative, which
// LoadData's range checks refuse.
int32_t get32(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// Copies the pixels of src (ARGB32) into dst (ARGB32) at (dx, 0), as they
// are: no blending, so that partly transparent pixels keep every byte.
void blit(const QImage& src, QImage& dst, int32_t dx) {
  // Clips to what dst has left right of dx: a picture 20 wide put into an image 16 wide at 0
  // copies 16 pixels a row.
  const int32_t w = std::min(src.width(), dst.width() - dx);
  const int32_t h = std::min(src.height(), dst.height());
  if (w <= 0 || h <= 0 || dx < 0) return;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(dst.scanLine(y) + size_t(dx) * 4, src.constScanLine(y), size_t(w) * 4);
}

}  // namespace

struct TImageList::Impl {
  std::vector<QImage> images;
};

TImageList::TImageList(TComponent* owner) : TComponent(owner), d(std::make_unique<Impl>()) {}
TImageList::~TImageList() = default;

int32_t TImageList::Count() const { return static_cast<int32_t>(d->images.size()); }

void TImageList::SetSize(int32_t width, int32_t height) {
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
  // Images of the old size cannot stay: SaveData places each one at a multiple of width_.
  d->images.clear();
}

int32_t TImageList::Add(const TGraphic& image) { return add(image.Image()); }
int32_t TImageList::Add(const TBGRABitmap& image) { return add(image.Image()); }

int32_t TImageList::add(const QImage& image) {
  QImage img(width_, height_, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so the part that a smaller picture leaves uncovered must be
  // cleared. A null picture still takes an index, as a fully transparent image.
  img.fill(0);
  if (!image.isNull()) blit(image.convertToFormat(QImage::Format_ARGB32), img, 0);
  d->images.push_back(img);
  return Count() - 1;
}

void TImageList::Clear() { d->images.clear(); }

void TImageList::Draw(TBGRABitmap& dest, int32_t x, int32_t y, int32_t index, bool blend) const {
  if (index >= 0 && index < Count())
    dest.PutImage(x, y, d->images[static_cast<size_t>(index)], blend);
}

bool TImageList::GetBitmap(int32_t index, TBitmap& dest) const {
  if (index < 0 || index >= Count()) return false;
  dest.SetSize(width_, height_);
  blit(d->images[static_cast<size_t>(index)], *dest.Canvas().Target, 0);
  return true;
}

std::string TImageList::SaveData() const {
  std::string out;
  put32(out, static_cast<uint32_t>(width_));
  put32(out, static_cast<uint32_t>(height_));
  put32(out, static_cast<uint32_t>(Count()));
  if (d->images.empty()) return out;
  QImage strip(width_ * Count(), height_, QImage::Format_ARGB32);
  strip.fill(0);
  for (int32_t i = 0; i < Count(); ++i) blit(d->images[static_cast<size_t>(i)], strip, i * width_);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // A failed encoding gives no bytes at all, while an empty list gives its twelve header bytes.
  if (!strip.save(&buffer, "PNG")) return std::string();
  out.append(png.constData(), static_cast<size_t>(png.size()));
  return out;
}

bool TImageList::LoadData(std::string_view data) {
  // Emptied before any check, so every refusal leaves an empty list; width_ and height_ change
  // only on success.
  d->images.clear();
  if (data.size() < 12) return false;
  const int32_t w = get32(data, 0), h = get32(data, 4), n = get32(data, 8);
  // The product is taken in 64 bits. Once these limits hold, w * n is at most 2^24 and fits the
  // 32-bit comparison below.
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || n < 0 || n > kMaxCount ||
      int64_t(w) * n * h > kMaxStripPixels)
    return false;
  std::vector<QImage> images;
  if (n > 0) {
    const std::string_view png = data.substr(12);
    QImage strip;
    if (!strip.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()),
                            "PNG") ||
        strip.width() != w * n || strip.height() != h)
      return false;
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    // With w = 16 and n = 3 the strip must be 48 wide, and image 2 is cut from x = 32.
    for (int32_t i = 0; i < n; ++i) images.push_back(strip.copy(i * w, 0, w, h));
  } else if (data.size() != 12) {
    // A count of 0 allows nothing after the header.
    return false;
  }
  width_ = w;
  height_ = h;
  d->images = std::move(images);
  return true;
}
