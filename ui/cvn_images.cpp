/*
 * Turns an image address into a stream by asking one source after another until one delivers.
 * ONIMAGEREQUEST tries the application's images, the resource pack, the built-in pictures and last
 * the administrators below the main form. The built-in ones are drawn on demand, as masks from
 * BITMAPSMASKS or as solid blocks, and kept in MaskCache. MASKTOBITMAP does the mask drawing for
 * both the cache and outside callers.
 */
#include "ui/cvn_images.h"

#include "data/appdistro.h"
#include "data/appresources.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "ui/appbmp.h"
#include "ui/appcolors.h"

// The first entries are the mask names in the order of BITMAPSMASKS, so one index serves both;
// addresses made later are appended behind them. A null stream means not drawn yet.
std::unique_ptr<TStreamList> MaskCache;

namespace {

// The largest side of a solid block.
constexpr int32_t kMaxSide = 4096;

void ensureMaskCache() {
  if (MaskCache) return;
  MaskCache = std::make_unique<TStreamList>(true);
  for (std::string_view mask : BITMAPSMASKS)
    MaskCache->Add(std::string(mask.substr(0, mask.find('='))), nullptr);
}

// The decimal digits of the whole text; false for anything else.
bool digitsOnly(std::string_view text, int32_t& value) {
  // Signs and blanks are refused here, before TRYSTRTOINT32 sees the text.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return TRYSTRTOINT32(text, value);
}

// The size text of a "TCOLOR_" address (upper case): "DOT", N or W "X" H.
bool blockSize(const std::string& text, int32_t& w, int32_t& h) {
  if (text == "DOT") {
    w = h = 1;
    return true;
  }
  if (digitsOnly(text, w)) {
    h = w;
    return true;
  }
  const size_t x = text.find('X');
  // "20X10" gives 20 by 10; "X10" fails because a digit must stand before the X.
  return x != std::string::npos && x >= 1 && digitsOnly(std::string_view(text).substr(0, x), w) &&
         digitsOnly(std::string_view(text).substr(x + 1), h);
}

std::unique_ptr<TMemoryStream> solidBlock(const std::string& address) {
  const std::string upper = UPPERCASEA(address);
  const size_t colon = upper.find(':');
  if (colon == std::string::npos) return nullptr;
  int32_t colour = 0, w = 0, h = 0;
  if (!TRYSTRTOINT32(std::string_view(address).substr(colon + 1, 100), colour)) return nullptr;
  // Relies on the caller having checked the seven-character prefix, so the colon is at 7 or later.
  // In "TCOLOR_20x10:255" it is at 12, and the five characters from 7 are the size.
  if (!blockSize(upper.substr(7, colon - 7), w, h)) return nullptr;
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    _WARNING("Image size outside 1 to " + std::to_string(kMaxSide) + ": " + address);
    return nullptr;
  }
  TBitmap bitmap;
  bitmap.SetSize(w, h);
  bitmap.Canvas().Brush.Color = colour;
  bitmap.Canvas().Brush.Style = bsSolid;
  bitmap.Canvas().FillRect(TRect{0, 0, w, h});
  auto stream = std::make_unique<TMemoryStream>(bitmap.SaveToBytes("BMP32"));
  if (stream->Size() == 0) return nullptr;
  return stream;
}

std::unique_ptr<TMemoryStream> colouredMask(const std::string& address) {
  const size_t hash = address.find('#');
  const std::string name = address.substr(0, hash);
  const std::string hex = address.substr(hash + 1, 6);
  // Fewer than six digits fail, and text after the sixth is ignored. "0080FF" becomes 33023, red
  // in the high byte.
  if (hex.size() != 6) return nullptr;
  int32_t colour = 0;
  for (char c : hex) {
    const int32_t d = HEXDIGITVALUE(c);
    if (d < 0) return nullptr;
    colour = colour * 16 + d;
  }
  for (int32_t i = 0; i < static_cast<int32_t>(BITMAPSMASKS.size()); ++i)
    if (MaskCache->Strings(i) == name)
      return MASKTOBMPSTREAM(BITMAPSMASKS[i], colour, 0xFFFFFF, 0, 0, 0, 0);
  return nullptr;
}

TMemoryStream* builtIn(const std::string& address) {
  ensureMaskCache();
  const int32_t at = MaskCache->IndexOf(address);
  if (at >= 0) {
    // A mask is drawn at its first request. If that fails the entry stays null, and the next
    // request tries again.
    if (!MaskCache->Objects(at) && at < static_cast<int32_t>(BITMAPSMASKS.size()))
      MaskCache->SetObject(at, MASKTOBMPSTREAM(BITMAPSMASKS[at], 0x000000, 0xFFFFFF, 0, 0, 0, 0));
    TMemoryStream* s = MaskCache->Objects(at);
    // The same stream is handed out every time, and an earlier reader may have left it at its end.
    if (s) s->SetPosition(0);
    return s;
  }
  std::unique_ptr<TMemoryStream> made;
  if (UPPERCASEA(address).starts_with("TCOLOR_"))
    made = solidBlock(address);
  else if (address.find('#') != std::string::npos)
    made = colouredMask(address);
  else if (address == "distro_logo") {
    TMemoryStream* logo = DISTRO ? DISTRO->LOGOMS() : nullptr;
    if (logo) logo->SetPosition(0);
    return logo;
  }
  // Failures are not cached. A success is stored under the full address, so each different size or
  // colour adds an entry that stays until CVN_IMAGES_DONE.
  if (!made) return nullptr;
  made->SetPosition(0);
  return MaskCache->Objects(MaskCache->Add(address, std::move(made)));
}

