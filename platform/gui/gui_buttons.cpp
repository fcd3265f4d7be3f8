/*
 * Paints a push button by hand and tracks its state from mouse events. Two states make it look
 * sunk: down_ follows the pointer during a press, while stuck_ outlasts the click and belongs to
 * buttons in a group. MouseUp turns a finished press into Click, which for a grouped button goes
 * through SetDown, and that raises the siblings of the same group. Changes of state or looks call
 * Invalidate, and the widget paints through the callback set in the constructor.
 */
#include "platform/gui/gui_buttons.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_controlwidget.h"

namespace {
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000Fu);
// The least room between a caption and the button's frame on either side.
constexpr int32_t kCaptionClearance = 4;
}  // namespace

TSpeedButton::TSpeedButton(TComponent* owner)
    : TWinControl(owner, new TControlWidget(nullptr, nullptr, {}), true) {
  // The button takes the focus when clicked but is left out of Tab navigation.
  Widget()->setFocusPolicy(Qt::ClickFocus);
  // The callback holds a bare pointer to this button, which is why the destructor has to attach an
  // empty one.
  static_cast<TControlWidget*>(Widget())->Attach(this, &canvas_, [this] { PaintTo(canvas_); });
}

TSpeedButton::~TSpeedButton() {
  // The widget outlives this part of the object a little: it must neither
  // paint nor hand on input any more.
  static_cast<TControlWidget*>(Widget())->Attach(nullptr, nullptr, {});
}

void TSpeedButton::SetNumGlyphs(int32_t n) {
  // Everything but 2 counts as 1, so PaintTo never gets a divisor of 0 from here.
  numGlyphs_ = n == 2 ? 2 : 1;
  Invalidate();
}

void TSpeedButton::SetEnabled(bool enabled) {
  TWinControl::SetEnabled(enabled);
  // Disabling during a press cancels it, so the later MouseUp makes no click.
  if (!enabled) pressed_ = down_ = false;
  Invalidate();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == mbLeft && Enabled()) {
    pressed_ = down_ = true;
    Invalidate();
  }
  TWinControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  // pressed_ stays set when the pointer leaves, and only down_ changes: dragging off raises the
  // button, dragging back sinks it again.
  if (pressed_ && over(x, y) != down_) {
    down_ = !down_;
    Invalidate();
  }
  TWinControl::MouseMove(shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // Has to be worked out before pressed_ is cleared below. Letting go outside the button gives no
  // click.
  const bool click = button == mbLeft && pressed_ && over(x, y);
  if (button == mbLeft) {
    pressed_ = down_ = false;
    Invalidate();
  }
  TWinControl::MouseUp(button, shift, x, y);
  // Click comes last, when the press is already cleared and the inherited handling is done.
  if (click) Click();
}

