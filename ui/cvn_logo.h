// CVN_LOGO: the program's logo, a small figure holding a baton, drawn at any
// size from a table of proportions; and a simpler emblem.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_component.h"

// Name, comma, value: a length in thousandths of the bitmap's height or
// width (the drawing knows which).
inline constexpr std::array<std::string_view, 24> LOGOPARAMS = {
    "y0,540",     "saha_r,32",  "saha_d,30",  "saha_t,40",  "head_w,420", "head_h,380",
    "head_t,83",  "ears_w,75",  "ears_h,150", "neck_w,100", "neck_h,30",  "body_w,370",
    "body_h,343", "shou_h,90",  "arms_d,30",  "arms_w,85",  "arms_h,170", "baton_x,10",
    "baton_y,0",  "baton_w,110", "baton_h,220", "baton_t,50", "legs_w,125", "legs_h,90"};

// The value of the entry that begins with the name and a comma, read from
// the up to three characters after the comma; 0 for a name not in the table.
int32_t LOGOPARAM(std::string_view name);

// Where the figure's parts lie on a Width x Height square: the neck, the
// head and the body, with the shoulders' height.
struct TLogoLayout {
  double cx, y0, neckTop, neckBottom, neckLeft, neckRight;
  double headBottom, headTop, headLeft, headRight;
  double bodyTop, bodyBottom, bodyLeft, bodyRight, shou;
};
TLogoLayout LOGOLAYOUT(double W, double H);

class TLogoMaker : public TComponent {
public:
  using TComponent::TComponent;
  // A new Width x Height bitmap: Kind 3 the figure, Kind 2 the emblem; none
  // for any other kind or a side below 1. BackColor ($00BBGGRR) fills it
  // opaque first; below 0 it stays transparent.
  std::unique_ptr<TBGRABitmap> MAKEBGRA(int32_t Kind, int32_t Width, int32_t Height, int32_t BackColor);
};
