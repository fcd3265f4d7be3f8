// Windowed controls: a control over its own toolkit widget that holds child
// controls in the order they were placed, with a background colour, a font
// colour and the flags that say whether they follow the parent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"

class QComboBox;
class QImage;
class QLabel;
class TWinControl;

// The font of a windowed control; only its colour is kept (the canvas font
// of gui_screen.h is another thing). The colour goes to the widget's window
// text, text and button text roles.
class TWinFont {
public:
  TColor Color() const { return color_; }
  void SetColor(TColor c);

private:
  friend class TWinControl;
  explicit TWinFont(TWinControl* control) : control_(control) {}
  TWinControl* control_;
  TColor color_ = clDefault;
};

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* owner = nullptr);
  ~TWinControl() override;

  // The widget joins the parent's (the model of TControl); the colour
  // follows a windowed parent's while ParentColor is on.
  void SetParent(TControl* parent) override;
  int32_t ControlCount() const { return static_cast<int32_t>(ChildList().size()); }
  TControl* Controls(int32_t index) const;

  // The background: the widget's window and base roles. clDefault leaves the
  // toolkit's palette. Setting a colour stops following the parent's.
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  // When on, the control takes its windowed parent's colour, now and
  // whenever the parent's colour changes.
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool on);
  // When on, the parent shows through: the widget does not fill its own
  // background. The class's default gives way to a colour set on the
  // control itself (a panel given a colour shows it); asked for with
  // SetParentBackground, it holds whatever the colour.
  bool ParentBackground() const { return parentBackground_; }
  void SetParentBackground(bool on);
  // Whether the parent shows through the control now (see above).
  bool ShowsParentBackground() const;
  TWinFont& Font() { return font_; }
  const TWinFont& Font() const { return font_; }
  // Only a flag: the toolkit always paints through a back buffer.
  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool on) { doubleBuffered_ = on; }

  // Asks for a repaint.
  void Invalidate();
  void Show();
  void Hide();

  QWidget* Widget() const override { return widget_.get(); }
  // The widget's text takes the size (0: the toolkit's).
  void SetFontSize(int32_t points) override;
  // The width and height in pixels of text in the widget's own font (the
  // size it was given), as the widget draws it.
  int32_t TextWidth(const std::string& text) const;
  int32_t TextHeight(const std::string& text) const;
  // The size the widget asks for to show its text and frame whole.
  int32_t PreferredWidth() const;

protected:
  // For the controls over a particular widget: takes the widget over.
  TWinControl(TComponent* owner, QWidget* widget, bool parentBackground);

private:
  friend class TWinFont;
  void assignColor(TColor c);
  void applyFontColor();
  void updateAutoFill();

  std::unique_ptr<QWidget> widget_;
  TWinFont font_;
  TColor color_ = clDefault;
  bool parentColor_ = true;
  bool parentBackground_ = false;
  bool parentBackgroundAsked_ = false;  // set by SetParentBackground
  bool doubleBuffered_ = false;

public:
  // The widget takes input or not.
  void SetEnabled(bool enabled) override;
  // Whether the control can take the keyboard focus: it and its parents up
  // to the form are visible and enabled, and its widget accepts the focus.
  virtual bool CanFocus() const;
  // Gives the control the keyboard focus when it can take it.
  virtual void SetFocus();
  // Whether the control has the keyboard focus.
  bool Focused() const;
  // The first control to have the keys: takes the focus (or, while its
  // window is not the active one, becomes the control that gets it when
  // the window becomes active) unless another shown control of its window
  // has it or is to get it. Nothing while the control itself is hidden in
  // the active window.
  void TakeFocusIfNone();
  // Whether the widget takes the focus when asked for it (SetFocus) or
  // clicked.
  void SetAcceptsFocus(bool on);
  // Called when a painted control (TCustomControl, TPanel) loses the
  // keyboard focus; calls OnExit.
  virtual void DoExit();
  TNotifyEvent OnExit;
};

// Scoped: the fretboard's bridge view has a bvNone of its own.
enum class TPanelBevel { bvNone, bvLowered, bvRaised };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A plain container; by default the parent shows through it. It paints
// itself: a single border line (BorderStyle), an outer bevel, the border
// of BorderWidth in its colour, an inner bevel, each a 3-D frame in the
// system's shadow and highlight colours insetting the rectangle, then its
// colour (unless the parent shows through) and the caption. Painting
// classes override Paint and draw on Canvas.
class TPanel : public TWinControl {
public:
  explicit TPanel(TComponent* owner = nullptr);
  ~TPanel() override;

  TPanelBevel BevelInner() const { return bevelInner_; }
  void SetBevelInner(TPanelBevel b);
  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel b);
  int32_t BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int32_t w);
  int32_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int32_t w);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);

  // The canvas of the panel's painting; it targets the picture only while
  // Paint runs. Its font is the panel's: the colour follows Font().
  TCanvas& Canvas() { return canvas_; }
  virtual void Paint();
  // Paints now, when the panel shows (a panel that must show during a long
  // step).
  void Repaint();
  // Paints now what waits to be painted in the panel's window.
  void Update();
  // How many times the panel was painted.
  int32_t PaintCount() const { return paintCount_; }

