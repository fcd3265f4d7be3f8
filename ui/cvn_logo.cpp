/*
 * Scales a table of thousandths to a bitmap and paints the result with antialiased shapes.
 * LOGOPARAM reads one value, LOGOLAYOUT turns the main ones into edges, and drawFigure hangs the
 * smaller parts on those edges; drawEmblem works from the bitmap's width alone. MAKEBGRA is the
 * entry: it checks the request, fills the background and then calls one of the two. Later shapes
 * cover earlier ones, so the order of the drawing calls matters.
 */
#include "ui/cvn_logo.h"

#include <cmath>
#include <string>

#include "foundation/appdebug.h"

int32_t LOGOPARAM(std::string_view name) {
  for (std::string_view entry : LOGOPARAMS) {
    // The comma must follow the name directly, so "body" does not match "body_w,370". The length
    // test comes first and keeps the index and the substr below inside the entry.
    if (entry.size() <= name.size() || entry.substr(0, name.size()) != name || entry[name.size()] != ',')
      continue;
    const std::string_view digits = entry.substr(name.size() + 1, 3);
    int32_t v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return 0;
      v = v * 10 + (c - '0');
    }
    return digits.empty() ? 0 : v;
  }
  return 0;
}

// Y grows downwards and y0 is where neck and body meet. On 1000 x 1000 y0 is 540, the neck's top
// 540 - 30 = 510, the head's top 510 - 380 = 130 and the body runs from 540 to 883.
TLogoLayout LOGOLAYOUT(double W, double H) {
  auto hl = [H](const char* p) { return H * LOGOPARAM(p) / 1000; };
  auto wl = [W](const char* p) { return W * LOGOPARAM(p) / 1000; };
  const double cx = W / 2, y0 = hl("y0");
  const double neckTop = y0 - hl("neck_h"), neckBottom = y0;
  const double neckLeft = cx - wl("neck_w") / 2, neckRight = cx + wl("neck_w") / 2;
  const double headBottom = neckTop, headTop = headBottom - hl("head_h");
  const double headLeft = cx - wl("head_w") / 2, headRight = cx + wl("head_w") / 2;
  const double bodyTop = y0, bodyBottom = y0 + hl("body_h");
  const double bodyLeft = cx - wl("body_w") / 2, bodyRight = cx + wl("body_w") / 2;
  const double shou = hl("shou_h");
  // The values go in by position and are all doubles, so their order has to match the fields of
  // TLogoLayout and the names bound in drawFigure; a swap would still compile.
  return {cx, y0, neckTop, neckBottom, neckLeft, neckRight, headBottom, headTop, headLeft,
          headRight, bodyTop, bodyBottom, bodyLeft, bodyRight, shou};
}

