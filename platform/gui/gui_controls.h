// Controls and forms: TControl places a rectangle inside its parent; TForm is
// a top-level window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/system_types.h"
#include "platform/gui/gui_component.h"
#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_cursor.h"
#include "platform/gui/gui_input.h"
#include "platform/gui/gui_screen.h"

class QImage;
class QWidget;
class TWinControl;

using TNotifyEvent = std::function<void(TObject* sender)>;

// Where a control sits in its parent: aligned controls are placed by the
// parent, first those at the top, then the bottom, the left, the right, and
// last the one that fills what is left. Controls of one alignment are placed
// in the parent's order of controls: the first lies nearest its edge.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The edges of its parent that a control without alignment keeps its
// distance to when the parent is resized: anchored left and right it grows
// with the parent, anchored right only it moves with the right edge (the
// same for top and bottom). An axis with neither edge keeps its place.
enum TAnchorKind : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = uint8_t;
inline constexpr TAnchors kDefaultAnchors = akLeft | akTop;

// The space an aligned control keeps around itself; Around is added to
// every side.
struct TControlBorderSpacing {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0, Around = 0;
  friend bool operator==(const TControlBorderSpacing&, const TControlBorderSpacing&) = default;
};

// The border of a panel or a view: none, or a single line.
enum TBorderStyle { bsNone, bsSingle };

// A control: a rectangle inside its parent. TControl keeps the one model of
// parent, bounds, alignment, anchors, visibility and stacking that every
// control follows; a control over a toolkit widget (Widget()) has the model
// give the widget its parent, geometry, visibility and place among its
// siblings, and nothing else moves, shows or stacks that widget.
//
// - Parent: the widget joins the widget of the nearest parent that has one
//   (ChildHost); the bounds of plain parents in between are added. Without
//   such a parent the widget has none and stays hidden.
// - Bounds are the parent's client coordinates; the widget gets them as set.
// - Visibility: the widget shows when the control is visible and has a
//   parent widget; the toolkit hides it with a hidden parent widget.
// - Stacking: the parent's order of controls, the last one on top; a
//   control placed on a parent comes last. BringToFront and SendToBack move
//   the control to the end or the start of that order, which is also the
//   order of alignment.
class TControl : public TComponent {
public:
  explicit TControl(TComponent* owner = nullptr);
  ~TControl() override;

  TControl* Parent() const { return parent_; }
  // The control joins the parent's controls, last (on top).
  virtual void SetParent(TControl* parent);

  virtual int32_t Left() const { return left_; }
  virtual int32_t Top() const { return top_; }
  virtual int32_t Width() const { return width_; }
  virtual int32_t Height() const { return height_; }
  // An aligned control asks its parent, which places it; subclasses that
  // adjust the bounds do so and then call this.
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetLeft(int32_t v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int32_t v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int32_t v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int32_t v) { SetBounds(Left(), Top(), Width(), v); }
  // Left, top, left + width, top + height (right and bottom exclusive).
  TRect BoundsRect() const;

  // The control's own visibility (it shows when its parents do too).
  virtual bool Visible() const { return visible_; }
  // An aligned control that shows or hides has its parent place the
  // aligned children again.
  virtual void SetVisible(bool visible);
  // The control and every parent are visible.
  bool Showing() const;
  // Whether the control takes input.
  virtual bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
  // Last or first in the parent's order of controls (on top or below).
  virtual void BringToFront();
  virtual void SendToBack();

  // Posted user messages (gui_messages.h) arrive here; nothing by default.
  virtual void LMUSER(int64_t code, int64_t value) {}
  // A user message sent now (platform::SendUserMessage) and its answer: the
  // base hands it to LMUSER and answers 0.
  virtual int64_t LMUSERSENT(int64_t code, int64_t value);

  // The size in points of the control's text; 0 leaves the toolkit's.
  int32_t FontSize() const { return fontSize_; }
  virtual void SetFontSize(int32_t points) { fontSize_ = points; }

private:
  TControl* parent_ = nullptr;
  // The controls placed on this one, in the order of stacking and alignment.
  std::vector<TControl*> children_;
  bool visible_ = true;
  bool enabled_ = true;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  int32_t fontSize_ = 0;

public:
  // The toolkit widget the control stands on; none for a plain control.
  virtual QWidget* Widget() const { return nullptr; }
  // The widget that the widgets of the control's children join: its own.
  virtual QWidget* ChildHost() const { return Widget(); }
  // Asks for a repaint: the control's own widget, or else its parent.
  virtual void Invalidate();

