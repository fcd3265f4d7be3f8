// Standard controls whose state the configuration files keep: the check
// box, the one-line edit box and the memo. They hold their state; the
// windows that show them set and read it.
#pragma once

#include <string>

#include "platform/gui/gui_controls.h"

class TCheckBox : public TControl {
public:
  explicit TCheckBox(TComponent* owner = nullptr);
  ~TCheckBox() override;
  bool Checked() const { return checked_; }
  void SetChecked(bool on) { checked_ = on; }

private:
  bool checked_ = false;
};

class TEdit : public TControl {
public:
  explicit TEdit(TComponent* owner = nullptr);
  ~TEdit() override;
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text) { text_ = text; }

private:
  std::string text_;
};

// A text of several lines, joined with line feeds.
class TMemo : public TControl {
public:
  explicit TMemo(TComponent* owner = nullptr);
  ~TMemo() override;
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text) { text_ = text; }

private:
  std::string text_;
};
