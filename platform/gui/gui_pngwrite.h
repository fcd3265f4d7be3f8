// Our own PNG writer. A picture of at most 256 colours (ARGB values) is
// written with a palette (and its alpha in tRNS), one byte a pixel and no
// row filter; others as 8-bit RGBA (RGB for pictures without alpha), every
// row with the Sub filter. zlib deflates the rows; levels 0 to 3 use its
// run-length strategy, which is quick on the program's painted pictures:
// mostly flat colour, runs of one index or (after the filter) of zeros.
#pragma once

#include <string>

class QImage;

namespace platform {
// The picture as PNG bytes at the zlib level (0 stored .. 9 smallest; below
// 0 zlib's default); empty for an empty picture or when zlib fails.
std::string EncodePng(const QImage& image, int level);
}  // namespace platform
