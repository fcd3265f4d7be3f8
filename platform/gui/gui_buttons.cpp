#include "platform/gui/gui_buttons.h"

#include <QImage>
#include <QPainter>

#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_controlwidget.h"

namespace {
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000Fu);
}  // namespace

TSpeedButton::TSpeedButton(TComponent* owner)
    : TWinControl(owner, new TControlWidget(nullptr, nullptr, {}), true) {
  Widget()->setFocusPolicy(Qt::ClickFocus);
  static_cast<TControlWidget*>(Widget())->Attach(this, &canvas_, [this] { PaintTo(canvas_); });
}

TSpeedButton::~TSpeedButton() {
  // The widget outlives this part of the object a little: it must neither
  // paint nor hand on input any more.
  static_cast<TControlWidget*>(Widget())->Attach(nullptr, nullptr, {});
}

void TSpeedButton::SetNumGlyphs(int32_t n) {
  numGlyphs_ = n == 2 ? 2 : 1;
  Invalidate();
}

void TSpeedButton::SetEnabled(bool enabled) {
  TWinControl::SetEnabled(enabled);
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
  if (pressed_ && over(x, y) != down_) {
    down_ = !down_;
    Invalidate();
  }
  TWinControl::MouseMove(shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  const bool click = button == mbLeft && pressed_ && over(x, y);
  if (button == mbLeft) {
    pressed_ = down_ = false;
    Invalidate();
  }
  TWinControl::MouseUp(button, shift, x, y);
  if (click) Click();
}

void TSpeedButton::PaintTo(TCanvas& canvas) {
  TRect r{0, 0, Width(), Height()};
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = clBtnFace;
  canvas.FillRect(r);
  if (down_)
    canvas.Frame3D(r, clBtnShadow, clBtnHighlight, 1);
  else
    canvas.Frame3D(r, clBtnHighlight, clBtnShadow, 1);
  if (glyph_.Empty() || !canvas.Target) return;
  const int32_t w = glyph_.Width() / numGlyphs_, h = glyph_.Height();
  if (w <= 0) return;
  const int32_t part = numGlyphs_ == 2 && !Enabled() ? 1 : 0;
  // White is the transparent colour of the glyph.
  QImage picture = glyph_.Image().copy(part * w, 0, w, h).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      if ((row[x] & 0x00FFFFFFu) == 0x00FFFFFFu) row[x] = 0;
  }
  const int32_t shift = down_ ? 1 : 0;
  QPainter painter(canvas.Target);
  painter.drawImage(QPoint((Width() - w) / 2 + shift, (Height() - h) / 2 + shift), picture);
}
