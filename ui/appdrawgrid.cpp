/*
 * A one-column list on top of a draw grid, where the owner paints the rows and hears of clicks
 * through callbacks. Selection changes pass through SETITEMINDEX, which steps over unselectable
 * rows, stores the index and has INTERNALCLICK record the entry and post a message. LMUSER counts
 * that message down and then calls OnItemClick, so the owner's code runs outside the mouse
 * handling. For painting, GRIDDRAWCELL fills the Draw members, lets CALCITEMSTATE choose a state
 * and calls OnItemDraw, which can use the DRAW and COLOR methods. UpdateCount suppresses painting,
 * and when nested also click reports.
 */
#include "ui/appdrawgrid.h"

#include <memory>

#include "foundation/apputils.h"
#include "platform/gui/gui_bitmap.h"
#include "platform/gui/gui_colors.h"
#include "platform/gui/gui_input.h"
#include "ui/appcolors.h"
#include "ui/appgraphics.h"

namespace {

// The posted codes of the grid.
constexpr int64_t kClick = 1001;
constexpr int64_t kDoubleClick = 1002;
constexpr int64_t kFixColor = 2000;
constexpr int64_t kResized = 4000;
constexpr int64_t kGrowRows = 4001;
// Message rounds before a posted code takes effect.
constexpr int64_t kRounds = 3;
// A button held longer than this no longer steps over unselectable rows.
constexpr int64_t kHoldMs = 3000;
// Longest time in milliseconds between the last accepted click and a double click for GRIDDBLCLICK
// to open the row.
constexpr int64_t kDoubleClickMs = 400;

int64_t Now() { return GETTICKCOUNT64(); }

// TColor has red in its low byte, so the channels are picked out one by one; the pixel is made
// opaque.
TBGRAPixel PixelOf(TColor c) {
  const auto v = static_cast<uint32_t>(ColorToRGB(c));
  TBGRAPixel p;
  p.red = static_cast<uint8_t>(v & 0xFF);
  p.green = static_cast<uint8_t>(v >> 8 & 0xFF);
  p.blue = static_cast<uint8_t>(v >> 16 & 0xFF);
  p.alpha = 255;
  return p;
}

}  // namespace

TAppDrawGrid::TAppDrawGrid(TComponent* owner) : TDrawGrid(owner) {
  // Held until the end of the constructor, so GRIDDRAWCELL paints nothing while the grid is half
  // set up.
  BEGINUPDATE();
  SetParentColor(false);
  SetParentBackground(false);
  SetRangeSelect(false);
  SetRangeSelectMode(rsmSingle);
  HoverIndex = -1;
  WheelStep = 4;
  DEFAULTCOLORS();
  SetThumbTracking(true);
  SetRowCount(0);
  OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
    // Also serves as the sign that a button is down: zero means none is held. SETITEMINDEX and
    // GRIDCLICK both rely on this.
    MouseDownTime = static_cast<uint64_t>(Now());
  };
  OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
    MouseDownTime = 0;
  };
  OnMouseLeave = [this](TObject*) { SETHOVERINDEX(-1); };
  OnDrawCell = [this](TObject*, int32_t col, int32_t row, const TRect& rect,
                      TGridDrawState state) { GRIDDRAWCELL(col, row, rect, state); };
  OnClick = [this](TObject*) { GRIDCLICK(); };
  OnDblClick = [this](TObject*) { GRIDDBLCLICK(); };
  // Only posts a message, so the column is refitted after the resize event has returned.
  OnResize = [this](TObject*) { PostUserMessage(kResized, kRounds); };
  HotTrack = true;
  ENDUPDATE();
}

TAppDrawGrid::~TAppDrawGrid() = default;

// ------------------------------------------------------------ virtual operations

bool TAppDrawGrid::ISSTATIC(int32_t) { return false; }
bool TAppDrawGrid::ISDISABLED(int32_t) { return false; }
bool TAppDrawGrid::HASSTATIC(int32_t, int32_t) { return false; }
bool TAppDrawGrid::HASDISABLED(int32_t, int32_t) { return false; }

