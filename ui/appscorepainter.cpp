/*
 * Draws a row of answer symbols and holds back the newest one for a short time. A changed streak
 * sets NewResult and invalidates the last painted control; the paint that follows leaves the first
 * symbol's place blank, clears the flag and sets ShowAt. TICK, which has to be called regularly,
 * then asks for the second paint that shows the symbol.
 */
#include "ui/appscorepainter.h"

#include <vector>

#include "foundation/apputils.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_winctrls.h"

namespace {

// 1: a right answer, -1: a wrong one, 0: no result.
int ResultOf(char c) {
  switch (c) {
    case '1':
    case 'Y':
      return 1;
    case '0':
    case 'E':
    case 'N':
    case 'X':
      return -1;
    default:
      return 0;
  }
}

void PaintSymbol(TCanvas& canvas, bool right, int32_t cx, int32_t y, int32_t d) {
  const int32_t f = d / 3;
  canvas.Pen.Style = psSolid;
  canvas.Pen.Color = 0x000000;
  canvas.Pen.Width = 1;
  canvas.Brush.Style = bsSolid;
  if (!right) {
    canvas.Brush.Color = 0x0000FF;
    canvas.Rectangle(cx - d, y - f, cx + d + 1, y + f + 1);
    return;
  }
  canvas.Brush.Color = 0x00FF00;
  canvas.Polygon({{cx - f, y - d},
                  {cx - f, y - f},
                  {cx - d, y - f},
                  {cx - d, y + f},
                  {cx - f, y + f},
                  {cx - f, y + d},
                  {cx + f, y + d},
                  {cx + f, y + f},
                  {cx + d, y + f},
                  {cx + d, y - f},
                  {cx + f, y - f},
                  {cx + f, y - d},
                  {cx - f, y - d}});
}

}  // namespace

TScorePainter::TScorePainter(TComponent* owner) : TComponent(owner) {}

void TScorePainter::SETSTREAK(const std::string& text) {
  if (text == Streak) return;
  Streak = text;
  NewResult = true;
  if (UpdateCount <= 0) INVALIDATE();
}

void TScorePainter::ADDSTREAK(char ch) {
  NewResult = true;
  SETSTREAK(std::string(1, ch) + Streak);
  if (UpdateCount <= 0) INVALIDATE();
}

void TScorePainter::INVALIDATE() {
  // When the handle leads to no TControl the cast yields nullptr and nothing is invalidated.
  if (auto* control = dynamic_cast<TControl*>(TObject::FromHandle(PaintControl)))
    control->Invalidate();
}

void TScorePainter::TICK() {
  if (ShowAt > 0 && GETTICKCOUNT64() > ShowAt) {
    // Cleared first, so one waiting symbol causes one repaint.
    ShowAt = 0;
    INVALIDATE();
  }
}

void TScorePainter::PAINT(TControl* control, const TRect& rect) {
  if (!control || !control->Visible()) return;
  PaintControl = control->Handle();
  TCanvas* target = nullptr;
  if (auto* graphic = dynamic_cast<TGraphicControl*>(control)) target = &graphic->Canvas();
  if (auto* custom = dynamic_cast<TCustomControl*>(control)) target = &custom->Canvas();
  if (!target || !target->Target) return;
  TCanvas& canvas = *target;
  if (Streak.empty()) return;

  const int32_t w = rect.Right - rect.Left;
  const int32_t y = rect.Top + (rect.Bottom - rect.Top) / 2;
  const int32_t d0 = (rect.Bottom - rect.Top) / 2;
  const int32_t dmin = ShrinkTail ? d0 / 2 : d0;

  // The first pass measures the row, the second draws it centred.
  int32_t measuredEnd = 0;
  // Both passes take the same symbols, since each compares end - start with w; the oldest ones
  // that do not fit are dropped. In a rectangle of 200 by 20 with ShrinkTail, three symbols have d
  // = 10, 9 and 8 and take 26, 24 and 21 pixels; the row of 71 then starts 64 pixels from the
  // left.
  for (int pass = 0; pass < 2; ++pass) {
    const bool draw = pass == 1;
    const int32_t start = draw ? rect.Left + (w - measuredEnd) / 2 : 0;
    int32_t x = start, d = d0;
    for (char c : Streak) {
      const int result = ResultOf(c);
      if (result == 0) continue;
      const int32_t end = x + 2 * d + d / 3 + 3;
      if (end - start > w) break;
      if (draw) {
        if (NewResult) {
          // The symbol held back still takes its room, so the row does not shift when it appears.
          NewResult = false;
          ShowAt = GETTICKCOUNT64() + 250;
        } else {
          PaintSymbol(canvas, result > 0, x + d + 1, y, d);
        }
      }
      x = end;
      if (d > dmin) --d;
    }
    if (!draw) measuredEnd = x;
  }
}