  // Alignment inside the parent (see TAlign); the parent places the control
  // now and whenever its own size, or an aligned child, changes. An aligned
  // control keeps its own size only across the alignment: width for alLeft
  // and alRight, height for alTop and alBottom.
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  // See TAnchors; they act only while the control has no alignment.
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors) { anchors_ = anchors; }
  const TControlBorderSpacing& BorderSpacing() const { return borderSpacing_; }
  void SetBorderSpacing(const TControlBorderSpacing& spacing);
  // Places the aligned children, visible ones only, in their parent's order.
  void Realign();
  // The room at the top of the control that its aligned children leave
  // free (a window's menu bar).
  virtual int32_t ClientTop() const { return 0; }
  // The controls placed on this one, in order (a copy, and the list itself).
  std::vector<TControl*> ChildControls() const { return children_; }
  const std::vector<TControl*>& ChildList() const { return children_; }

  // The text of the control's tooltip, shown while ShowHint is on.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool on);

  // Points of the control's client area on the screen and back.
  TPoint ClientToScreen(const TPoint& p) const;
  TPoint ScreenToClient(const TPoint& p) const;

  // Mouse input in client coordinates. Between a press and its release the
  // control that took the press gets every move and the release, also
  // outside it. Each calls its event when set.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  virtual void MouseMove(TShiftState shift, int32_t x, int32_t y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // The pointer left the control (the toolkit's leave event; after a press,
  // only once the button was released).
  virtual void MouseLeave();

  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnMouseLeave;
  // Called after the control's size changed.
  TNotifyEvent OnResize;
  // Called by Click, which the controls that report clicks run.
  TNotifyEvent OnClick;

protected:
  // Calls OnResize.
  virtual void Resize();
  // Gives the widget the tooltip.
  void applyHint();

  // The widget that the control's widget joins and the offset of the
  // control's coordinates in it: the child host of the nearest parent with
  // one, past plain parents. nullptr: none.
  virtual QWidget* HostWidget(TPoint& offset) const;
  // Gives the widget its host (a form becomes a borderless child window).
  virtual void AttachWidget(QWidget* host);
  // Whether the model places the widget; a control whose widget its
  // container places (a page of a page control, a window) answers false.
  virtual bool ModelPlacesWidget() const { return Widget() != nullptr; }
  // Gives the widget (or, for a plain control, the widgets of its children)
  // the parent, geometry and visibility of the model.
  void SyncWidget();
  // For the destructor of a class that owns a widget, before the widget
  // goes: the children lose this parent and their widgets leave it, and the
  // control leaves its own parent.
  void ReleaseWidgetTree();
  // The control's size changed from (oldWidth, oldHeight): its anchored
  // children follow, its aligned children are placed again, then Resize.
  void SizeChanged(int32_t oldWidth, int32_t oldHeight);

private:
  void notifyParentAlign();
  void applyAnchors(int32_t dw, int32_t dh);
  // Moves the control to the end (on top) or the start of its parent's
  // order, its widget with it.
  void restack(bool toFront);
  TAlign align_ = alNone;
  TAnchors anchors_ = kDefaultAnchors;
  TControlBorderSpacing borderSpacing_;
  std::string hint_;
  bool showHint_ = false;
  bool aligning_ = false;     // placing the aligned children
  bool alignAgain_ = false;   // an aligned child changed while placing
  bool beingPlaced_ = false;  // the next SetBounds comes from the parent's alignment
  bool hasAsked_ = false;     // the size the control asked for while aligned
  int32_t askedWidth_ = 0, askedHeight_ = 0;

public:
  // The cursor shown over the control.
  TCursor Cursor() const { return cursor_; }
  virtual void SetCursor(TCursor cursor) { cursor_ = cursor; }

private:
  TCursor cursor_ = crDefault;

public:
  // The control's click; the base calls OnClick.
  virtual void Click();
  // A key pressed while the control has the focus, with the codes of
  // gui_input.h. A handler that leaves the key non-zero passes it on: the
  // base hands it to the parent control.
  virtual void KeyDown(uint16_t& key, TShiftState shift);
  // Taken on a mouse press in the control and given up on the release;
  // while held, the control receives the mouse moves wherever the pointer is.
  bool MouseCapture() const { return mouseCapture_; }
  void SetMouseCapture(bool on) { mouseCapture_ = on; }