protected:
  // The frames of the first paragraph above, shrinking r.
  void DrawFrames(TRect& r);

private:
  void paintFrame();
  TCanvas canvas_;
  int32_t paintCount_ = 0;
  std::string caption_;
  TPanelBevel bevelInner_ = TPanelBevel::bvNone;
  TPanelBevel bevelOuter_ = TPanelBevel::bvNone;
  int32_t bevelWidth_ = 1;
  int32_t borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;
  TAlignment alignment_ = taCenter;
};

// A container that pages are made of; by default the parent shows through.
class TFrame : public TWinControl {
public:
  explicit TFrame(TComponent* owner = nullptr);
  ~TFrame() override;
};

// One line of text.
class TLabel : public TWinControl {
public:
  explicit TLabel(TComponent* owner = nullptr);
  ~TLabel() override;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // The text's height in pixels and weight.
  void SetTextFont(int32_t pixelHeight, bool bold);
  int32_t TextPixelHeight() const;
  bool TextBold() const;
  // Where the text sits across the label (left by default), vertically centred.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  // Whether a text wider than the label goes on in further lines (cut at
  // blanks), and the height its lines need at a width.
  void SetWordWrap(bool on);
  int32_t HeightForWidth(int32_t width) const;

private:
  TLabel(TComponent* owner, QLabel* label);
  QLabel* label_;
  TAlignment alignment_ = taLeftJustify;
};

enum TComboBoxStyle { csDropDownList, csOwnerDrawFixed };
enum TOwnerDrawStateFlag : uint32_t {
  odSelected = 1u << 0,
  odFocused = 1u << 1,
  odComboBoxEdit = 1u << 2
};
using TOwnerDrawState = uint32_t;
class TComboBox;
using TDrawItemEvent = std::function<void(TComboBox* control, int32_t index, TCanvas& canvas,
                                          const TRect& rect, TOwnerDrawState state)>;

// A drop-down list; each item carries an integer (an object's handle, or a
// number that stands for a choice).
class TComboBox : public TWinControl {
public:
  explicit TComboBox(TComponent* owner = nullptr);
  ~TComboBox() override;

  int32_t ItemCount() const;
  void AddItem(const std::string& text, int64_t data = 0);
  // Carries the object's handle (0 for none).
  void AddObject(const std::string& text, const TObject* object);
  void Clear();
  std::string ItemText(int32_t index) const;
  // 0 outside the items.
  int64_t ItemData(int32_t index) const;
  // The live object whose handle the item carries, or nullptr.
  TObject* ItemObject(int32_t index) const;

  // -1: nothing selected. An index outside the items selects nothing.
  int32_t ItemIndex() const;
  void SetItemIndex(int32_t index);
  // The rows the open list shows at most.
  int32_t DropDownCount() const;
  void SetDropDownCount(int32_t rows);

private:
  TComboBox(TComponent* owner, QComboBox* combo);
  QComboBox* combo_;

public:
  // Called when the user picks an item (also the one already shown); the
  // program setting ItemIndex calls nothing.
  TNotifyEvent OnChange;
  // csOwnerDrawFixed: every item, ItemHeight pixels high, is painted by
  // OnDrawItem, the closed box's current item too (with odComboBoxEdit);
  // the box is then ItemHeight + 6 pixels high, whatever its bounds ask.
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  int32_t ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int32_t height);
  // Paints item index on the canvas inside rect (the item's picture: rect
  // starts at 0, 0), which comes filled in the list's colour, or the
  // selection's for a selected item (canvas.Brush holds that colour).
  TDrawItemEvent OnDrawItem;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  // The owner drawing's state, inside platform/gui only.
  struct OwnerDraw;

private:
  std::shared_ptr<OwnerDraw> draw_;
  TComboBoxStyle style_ = csDropDownList;
  int32_t itemHeight_ = 16;
  void connectChange();
  void detachOwnerDraw();
};

// A windowed control that its owner paints in Paint, on the canvas of a
// back buffer of the control's size that is shown when Paint returns; its
// widget hands the mouse to the control (TControl's mouse operations).
class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* owner = nullptr);
  ~TCustomControl() override;

  // A disabled control takes no mouse input; the change repaints.
  void SetEnabled(bool enabled) override;
  // The canvas: it draws on the back buffer during Paint and only measures
  // text at other times.
  TCanvas& Canvas() { return canvas_; }
  // Called by Paint.
  TNotifyEvent OnPaint;

protected:
  // Calls OnPaint; the canvas targets the back buffer, cleared transparent.
  virtual void Paint();

private:
  TCanvas canvas_;

public:
  // Paints now rather than at the next pass of the event loop (a message
  // that must show during a long step).
  void Repaint();
};
