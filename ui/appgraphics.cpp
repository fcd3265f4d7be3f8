/*
 * Paints small shapes, aligned text and recoloured glyphs on a canvas, and converts pictures and
 * colours for callers. The functions stand alone except that TEXTOUTW measures through TEXTSIZEW
 * before placing its text. PATCHSVGFILL and LINETOPOLY draw nothing: they hand back a text or
 * corner points. Only DRAWBGRA holds something between calls, its work bitmap, which ties it to a
 * single thread.
 */
#include "ui/appgraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_imagelist.h"
#include "ui/appbmp.h"
#include "ui/appcolors.h"

// The code is read as a clock position the tip points to: 12 or 0 up, 3 right, 6 down, 9 left;
// other codes draw nothing. The offset shifts the triangle horizontally only.
void DRAWTRIANGLE(TCanvas& canvas, const TRect& R, int32_t code, int32_t offset) {
  const int32_t half = (R.Bottom - R.Top) / 2;
  const int32_t middle = R.Left + (R.Right - R.Left) / 2;
  std::vector<TPoint> p;
  switch (code) {
    case 0:
    case 12: p = {{R.Left, R.Bottom}, {R.Right, R.Bottom}, {middle, R.Top}}; break;
    case 6: p = {{R.Left, R.Top}, {R.Right, R.Top}, {middle, R.Bottom}}; break;
    case 3: p = {{R.Left, R.Top}, {R.Right, R.Top + half}, {R.Left, R.Bottom}}; break;
    case 9: p = {{R.Right, R.Top}, {R.Right, R.Bottom}, {R.Left, R.Top + half}}; break;
    default: return;
  }
  for (TPoint& q : p) q.X += offset;
  canvas.Polygon(p);
}

TPoint TEXTSIZEW(TCanvas& canvas, const std::string& text) {
  return TPoint{canvas.TextWidth(text), canvas.TextHeight(text)};
}

// Answers the rectangle taken up, one pixel wider than the measured text; an empty text gives a
// zero-size rectangle at (x, y) and draws nothing.
TRect TEXTOUTW(TCanvas& canvas, int32_t x, int32_t y, const std::string& text, int32_t code) {
  if (text.empty()) return TRect{x, y, x, y};
  const TPoint size = TEXTSIZEW(canvas, text);
  const TPoint c = CLOCKCORNER(code, x, y, size.X, size.Y);
  canvas.TextOut(c.X, c.Y, text);
  return TRect{c.X, c.Y, c.X + size.X + 1, c.Y + size.Y};
}

bool BMP2PNG(const TBitmap& bitmap, const std::string& fileName) {
  // Encoding happens in memory first, so a failed encoding leaves an existing file untouched.
  const std::string png = bitmap.SaveToBytes("PNG");
  if (png.empty()) {
    _ERROR("BMP2PNG: the picture cannot be written as PNG: " + fileName);
    return false;
  }
  if (!STRINGTOFILE(png, fileName)) {
    _ERROR("BMP2PNG: cannot write " + fileName);
    return false;
  }
  return true;
}

// Matches only double-quoted fill attributes preceded by a blank, and decides by the value's
// length, not its content.
std::string PATCHSVGFILL(std::string_view svg, TColor colour) {
  const std::string h = COLOR2HTML(colour, true);
  static constexpr std::string_view kAttr = " fill=\"";
  std::string text(svg);
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(kAttr, from);
    if (at == std::string::npos) break;
    const size_t start = at + kAttr.size();
    const size_t end = text.find('"', start);
    if (end == std::string::npos) break;
    const size_t length = end - start;
    if (length == h.size()) {
      text.replace(start, length, h);
      // An equal length leaves the closing quote where it was; in the next branch the quote moves,
      // so the position is computed anew.
      from = end;
    } else if (length >= 3 && length <= 29) {
      text.replace(start, length, h);
      from = start + h.size();
    } else {
      from = end;
    }
  }
  return text;
}