private:
  bool mouseCapture_ = false;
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
class TBitmap;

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

  QWidget* Widget() const override;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
  TPosition position_ = poDesigned;
  TFormStyle formStyle_ = fsNormal;
  TSizeConstraints constraints_;

  // The window's size changed: the aligned controls are placed again.
  void sizeChanged();
  // The menu bar takes the window's colour with a text colour that stands
  // out from it.
  void paintMenuBar();

public:
  // Asked before the window closes, by Close or by the window system; a
  // handler that clears canClose keeps the window open.
  std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;
  // Called each time the window becomes visible.
  TNotifyEvent OnShow;
  // Asks the window to close (OnCloseQuery first). When the application's
  // main form closes, the event loop ends.
  void Close();
  // The window's background colour ($00BBGGRR or a system colour).
  TColor Color() const { return color_; }
  void SetColor(TColor color);

private:
  TColor color_ = clDefault;

public:
  // A key released in the window: with KeyPreview on, whichever of its
  // controls has the focus, otherwise only when the window itself has it;
  // with the codes of gui_input.h (keys the program does not know are not
  // reported). A handler may clear the key.
  bool KeyPreview() const { return keyPreview_; }
  // The menu bar at the top of the window (nullptr: none); the aligned
  // controls are placed below it.
  void SetMenuBar(QWidget* bar);
  // The bar's items changed (new captions, another font): the bar takes the
  // height they need, and the aligned controls are placed below it again.
  void MenuBarChanged();
  int32_t ClientTop() const override;
  // The window's client area (below its menu bar) as it is drawn now,
  // copied into the bitmap at the same size; an empty area empties it.
  void GrabClient(TBitmap& bitmap) const;
  void SetKeyPreview(bool on) { keyPreview_ = on; }
  std::function<void(TObject* sender, uint16_t& key, TShiftState shift)> OnKeyUp;

private:
  bool keyPreview_ = false;

public:
  // Placed on a windowed parent the form becomes a borderless child of it,
  // aligned and shown like any control; nullptr makes it a window again.
  void SetParent(TControl* parent) override;
  // Files dropped on the form: while on, a drop calls OnDropFiles with the
  // paths of the local files among the dropped addresses (a drop without
  // any calls nothing).
  bool AllowDropFiles() const { return allowDropFiles_; }
  void SetAllowDropFiles(bool on);
  std::function<void(TObject* sender, const std::vector<std::string>& names)> OnDropFiles;

private:
  bool allowDropFiles_ = false;
  bool embedded_ = false;  // a child of a windowed parent
  friend class FormDropFilter;

protected:
  // Embedded, the model places the form's widget as any control's; as a
  // window, the window system does.
  bool ModelPlacesWidget() const override { return embedded_; }
  void AttachWidget(QWidget* host) override;

private:

  // A close of the window system: asks OnCloseQuery and answers whether the
  // window may close.
  bool closeQuery();
  friend class FormCloseFilter;
};

// A control without children over a widget of its own, which joins the
// parent's widget; its owner paints it in Paint, on the canvas of a back
// buffer of the control's size that is shown when Paint returns.
class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(TComponent* owner = nullptr);
  ~TGraphicControl() override;

  // A disabled control takes no mouse input; the change repaints.
  void SetEnabled(bool enabled) override;
  QWidget* Widget() const override;
  void Invalidate() override;

  const std::string& Caption() const { return caption_; }
  // A new caption repaints.
  void SetCaption(const std::string& caption);

  // The canvas: it draws on the back buffer during Paint and only measures
  // text at other times. Its font stays from one paint to the next.
  TCanvas& Canvas() { return canvas_; }

  // Called by Paint.
  TNotifyEvent OnPaint;

  // Drawing outside Paint: BeginDirectDraw points the canvas at the
  // control's back buffer (the pixels of the last paint) and answers true;
  // EndDirectDraw shows the rectangle drawn and leaves the canvas measuring
  // only. Inside a paint (or a PaintTo) the canvas already has its target:
  // Begin answers false and the caller draws without an End. False also for
  // a control without area.
  bool BeginDirectDraw();
  void EndDirectDraw(const TRect& drawn);
  // The back buffer: the last paint with what was drawn on it since (made
  // transparent at the control's size when there is none of that size).
  const QImage* BackBuffer() const;

  void SetCursor(TCursor cursor) override;
  // Runs Paint on the picture as a paint event does (tests, pictures of a
  // control); the picture starts transparent and keeps its size.
  void PaintTo(QImage& picture);

protected:
  // Calls OnPaint; the canvas targets the back buffer, cleared transparent.
  virtual void Paint();

private:
  struct Impl;
  std::unique_ptr<Impl> d;
  TCanvas canvas_;
  std::string caption_;
};

