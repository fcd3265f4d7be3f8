// Controls and forms: TControl places a rectangle inside its parent; TForm is
// a top-level window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/system_types.h"
#include "platform/gui/gui_component.h"
#include "platform/gui/gui_screen.h"

class QWidget;
class TWinControl;

class TControl : public TComponent {
public:
  explicit TControl(TComponent* owner = nullptr);
  ~TControl() override;

  TControl* Parent() const { return parent_; }
  // A windowed parent (gui_winctrls.h) lists the control among its children,
  // in the order they were placed.
  virtual void SetParent(TControl* parent);

  virtual int32_t Left() const { return left_; }
  virtual int32_t Top() const { return top_; }
  virtual int32_t Width() const { return width_; }
  virtual int32_t Height() const { return height_; }
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetLeft(int32_t v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int32_t v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int32_t v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int32_t v) { SetBounds(Left(), Top(), Width(), v); }
  // Left, top, left + width, top + height (right and bottom exclusive).
  TRect BoundsRect() const;

  // The control's own visibility (it shows when its parents do too).
  virtual bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible) { visible_ = visible; }
  // Whether the control takes input.
  virtual bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
  // Last or first in the parent's order of controls (on top or below).
  virtual void BringToFront();
  virtual void SendToBack();

  // Posted user messages (gui_messages.h) arrive here; nothing by default.
  virtual void LMUSER(int64_t code, int64_t value) {}

  // The mouse over the control: a button pressed or released, the pointer
  // moved; coordinates are the control's own.
  using TMouseEvent = std::function<void(TObject* sender, TMouseButton button,
                                         platform::TShiftKeys shift, int32_t x, int32_t y)>;
  using TMouseMoveEvent =
      std::function<void(TObject* sender, platform::TShiftKeys shift, int32_t x, int32_t y)>;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

private:
  friend class TWinControl;
  TControl* parent_ = nullptr;
  // Controls placed on this one while it is not a windowed control (a form):
  // they lose their parent when this control goes first.
  std::vector<TControl*> plainChildren_;
  bool visible_ = true;
  bool enabled_ = true;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

enum TWindowState { wsNormal, wsMinimized, wsMaximized, wsFullScreen };
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop, fsSplash, fsSystemStayOnTop };

struct TSizeConstraints {
  int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;  // 0: no limit
};

// A top-level window over a toolkit widget. Its bounds are the window's
// client geometry on the screen.
class TForm : public TControl {
public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  int32_t Left() const override;
  int32_t Top() const override;
  int32_t Width() const override;
  int32_t Height() const override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition p) { position_ = p; }
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  const TSizeConstraints& Constraints() const { return constraints_; }
  void SetConstraints(const TSizeConstraints& c);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void Show();
  void Hide();
  bool Visible() const override;
  void SetVisible(bool visible) override;
  bool Enabled() const override;
  void SetEnabled(bool enabled) override;

  QWidget* Widget() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
  TPosition position_ = poDesigned;
  TFormStyle formStyle_ = fsNormal;
  TSizeConstraints constraints_;
};