// The tests stand in order of precedence: custom colours beat everything, and a disabled or static
// row never shows as selected or hot. Custom counts as set when its two colours differ. Needs
// DrawRow to be set.
void TAppDrawGrid::CALCITEMSTATE() {
  if (ColorsBG[isCustom] != ColorsFG[isCustom])
    ItemState = isCustom;
  else if (ISDISABLED(DrawRow))
    ItemState = isDisabled;
  else if (ISSTATIC(DrawRow))
    ItemState = isStatic;
  else if (DrawRow == GETII() || (GETMULTI() && GETROWSELECTED(DrawRow)))
    ItemState = isSelected;
  else if (HotTrack && DrawRow == HoverIndex)
    ItemState = isHot;
  else
    ItemState = isNormal;
}

// The owner's text comes first, and is asked for even without a node. An empty answer falls back
// to the first non-empty title, name or text attribute, then to the node's own name.
std::string TAppDrawGrid::GETITEMTEXT(TXMLNode* xml) {
  if (OnGetText) {
    std::string text = OnGetText(this, xml);
    if (!text.empty()) return text;
  }
  if (!xml) return std::string();
  for (const char* name : {"title", "name", "text"}) {
    std::string v = xml->S_VAL(name);
    if (!v.empty()) return v;
  }
  return xml->Name;
}

void TAppDrawGrid::APPLYCOLORSCHEME(TColorScheme) {}

void TAppDrawGrid::SELECTCOLORS(TGraphicsColor&, TGraphicsColor&, int32_t, TColorScheme) {}

// A positive mode turns the theme on, a negative one off, and 0 keeps the setting and just reloads
// the colours. Since the palette values are copied, this has to be called again after CLTHEMEINIT.
void TAppDrawGrid::APPLYTHEME(int32_t mode) {
  if (mode > 0)
    SETUSETHEME(true);
  else if (mode < 0)
    SETUSETHEME(false);
  if (!UseTheme) return;
  ColorsBG[isStatic] = CLTHEMELISTBG;
  ColorsFG[isStatic] = CLTHEMELISTFG;
  ColorsBG[isDisabled] = CLTHEMELISTBG;
  // Disabled text is 65% background: black on white gives 0.65 * 255 = 165.75, so a grey of 166.
  ColorsFG[isDisabled] = MIXCOLORS(CLTHEMELISTBG, CLTHEMELISTFG, 0.65);
  ColorsBG[isNormal] = CLTHEMELISTBG;
  ColorsFG[isNormal] = CLTHEMELISTFG;
  ColorsBG[isHot] = CLTHEMELISTOVERBG;
  ColorsFG[isHot] = CLTHEMELISTOVERFG;
  ColorsBG[isSelected] = CLTHEMELISTSELBG;
  ColorsFG[isSelected] = CLTHEMELISTSELFG;
  Invalidate();
}

// ------------------------------------------------------------ platform operations

void TAppDrawGrid::Invalidate() {
  if (ResizeBusy == 0 && ColCount() > 0) {
    // While the width is being set, a nested call skips this part and cannot start it again.
    ++ResizeBusy;
    SetColWidths(0, ClientWidth());
    --ResizeBusy;
  }
  DELETEBUTTONS();
  TDrawGrid::Invalidate();
}

void TAppDrawGrid::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  int32_t col = -1, row = -1;
  MouseToCell(x, y, col, row);
  SETHOVERINDEX(row);
  TDrawGrid::MouseMove(shift, x, y);
}

// Slows the wheel down: with WheelStep 4, four events of the same delta are swallowed and the
// fifth scrolls. A different delta, such as a change of direction, starts the count afresh.
// WheelStep 0 passes each event on.
bool TAppDrawGrid::GridMouseWheel(TShiftState shift, int32_t delta) {
  if (WheelStep > 0) {
    if (delta != WheelDelta) {
      WheelDelta = delta;
      WheelCount = 0;
    }
    ++WheelCount;
    if (WheelCount <= WheelStep) return true;
    WheelCount = 0;
  }
  return TDrawGrid::GridMouseWheel(shift, delta);
}

