// The standard controls of dialog windows (the push button is in
// gui_pushbutton.h): the list box,
// the track bar, the static text (a wrapped label), the page control with
// its tab sheets, and the modal showing of a form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_pushbutton.h"
#include "platform/gui/gui_winctrls.h"

class QListWidget;
class QSlider;
class QTabWidget;
class TPageControl;

// A list of text rows, one of which may be selected; a click on a row (or
// Click) calls OnClick.
class TListBox : public TWinControl {
public:
  explicit TListBox(TComponent* owner = nullptr);
  ~TListBox() override;
  int32_t Count() const;
  void AddItem(const std::string& text);
  void Clear();
  std::string Items(int32_t index) const;
  // -1: nothing selected. An index outside the rows selects nothing.
  int32_t ItemIndex() const;
  void SetItemIndex(int32_t index);

private:
  TListBox(TComponent* owner, QListWidget* list);
  QListWidget* list_;
};

// A horizontal slider of whole positions from Min to Max with ticks below
// (every Frequency positions); a change of the position by the user or
// SetPosition calls OnChange, the release of a press on it OnClick, a move
// of the pointer over it OnMouseMove (TControl's events).
class TTrackBar : public TWinControl {
public:
  explicit TTrackBar(TComponent* owner = nullptr);
  ~TTrackBar() override;
  int32_t Min() const;
  int32_t Max() const;
  void SetRange(int32_t min, int32_t max);
  int32_t Position() const;
  void SetPosition(int32_t position);
  // A tick mark every so many positions (0: none).
  int32_t Frequency() const;
  void SetFrequency(int32_t positions);
  // The step of Page Up and Page Down and of a click beside the handle.
  int32_t PageSize() const;
  void SetPageSize(int32_t size);
  // A tick at every position.
  bool TicksBelow() const;
  void SetTicksBelow(bool on);
  TNotifyEvent OnChange;

private:
  TTrackBar(TComponent* owner, QSlider* slider);
  QSlider* slider_;
};

class QGroupBox;
class QRadioButton;

// A frame with a caption at its top; its client area is inside the frame
// and below the caption (ClientRect, in the box's coordinates), where the
// owner places the controls it holds.
class TGroupBox : public TWinControl {
public:
  explicit TGroupBox(TComponent* owner = nullptr);
  ~TGroupBox() override;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  TRect ClientRect() const;
  // Sets the height so that the client area is h pixels high.
  void SetClientHeight(int32_t h);

protected:
  TGroupBox(TComponent* owner, QGroupBox* box);
  QGroupBox* box_;
};

// A group box of radio buttons in columns, filled row by row; at
// most one is checked (ItemIndex, -1 for none). A change of ItemIndex, by
// the user or by SetItemIndex, calls OnClick.
class TRadioGroup : public TGroupBox {
public:
  explicit TRadioGroup(TComponent* owner = nullptr);
  ~TRadioGroup() override;
  void SetItems(const std::vector<std::string>& items);
  int32_t ItemCount() const { return static_cast<int32_t>(buttons_.size()); }
  std::string Item(int32_t index) const;
  int32_t Columns() const { return columns_; }
  void SetColumns(int32_t n);
  int32_t ItemIndex() const { return itemIndex_; }
  // -1 or an index outside the items checks none.
  void SetItemIndex(int32_t index);
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  // The radio button of an item (tests: clicking it).
  QRadioButton* Button(int32_t index) const;

private:
  void arrange();
  void checked(int32_t index);
  std::vector<QRadioButton*> buttons_;
  int32_t columns_ = 1;
  int32_t itemIndex_ = -1;
  bool setting_ = false;
};

// A text of several lines, wrapped at the control's width.
class TStaticText : public TWinControl {
public:
  explicit TStaticText(TComponent* owner = nullptr);
  ~TStaticText() override;
  std::string Caption() const;
  void SetCaption(const std::string& caption);

private:
  TStaticText(TComponent* owner, QLabel* label);
  QLabel* label_;
};

// One page of a page control: a container shown while its tab is active.
class TTabSheet : public TWinControl {
public:
  // The sheet joins the page control's pages, last.
  TTabSheet(TComponent* owner, TPageControl* pageControl);
  ~TTabSheet() override;
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // A hidden sheet has no tab.
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool on);
  TPageControl* PageControl() const { return pageControl_; }

protected:
  // The page control's tab widget holds, places and shows the sheet's
  // widget (its parent is the page control all the same).
  bool ModelPlacesWidget() const override { return pageControl_ == nullptr; }

private:
  friend class TPageControl;
  TPageControl* pageControl_;
  std::string caption_;
  bool tabVisible_ = true;
};

// Tabbed pages; the sheets' widgets are its pages.
class TPageControl : public TWinControl {
public:
  explicit TPageControl(TComponent* owner = nullptr);
  ~TPageControl() override;
  int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }
  TTabSheet* Pages(int32_t index) const;
  // nullptr when no page is shown.
  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* page);
  // The pages' area inside the control (the sheets' size).
  TRect PageRect() const;

private:
  friend class TTabSheet;
  TPageControl(TComponent* owner, QTabWidget* tabs);
  void addPage(TTabSheet* page);
  void removePage(TTabSheet* page);
  QTabWidget* tabs_;
  std::vector<TTabSheet*> pages_;
};

namespace platform {
// Shows the form modally and returns once it is hidden (its Hide, or the
// window closed). The form is placed by its Position first: poMainFormCenter
// centres it on the application's main form (on the primary monitor's work
// area without one), poScreenCenter and poDesktopCenter on the primary
// monitor's work area; other positions keep the bounds.
void ShowModal(TForm& form);
// Runs fn in place of the modal loop (tests): it gets the form, placed and
// shown, and ShowModal hides the form when fn returns. An empty function
// restores the loop.
void SetModalRunnerForTests(std::function<void(TForm& form)> fn);
}  // namespace platform
