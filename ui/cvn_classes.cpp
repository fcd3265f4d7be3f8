#include "ui/cvn_classes.h"

#include <cmath>

TCvnDrawGrid::TCvnDrawGrid(TComponent* owner) : TAppDrawGrid(owner) { WheelStep = 8; }

TCvnDrawGrid::~TCvnDrawGrid() = default;

bool TCvnDrawGrid::ISSTATIC(int32_t row) {
  return StaticRows.find("," + std::to_string(row) + ",") != std::string::npos;
}

bool TCvnDrawGrid::HASSTATIC(int32_t first, int32_t last) {
  for (int32_t row = first; row <= last; ++row)
    if (ISSTATIC(row)) return true;
  return false;
}

void TCvnDrawGrid::SELECTCOLORS(TGraphicsColor& background, TGraphicsColor& foreground,
                                int32_t flags, TColorScheme scheme) {
  if (GETII() == DrawRow) {
    background = 0xFF0000;
    foreground = 0xFFFFFF;
    DRAWBOLD(true);
    return;
  }
  DRAWBOLD(false);
  background = Color();
  TGraphicsColor tinted = background;
  switch (scheme) {
    case csBlackOnWhite:
      background = 0xFFFFFF;
      foreground = 0x000000;
      tinted = 0xFFE7E7;
      break;
    case csBlackOnBeige:
      background = 0xF5F5DC;
      foreground = 0x000000;
      tinted = 0xFFF5F5;
      break;
    case csWhiteOnBlack:
      background = 0x303030;
      foreground = 0xFFFFFF;
      tinted = 0x803030;
      break;
    case csBeigeOnBlack:
      background = 0x303030;
      foreground = 0xF5F5DC;
      tinted = 0x803030;
      break;
    default:
      return;
  }
  if (flags & 1) background = tinted;
  if (flags & 2) foreground = 0x808080;
}

void TCvnDrawGrid::APPLYFONTSIZE(int32_t size) {
  if (SizeMode == 1 || SizeMode == 2) {
    SETFONTSIZE(size * 125 / 100);
    // Halves to even, as the rounding of the program does.
    const auto h = static_cast<int32_t>(std::nearbyint(1.2 * Canvas().TextHeight("Hg" + WidestText)));
    SETITEMHEIGHT(h);
    if (SizeMode == 1) SetHeight(h * GETCOUNT());
  }
  if (WidestText.empty()) return;
  Canvas().Font.Style |= fsBold;
  const int32_t w = Canvas().TextWidth(WidestText);
  const TAlign a = Align();
  if (a == alLeft || a == alRight) {
    SetWidth(w);
  } else if (a == alTop || a == alBottom || a == alClient) {
    TControl* p = Parent();
    if (p && (p->Align() == alLeft || p->Align() == alRight)) p->SetWidth(w);
  }
}