// Gives up quietly when the grid, or a parent up to and including its form, is hidden or disabled.
void TAppDrawGrid::SetFocus() {
  for (const TControl* c = this; c; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return;
    if (dynamic_cast<const TForm*>(c)) break;
  }
  if (CanFocus()) TDrawGrid::SetFocus();
}

// The value is a countdown: a code posted with 3 is posted again with 2, 1 and 0, and takes effect
// when 0 arrives. This lets messages already waiting go first.
void TAppDrawGrid::LMUSER(int64_t code, int64_t value) {
  const bool click = code == kClick || code == kDoubleClick;
  if (click && ClickIndex < 0) return;  // the click went meanwhile
  if (value > 0) {
    PostUserMessage(code, value - 1);
    return;
  }
  if (click) {
    // An entry freed since the click is not handed to the owner.
    if (ClickItem && !TObject::FromHandle(clickHandle_)) {
      ClickIndex = -1;
      ClickItem = ClickObj = nullptr;
      ClickXML = nullptr;
      return;
    }
    ClickDouble = code == kDoubleClick;
    if (OnItemClick) {
      const uint64_t self = Handle();
      // A copy is called, because the handler may replace OnItemClick or free the grid while it
      // runs. The grid's handle is saved beforehand for the same reason, and no member is touched
      // if it no longer resolves.
      const TItemEvent handler = OnItemClick;
      handler(this);
      if (!TObject::FromHandle(self)) return;  // the owner freed the grid
    }
    ClickDouble = false;
    // Marks the click as used up; a click message arriving after this is dropped at the top.
    ClickIndex = -1;
  } else if (code == kFixColor) {
    FIXCOLOR(true);
  } else if (code == kResized) {
    Invalidate();
  } else if (code == kGrowRows) {
    if (WantedRowHeight > DefaultRowHeight()) {
      // Remembers the height from before the first growth, so GRIDDRAWCELL can return to it when
      // the width changes.
      if (BaseRowHeight == 0) BaseRowHeight = DefaultRowHeight();
      SetDefaultRowHeight(WantedRowHeight);
      Invalidate();
    }
  }
}

// With the theme on, the stored colour is hidden behind the list background but still kept by
// SetColor.
TColor TAppDrawGrid::Color() const { return UseTheme ? CLTHEMELISTBG : TDrawGrid::Color(); }
void TAppDrawGrid::SetColor(TColor c) { TDrawGrid::SetColor(c); }

// ------------------------------------------------------------ selection

int32_t TAppDrawGrid::GETII() { return Unselectable(II) ? -1 : II; }
void TAppDrawGrid::SETII(int32_t index) { SETITEMINDEX(index, false, false); }

// The central step for changing the selection, by mouse, keyboard, LOAD or code. Reports a click
// too, unless an outer update is running.
void TAppDrawGrid::SETITEMINDEX(int32_t index, bool doubleClick, bool keepVisible) {
  const int32_t count = GETCOUNT();
  if (index >= 0 && index < count && Unselectable(index)) {
    // Held over an unselectable row for long, the button no longer steps.
    if (MouseDownTime > 0 && Now() - kHoldMs > static_cast<int64_t>(MouseDownTime)) return;
    // Aiming at an unselectable row moves on in the direction of travel. GONEXT and GOPREV pass a
    // selectable row back to this method, so the recursion ends there; with none left in that
    // direction nothing changes.
    if (index > II)
      GONEXT();
    else
      GOPREV();
    return;
  }
  // Choosing the current row again is no event. A double click or a held modifier key goes on and
  // is reported.
  if (index == II && index == Row() && !doubleClick && !CTRLPRESSED() && !SHIFTPRESSED() &&
      !ALTPRESSED())
    return;
  BEGINUPDATE();
  // Stored before the grid's own row is moved, so a click reported back by that move already finds
  // the new index.
  if (!Unselectable(index)) II = index;
  if (II >= 0 && II < count) {
    if (Row() != II) SetRow(II);
    if (keepVisible && !doubleClick) KEEPINVIEW(II);
  }
  Invalidate();
  // The BEGINUPDATE above makes the count at least 1, so 2 or more means the caller is updating as
  // well. That is how LOAD restores a selection without reporting a click.
  if (UpdateCount < 2) INTERNALCLICK(doubleClick);
  ENDUPDATE();
}

