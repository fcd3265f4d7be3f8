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

// ------------------------------------------------------------ the image service
//
// CVN_IMAGES answers the image requests of the HTML views: the generic
// service of APPIMAGES first, then the resource pack, then the built-in
// pictures below, then the module administrators' image hook.
//   a built-in mask name (exact case): the mask in black on white;
//   "TCOLOR_" size ":" colour: a block of one TColor; the size "DOT" (1 x 1),
//     N (N x N) or W "X" H, each side 1 to 4096;
//   mask name "#" RRGGBB: the mask in that colour on white;
//   "distro_logo": the distributor's logo.
// Built-in pictures leave as 32-bit BMPs.

#include <memory>
#include <string>

#include "foundation/appstreams.h"
#include "foundation/apptypes.h"
#include "platform/gui/gui_graphics.h"
#include "ui/appimages.h"

// The image hook of the module administrators: the first component of the
// main window (depth first, in component order) that offers it is asked
// when no other source had a picture.
class IAdminImageRequest {
public:
  virtual ~IAdminImageRequest() = default;
  // Sets stream when it supplies a picture.
  virtual bool ONIMAGEREQUEST(const std::string& address, TStream*& stream) = 0;
};

// The names of the ten masks in slot order, each with its picture once
// asked for, followed by the solid blocks and coloured masks asked for.
// Look-ups compare exactly. Made on the first request, freed by
// CVN_IMAGES_DONE.
extern std::unique_ptr<TStreamList> MaskCache;

namespace cvn_images {

// True with stream set when some source supplied a picture.
bool ONIMAGEREQUEST(const std::string& address, TStream*& stream);

}  // namespace cvn_images

// A new 32-bit bitmap of the mask's size grown by the margins, filled with
// the background (a TColor) and the mask painted in colour ($RRGGBB, opaque)
// at (left, top); nullptr when the header gives no size.
std::unique_ptr<TBitmap> MASKTOBITMAP(std::string_view mask, int32_t colour, TColor background,
                                      int32_t left, int32_t top, int32_t right, int32_t bottom);
// The same picture as a BMP in a new stream at position 0, or nullptr.
std::unique_ptr<TMemoryStream> MASKTOBMPSTREAM(std::string_view mask, int32_t colour,
                                               TColor background, int32_t left, int32_t top,
                                               int32_t right, int32_t bottom);

// Unit end: the cached pictures and MaskCache go.
void CVN_IMAGES_DONE();
