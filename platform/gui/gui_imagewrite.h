// Pictures written in a format with a quality (JPEG 0 to 100).
#pragma once

#include <string>

class TGraphic;

namespace platform {
// The picture's bytes in the format ("JPG", "PNG" ...); empty when it cannot
// be written.
std::string SaveImageBytes(const TGraphic& graphic, const char* format, int quality);
}  // namespace platform
