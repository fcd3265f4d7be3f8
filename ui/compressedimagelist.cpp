/*
 * Packs and unpacks an image list's data with zlib on its way to and from a stream. A step that
 * fails is logged with the list's name and answered with false.
 */
#include "ui/compressedimagelist.h"

#include <zlib.h>

#include <cstring>
#include <string>

#include "foundation/appdebug.h"

namespace {

// The largest inflated list data accepted (a 4096-image strip of 128 x 128
// pictures stays far below it).
constexpr size_t kMaxInflated = 256u * 1024 * 1024;

// Inflates one zlib stream read from the stream's position in blocks of
// 4096 bytes; false for data that ends early or is not zlib data.
bool inflateFrom(TStream& stream, std::string& out) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return false;
  unsigned char in[4096];
  unsigned char chunk[16384];
  int rc = Z_OK;
  bool ok = false;
  for (;;) {
    // Whole blocks are read, so the stream's position may end up behind the end of the zlib data.
    const int64_t got = stream.Read(in, sizeof in);
    if (got <= 0) break;
    z.next_in = in;
    z.avail_in = static_cast<uInt>(got);
    do {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      rc = inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR is no failure here: it says that no progress was possible, as when the call
      // before filled the chunk exactly and no input is left.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
      out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z.avail_out);
      // The borrowed error code ends both loops with ok still false once the limit is passed.
      if (out.size() > kMaxInflated) rc = Z_MEM_ERROR;
    } while (rc == Z_OK && z.avail_out == 0);
    if (rc == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  inflateEnd(&z);
  return ok;
}

}  // namespace

bool TCompressedImageList::READDATA(TStream& stream) {
  std::string data;
  if (!inflateFrom(stream, data)) {
    Clear();
    _ERROR("Image list " + Name() + ": the compressed data cannot be read");
    return false;
  }
  if (!LoadData(data)) {
    _ERROR("Image list " + Name() + ": the data is no image list");
    return false;
  }
  return true;
}

bool TCompressedImageList::WRITEDATA(TStream& stream) {
  const std::string data = SaveData();
  if (data.empty()) {
    _ERROR("Image list " + Name() + ": the images cannot be encoded");
    return false;
  }
  // compressBound gives the worst case; compress2 then puts the true length into size, and the
  // string is cut to it before it is written.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    _ERROR("Image list " + Name() + ": the data cannot be compressed");
    return false;
  }
  packed.resize(size);
  if (!stream.WriteString(packed)) {
    _ERROR("Image list " + Name() + ": the stream took fewer bytes");
    return false;
  }
  return true;
}
