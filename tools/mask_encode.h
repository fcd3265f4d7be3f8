// Mask strings written from coverage pictures: the writer's rules of the
// format that the pixel surface paints (header "Name=WxH:", exactly H rows,
// no run across a row end, long runs from the fixed lengths, partial pixels
// as single bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cvnmask {

// Coverage as a mask keeps it: 0 transparent, 255 opaque, the others even
// (odd values round up).
uint8_t QUANTISE(uint8_t coverage);

// The mask string of a width x height coverage picture, row by row. Empty
// when the name holds "=", the width is below 1 or the sizes do not match.
std::string ENCODE(std::string_view name, int32_t width, int32_t height,
                   const std::vector<uint8_t>& coverage);

// The coverage of a picture file (its alpha channel), which must be exactly
// width x height. False with the reason, naming the file, in error.
bool LOADCOVERAGE(const std::string& fileName, int32_t width, int32_t height,
                  std::vector<uint8_t>& coverage, std::string& error);

// The bytes as a C++ string literal (octal escapes for everything outside
// printable ASCII, for quotes and backslashes), cut into lines.
std::string ESCAPED(std::string_view bytes);

}  // namespace cvnmask