int32_t TAppDrawGrid::GETCOUNT() const { return RowCount(); }

bool TAppDrawGrid::INRANGE() {
  const int32_t i = GETII();
  return i >= 0 && i < GETCOUNT();
}

bool TAppDrawGrid::ISLAST() {
  const int32_t i = GETII();
  return i >= 0 && i == GETCOUNT() - 1;
}

bool TAppDrawGrid::GOFIRST() {
  if (GETCOUNT() <= 0) return false;
  SETII(0);
  return true;
}

bool TAppDrawGrid::GOLAST() {
  const int32_t count = GETCOUNT();
  if (count <= 0) return false;
  SETII(count - 1);
  return true;
}

// Disabled rows are stepped over as static ones are.
int32_t TAppDrawGrid::GAPNEXT() {
  const int32_t count = GETCOUNT();
  const int32_t from = GETII();
  if (count < 2 || from == count - 1) return 0;
  for (int32_t row = from + 1; row < count; ++row)
    if (!Unselectable(row)) return row - from;
  return 0;
}

int32_t TAppDrawGrid::GAPPREV() {
  const int32_t from = GETII();
  if (from - 1 < 0) return 0;
  for (int32_t row = from - 1; row >= 0; --row)
    if (!Unselectable(row)) return from - row;
  return 0;
}

bool TAppDrawGrid::CANNEXT() { return GAPNEXT() != 0; }
bool TAppDrawGrid::CANPREV() { return GAPPREV() != 0; }

bool TAppDrawGrid::GONEXT() {
  const int32_t gap = GAPNEXT();
  if (gap == 0) return false;
  SETII(GETII() + gap);
  return true;
}

bool TAppDrawGrid::GOPREV() {
  const int32_t gap = GAPPREV();
  if (gap == 0) return false;
  SETII(GETII() - gap);
  return true;
}

// Puts the row about halfway down: row 20 with 10 visible lines makes row 15 the top one, while
// row 3 leaves the top at 0. A negative index means the current selection.
void TAppDrawGrid::KEEPINVIEW(int32_t index) {
  const int32_t count = GETCOUNT();
  if (count <= 0) return;
  if (index < 0) index = GETII();
  if (index >= count) index = count - 1;
  const int32_t top = std::max(0, index - VISIBLELINES() / 2);
  if (top != TopRow()) SetTopRow(top);
}

// Counts whole rows: a height of 205 with rows of 20 gives 10. A row height below 1 gives 0 and
// avoids the division.
int32_t TAppDrawGrid::VISIBLELINES() const {
  const int32_t h = GETITEMHEIGHT();
  return h < 1 ? 0 : Height() / h;
}

// Checks against the list and not the grid's row count, as the two can differ; out of range, or
// without a list, it gives nullptr.
TObject* TAppDrawGrid::EntryAt(int32_t index) const {
  if (!Items || index < 0 || index >= static_cast<int32_t>(Items->size())) return nullptr;
  return (*Items)[static_cast<size_t>(index)];
}

TObject* TAppDrawGrid::GETSELOBJ() { return EntryAt(GETII()); }
TXMLNode* TAppDrawGrid::GETSELXML() { return dynamic_cast<TXMLNode*>(GETSELOBJ()); }

bool TAppDrawGrid::GETMULTI() const { return RangeSelect() && RangeSelectMode() == rsmMulti; }

void TAppDrawGrid::SETMULTI(bool on) {
  SetRangeSelect(on);
  SetRangeSelectMode(on ? rsmMulti : rsmSingle);
}

bool TAppDrawGrid::GETROWSELECTED(int32_t row) const { return IsCellSelected(0, row); }

// ------------------------------------------------------------ loading

void TAppDrawGrid::LOAD(int32_t count, int32_t index) {
  BEGINUPDATE();
  SetRowCount(count);
  if (index < -1 || index >= RowCount()) index = -1;
  SETII(index);
  HoverIndex = -1;
  KEEPINVIEW(index);
  Invalidate();
  ENDUPDATE();
}