// The corners run round the outline, P1 and P2 at A, P3 and P4 at B. Half the width is rounded
// down, so widths 4 and 5 give the same shape.
void LINETOPOLY(const TPoint& A, const TPoint& B, int32_t width, TPoint& P1, TPoint& P2,
                TPoint& P3, TPoint& P4) {
  const int32_t d = width / 2;
  P1 = P2 = A;
  P3 = P4 = B;
  // Equal points also land here, which keeps the division by L below away from zero.
  if (A.X == B.X) {
    P1.X = A.X - d;
    P2.X = A.X + d;
    P3.X = B.X + d;
    P4.X = B.X - d;
  } else if (A.Y == B.Y) {
    P1.Y = A.Y - d;
    P2.Y = A.Y + d;
    P3.Y = B.Y + d;
    P4.Y = B.Y - d;
  } else {
    const double dx = B.X - A.X, dy = B.Y - A.Y;
    const double L = std::sqrt(dx * dx + dy * dy);
    // The half width turned at right angles to the line: A (0, 0), B (30, 40), width 10 give d 5,
    // L 50, ex 4, ey 3, so P1 is (-4, 3) and P2 (4, -3).
    const int32_t ex = static_cast<int32_t>(std::nearbyint(d * std::fabs(dy) / L));
    const int32_t ey = static_cast<int32_t>(std::nearbyint(d * std::fabs(dx) / L));
    if (dx * dy < 0) {
      P1 = {A.X - ex, A.Y - ey};
      P2 = {A.X + ex, A.Y + ey};
      P3 = {B.X + ex, B.Y + ey};
      P4 = {B.X - ex, B.Y - ey};
    } else {
      P1 = {A.X - ex, A.Y + ey};
      P2 = {A.X + ex, A.Y - ey};
      P3 = {B.X + ex, B.Y - ey};
      P4 = {B.X - ex, B.Y + ey};
    }
  }
}

void DRAWBGRA(TCanvas& canvas, const TRect& R, TColor from, TColor to, int32_t amount,
              TColor tint, const TImageList& list, int32_t index) {
  const int32_t w = R.Right - R.Left, h = R.Bottom - R.Top;
  if (w <= 0 || h <= 0) return;
  // The image drawn onto a cleared bitmap of its size, that is its pixels as
  // they are. The work bitmap is kept between calls (main thread only), so
  // that painting many glyphs does not allocate and free a bitmap each time.
  static std::unique_ptr<TBGRABitmap> work;
  if (!work || work->Width() != list.Width() || work->Height() != list.Height())
    work = std::make_unique<TBGRABitmap>(list.Width(), list.Height());
  TBGRABitmap& bmp = *work;
  // The kept bitmap still holds the previous glyph, so an index outside the list must overwrite
  // it.
  if (index >= 0 && index < list.Count())
    list.Draw(bmp, 0, 0, index, false);
  else
    bmp.Fill(TBGRAPixel{});
  // $00BBGGRR to the $00RRGGBB of the bitmap's words.
  auto rgb = [](TColor c) {
    const uint32_t v = static_cast<uint32_t>(ColorToRGB(c));
    return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
  };
  const uint32_t f = rgb(from), t = rgb(to), k = rgb(tint);
  const uint32_t a = static_cast<uint32_t>(std::clamp(amount, 0, 255));
  const uint32_t tr = (k >> 16 & 0xFF) * a / 256, tg = (k >> 8 & 0xFF) * a / 256,
                 tb = (k & 0xFF) * a / 256;
  const int32_t bw = bmp.Width(), bh = bmp.Height();
  // Branch-free per pixel, so that the loops vectorise; pixels of alpha 0
  // keep their words.
  if (f != t)
    for (int32_t y = 0; y < bh; ++y) {
      uint32_t* row = bmp.ScanLine(y);
      for (int32_t x = 0; x < bw; ++x) {
        const uint32_t p = row[x];
        row[x] = (p >> 24) != 0 && (p & 0xFFFFFF) == f ? (p & 0xFF000000u) | t : p;
      }
    }
  if (a > 0)
    for (int32_t y = 0; y < bh; ++y) {
      uint32_t* row = bmp.ScanLine(y);
      for (int32_t x = 0; x < bw; ++x) {
        const uint32_t p = row[x];
        // The weights add up to 255/256, so no channel can overflow into its neighbour. With
        // amount 128, a channel of 200 and a tint of 100 give 99 + 50 = 149.
        const uint32_t r = (p >> 16 & 0xFF) * (255 - a) / 256 + tr;
        const uint32_t g = (p >> 8 & 0xFF) * (255 - a) / 256 + tg;
        const uint32_t b = (p & 0xFF) * (255 - a) / 256 + tb;
        row[x] = (p >> 24) != 0 ? (p & 0xFF000000u) | r << 16 | g << 8 | b : p;
      }
    }
  bmp.Resample(w, h)->Draw(canvas, R.Left, R.Top);
}
