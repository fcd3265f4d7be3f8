// Controls and forms: TControl places a rectangle inside its parent; TForm is
// a top-level window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/system_types.h"
#include "platform/gui/gui_component.h"
#include "platform/gui/gui_cursor.h"
#include "platform/gui/gui_input.h"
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

private:
  friend class TWinControl;
  TControl* parent_ = nullptr;
  // Controls placed on this one while it is not a windowed control (a form):
  // they lose their parent when this control goes first.
  std::vector<TControl*> plainChildren_;
  bool visible_ = true;
  bool enabled_ = true;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;

public:
  // ---- mouse, cursor and repainting
  // Mouse events, in client coordinates; the shift state holds the keys and
  // the buttons down. A control over a widget of its own gets them from the
  // widget (the pressing control keeps the mouse until the release).
  virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {}
  virtual void MouseMove(TShiftState shift, int32_t x, int32_t y) {}
  virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {}
  // The pointer left the control.
  virtual void MouseLeave() {}
  // The cursor shown over the control.
  TCursor Cursor() const { return cursor_; }
  virtual void SetCursor(TCursor cursor) { cursor_ = cursor; }
  // Asks for a repaint; nothing for a control that paints nothing.
  virtual void Invalidate() {}
  // Client and screen coordinates: the bounds of the control and its parents
  // added up (a form's bounds are its client area on the screen).
  TPoint ClientToScreen(const TPoint& point) const;
  TPoint ScreenToClient(const TPoint& point) const;

private:
  TCursor cursor_ = crDefault;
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

// A control without children over a small widget of its own on its parent's
// widget (a windowed control's or a form's): it paints itself in Paint on a
// back-buffer picture of its size and hears the mouse. Without a toolkit
// application there is no widget; the control then only keeps its state.
class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(TComponent* owner = nullptr);
  ~TGraphicControl() override;

  void SetParent(TControl* parent) override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void SetCursor(TCursor cursor) override;
  void Invalidate() override;

  // The canvas of the paint: it targets the back-buffer picture while Paint
  // runs, and nothing otherwise.
  TCanvas& Canvas() { return canvas_; }
  // Paints the control; the picture starts transparent, so the parent shows
  // where nothing is painted.
  virtual void Paint() {}
  // Runs Paint on the picture as a paint event does (tests, pictures of a
  // control); the picture keeps its size.
  void PaintTo(QImage& picture);

  // nullptr without a toolkit application, or once a parent widget freed it.
  QWidget* Widget() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
  TCanvas canvas_;
};