void TAppDrawGrid::LOAD(std::vector<TObject*>* list, int32_t index) {
  if (index == -2) {
    index = -1;
    if (TObject* selected = GETSELOBJ())
      for (size_t i = 0; i < Items->size(); ++i)
        if ((*Items)[i] == selected) {
          index = static_cast<int32_t>(i);
          break;
        }
  }
  // Only the pointer is kept, so the caller's list has to outlive its use here: EntryAt and
  // GRIDDRAWCELL read it again each time.
  Items = list;
  if (list)
    LOAD(static_cast<int32_t>(list->size()), index);
  else
    LOAD(0, -1);
}

// ------------------------------------------------------------ drawing

TGraphicsColor TAppDrawGrid::COLORBG() {
  if (HotTrack && ItemState == isHot && ColorsBG[isHot] == ColorsBG[isNormal])
    return MIXCOLORS(ColorsBG[isHot], ColorsBG[isSelected], 0.9);
  return ColorsBG[ItemState];
}

TGraphicsColor TAppDrawGrid::COLORFG() { return ColorsFG[ItemState]; }

TGraphicsColor TAppDrawGrid::COLORMIX(double ratio) {
  return MIXCOLORS(COLORFG(), COLORBG(), ratio);
}

void TAppDrawGrid::DRAWBACKGROUND(TGraphicsColor color) {
  TCanvas& c = Canvas();
  const TColor old = c.Brush.Color;
  c.Brush.Color = color == clDefault ? COLORBG() : color;
  c.FillRect(DrawRect);
  c.Brush.Color = old;
}

// With both colours left at clDefault the rectangle is filled plainly with the row's background.
// With a given fill, a default border takes the text colour.
void TAppDrawGrid::DRAWR(const TRect& rect, TGraphicsColor fill, TGraphicsColor border) {
  if (fill == clDefault) {
    fill = COLORBG();
    if (border == clDefault) border = fill;
  }
  if (border == clDefault) border = COLORFG();
  TCanvas& c = Canvas();
  const TBrush oldBrush = c.Brush;
  const TPen oldPen = c.Pen;
  c.Brush.Style = bsSolid;
  if (fill == border) {
    c.Brush.Color = fill;
    c.FillRect(rect);
  } else {
    // A solid one-pixel outline in the border colour round the filling.
    c.Brush.Color = border;
    c.FillRect(rect);
    c.Brush.Color = fill;
    c.FillRect(TRect{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1});
  }
  c.Brush = oldBrush;
  c.Pen = oldPen;
}

// Draws from x pixels right of the row's left edge, centred vertically, and answers the rectangle
// the text took. Brush style and font size are put back; the font colour stays as set here.
TRect TAppDrawGrid::DRAWTEXT(const std::string& text, int32_t x, TGraphicsColor color,
                             int32_t size) {
  TCanvas& c = Canvas();
  const TBrushStyle oldStyle = c.Brush.Style;
  const int32_t oldSize = c.Font.Size;
  c.Brush.Style = bsClear;
  if (size > 0) c.Font.Size = size;
  c.Font.Color = color == clDefault ? COLORFG() : color;
  const int32_t left = DrawRect.Left + x;
  // A text wider than the cell: smaller, then (FitText 2) in lines.
  size_t blanks = 0;
  while (blanks < text.size() && text[blanks] == ' ') ++blanks;
  // Leading blanks serve as indentation. Their width is measured apart, since wrapped lines lose
  // the blanks and are shifted by this amount instead.
  const int32_t indent = blanks > 0 ? c.TextWidth(text.substr(0, blanks)) : 0;
  const int32_t room = DrawRect.Right - left - 2;
  std::vector<std::string> lines{text};
  if (FitText > 0 && room > indent && TextExtent(text).X > room) {
    // The text shrinks to no less than four fifths of its size and never below 7: size 10 may go
    // to 8, but size 8 stops at 7, not 6.
    c.Font.Size = c.FitFontSize(text, room, std::max(7, c.Font.Size * 8 / 10));
    if (FitText > 1 && c.TextWidth(text) > room) {
      lines = c.WrapText(text.substr(blanks), room - indent);
      const int32_t need = static_cast<int32_t>(lines.size()) * c.TextHeight("Hg") + 4;
      // Two lines of 15 pixels need 2 * 15 + 4 = 34. Only a new maximum is posted, so the tallest
      // row wins and repainting does not post it again. The row height itself changes later in
      // LMUSER, not in the middle of painting.
      if (need > DefaultRowHeight() && need > WantedRowHeight) {
        WantedRowHeight = need;
        PostUserMessage(kGrowRows, 0);
      }
    }
  }
  const int32_t lineH = c.TextHeight("Hg");
  int32_t w = 0;
  const int32_t h = lines.size() > 1 ? static_cast<int32_t>(lines.size()) * lineH : TextExtent(text).Y;
  const int32_t top = DrawRect.Top + (DrawRect.Bottom - DrawRect.Top - h) / 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t lx = lines.size() > 1 ? left + indent : left;
    c.TextOut(lx, top + static_cast<int32_t>(i) * lineH, lines[i]);
    w = std::max(w, lx - left + c.TextWidth(lines[i]));
  }
  c.Brush.Style = oldStyle;
  c.Font.Size = oldSize;
  return TRect{left, top, left + w, top + h};
}

