// APPDRAWGRID: the program's owner-drawn list. A one-column grid whose rows
// are the entries of a list of objects (often nodes) or plain row numbers;
// for every visible row it prepares a drawing context (row, rectangle,
// entry, item state) and calls the owner's OnItemDraw, which paints the row
// with the drawing operations below in the colours of the row's state. It
// keeps the selected item, the hovered row and the rows that cannot be
// selected, and reports clicks and double clicks through OnItemClick a few
// message rounds after they happen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/appxml.h"
#include "platform/gui/gui_grids.h"
#include "ui/cvn_utils.h"

using TGraphicsColor = TColor;

// The state of a row, which selects its colours.
enum TItemState : int32_t {
  isCustom = 0,    // the colours the owner put into entry 0 of both tables
  isStatic = 1,    // a heading that cannot be selected
  isDisabled = 2,  // a disabled row
  isNormal = 3,
  isHot = 4,       // the row under the mouse (with HotTrack)
  isSelected = 5,  // the selected row, or a selected row in multi-select
};

class TAppDrawGrid;
using TItemEvent = std::function<void(TAppDrawGrid* sender)>;
using TOnGetItemText = std::function<std::string(TAppDrawGrid* sender, TXMLNode* xml)>;

class TAppDrawGrid : public TDrawGrid {
public:
  explicit TAppDrawGrid(TComponent* owner = nullptr);
  ~TAppDrawGrid() override;

  // ---- state
  std::array<TGraphicsColor, 6> ColorsBG{};  // background of each item state
  std::array<TGraphicsColor, 6> ColorsFG{};  // text colour of each item state
  int32_t LastWidth = 0;     // the control's width when a cell was last drawn
  int32_t BaseRowHeight = 0;   // the row height before rows grew for wrapped texts (0: not grown)
  int32_t WantedRowHeight = 0; // the height a wrapped text asked for in this width
  bool ClickDouble = false;  // the click being reported is a double click
  // The list entry of the clicked item (ClickXML when it is a node); all
  // nil without a list.
  TObject* ClickItem = nullptr;
  TXMLNode* ClickXML = nullptr;
  TObject* ClickObj = nullptr;
  int32_t ClickIndex = -1;  // the clicked item, -1 when no click is pending
  int32_t ClickBusy = 0;    // re-entry counter of click reporting
  TRect DrawRect;           // the row being drawn
  TObject* DrawItem = nullptr;
  TXMLNode* DrawXML = nullptr;
  TObject* DrawObj = nullptr;
  int32_t DrawRow = -1;
  TGridDrawState DrawState = 0;
  TItemState ItemState = isNormal;
  int32_t II = -1;          // the stored index of the selected item
  int32_t HoverIndex = -1;  // the row under the mouse
  int32_t ResizeBusy = 0;
  int32_t UpdateCount = 0;  // no cell is drawn while it is above 0
  TOnGetItemText OnGetText;
  TItemEvent OnItemDraw;
  TItemEvent OnItemClick;
  // The list whose entries are the items, or nil for rows that only the
  // owner knows. The owner keeps it; LOAD with nil detaches it.
  std::vector<TObject*>* Items = nullptr;
  bool HotTrack = true;
  // A click of the user on the row already selected is reported as a click
  // too (a menu whose selected entry can be clicked again).
  bool ReportReclick = false;
  // How DRAWTEXT treats a text wider than its cell: 0 cut at the cell's
  // edge, 1 drawn smaller (down to 80 % of the size), 2 smaller and then
  // wrapped at blanks, the rows growing to the tallest wrapped text.
  int32_t FitText = 0;
  // The focused row shows a frame while the grid has the keyboard focus.
  bool ShowFocus = true;
  bool UseTheme = false;
  int32_t WheelCount = 0;  // wheel events counted
  int32_t WheelDelta = 0;  // the last wheel delta
  int32_t WheelStep = 4;   // wheel events swallowed before one scrolls
  uint64_t MouseDownTime = 0;  // tick count of the button going down; 0 while up
  uint64_t LastClickTime = 0;  // tick count of the last single click

  // ---- virtual operations, in slot order
  virtual bool ISSTATIC(int32_t row);
  virtual bool ISDISABLED(int32_t row);
  virtual bool HASSTATIC(int32_t first, int32_t last);
  virtual bool HASDISABLED(int32_t first, int32_t last);
  virtual void CALCITEMSTATE();
  // The result of OnGetText when not empty; else the node's value "title",
  // "name" or "text", else its name ("" without a node).
  virtual std::string GETITEMTEXT(TXMLNode* xml);
  virtual void APPLYCOLORSCHEME(TColorScheme scheme);
  virtual void SELECTCOLORS(TGraphicsColor& background, TGraphicsColor& foreground, int32_t flags,
                            TColorScheme scheme);
  // Mode > 0 follows the theme, < 0 stops following it, 0 leaves it; while
  // following, the tables take the theme's list colours.
  virtual void APPLYTHEME(int32_t mode);