namespace {

constexpr TBGRAPixel kRed{240, 0, 0, 255}, kWhite{255, 255, 255, 255};
constexpr TBGRAPixel kEmblemRed{240, 0, 0, 255}, kEmblemGreen{0, 240, 0, 255},
    kEmblemYellow{240, 240, 0, 255}, kEmblemLine{10, 10, 10, 255};

void drawFigure(TBGRABitmap& b) {
  const double W = b.Width(), H = b.Height();
  auto hl = [H](const char* p) { return H * LOGOPARAM(p) / 1000; };
  auto wl = [W](const char* p) { return W * LOGOPARAM(p) / 1000; };

  // The layout.
  const auto [cx, y0, neckTop, neckBottom, neckLeft, neckRight, headBottom, headTop, headLeft,
              headRight, bodyTop, bodyBottom, bodyLeft, bodyRight, shou] = LOGOLAYOUT(W, H);

  // The knob on top: a stem and a ring.
  {
    const double d = hl("saha_d"), t = hl("saha_t"), r = hl("saha_r");
    b.FillRectAntialias(cx - 0.6 * t, headTop - d - t, cx + 0.6 * t, headTop + 1, kRed);
    // The ring comes after the stem, so that its white middle covers the stem's upper end.
    b.EllipseAntialias(cx, headTop - d - r, r, r, kRed, t, kWhite);
  }
  // The head.
  {
    const double t = hl("head_t");
    // The outline is centred on the path, so moving the path in by half its thickness keeps the
    // outer edge on the layout's edges.
    b.RoundRectAntialias(headLeft + t / 2, headTop + t / 2, headRight - t / 2, headBottom - t / 2, 0.75 * t,
                         0.75 * t, kRed, t, kWhite);
  }
  // The ears, round the height of the head's middle.
  {
    const double h = hl("ears_h") / 2, w = wl("ears_w"), middle = (headTop + headBottom) / 2;
    b.FillChordAntialias(headRight - 1, middle, w, h, -M_PI / 2, M_PI / 2, kRed);
    b.FillChordAntialias(headLeft + 1, middle, w, h, M_PI / 2, 3 * M_PI / 2, kRed);
  }
  // The neck and the body with its shoulders.
  b.FillRectAntialias(neckLeft, neckTop - 1, neckRight, neckBottom + 1, kRed);
  {
    const double s = 1.4 * shou;
    b.RoundRectAntialias(bodyLeft, bodyTop, bodyRight, bodyTop + 2 * s, 0.9 * (bodyRight - neckRight), shou, kRed,
                         1, kRed);
    // The plain rectangle starts at half the rounded one's height and covers its lower corners,
    // which leaves only the shoulders round.
    b.FillRectAntialias(bodyLeft, bodyTop + s, bodyRight, bodyBottom, kRed);
  }
  // The arms and the baton in the left hand.
  const double armA = hl("arms_h") / 2, armD = wl("arms_d"), armW = hl("arms_w");
  {
    const double y = bodyTop + shou + armA;
    b.FillChordAntialias(bodyRight + armD, y, armW, armA, -M_PI / 2, M_PI / 2, kRed);
    b.FillChordAntialias(bodyLeft - armD, y, armW, armA, M_PI / 2, 3 * M_PI / 2, kRed);
  }
  {
    // On 1000 x 1000 the baton starts at x 315 - 30 - 85 - 10 = 190, y 630 and ends up and to the
    // left at 80, 410.
    const double x1 = bodyLeft - armD - armW - wl("baton_x"), y1 = bodyTop + shou + hl("baton_y");
    b.DrawLineAntialias(x1, y1, x1 - wl("baton_w"), y1 - hl("baton_h"), kRed, wl("baton_t"));
  }
  // The legs.
  {
    const double h = hl("legs_h") / 2, w = wl("legs_w"), B = bodyBottom;
    b.FillRectAntialias(bodyLeft, B - 1, bodyLeft + w, B + h, kRed);
    b.FillRectAntialias(bodyRight - w, B - 1, bodyRight, B + h, kRed);
    b.RoundRectAntialias(bodyLeft + 1, B - 1, bodyLeft + w - 1, B + 2 * h, 0.45 * w, h, kRed, 1, kRed);
    b.RoundRectAntialias(bodyRight - w + 1, B - 1, bodyRight - 1, B + 2 * h, 0.45 * w, h, kRed, 1, kRed);
  }
}

void drawEmblem(TBGRABitmap& b) {
  // The margin is odd: a width of 64 gives c = 32 and w = 5, so the square runs from 5 to 59.
  const int32_t c = b.Width() / 2, w = 2 * (b.Width() / 32) + 1;
  const double lo = w, hi = 2 * c - w, mid = c;
  b.FillPolyAntialias({{lo, lo}, {lo, hi}, {mid, mid}}, kEmblemRed);
  b.FillPolyAntialias({{hi, lo}, {hi, hi}, {mid, mid}}, kEmblemGreen);
  b.FillPolyAntialias({{lo, hi}, {hi, hi}, {mid, mid}}, kEmblemYellow);
  const double lw = w / 2.0;
  // The lines follow the triangles and cover their seams; the top side gets neither a triangle nor
  // a line.
  b.DrawLineAntialias(lo, lo, hi, hi, kEmblemLine, lw);
  b.DrawLineAntialias(hi, lo, lo, hi, kEmblemLine, lw);
  b.DrawLineAntialias(lo, lo, lo, hi, kEmblemLine, lw);
  b.DrawLineAntialias(hi, lo, hi, hi, kEmblemLine, lw);
  b.DrawLineAntialias(lo, hi, hi, hi, kEmblemLine, lw);
}

}  // namespace

std::unique_ptr<TBGRABitmap> TLogoMaker::MAKEBGRA(int32_t Kind, int32_t Width, int32_t Height,
                                                  int32_t BackColor) {
  if (Kind != 2 && Kind != 3) return nullptr;
  if (Width < 1 || Height < 1) {
    _WARNING("Logo: no picture of " + std::to_string(Width) + "x" + std::to_string(Height));
    return nullptr;
  }
  auto bitmap = std::make_unique<TBGRABitmap>(Width, Height);
  // Red is the low byte of BackColor, so 0x0000FF fills with opaque red.
  if (BackColor >= 0)
    bitmap->Fill({static_cast<uint8_t>(BackColor & 255), static_cast<uint8_t>((BackColor >> 8) & 255),
                  static_cast<uint8_t>((BackColor >> 16) & 255), 255});
  if (Kind == 3) drawFigure(*bitmap);
  else drawEmblem(*bitmap);
  return bitmap;
}