// The background is painted into the bitmap before the drawing, and clNone leaves it out. An empty
// document gives an empty rectangle; a rectangle without area comes back undrawn.
TRect TAppDrawGrid::DRAWSVG(const std::string& svg, const TRect& rect, TGraphicsColor fill,
                            TGraphicsColor background) {
  if (fill == clDefault) fill = COLORFG();
  if (background == clDefault) background = COLORBG();
  if (svg.empty()) return TRect{0, 0, 0, 0};
  const int32_t w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  if (w <= 0 || h <= 0) return rect;
  const std::string patched = PATCHSVGFILL(svg, fill);
  TBGRABitmap bmp(w, h);
  if (background != clNone) bmp.Fill(PixelOf(background));
  // An unreadable document draws nothing.
  if (bmp.DrawSvg(patched, 0, 0, w, h)) bmp.Draw(Canvas(), rect.Left, rect.Top);
  return rect;
}

// Remembers measured sizes, as the same texts are measured at each repaint. The key holds font
// name, size and style besides the text, so a font change cannot return an old size.
TPoint TAppDrawGrid::TextExtent(const std::string& text) {
  const TFont& f = Canvas().Font;
  std::string key = f.Name;
  key += '\0';
  key += std::to_string(f.Size);
  key += '\0';
  key += static_cast<char>(f.Style + 1);
  key += text;
  if (auto it = extents_.find(key); it != extents_.end()) return it->second;
  // Emptied as a whole at 2048 entries, which bounds the memory without tracking which ones are
  // old.
  if (extents_.size() >= 2048) extents_.clear();
  const TPoint extent{Canvas().TextWidth(text), Canvas().TextHeight(text)};
  extents_.emplace(std::move(key), extent);
  return extent;
}

void TAppDrawGrid::DRAWBOLD(bool on) {
  TFont& f = Canvas().Font;
  f.Style = on ? (f.Style | fsBold) : (f.Style & ~fsBold);
}

void TAppDrawGrid::FORCEITEMSTATE(TItemState state) { ItemState = state; }
bool TAppDrawGrid::DRAWSELECTED() { return GETII() == DrawRow; }
bool TAppDrawGrid::DRAWHOT() const { return DrawRow == HoverIndex; }

void TAppDrawGrid::SETCOLORSBG(TItemState state, TGraphicsColor color) {
  ColorsBG[state] = color;
  Invalidate();
}

void TAppDrawGrid::SETCOLORSFG(TItemState state, TGraphicsColor color) {
  ColorsFG[state] = color;
  Invalidate();
}

// ------------------------------------------------------------ appearance

void TAppDrawGrid::SETHOTTRACK(bool on) {
  if (on == HotTrack) return;
  HotTrack = on;
  Invalidate();
}

void TAppDrawGrid::SETUSETHEME(bool on) {
  if (on == UseTheme) return;
  UseTheme = on;
  if (Visible() && Parent()) Invalidate();
}

void TAppDrawGrid::SETFONTNAME(const std::string& name) {
  if (name.empty()) return;
  SetParentFont(false);
  Font().Name = name;
  Canvas().Font.Name = name;
  Invalidate();
}

