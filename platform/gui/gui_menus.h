// The window's menu bar: a TMainMenu of TMenuItem trees, each item with a
// caption ("-" is a separator line), a tag, an enabled and a checked state
// and a click handler. Attached to a form, the bar sits at the top of the
// window and the form's aligned controls are placed below it. The pop-up
// menu shows the same items at a point of the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_component.h"
#include "platform/gui/gui_controls.h"

class QMenu;
class QMenuBar;

class TForm;

class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* owner = nullptr);
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  // Any object the item's owner keeps with it.
  TObject* Data = nullptr;
  TNotifyEvent OnClick;

  // Appends a child (the item keeps no ownership: the child's owner has it).
  void Add(TMenuItem* item);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TMenuItem* Items(int32_t index) const;
  TMenuItem* ParentItem() const { return parent_; }
  // Runs OnClick, as a click of the user does (enabled items only).
  void Click();

private:
  friend class TMainMenu;
  friend class TPopupMenu;
  void build(QMenuBar* bar, QMenu* menu);
  void sync();
  std::string caption_;
  bool enabled_ = true;
  bool checked_ = false;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
  struct Impl;  // the toolkit's action and menu while attached
  std::unique_ptr<Impl> d;
};

class TMainMenu : public TComponent {
public:
  explicit TMainMenu(TComponent* owner = nullptr);
  ~TMainMenu() override;
  // The invisible root whose children are the bar's menus.
  TMenuItem* Items() { return &root_; }
  // Builds the bar on the form (once; a later call builds it again).
  void Attach(TForm* form);
  TForm* Form() const { return form_; }
  // After the items' captions changed: the form fits the bar to them (a
  // script with taller letters needs a taller bar, or the toolkit puts the
  // items away under the bar's extension button).
  void CaptionsChanged();

private:
  TMenuItem root_;
  TForm* form_ = nullptr;
  struct Impl;  // the bar, the window's child while attached
  std::unique_ptr<Impl> d;
};

// A menu that opens at a point of the screen and closes with the user's
// choice: the chosen item is clicked, as in the bar.
class TPopupMenu : public TComponent {
public:
  explicit TPopupMenu(TComponent* owner = nullptr);
  ~TPopupMenu() override;
  // The invisible root whose children are the menu's items.
  TMenuItem* Items() { return &root_; }
  // Shows the menu at (x, y), screen coordinates, until the user chooses an
  // item (clicked) or closes it.
  void Popup(int32_t x, int32_t y);
  // Where the last Popup opened.
  TPoint PopupPoint() const { return point_; }

private:
  TMenuItem root_;
  TPoint point_{};
};

namespace platform {
// Chooses in place of the user (tests): the function gets the menu and
// answers the item to click, or nullptr to close it; an empty function
// restores the real menu.
void SetPopupChooser(std::function<TMenuItem*(TPopupMenu& menu)> chooser);
}  // namespace platform
