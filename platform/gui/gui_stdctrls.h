// Standard controls whose state the configuration files keep: the check
// box, the one-line edit box and the memo. The check box and the memo hold
// their state; the windows that show them set and read it. The edit box is
// a line edit on a widget of its own. Beside them the radio button and the
// group box, each over a widget of its own.
#pragma once

#include <string>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_winctrls.h"

class QLineEdit;
class QRadioButton;

class TCheckBox : public TControl {
public:
  explicit TCheckBox(TComponent* owner = nullptr);
  ~TCheckBox() override;
  bool Checked() const { return checked_; }
  void SetChecked(bool on) { checked_ = on; }

private:
  bool checked_ = false;
};

// A line edit. OnChange follows every change of the text, the user's and
// the program's (a text set again unchanged is none).
class TEdit : public TWinControl {
public:
  explicit TEdit(TComponent* owner = nullptr);
  ~TEdit() override;
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  TNotifyEvent OnChange;

private:
  TEdit(TComponent* owner, QLineEdit* edit);
  QLineEdit* edit_;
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

// A radio button: of the buttons that share a parent, at most one is
// checked. A click of the user (or Click) checks the button and then calls
// OnClick; every change of Checked, the user's or SetChecked's, calls
// OnChange of the button that changed (the one that goes off included).
class TRadioButton : public TWinControl {
public:
  explicit TRadioButton(TComponent* owner = nullptr);
  ~TRadioButton() override;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Checked() const;
  // Checking one button unchecks its checked sibling; unchecking leaves
  // none of them checked.
  void SetChecked(bool on);
  // As the user's click: checked, then OnClick.
  void Click() override;
  TNotifyEvent OnChange;

private:
  TRadioButton(TComponent* owner, QRadioButton* button);
  QRadioButton* button_;
};

