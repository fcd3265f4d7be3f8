// CVN_INFO_PANEL: a panel of labels and push buttons without a window of its
// own. It belongs to a painted control, paints itself on the owner's canvas
// inside a rectangle and takes the mouse events the owner passes on, so that
// a painted view can carry a few buttons over its own drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/gui_component.h"
#include "platform/gui/gui_controls.h"

// Kinds: 0 nothing; 1 and 2 a caption on its colour; 3 a push button; 4 a
// disabled-looking box; 5 a push button in the colours the canvas holds.
struct TButtonProperties {
  TRect ButtonRect;  // owner's client coordinates
  int32_t Kind = 0;
  std::string Caption;
  std::string Caption2;  // not used by the panel
  TColor Color = 0xFFFFFF;
  TColor FontColor = 0x000000;
};

class TCvnInfoPanel : public TComponent {
public:
  using TButtonClickEvent = std::function<void(TCvnInfoPanel* sender, int32_t index)>;

  explicit TCvnInfoPanel(TComponent* owner = nullptr);

  // Index of the hovered button plus one; 0: none.
  int32_t HoverIndex = 0;
  bool Visible = false;
  TRect PanelRect;  // owner's client coordinates
  std::vector<TButtonProperties> Buttons;
  // The buttons in use: the first ButtonCount of Buttons (those there are).
  int32_t ButtonCount = 0;
  TButtonClickEvent OnButtonClick;
  TColor BackColor = 0xF0F0F0;
  TColor BorderColor = 0x404040;

  virtual bool GETVISIBLE();
  // False while the program is starting or closing, otherwise GETVISIBLE.
  virtual bool PAINTNEEDED();
  // True in a panel that paints itself otherwise.
  virtual bool PAINTSPECIAL();
  virtual void PAINTBACKGROUND();
  virtual void PAINTBUTTONS();
  virtual void PAINT();
  virtual void BEFOREPAINT() {}
  virtual void BUTTONCLICK(int32_t index);
  virtual bool ISCLICKABLE(int32_t index);

  // The owner's canvas while it paints; nullptr for an owner without one.
  TCanvas* CANVAS();
  void INVALIDATE();
  // Whether the point (owner's client coordinates) is on the panel; keeps
  // the hover up to date.
  bool MOUSEMOVE(int32_t x, int32_t y);
  void MOUSEDOWN();
  void CLEARHOVER();
  // The hovered button's index, or -1.
  int32_t HOVER();

private:
  // The buttons in use that the array holds.
  int32_t usedButtons();
  bool countWarned_ = false;
};