void TAppDrawGrid::SETFONTSIZE(int32_t size) {
  SetParentFont(false);
  Font().Size = size;
  Canvas().Font.Size = size;
  Invalidate();
}

std::string TAppDrawGrid::GETFONTNAME() {
  return Canvas().Font.Name.empty() ? Font().Name : Canvas().Font.Name;
}

int32_t TAppDrawGrid::GETFONTSIZE() { return Canvas().Font.Size; }

// Forgets the growth made for wrapped texts, so the given height becomes the new starting point.
void TAppDrawGrid::SETITEMHEIGHT(int32_t height) {
  BaseRowHeight = 0;
  WantedRowHeight = 0;
  SetDefaultRowHeight(height);
  Invalidate();
}

int32_t TAppDrawGrid::GETITEMHEIGHT() const { return DefaultRowHeight(); }

void TAppDrawGrid::BEGINUPDATE() { ++UpdateCount; }
void TAppDrawGrid::ENDUPDATE() { --UpdateCount; }
bool TAppDrawGrid::ISUPDATING() const { return UpdateCount > 0; }

// The lists are positional, one entry per TItemState value, so a change to that enumeration must
// be matched here. The first pair is equal, which CALCITEMSTATE reads as no custom colours.
void TAppDrawGrid::DEFAULTCOLORS() {
  ColorsBG = {0x000000, 0xFFFFFF, 0xC0C0C0, 0xFFFFFF, 0x00FFFF, 0xFF0000};
  ColorsFG = {0x000000, 0x008000, 0x808080, 0x000000, 0x000000, 0xFFFFFF};
}

void TAppDrawGrid::FIXCOLOR(bool force) {
  SetParentColor(false);
  if (UseTheme && force) {
    TDrawGrid::SetColor(CLTHEMELISTBG);
    Invalidate();
  }
}

void TAppDrawGrid::WILLFIXCOLOR() { PostUserMessage(kFixColor, kRounds); }

void TAppDrawGrid::DELETEBUTTONS() {}
int32_t TAppDrawGrid::FINDBUTTONINDEX(const std::string&) { return -1; }
int32_t TAppDrawGrid::FINDBUTTONOVER(int32_t, int32_t) { return -1; }

// ------------------------------------------------------------ mouse and clicks

void TAppDrawGrid::SETHOVERINDEX(int32_t index) {
  if (index < 0 || Unselectable(index)) index = -1;
  if (index == HoverIndex) return;
  HoverIndex = index;
  if (HotTrack) Invalidate();
}

// Records what was clicked now and reports it later through LMUSER. The index, entry and handle
// are taken together, so the report concerns the row clicked even if the selection has moved on.
void TAppDrawGrid::INTERNALCLICK(bool doubleClick) {
  if (!OnItemClick || ClickBusy != 0) return;
  ++ClickBusy;
  ClickDouble = doubleClick;
  ClickIndex = GETII();
  ClickItem = ClickObj = nullptr;
  ClickXML = nullptr;
  clickHandle_ = 0;
  if (ClickIndex < 0 || ClickIndex >= GETCOUNT()) {
    ClickIndex = -1;
  } else if (TObject* entry = EntryAt(ClickIndex)) {
    ClickItem = ClickObj = entry;
    ClickXML = dynamic_cast<TXMLNode*>(entry);
    clickHandle_ = entry->Handle();
  }
  Invalidate();
  if (ISVALIDPARENT(this)) PostUserMessage(doubleClick ? kDoubleClick : kClick, kRounds);
  --ClickBusy;
}

