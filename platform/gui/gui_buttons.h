// Buttons: the speed button, a flat control that shows a glyph bitmap.
#pragma once

#include <string>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_winctrls.h"

// A button face (FaceColor, else the system's face colour) with the
// glyph centred on it and the caption in the Font's colour (black by
// default). With NumGlyphs 2 the glyph
// holds two pictures side by side: the left one shows while the button is
// enabled, the right one while it is disabled. The glyph's white pixels are
// transparent. A left press holds the button down while the pointer stays
// over it; the release over it clicks.
//
// Buttons with the same GroupIndex above 0 under one parent form a group:
// at most one of them is Down (shown pressed). A click in a group puts the
// button down; a click on the one that is down raises it only while
// AllowAllUp holds. The glyph sits Margin pixels from the edge its Layout
// names (-1: centred), Spacing pixels from the caption.
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TSpeedButton : public TWinControl {
public:
  explicit TSpeedButton(TComponent* owner = nullptr);
  ~TSpeedButton() override;

  // The picture the button shows.
  TBitmap& Glyph() { return glyph_; }
  const TBitmap& Glyph() const { return glyph_; }
  // 1 or 2 pictures in the glyph (values outside are taken as 1).
  int32_t NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int32_t n);
  // Asks for a repaint after the glyph changed.
  void GlyphChanged() { Invalidate(); }

  void SetEnabled(bool enabled) override;
  // Pressed and the pointer over the button.
  bool IsDown() const { return down_; }

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  // The button's face, frame and glyph on the canvas, in the button's size.
  void PaintTo(TCanvas& canvas);
  // The canvas of the button's own painting (its texts, ShownTexts).
  const TCanvas& PaintCanvas() const { return canvas_; }

  bool Down() const { return stuck_; }
  // Raising the down button of a group is refused unless AllowAllUp holds;
  // putting one down raises the others of its group.
  void SetDown(bool down);
  int32_t GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int32_t index);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool on);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout layout);
  int32_t Margin() const { return margin_; }
  void SetMargin(int32_t margin);
  int32_t Spacing() const { return spacing_; }
  void SetSpacing(int32_t spacing);
  // The face's colour; clDefault (the default) paints the system's.
  TColor FaceColor() const { return faceColor_; }
  void SetFaceColor(TColor c);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // The click: in a group it moves Down as described above; then OnClick.
  void Click() override;

private:
  bool over(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }
  TBitmap glyph_;
  TCanvas canvas_;  // the widget's painting
  int32_t numGlyphs_ = 1;
  bool pressed_ = false;  // the left button went down on us and is held
  bool down_ = false;
  bool stuck_ = false;    // Down
  int32_t groupIndex_ = 0;
  bool allowAllUp_ = false;
  TButtonLayout layout_ = blGlyphLeft;
  int32_t margin_ = -1;
  int32_t spacing_ = 4;
  std::string caption_;
  TColor faceColor_ = clDefault;
  // The other buttons of the group raised.
  void raiseOthers();
};
