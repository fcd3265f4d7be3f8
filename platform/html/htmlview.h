// The HTML viewer: a page of HTML text laid out by litehtml and painted with
// QPainter inside a scroll area, with link events, image requests answered by
// the program, native form fields with form submission, embedded panels and
// posted user messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_cursor.h"
#include "platform/gui/gui_messages.h"
#include "platform/gui/gui_mouse.h"
#include "platform/system/system_types.h"

// A panel that a page holds in a <panel> element: a plain widget the program
// fills with its own controls. It has no parent control: its widget lies in
// the view's page area, where the view places it with SetBounds and shows
// or hides it with SetVisible (the model of TControl, with that host).
class THtmlPanel : public TControl {
public:
  explicit THtmlPanel(QWidget* pageArea);
  ~THtmlPanel() override;
  // nullptr once the widget is gone (a parent widget may free it).
  QWidget* Widget() const override;

protected:
  QWidget* HostWidget(TPoint& offset) const override;

private:
  struct Guard;  // follows the widgets' life
  std::unique_ptr<Guard> widget_;
};

// One field of the page's forms, in document order.
struct THtmlFormControl {
  std::string Name;                                       // the name attribute
  std::vector<std::pair<std::string, std::string>> Attributes;  // as written
  QWidget* Control = nullptr;  // the native control; nullptr for hidden fields
};

using THtmlFormResults = std::vector<std::pair<std::string, std::string>>;

class THtmlViewer : public TControl {
public:
  using THotSpotClickEvent =
      std::function<void(TObject* sender, const std::string& href, bool& handled)>;
  using THotSpotCoveredEvent = std::function<void(TObject* sender, const std::string& href)>;
  // Answers the picture's bytes (empty: none). The bytes need to stay valid
  // only until the handler is called again: the viewer decodes them at once.
  using TImageRequestEvent = std::function<std::string_view(TObject* sender, const std::string& src)>;
  using TFormSubmitEvent =
      std::function<void(TObject* sender, const std::string& action, const std::string& target,
                         const std::string& enctype, const std::string& method,
                         const THtmlFormResults& results)>;
  using TPanelCreateEvent =
      std::function<void(TObject* sender, const std::string& name, const std::string& type,
                         const std::string& src, THtmlPanel* panel)>;
  using TPanelDestroyEvent = std::function<void(TObject* sender, THtmlPanel* panel)>;
  // A mouse button pressed over an <img>: its src attribute and the point
  // inside the image (0, 0 its top left corner).
  using TImageMouseDownEvent =
      std::function<void(TObject* sender, const std::string& src, TMouseButton button,
                         TShiftState shift, int32_t x, int32_t y)>;
  // A button pressed and released over the same <img>: the point of the
  // release inside it.
  using TImageClickEvent = TImageMouseDownEvent;
  // The mouse moved over an <img>: the point inside it.
  using TImageOverEvent = std::function<void(TObject* sender, const std::string& src,
                                             TShiftState shift, int32_t x, int32_t y)>;
  // A mouse button pressed anywhere on the page, at a point of the view's
  // page area (its client area: the view less its border).
  using TMouseDownEvent = std::function<void(TObject* sender, TMouseButton button,
                                             TShiftState shift, int32_t x, int32_t y)>;
  // A push button of the page (<input type=button> or type=submit) with an
  // onclick attribute was clicked: the field and that attribute's text. A
  // submit button then submits its form as well.
  using TObjectClickEvent = std::function<void(TObject* sender, const THtmlFormControl& control,
                                               const std::string& onClick)>;

  explicit THtmlViewer(TComponent* owner = nullptr);
  ~THtmlViewer() override;

  // The view's scroll area; parent, bounds, alignment, visibility and
  // stacking are those of any control (TControl).
  QWidget* Widget() const override;
  // A hidden view lays its page out for the new size at once.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

  // Loads text as an HTML document; base is kept but resolves nothing.
  // Elements nested deeper than cvn_html::kMaxNesting are left out of the
  // layout (logged); DocumentSource keeps the text as given.
  void LoadFromString(const std::string& text, const std::string& base = "");
  // Loads text as an HTML document without a base.
  void LOADFROMSTRING2(const std::string& text);
  // The text as last loaded.
  const std::string& DocumentSource() const;

  int32_t VScrollBarPosition() const;
  void SetVScrollBarPosition(int32_t position);  // clamped to 0 .. range
  // Document height + 2 × MarginHeight − client height, at least 0.
  int32_t VScrollBarRange() const;
  // The same across, for a page wider than the view (a horizontal bar then
  // shows while the scroll bars are on).
  int32_t HScrollBarPosition() const;
  void SetHScrollBarPosition(int32_t position);  // clamped to 0 .. range
  int32_t HScrollBarRange() const;
  // The part of the view that shows the page (the view less its scroll
  // bars), in pixels.
  int32_t ViewportWidth() const;
  int32_t ViewportHeight() const;
  // The width the view lays a page out in beside its vertical scroll bar
  // (its border, its margins and the bar off), were the view viewWidth
  // pixels wide.
  int32_t PageWidth(int32_t viewWidth) const;
  // Scrolls the element whose id (or the <a> whose name) is anchor to the
  // top of the view, as far as the scroll range allows; a leading "#" is
  // dropped. An unknown anchor changes nothing. keepInView also stops
  // focused fields from scrolling the page away from it.
  void POSITIONTO(const std::string& anchor, bool keepInView);