  // ---- platform operations
  // The column takes the client width, then the rows are repainted.
  void Invalidate() override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  // One event in WheelStep + 1 of the same delta scrolls.
  bool GridMouseWheel(TShiftState shift, int32_t delta) override;
  // Only when the parents up to the form are visible and enabled.
  void SetFocus() override;
  // The keys of a list: Up, Down, Page Up, Page Down, Home and End move the
  // selection (the hover tint leaves the row under the pointer); Return
  // reports the selected row as a double click.
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void LMUSER(int64_t code, int64_t value) override;

  // ---- properties
  // The theme's list background while UseTheme is on, else the control's.
  TColor Color() const;
  void SetColor(TColor c);

  // ---- selection and navigation
  int32_t GETII();
  void SETII(int32_t index);
  void SETITEMINDEX(int32_t index, bool doubleClick, bool keepVisible);
  int32_t GETCOUNT() const;
  bool INRANGE();
  bool ISLAST();
  bool GOFIRST();
  bool GOLAST();
  int32_t GAPNEXT();
  int32_t GAPPREV();
  bool CANNEXT();
  bool CANPREV();
  bool GONEXT();
  bool GOPREV();
  void KEEPINVIEW(int32_t index);
  // Control height div row height; 0 for a row height below 1.
  int32_t VISIBLELINES() const;
  TObject* GETSELOBJ();
  TXMLNode* GETSELXML();
  bool GETMULTI() const;
  void SETMULTI(bool on);
  bool GETROWSELECTED(int32_t row) const;

  // ---- loading
  void LOAD(int32_t count, int32_t index);
  // index -2 keeps the selected entry where it now is in the list held so
  // far. The grid does not own the list.
  void LOAD(std::vector<TObject*>* list, int32_t index);

  // ---- drawing, inside OnItemDraw (clDefault: the state's colour)
  TGraphicsColor COLORBG();
  TGraphicsColor COLORFG();
  TGraphicsColor COLORMIX(double ratio);
  void DRAWBACKGROUND(TGraphicsColor color);
  void DRAWR(const TRect& rect, TGraphicsColor fill, TGraphicsColor border);
  TRect DRAWTEXT(const std::string& text, int32_t x, TGraphicsColor color, int32_t size);
  // The SVG document with its fill colour replaced, drawn stretched into the
  // rectangle over the background (clNone: transparent); answers the
  // rectangle, or (0, 0, 0, 0) for an empty text.
  TRect DRAWSVG(const std::string& svg, const TRect& rect, TGraphicsColor fill,
                TGraphicsColor background);
  void DRAWBOLD(bool on);
  void FORCEITEMSTATE(TItemState state);
  bool DRAWSELECTED();
  bool DRAWHOT() const;
  void SETCOLORSBG(TItemState state, TGraphicsColor color);
  void SETCOLORSFG(TItemState state, TGraphicsColor color);

  // ---- appearance and batch updates
  void SETHOTTRACK(bool on);
  void SETUSETHEME(bool on);
  void SETFONTNAME(const std::string& name);
  void SETFONTSIZE(int32_t size);
  std::string GETFONTNAME();
  int32_t GETFONTSIZE();
  void SETITEMHEIGHT(int32_t height);
  int32_t GETITEMHEIGHT() const;
  void BEGINUPDATE();
  void ENDUPDATE();
  bool ISUPDATING() const;
  void DEFAULTCOLORS();
  void FIXCOLOR(bool force);
  void WILLFIXCOLOR();
  // The row buttons: nothing fills their list, so these find nothing.
  void DELETEBUTTONS();
  int32_t FINDBUTTONINDEX(const std::string& id);
  int32_t FINDBUTTONOVER(int32_t x, int32_t y);

  void SETHOVERINDEX(int32_t index);
  void INTERNALCLICK(bool doubleClick);

private:
  // The platform grid's events.
  void GRIDDRAWCELL(int32_t col, int32_t row, const TRect& rect, TGridDrawState state);
  void GRIDCLICK();
  void GRIDDBLCLICK();
  // The list entry at index, or nil.
  TObject* EntryAt(int32_t index) const;
  bool Unselectable(int32_t row) { return ISSTATIC(row) || ISDISABLED(row); }

  // The canvas's width and height of a text in a font, as measured before:
  // every repaint writes the same texts again.
  TPoint TextExtent(const std::string& text);

  uint64_t clickHandle_ = 0;  // the handle of ClickItem, checked at delivery
  std::unordered_map<std::string, TPoint> extents_;
};
