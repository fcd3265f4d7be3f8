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

private:
  TButton(TComponent* owner, QPushButton* button);
  QPushButton* button_;
};
