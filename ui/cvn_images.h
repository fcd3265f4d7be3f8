// CVN_IMAGES: the built-in pictures of the HTML views.
#pragma once

#include <array>
#include <string_view>

// The built-in mask strings, slots 0 to 9: Flat18x47, DoubleFlat33x47,
// Sharp26x43, DoubleSharp23x22, Star12x12, Sharp9x21, Flat8x19, BlackBb,
// BlackEb and QuarterRest. Made at build time by cvnmask from the coverage
// pictures in resources/masks/.
inline constexpr std::array<std::string_view, 10> BITMAPSMASKS = {
#include "ui/cvn_images_masks.inc"
};