void TAppDrawGrid::GRIDDRAWCELL(int32_t, int32_t row, const TRect& rect, TGridDrawState state) {
  if (UpdateCount > 0) return;
  // A new width may need other line breaks, so the row height returns to its value before any
  // growth and this painting is abandoned for a fresh one.
  if (Width() != LastWidth) {
    LastWidth = Width();
    // Wrapped texts are measured again in the new width.
    WantedRowHeight = 0;
    if (BaseRowHeight > 0) SetDefaultRowHeight(BaseRowHeight);
    BaseRowHeight = 0;
    Invalidate();
    return;
  }
  if (!OnItemDraw) return;
  DrawState = state;
  DrawRow = row;
  DrawRect = rect;
  DrawItem = DrawObj = nullptr;
  DrawXML = nullptr;
  if (Items) {
    // The list may have become shorter since LOAD; rows beyond its end are left unpainted.
    if (DrawRow >= static_cast<int32_t>(Items->size())) return;
    if (DrawRow >= 0 && DrawRow < GETCOUNT()) {
      DrawItem = DrawObj = (*Items)[static_cast<size_t>(DrawRow)];
      DrawXML = dynamic_cast<TXMLNode*>(DrawItem);
    }
  }
  if (ColCount() < 2) DrawRect.Right = DrawRect.Left + ColWidths(0);
  // Equal colours switch the custom state off, so colours set for one row do not carry over to the
  // next.
  ColorsBG[isCustom] = 0x000000;
  ColorsFG[isCustom] = 0x000000;
  CALCITEMSTATE();
  const uint64_t self = Handle();
  OnItemDraw(this);
  // The owner's callback may have freed the grid, in which case no member can be used any more.
  if (!TObject::FromHandle(self)) return;
  // The focused row while the grid has the keyboard: a frame of two pixels
  // in the row's text colour, two pixels inside the row's edge.
  if ((state & gdFocused) && ShowFocus && ItemState != isStatic && ItemState != isDisabled) {
    TCanvas& c = Canvas();
    const TBrush old = c.Brush;
    c.Brush = TBrush{COLORFG(), bsSolid};
    const TRect r{DrawRect.Left + 2, DrawRect.Top + 2, DrawRect.Right - 2, DrawRect.Bottom - 2};
    const int32_t t = 2;
    c.FillRect(TRect{r.Left, r.Top, r.Right, r.Top + t});
    c.FillRect(TRect{r.Left, r.Bottom - t, r.Right, r.Bottom});
    // The side strips begin and end where the top and bottom ones leave off: in a row 20 high
    // those cover 2 to 4 and 16 to 18, and the sides 4 to 16.
    c.FillRect(TRect{r.Left, r.Top + t, r.Left + t, r.Bottom - t});
    c.FillRect(TRect{r.Right - t, r.Top + t, r.Right, r.Bottom - t});
    c.Brush = old;
  }
}

void TAppDrawGrid::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case VK_RETURN:
      // Return opens the selected row as a double click does.
      if (GETII() >= 0 && GETII() < GETCOUNT()) {
        // The key is consumed only when a row is there to open; otherwise it is left for others to
        // handle.
        key = 0;
        SETITEMINDEX(GETII(), true, false);
      }
      return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
      // The row under a pointer that stays where it was is no longer
      // tinted: the keys move the one selected row.
      SETHOVERINDEX(-1);
      TDrawGrid::KeyDown(key, shift);
      return;
    default:
      TDrawGrid::KeyDown(key, shift);
  }
}

void TAppDrawGrid::GRIDCLICK() {
  const int32_t row = Row();
  // Applies only while a button is held. Reached from the keyboard, an unselectable row goes on to
  // SETITEMINDEX, which steps over it.
  if (row >= 0 && Unselectable(row) && MouseDownTime > 0) {
    // Pressed on a heading: the current row goes back to the selection.
    const int32_t selected = GETII();
    if (selected >= 0 && selected < GETCOUNT()) SetRow(selected);
    return;
  }
  LastClickTime = static_cast<uint64_t>(Now());
  // SETITEMINDEX would ignore a click on the current row, so with ReportReclick it is reported
  // directly.
  if (ReportReclick && row >= 0 && row == II && row == Row() && !Unselectable(row)) {
    INTERNALCLICK(false);
    return;
  }
  SETITEMINDEX(row, false, false);
}

// A press on a heading does not renew LastClickTime, so a double click there usually comes too
// late and merely restores the background colour.
void TAppDrawGrid::GRIDDBLCLICK() {
  if (Now() - static_cast<int64_t>(LastClickTime) <= kDoubleClickMs)
    SETITEMINDEX(Row(), true, false);
  else
    FIXCOLOR(true);
}
