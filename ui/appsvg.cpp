/*
 * Renders an SVG into an off-screen bitmap of the rectangle's size and copies that to the canvas.
 * Because the copy comes last, an SVG that cannot be read leaves the canvas as it was.
 */
#include "ui/appsvg.h"

#include <functional>
#include <string>
#include <unordered_set>

#include "foundation/appdebug.h"
#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_colors.h"
#include "ui/appgraphics.h"

namespace {

// The hashes of the unreadable texts already warned about.
std::unordered_set<size_t>& warned() {
  static std::unordered_set<size_t> s;
  return s;
}

}  // namespace

TRect DRAWSVG(std::string_view svg, TCanvas& canvas, const TRect& R, TColor background,
              TColor fill) {
  if (svg.empty() || svg.front() != '<') return R;
  const std::string text = PATCHSVGFILL(svg, fill);
  const int32_t w = R.Right - R.Left, h = R.Bottom - R.Top;
  if (w <= 0 || h <= 0) return R;
  TBGRABitmap bmp(w, h);
  if (background == clDefault) {
    TBitmap under;
    canvas.ReadRect(R, under);
    bmp.PutImage(0, 0, under, false);
  } else {
    const TColor c = ColorToRGB(background);
    bmp.Fill(TBGRAPixel{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8 & 0xFF),
                        static_cast<uint8_t>(c >> 16 & 0xFF), 255});
  }
  if (!bmp.DrawSvg(text, 0, 0, w, h)) {
    // The hash is taken of the text before the fill is patched in, so one icon drawn in several
    // colours is logged once.
    if (warned().insert(std::hash<std::string_view>{}(svg)).second)
      _WARNING("DRAWSVG: unreadable SVG: " + std::string(svg.substr(0, 80)));
    return R;
  }
  bmp.CopyToCanvas(canvas, R.Left, R.Top);
  return R;
}
