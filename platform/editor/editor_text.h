// A plain text editor of several lines, over the toolkit's plain text edit:
// the translation editor's source and translation boxes. Text is UTF-8 with
// line feeds between the lines.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gui/gui_mouse.h"
#include "platform/gui/gui_winctrls.h"

class QPlainTextEdit;

class TTextEditor : public TWinControl {
public:
  explicit TTextEditor(TComponent* owner = nullptr);
  ~TTextEditor() override;

  std::string Text() const;
  // Replaces the whole text; Modified becomes false. OnChange follows unless
  // change reporting is suspended.
  void SetText(const std::string& text);
  // Set by every change the user makes; cleared by SetText and SetModified.
  bool Modified() const;
  void SetModified(bool on);
  // Change reporting: nothing reaches OnChange between a Suspend and its
  // Resume (they nest).
  void SuspendChange() { ++suspended_; }
  void ResumeChange() {
    if (suspended_ > 0) --suspended_;
  }
  bool ChangeSuspended() const { return suspended_ > 0; }
  TNotifyEvent OnChange;
  // A key pressed in the editor, before the editor's own handling, with the
  // key codes of gui_input.h; a handler that sets handled keeps the key from
  // the editor.
  std::function<void(TObject* sender, uint16_t key, TShiftState shift, bool& handled)> OnKeyDown;
  // A disabled editor takes no input and no focus.
  void SetEnabled(bool enabled) override;
  bool Focused() const;
  // Gives the editor the focus; false, changing nothing, when it cannot take
  // it (hidden, disabled, or a parent hidden or disabled).
  bool TrySetFocus();

private:
  TTextEditor(TComponent* owner, QPlainTextEdit* edit);
  QPlainTextEdit* edit_;
  int32_t suspended_ = 0;
};
