// The tab strip of the open modules: a painted control showing one tab per
// entry, each with a caption, an object handle and an optional close button.
// Clicking a tab runs the change query, clicking a close button the close
// query; tabs are not dragged, there is no "+" tab and no scroll arrow.
//
// Geometry, from the options: tabs start OptSpaceInitial pixels from the
// left, OptSpacer pixels from the top, OptTabHeight high, OptTabWidthNormal
// wide (held between OptTabWidthMinimal and OptTabWidthMaximal when they do
// not fit) and OptSpaceBetweenTabs apart. The top OptColoredBandSize pixels
// of a tab are its coloured band, painted in the tab's own active colour
// while it is active and in its own hover colour while the mouse is over it
// (else in the tab's body colour). The close button is an OptSpaceXSize
// square, OptSpaceXRight from the tab's right edge, its cross
// OptSpaceXInner inside it, with a disc OptSpaceXIncrementRound larger
// behind it while the mouse is over it (rounded buttons); tabs narrower than
// OptTabWidthMinimalHidesX show none. The caption starts OptSpaceBeforeText
// after the tab's side space (OptSpaceSide, also the corner radius) and, in
// truncation mode 3, ends in "…" when it is too wide.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_winctrls.h"

class QImage;

// One tab.
struct TATTabData {
  std::string TabCaption;
  uint64_t TabObject = 0;  // the handle of the object the tab stands for
  bool TabModified = false;
  TColor TabColor = clNone;        // the tab's own body colour
  TColor TabColorActive = clNone;  // its band while active
  TColor TabColorOver = clNone;    // its band under the mouse
  bool TabHideXButton = false;
  // The live object of the handle, or nullptr.
  TObject* Object() const { return TabObject ? TObject::FromHandle(TabObject) : nullptr; }
};

class TATTabs : public TCustomControl {
public:
  // (sender, new index, may change)
  using TTabChangeQueryEvent = std::function<void(TObject* sender, int32_t index, bool& canChange)>;
  // (sender, index, may close, may continue)
  using TTabCloseEvent =
      std::function<void(TObject* sender, int32_t index, bool& canClose, bool& canContinue)>;

  explicit TATTabs(TComponent* owner = nullptr);
  ~TATTabs() override;

  // ---- options
  int32_t OptColoredBandSize = 4;
  int32_t OptTabHeight = 24;
  int32_t OptSpacer = 1;
  int32_t OptSpaceInitial = 10;
  int32_t OptSpaceFinal = 0;
  int32_t OptSpaceBetweenTabs = 4;
  int32_t OptSpaceSide = 8;
  int32_t OptTabWidthNormal = 130;
  int32_t OptTabWidthMinimal = 40;
  int32_t OptTabWidthMaximal = 300;
  int32_t OptTabWidthMinimalHidesX = 55;
  int32_t OptSpaceBeforeText = 5;
  int32_t OptSpaceBetweenIconCaption = 0;
  int32_t OptSpaceXRight = 12;
  int32_t OptSpaceXInner = 3;
  int32_t OptSpaceXSize = 16;
  int32_t OptSpaceXIncrementRound = 4;
  // The buttons around the tabs: "<" and ">" scroll, "v" the menu, ","
  // separates the left group from the right; "," alone is none.
  std::string OptButtonLayout = "<>,v";
  bool OptShowXRounded = false;
  bool OptShowXButtons = true;
  bool OptShowPlusTab = true;
  bool OptShowArrowsNear = true;
  bool OptMouseDoubleClickClose = true;
  bool OptMouseMiddleClickClose = true;
  bool OptMouseDragEnabled = true;
  bool OptMouseDragOutEnabled = true;
  // 0: captions are clipped; 3: a caption too wide ends in "…".
  int32_t OptTruncateCaption = 0;
  std::string OptHintForArrowLeft, OptHintForArrowRight, OptHintForArrowMenu;

  // ---- colours ($00BBGGRR; system colours resolved when painted)
  TColor ColorBg = clDefault;
  TColor ColorFont = 0;
  TColor ColorTabActive = 0xFFFFFF;
  TColor ColorTabOver = 0xE0FFFF;
  TColor ColorTabPassive = 0xE0E0E0;
  TColor ColorFontActive = clNone;  // clNone: ColorFont
  TColor ColorFontHot = clNone;
  TColor ColorFontPassive = clNone;

  // ---- tabs
  int32_t TabCount() const { return static_cast<int32_t>(tabs_.size()); }
  // Appends a tab and answers its index; the first tab becomes the active
  // one without a query.
  int32_t AddTab(const std::string& caption, const TObject* object, bool modified = false,
                 TColor color = clNone);
  // The tab at index; nullptr outside the tabs.
  TATTabData* GetTabData(int32_t index);
  // With events, OnTabClose decides; the active tab's place goes to the
  // next tab, or the previous when it was the last, through SetTabIndex.
  // False when nothing was deleted.
  bool DeleteTab(int32_t index, bool allowEvents, bool withCancelBtn);
  int32_t TabIndex() const { return tabIndex_; }
  // An index inside the tabs runs OnTabChangeQuery, then becomes active
  // when the query allows it.
  void SetTabIndex(int32_t index);
  // The font size in points of the captions.
  int32_t FontSize() const { return const_cast<TATTabs*>(this)->Canvas().Font.Size; }
  void SetFontSize(int32_t size);
  // The height in pixels of text in the strip's font.
  int32_t TextHeight(const std::string& text) const;

  // ---- geometry, in client pixels (right and bottom exclusive)
  TRect GetTabRect(int32_t index) const;
  // Empty when the tab shows no close button.
  TRect GetTabXRect(int32_t index) const;
  // The tab under the point, or -1.
  int32_t GetTabAt(int32_t x, int32_t y) const;
  // The tab under the mouse, or -1.
  int32_t HoverIndex() const { return hover_; }

  // Paints the strip onto a picture of its size.
  void PaintTo(QImage& picture);

  TTabChangeQueryEvent OnTabChangeQuery;
  TTabCloseEvent OnTabClose;

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseLeave() override;

protected:
  void Paint() override;

private:
  int32_t tabWidth() const;
  bool showsX(int32_t index) const;
  void setHover(int32_t index, bool overX);
  std::vector<TATTabData> tabs_;
  int32_t tabIndex_ = -1;
  int32_t hover_ = -1;
  bool hoverX_ = false;
};