// Asks the administrators among the components below c, depth first, until
// one supplies a stream.
bool askAdministrators(TComponent* c, const std::string& address, TStream*& stream) {
  // A null c, as when there is no main form, ends the search at once. A child is asked before its
  // own components, and a stream found at any depth stops the loops above it.
  for (int i = 0; c && i < c->ComponentCount() && !stream; ++i) {
    TComponent* child = c->Components(i);
    if (auto* admin = dynamic_cast<IAdminImageRequest*>(child)) admin->ONIMAGEREQUEST(address, stream);
    if (!stream) askAdministrators(child, address, stream);
  }
  return stream != nullptr;
}

}  // namespace

namespace cvn_images {

bool ONIMAGEREQUEST(const std::string& address, TStream*& stream) {
  stream = nullptr;
  if (appimages::ONIMAGEREQUEST(address, stream, true, nullptr)) return true;
  if (!stream && RESOURCES) {
    // Held apart from stream, so that a rejected pack entry does not keep the later sources from
    // being asked.
    TStream* pack = nullptr;
    // A 222-byte entry named like a sign is a placeholder: passed over.
    if (RESOURCES->IMAGEREQUEST(address, pack) && pack &&
        !(pack->Size() == 222 && LOWERCASEA(address).find("sign") != std::string::npos))
      stream = pack;
  }
  if (!stream) stream = builtIn(address);
  if (!stream) askAdministrators(platform::Application().MainForm(), address, stream);
  return stream != nullptr;
}

}  // namespace cvn_images

std::unique_ptr<TBitmap> MASKTOBITMAP(std::string_view mask, int32_t colour, TColor background,
                                      int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // W: the digits after "=" up to "x"; H: the digits after it up to ":".
  int64_t w = 0, h = 0;
  // Reads the mask's header: "a=16x12:" gives 16 and 12. Without the closing colon the field never
  // reaches 3 and the mask is refused.
  int field = 0;  // 0 the name, 1 the width, 2 the height, 3 done
  for (char c : mask) {
    if (field == 0) {
      if (c == '=') field = 1;
    } else if (field == 1) {
      if (c == 'x')
        field = 2;
      else if (c >= '0' && c <= '9' && w < kMaxSide * 10)
        w = w * 10 + (c - '0');
    } else {
      if (c == ':') {
        field = 3;
        break;
      }
      if (c >= '0' && c <= '9' && h < kMaxSide * 10) h = h * 10 + (c - '0');
    }
  }
  if (field != 3 || w == 0 || h == 0) return nullptr;
  // The margins add to the mask's size: 16 by 12 with 2 on every side makes 20 by 16. The sum is
  // taken in 64 bits, so extreme margins cannot wrap past the check.
  const int64_t bw = w + left + right, bh = h + top + bottom;
  if (bw < 1 || bh < 1 || bw > kMaxSide || bh > kMaxSide) return nullptr;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(static_cast<int32_t>(bw), static_cast<int32_t>(bh));
  bitmap->Canvas().Brush.Color = background;
  bitmap->Canvas().Brush.Style = bsSolid;
  bitmap->Canvas().FillRect(TRect{0, 0, bitmap->Width(), bitmap->Height()});
  {
    TScanLines surface(bitmap.get());
    // The mask colour is an RGB number and is converted here, whereas background went to the brush
    // as a TColor. The offset leaves the left and top margins in the background colour.
    surface.PAINTMASKSTRING(mask, RGBTOCOLOR32(colour), TPoint{left, top}, 4, 255);
  }
  return bitmap;
}

std::unique_ptr<TMemoryStream> MASKTOBMPSTREAM(std::string_view mask, int32_t colour,
                                               TColor background, int32_t left, int32_t top,
                                               int32_t right, int32_t bottom) {
  std::unique_ptr<TBitmap> bitmap = MASKTOBITMAP(mask, colour, background, left, top, right, bottom);
  if (!bitmap) return nullptr;
  auto stream = std::make_unique<TMemoryStream>(bitmap->SaveToBytes("BMP32"));
  stream->SetPosition(0);
  return stream;
}

// Streams that builtIn handed out from the cache end here, so no caller may still hold one. A
// later request would build the cache afresh.
void CVN_IMAGES_DONE() { MaskCache.reset(); }