  TColor DefBackground() const { return defBackground_; }
  void SetDefBackground(TColor c);
  TColor DefFontColor() const { return defFontColor_; }
  void SetDefFontColor(TColor c) { defFontColor_ = c; }
  TColor DefHotSpotColor() const { return defHotSpotColor_; }
  void SetDefHotSpotColor(TColor c) { defHotSpotColor_ = c; }
  // Kept for the program; links have no visited state.
  TColor DefVisitedLinkColor() const { return defVisitedLinkColor_; }
  void SetDefVisitedLinkColor(TColor c) { defVisitedLinkColor_ = c; }
  const std::string& DefFontName() const { return defFontName_; }
  void SetDefFontName(const std::string& name) { defFontName_ = name; }
  int32_t DefFontSize() const { return defFontSize_; }  // points
  void SetDefFontSize(int32_t points) { defFontSize_ = points; }
  // Kept for the program; documents are read as UTF-8 whatever it says.
  int32_t CharSet() const { return charSet_; }
  void SetCharSet(int32_t cs) { charSet_ = cs; }
  int32_t MarginWidth() const { return marginWidth_; }
  void SetMarginWidth(int32_t px);
  int32_t MarginHeight() const { return marginHeight_; }
  void SetMarginHeight(int32_t px);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  // Whether the vertical scroll bar shows when the page is taller than the
  // view (the default); off, the page still scrolls by wheel and keys.
  bool ScrollBars() const { return scrollBars_; }
  void SetScrollBars(bool on);
  bool NoSelect() const { return noSelect_; }
  void SetNoSelect(bool v) { noSelect_ = v; }
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c) override;
  // Set: a field that takes the focus never moves the page.
  bool NoFocusScroll() const { return noFocusScroll_; }
  void SetNoFocusScroll(bool v) { noFocusScroll_ = v; }

  void SetFocus();
  bool CanFocus() const;
  void Repaint();              // paints now
  void Invalidate() override;  // paints at the next pass

  // The page's form fields in document order.
  std::vector<THtmlFormControl> FormControls() const;
  // Where the first link whose address or whose text is what lies in the
  // view now (view coordinates; part of it may be scrolled away); empty
  // when the page has none with a box.
  TRect LinkRect(const std::string& what) const;
  // Where the page shows a text, in the view's coordinates: the box around
  // the words (and blanks) that spell it, one after another in the page's
  // source, "Text size:" as its two words; empty when the page holds no
  // such words.
  TRect TextRect(const std::string& text) const;
  // The same for the first picture whose src begins with prefix.
  TRect ImageRect(const std::string& prefix) const;

  // Posts LM_USER: LMUSER(code, value) runs at a later pass of the event
  // loop, in posting order; one posted while LMUSER runs waits for the next.
  void PostUserMessage(int64_t code, int64_t value);
  // The handler of posted user messages, the view's own codes:
  //   1       stops focused fields from scrolling the page, scrolls to value
  //           and repaints at the next pass (an anchor jump posts it);
  //   2 .. 10 post code - 1 with the same value, so code n scrolls n - 1
  //           passes after its delivery;
  //   15      posts 16;  16 repaints at the next pass;
  //   90      takes the focus when the view can;
  // other codes are ignored.
  void LMUSER(int64_t code, int64_t value) override;

  THotSpotClickEvent OnHotSpotClick;
  THotSpotCoveredEvent OnHotSpotCovered;
  TImageRequestEvent OnImageRequest;
  TFormSubmitEvent OnFormSubmit;
  TPanelCreateEvent OnPanelCreate;
  TPanelDestroyEvent OnPanelDestroy;
  // Found as links are: through the element litehtml has under the point.
  TImageMouseDownEvent OnImageMouseDown;
  TImageClickEvent OnImageClick;
  TImageOverEvent OnImageOver;
  TMouseDownEvent OnMouseDown;
  TObjectClickEvent OnObjectClick;

  struct Impl;

private:
  std::unique_ptr<Impl> d;
  TColor defBackground_ = 0xFFFFFF;
  TColor defFontColor_ = 0x000000;
  TColor defHotSpotColor_ = 0xFF0000;  // blue
  TColor defVisitedLinkColor_ = 0x800080;
  std::string defFontName_ = "Arial";
  int32_t defFontSize_ = 12;
  int32_t charSet_ = 0;
  int32_t marginWidth_ = 10;
  int32_t marginHeight_ = 10;
  TBorderStyle borderStyle_ = bsSingle;
  bool noSelect_ = false;
  TCursor cursor_ = crDefault;
  bool noFocusScroll_ = false;
  bool scrollBars_ = true;
};

// Where the views' log lines go (a page whose elements nest deeper than a
// view lays out is cut, and that is told); without a hook they are dropped.
void SetHtmlLogHook(std::function<void(const std::string& line)> hook);

// Fits the view's height to its page once the waiting messages have run:
// nothing when the scroll range plus extra is 0; otherwise the view's height
// plus the range plus extra, at least minHeight and then at most maxHeight.
// A view aligned left, right or to the client gives the height to its
// parent, any other view takes it itself, each only when it differs.
void HVFITHEIGHT(THtmlViewer* viewer, int32_t extra, int32_t minHeight, int32_t maxHeight);

// Gives the field's native control the keyboard focus when it can take it
// (enabled, shown, focusable); false when it cannot or has none.
bool FocusFormControl(const THtmlFormControl& control);
// The class name of the field's native control ("QLineEdit"); empty for a
// field without one.
std::string FormControlClassName(const THtmlFormControl& control);
