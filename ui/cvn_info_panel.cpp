/*
 * Paints a set of buttons on the owner's canvas and turns the owner's mouse events into clicks.
 * MOUSEMOVE keeps HoverIndex up to date; MOUSEDOWN takes no position and clicks whatever button
 * that hover names, so a move has to come before the press. HoverIndex counts from 1 with 0 for
 * none, while the index handed to BUTTONCLICK counts from 0. Painting and hover both go through
 * usedButtons, so a ButtonCount beyond the array is cut to the buttons held.
 */
#include "ui/cvn_info_panel.h"

#include <algorithm>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_screen.h"

namespace {
// The left and top edges belong to the rectangle, the right and bottom ones do not: 10 to 50 takes
// in 10 but not 50, so buttons that touch share no point.
bool Inside(const TRect& r, int32_t x, int32_t y) {
  return r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom;
}
}  // namespace

TCvnInfoPanel::TCvnInfoPanel(TComponent* owner) : TComponent(owner) {}

bool TCvnInfoPanel::GETVISIBLE() { return Visible; }

bool TCvnInfoPanel::PAINTNEEDED() {
  if (APPSTARTING(false) || APPCLOSING(false)) return false;
  return GETVISIBLE();
}

bool TCvnInfoPanel::PAINTSPECIAL() { return false; }

int32_t TCvnInfoPanel::usedButtons() {
  const auto held = static_cast<int32_t>(Buttons.size());
  if (ButtonCount > held && !countWarned_) {
    countWarned_ = true;
    _WARNING("Info panel: " + std::to_string(ButtonCount) + " buttons in use, " +
             std::to_string(held) + " there");
  }
  return std::clamp(ButtonCount, 0, held);
}

TCanvas* TCvnInfoPanel::CANVAS() {
  auto* graphic = dynamic_cast<TGraphicControl*>(Owner());
  if (!graphic || !graphic->Canvas().Target) return nullptr;
  return &graphic->Canvas();
}

void TCvnInfoPanel::INVALIDATE() {
  if (auto* control = dynamic_cast<TControl*>(Owner())) control->Invalidate();
}

void TCvnInfoPanel::PAINT() {
  if (!GETVISIBLE()) return;
  // BEFOREPAINT runs before the count is read, so an override can still lay out or change the
  // buttons for this paint.
  BEFOREPAINT();
  if (usedButtons() > 0 && !PAINTSPECIAL()) {
    PAINTBACKGROUND();
    PAINTBUTTONS();
  }
}

void TCvnInfoPanel::PAINTBACKGROUND() {
  TCanvas* canvas = CANVAS();
  if (!canvas) return;
  canvas->Brush.Style = bsSolid;
  canvas->Brush.Color = BackColor;
  canvas->Pen.Style = psSolid;
  canvas->Pen.Width = 1;
  canvas->Pen.Color = BorderColor;
  canvas->Rectangle(PanelRect);
}

void TCvnInfoPanel::PAINTBUTTONS() {
  TCanvas* canvas = CANVAS();
  if (!canvas) return;
  const int32_t n = usedButtons();
  for (int32_t i = 0; i < n; ++i) {
    const TButtonProperties& b = Buttons[static_cast<size_t>(i)];
    switch (b.Kind) {
      case 0: continue;
      case 1:
      case 2:
        canvas->Pen.Style = psClear;
        canvas->Brush.Style = bsSolid;
        canvas->Brush.Color = b.Color;
        canvas->Font.Color = b.FontColor;
        break;
      case 3:
        canvas->Pen.Style = psSolid;
        canvas->Pen.Width = 1;
        canvas->Pen.Color = 0x404080;
        canvas->Brush.Style = bsSolid;
        canvas->Brush.Color = HoverIndex == i + 1 ? 0xE0E0FF : 0xF0F0F0;
        canvas->Font.Color = 0x404040;
        break;
      case 4:
        canvas->Pen.Style = psSolid;
        canvas->Pen.Width = 1;
        canvas->Pen.Color = 0xE0E0E0;
        canvas->Brush.Style = bsSolid;
        canvas->Brush.Color = 0xF8F8F8;
        canvas->Font.Color = 0xE0E0E0;
        break;
      default:
        // Kind 5, and any other: the colours the canvas holds.
        break;
    }
    // Kinds 1 and 2 have cleared the pen and get no box; kind 5 takes over the pen and brush left
    // by whatever was painted before it.
    if (canvas->Pen.Style != psClear) canvas->RoundRect(b.ButtonRect, 12, 12);
    const int32_t cx = b.ButtonRect.Left + (b.ButtonRect.Right - b.ButtonRect.Left) / 2;
    const int32_t cy = b.ButtonRect.Top + (b.ButtonRect.Bottom - b.ButtonRect.Top) / 2;
    canvas->TextOut(cx - canvas->TextWidth(b.Caption) / 2, cy - canvas->TextHeight(b.Caption) / 2,
                    b.Caption);
  }
}

bool TCvnInfoPanel::MOUSEMOVE(int32_t x, int32_t y) {
  if (!Visible || !Inside(PanelRect, x, y)) {
    CLEARHOVER();
    return false;
  }
  const int32_t n = usedButtons();
  for (int32_t i = 0; i < n; ++i) {
    // The first clickable button under the point wins, in array order; a point on a button of
    // another kind ends in a cleared hover.
    if (!ISCLICKABLE(i) || !Inside(Buttons[static_cast<size_t>(i)].ButtonRect, x, y)) continue;
    if (HoverIndex != i + 1) {
      HoverIndex = i + 1;
      INVALIDATE();
    }
    return true;
  }
  CLEARHOVER();
  return true;
}

void TCvnInfoPanel::MOUSEDOWN() {
  const int32_t index = HOVER();
  if (index >= 0) BUTTONCLICK(index);
}

void TCvnInfoPanel::BUTTONCLICK(int32_t index) {
  // The local copy keeps the callable alive even when the handler replaces OnButtonClick during
  // the call.
  if (const auto handler = OnButtonClick) handler(this, index);
}

bool TCvnInfoPanel::ISCLICKABLE(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Buttons.size())) return false;
  const int32_t kind = Buttons[static_cast<size_t>(index)].Kind;
  return kind == 3 || kind == 5;
}

void TCvnInfoPanel::CLEARHOVER() {
  if (HoverIndex == 0) return;
  HoverIndex = 0;
  if (Visible) INVALIDATE();
}

int32_t TCvnInfoPanel::HOVER() {
  // A hover past the buttons in use (their count fell) counts as none.
  if (HoverIndex <= 0 || HoverIndex > usedButtons()) return -1;
  return HoverIndex - 1;
}
