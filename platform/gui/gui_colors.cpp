#include "platform/gui/gui_colors.h"

#include <QApplication>
#include <QPalette>

#include <array>
#include <optional>

namespace {

constexpr uint32_t kSystemMark = 0x80000000u;

// The system colour indices in their usual order, each onto the palette role
// that plays its part here.
std::optional<QPalette::ColorRole> RoleOf(uint32_t index) {
  using R = QPalette::ColorRole;
  static constexpr std::array<R, 31> table = {
      R::Button,           // 0 scroll bar
      R::Window,           // 1 desktop background
      R::Highlight,        // 2 active caption
      R::Button,           // 3 inactive caption
      R::Window,           // 4 menu
      R::Base,             // 5 window
      R::Shadow,           // 6 window frame
      R::WindowText,       // 7 menu text
      R::Text,             // 8 window text
      R::HighlightedText,  // 9 caption text
      R::Mid,              // 10 active border
      R::Mid,              // 11 inactive border
      R::Dark,             // 12 application workspace
      R::Highlight,        // 13 highlight
      R::HighlightedText,  // 14 highlight text
      R::Button,           // 15 button face
      R::Dark,             // 16 button shadow
      R::PlaceholderText,  // 17 grey text
      R::ButtonText,       // 18 button text
      R::WindowText,       // 19 inactive caption text
      R::Light,            // 20 button highlight
      R::Shadow,           // 21 3-D dark shadow
      R::Midlight,         // 22 3-D light
      R::ToolTipText,      // 23 info text
      R::ToolTipBase,      // 24 info background
      R::Window,           // 25 (unused index)
      R::Link,             // 26 hot light
      R::Highlight,        // 27 gradient of the active caption
      R::Button,           // 28 gradient of the inactive caption
      R::Highlight,        // 29 menu highlight
      R::Window,           // 30 menu bar
  };
  if (index >= table.size()) return std::nullopt;
  return table[index];
}

TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
                             static_cast<uint32_t>(c.blue()) << 16);
}

}  // namespace

bool ISSYSTEMCOLOR(TColor c) {
  const uint32_t v = static_cast<uint32_t>(c);
  return (v & 0xFF000000u) == kSystemMark || c == clDefault;
}

TColor ColorToRGB(TColor c) {
  const uint32_t v = static_cast<uint32_t>(c);
  if (!ISSYSTEMCOLOR(c)) return static_cast<TColor>(v & 0x00FFFFFFu);
  const std::optional<QPalette::ColorRole> role =
      c == clDefault ? std::optional(QPalette::Window) : RoleOf(v & 0xFFu);
  if (!role) return 0;
  // Grey text is the disabled text colour: the toolkit's placeholder colour
  // is the text colour made translucent, which loses its grey here.
  if (c != clDefault && (v & 0xFFu) == 17)
    return FromQColor(QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
  return FromQColor(QApplication::palette().color(QPalette::Active, *role));
}
