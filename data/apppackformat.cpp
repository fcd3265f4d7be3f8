/*
 * Converts a pack index between its stored bytes and its markup text. Reading copies plain markup
 * as it is; otherwise it undoes the inversion on a copy of the bytes and inflates that block by
 * block. Writing runs the steps the other way round.
 */
#include "data/apppackformat.h"

#include <zlib.h>

#include <algorithm>

namespace {
// Inverting twice restores the bytes, so reading and writing share this step: 0x78 becomes 0x87
// and back.
void invertHead(std::string& bytes) {
  const size_t n = std::min<size_t>(1024, bytes.size());
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(~static_cast<unsigned char>(bytes[i]));
}
}  // namespace

bool PACKINDEXISPLAIN(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 10);
  return head.starts_with("<file") || head.starts_with("<dbx");
}

bool PACKINDEXTEXT(std::string_view bytes, std::string& text) {
  text.clear();
  if (PACKINDEXISPLAIN(bytes)) {
    text.assign(bytes);
    return true;
  }
  std::string z(bytes);
  invertHead(z);
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return false;
  s.next_in = reinterpret_cast<Bytef*>(z.data());
  s.avail_in = static_cast<uInt>(z.size());
  char block[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    s.next_out = reinterpret_cast<Bytef*>(block);
    s.avail_out = sizeof block;
    rc = inflate(&s, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const size_t got = sizeof block - s.avail_out;
    // Tested before the append, so text never grows past the limit.
    if (text.size() + got > PACKINDEXMAXTEXT) {
      rc = Z_MEM_ERROR;  // far more than any index: refused, not grown without end
      break;
    }
    text.append(block, got);
    if (rc == Z_OK && s.avail_in == 0 && s.avail_out != 0) {
      rc = Z_BUF_ERROR;  // the stream ended before its trailer
      break;
    }
  }
  inflateEnd(&s);
  // Text from a stream that did not reach its end is dropped whole.
  if (rc != Z_STREAM_END) {
    text.clear();
    return false;
  }
  return true;
}

// An empty result means failure, since even empty text compresses to a few bytes.
std::string PACKINDEXCOMPRESS(std::string_view text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                9) != Z_OK)
    return std::string();
  out.resize(size);
  invertHead(out);
  return out;
}