void TSpeedButton::PaintTo(TCanvas& canvas) {
  TRect r{0, 0, Width(), Height()};
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = faceColor_ != clDefault ? faceColor_ : clBtnFace;
  canvas.FillRect(r);
  const bool sunk = down_ || stuck_;
  // Swapping the light and the dark edge turns the raised frame into a sunken one.
  if (sunk)
    canvas.Frame3D(r, clBtnShadow, clBtnHighlight, 1);
  else
    canvas.Frame3D(r, clBtnHighlight, clBtnShadow, 1);
  if (!canvas.Target) return;
  // Two glyphs stand side by side in one picture, so a picture 32 wide holds glyphs of 16.
  const int32_t w = glyph_.Empty() ? 0 : glyph_.Width() / numGlyphs_, h = glyph_.Empty() ? 0 : glyph_.Height();
  const int32_t shift = sunk ? 1 : 0;
  // A caption keeps clear of the frame: one wider than the room inside it
  // (beside the glyph where the glyph stands at a side) is drawn smaller,
  // down to 60 % of its size, rather than run into the frame's lines.
  const int32_t size = canvas.Font.Size;
  if (!caption_.empty() && size > 0) {
    const bool beside = layout_ == blGlyphLeft || layout_ == blGlyphRight;
    // A button 80 wide with a 16 wide glyph at its side and a spacing of 4 leaves 80 - 8 - 20 = 52
    // for the caption.
    const int32_t room = Width() - 2 * kCaptionClearance - (beside && w > 0 ? w + spacing_ : 0);
    // The lower limit is 60 % but at least 6: size 12 may go down to 7, while for size 8 the
    // computed 4 is lifted to 6.
    if (canvas.TextWidth(caption_) > room)
      canvas.Font.Size = canvas.FitFontSize(caption_, room, std::max(6, size * 6 / 10));
  }
  // The glyph and the caption as one block, the glyph on the Layout's side.
  const int32_t tw = caption_.empty() ? 0 : canvas.TextWidth(caption_);
  const int32_t th = caption_.empty() ? 0 : canvas.TextHeight(caption_);
  // Spacing counts only when both glyph and caption are there; otherwise a lone part would sit off
  // centre.
  const int32_t gap = w > 0 && tw > 0 ? spacing_ : 0;
  const bool vertical = layout_ == blGlyphTop || layout_ == blGlyphBottom;
  const int32_t blockW = vertical ? std::max(w, tw) : w + gap + tw;
  const int32_t blockH = vertical ? h + gap + th : std::max(h, th);
  // With a glyph of 16, a gap of 4 and a caption of 40, the block is 60 wide; in a button of 80 it
  // starts at 10 and the caption at 30.
  int32_t bx = (Width() - blockW) / 2, by = (Height() - blockH) / 2;
  // A negative margin keeps the block centred. Otherwise it is pinned to the glyph's side, and the
  // other direction stays centred.
  if (margin_ >= 0) {
    if (layout_ == blGlyphLeft) bx = margin_;
    else if (layout_ == blGlyphRight) bx = Width() - margin_ - blockW;
    else if (layout_ == blGlyphTop) by = margin_;
    else by = Height() - margin_ - blockH;
  }
  int32_t gx = bx, gy = by, cx = bx, cy = by;
  // Inside the block the smaller part is centred across the layout's direction.
  switch (layout_) {
    case blGlyphLeft: gy = by + (blockH - h) / 2; cx = bx + w + gap; cy = by + (blockH - th) / 2; break;
    case blGlyphRight: cx = bx; cy = by + (blockH - th) / 2; gx = bx + tw + gap; gy = by + (blockH - h) / 2; break;
    case blGlyphTop: gx = bx + (blockW - w) / 2; cx = bx + (blockW - tw) / 2; cy = by + h + gap; break;
    case blGlyphBottom: cx = bx + (blockW - tw) / 2; cy = by; gx = bx + (blockW - w) / 2; gy = by + th + gap; break;
  }
  if (!caption_.empty()) {
    canvas.Font.Color = Font().Color() != clDefault ? Font().Color() : TColor(0);
    canvas.Brush.Style = bsClear;
    canvas.TextOut(cx + shift, cy + shift, caption_);
    canvas.Brush.Style = bsSolid;
  }
  canvas.Font.Size = size;
  // Leaves only after the font size is restored.
  if (w <= 0) return;
  // The second glyph shows a disabled button; with a single glyph both states look the same.
  const int32_t part = numGlyphs_ == 2 && !Enabled() ? 1 : 0;
  // White is the transparent colour of the glyph.
  QImage picture = glyph_.Image().copy(part * w, 0, w, h).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      if ((row[x] & 0x00FFFFFFu) == 0x00FFFFFFu) row[x] = 0;
  }
  QPainter painter(canvas.Target);
  painter.drawImage(QPoint(gx + shift, gy + shift), picture);
}

void TSpeedButton::raiseOthers() {
  auto* parent = dynamic_cast<TWinControl*>(Parent());
  // Group 0 means the button belongs to no group.
  if (!parent || groupIndex_ <= 0) return;
  for (int32_t i = 0; i < parent->ControlCount(); ++i) {
    auto* other = dynamic_cast<TSpeedButton*>(parent->Controls(i));
    if (other && other != this && other->groupIndex_ == groupIndex_ && other->stuck_) {
      // Set directly, because SetDown(false) refuses to raise a grouped button unless allowAllUp_
      // is on.
      other->stuck_ = false;
      other->Invalidate();
    }
  }
}

void TSpeedButton::SetDown(bool down) {
  if (down == stuck_) return;
  // Without allowAllUp_ a stuck button comes up only when another of its group goes down, so the
  // group keeps one down.
  if (!down && groupIndex_ > 0 && !allowAllUp_) return;
  stuck_ = down;
  if (down) raiseOthers();
  Invalidate();
}

void TSpeedButton::SetGroupIndex(int32_t index) {
  groupIndex_ = std::max(0, index);
  // A stuck button that joins another group raises the one stuck there.
  if (stuck_) raiseOthers();
}

// Only later clicks and SetDown calls are affected; what is stuck now stays so.
void TSpeedButton::SetAllowAllUp(bool on) { allowAllUp_ = on; }

void TSpeedButton::SetFaceColor(TColor c) {
  faceColor_ = c;
  Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout layout) {
  layout_ = layout;
  Invalidate();
}

void TSpeedButton::SetMargin(int32_t margin) {
  // Everything below -1 becomes -1, the value for a centred block.
  margin_ = std::max(-1, margin);
  Invalidate();
}

void TSpeedButton::SetSpacing(int32_t spacing) {
  spacing_ = spacing;
  Invalidate();
}

void TSpeedButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  Invalidate();
}

void TSpeedButton::Click() {
  // A raised button goes down; a stuck one comes up only with allowAllUp_, and otherwise
  // SetDown(true) returns without change. The state is settled before the inherited Click runs.
  if (groupIndex_ > 0) SetDown(!stuck_ || !allowAllUp_ ? true : false);
  TWinControl::Click();
}
