// The push button: a caption, and a click when the user presses and
// releases it.
#pragma once

#include <string>

#include "platform/gui/gui_winctrls.h"

class QPushButton;

class TButton : public TWinControl {
public:
  explicit TButton(TComponent* owner = nullptr);
  ~TButton() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // A button placed by its bounds (not aligned) is never smaller than its
  // caption needs in its font: the size asked for is its least, and it
  // grows to the caption's measured width and height, in every language
  // and at every text size; a shorter caption or a smaller font gives the
  // asked size back.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void SetFontSize(int32_t points) override;
  // The size the caption needs, with the style's frame and margins.
  int32_t CaptionWidth() const;
  int32_t CaptionHeight() const;

private:
  TButton(TComponent* owner, QPushButton* button);
  void fitCaption();
  QPushButton* button_;
  int32_t askedWidth_ = -1, askedHeight_ = -1;
};
