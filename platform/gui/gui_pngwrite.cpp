#include "platform/gui/gui_pngwrite.h"

#include <QImage>
#include <cstdint>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace platform {
namespace {

void put32(std::string& out, uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(b, 4);
}

// Appends a chunk whose data (already in out after the length and type
// placeholders) starts at dataStart; writes its length and CRC.
void closeChunk(std::string& out, size_t lengthAt) {
  const size_t dataStart = lengthAt + 8;
  const uint32_t length = uint32_t(out.size() - dataStart);
  out[lengthAt + 0] = char(length >> 24);
  out[lengthAt + 1] = char(length >> 16);
  out[lengthAt + 2] = char(length >> 8);
  out[lengthAt + 3] = char(length);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0),
                          reinterpret_cast<const Bytef*>(out.data() + lengthAt + 4),
                          uInt(out.size() - lengthAt - 4));
  put32(out, uint32_t(crc));
}

size_t openChunk(std::string& out, const char* type) {
  const size_t at = out.size();
  put32(out, 0);
  out.append(type, 4);
  return at;
}

// One filtered row: the filter byte 1 (Sub), then each byte minus the byte
// one pixel to its left. QImage's ARGB32 is B, G, R, A in memory.
void filterRow(const uint32_t* row, int width, bool alpha, uint8_t* out) {
  *out++ = 1;
  uint8_t pr = 0, pg = 0, pb = 0, pa = 0;
  for (int x = 0; x < width; ++x) {
    const uint32_t p = row[x];
    const uint8_t r = uint8_t(p >> 16), g = uint8_t(p >> 8), b = uint8_t(p), a = uint8_t(p >> 24);
    *out++ = uint8_t(r - pr);
    *out++ = uint8_t(g - pg);
    *out++ = uint8_t(b - pb);
    if (alpha) *out++ = uint8_t(a - pa);
    pr = r;
    pg = g;
    pb = b;
    pa = a;
  }
}

// The picture as palette indices, each row led by its filter byte 0 (none):
// false when it holds more than 256 colours. Colours are ARGB values.
bool indexRows(const QImage& image, std::vector<uint32_t>& palette, std::vector<uint8_t>& rows) {
  const int width = image.width(), height = image.height();
  // An open-addressed table of 1,024 slotIndex for at most 256 colours.
  uint32_t keys[1024];
  int16_t slotIndex[1024];
  std::memset(slotIndex, -1, sizeof slotIndex);
  palette.clear();
  rows.resize(size_t(width + 1) * height);
  uint8_t* out = rows.data();
  uint32_t last = 0;
  int lastIndex = -1;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    *out++ = 0;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      if (p != last || lastIndex < 0) {
        uint32_t h = (p * 2654435761u) >> 22;
        while (slotIndex[h] >= 0 && keys[h] != p) h = (h + 1) & 1023;
        if (slotIndex[h] < 0) {
          if (palette.size() == 256) return false;
          keys[h] = p;
          slotIndex[h] = int16_t(palette.size());
          palette.push_back(p);
        }
        last = p;
        lastIndex = slotIndex[h];
      }
      *out++ = uint8_t(lastIndex);
    }
  }
  return true;
}

// The deflate stream and buffers of this thread, kept between pictures:
// making them anew for each small picture costs more than the encoding.
struct Deflater {
  z_stream z{};
  int level = -2, strategy = -1;
  bool open = false;
  std::vector<uint8_t> rows, packed;
  ~Deflater() {
    if (open) deflateEnd(&z);
  }
  bool start(int newLevel, int newStrategy) {
    if (open && newLevel == level && newStrategy == strategy) return deflateReset(&z) == Z_OK;
    if (open) deflateEnd(&z);
    std::memset(&z, 0, sizeof z);
    open = deflateInit2(&z, newLevel, Z_DEFLATED, 15, 8, newStrategy) == Z_OK;
    level = newLevel;
    strategy = newStrategy;
    return open;
  }
};

}  // namespace

std::string EncodePng(const QImage& source, int level) {
  if (source.isNull()) return {};
  const bool alpha = source.hasAlphaChannel();
  const QImage image = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
                           ? source
                           : source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const int width = image.width(), height = image.height();

  thread_local Deflater deflater;
  // Large pictures do not keep their buffers.
  struct Trim {
    Deflater& d;
    ~Trim() {
      if (d.rows.capacity() > (4u << 20)) std::vector<uint8_t>().swap(d.rows);
      if (d.packed.capacity() > (4u << 20)) std::vector<uint8_t>().swap(d.packed);
    }
  } trim{deflater};
  // Few colours (the usual case for painted pictures): one byte a pixel.
  std::vector<uint32_t> palette;
  std::vector<uint8_t>& rows = deflater.rows;
  const bool indexed = indexRows(image, palette, rows);
  if (!indexed) {
    const size_t rowBytes = 1 + size_t(width) * (alpha ? 4 : 3);
    rows.resize(rowBytes * height);
    for (int y = 0; y < height; ++y)
      filterRow(reinterpret_cast<const uint32_t*>(image.constScanLine(y)), width, alpha, &rows[rowBytes * y]);
  }

  if (level > 9) level = 9;
  const int strategy = level >= 0 && level <= 3 ? Z_RLE : Z_DEFAULT_STRATEGY;
  if (!deflater.start(level < 0 ? Z_DEFAULT_COMPRESSION : level, strategy)) return {};
  z_stream& z = deflater.z;
  const uLong bound = deflateBound(&z, uLong(rows.size()));
  std::vector<uint8_t>& packed = deflater.packed;
  if (packed.size() < bound) packed.resize(bound);
  z.next_in = rows.data();
  z.avail_in = uInt(rows.size());
  z.next_out = packed.data();
  z.avail_out = uInt(bound);
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return {};
  const size_t written = size_t(z.total_out);

  std::string out;
  out.reserve(64 + 3 * 256 + 256 + 24 + written);
  out.append("\x89PNG\r\n\x1a\n", 8);
  size_t chunk = openChunk(out, "IHDR");
  put32(out, uint32_t(width));
  put32(out, uint32_t(height));
  out.push_back(8);  // bits a channel (or an index)
  out.push_back(char(indexed ? 3 : alpha ? 6 : 2));  // palette, RGBA or RGB
  out.append(3, '\0');  // deflate, adaptive filters, no interlace
  closeChunk(out, chunk);

  if (indexed) {
    chunk = openChunk(out, "PLTE");
    bool translucent = false;
    for (const uint32_t p : palette) {
      const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
      out.append(rgb, 3);
      translucent = translucent || (alpha && (p >> 24) != 0xFF);
    }
    closeChunk(out, chunk);
    if (translucent) {
      // The alpha of each entry; entries past the last translucent one are
      // opaque and may be left out.
      size_t count = palette.size();
      while (count > 0 && (palette[count - 1] >> 24) == 0xFF) --count;
      chunk = openChunk(out, "tRNS");
      for (size_t k = 0; k < count; ++k) out.push_back(char(palette[k] >> 24));
      closeChunk(out, chunk);
    }
  }

  chunk = openChunk(out, "IDAT");
  out.append(reinterpret_cast<const char*>(packed.data()), written);
  closeChunk(out, chunk);

  chunk = openChunk(out, "IEND");
  closeChunk(out, chunk);
  return out;
}

}  // namespace platform
