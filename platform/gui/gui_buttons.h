// Buttons: the speed button, a flat control that shows a glyph bitmap.
#pragma once

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_graphics.h"

class TSpeedButton : public TControl {
public:
  explicit TSpeedButton(TComponent* owner = nullptr);
  ~TSpeedButton() override;

  // The picture the button shows.
  TBitmap& Glyph() { return glyph_; }
  const TBitmap& Glyph() const { return glyph_; }

private:
  TBitmap glyph_;
};
