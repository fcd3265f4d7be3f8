/*
 * Runs a small pad of arrow buttons, a stop button and a streak strip that floats inside given
 * bounds. SHOW makes the view and routes its events here; a paint lays out the rectangles in
 * Props, lets OnProps adjust each object and draws them, and the mouse is then tested against
 * those same rectangles. Key presses and mouse presses on an object meet in CLICK, which reports
 * to OnClick, while a press elsewhere drags the pad and ENDDRAG stores its place in Node. PADPLACE
 * searches for a place that covers little of what should stay visible, with LEASTSIZE telling how
 * small the captions allow the pad to be.
 */
#include "eartraining/appdrillcontroller.h"

#include <algorithm>
#include <cmath>

#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "platform/gui/gui_screen.h"
#include "ui/appcolors.h"
#include "ui/appscorepainter.h"

namespace {

// Half to even.
int32_t roundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Right and bottom exclusive.
bool contains(const TRect& r, const TPoint& p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

TRect moved(TRect r, int32_t dx, int32_t dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
  return r;
}

constexpr TColor kFill = 14737632;
constexpr TColor kOutline = 8421504;
constexpr TColor kText = 4210752;
constexpr TColor kStopHover = 10526975;
constexpr TColor kHoverFrame = 255;
constexpr int32_t kCaptionFontSize = 11;

// The caption's top-left corner for a clock position around the anchor.
TPoint captionPlace(int32_t position, const TPoint& anchor, int32_t w, int32_t h) {
  // Positions count like the hours of a clock: 12 is above the anchor, 6 below, 3 to the right and
  // 9 to the left, with a gap of 5 pixels. At position 12 with the anchor at (100, 50), a caption
  // of 40 by 16 starts at (80, 29).
  TPoint p;
  switch (position) {
    case 1:
    case 2:
    case 10:
    case 11:
    case 12:
      p.Y = anchor.Y - h - 5;
      break;
    case 3:
    case 9:
      p.Y = anchor.Y - h / 2;
      break;
    default:
      p.Y = anchor.Y + 5;
      break;
  }
  if (position == 0 || position == 6 || position == 12)
    p.X = anchor.X - w / 2;
  else if (position >= 1 && position <= 5)
    p.X = anchor.X + 5;
  else
    p.X = anchor.X - w - 5;
  return p;
}

}  // namespace

TControllerProps DEFAULTPROPS(TControllerObject obj) {
  TControllerProps p;
  p.Obj = obj;
  // Relies on the four arrows standing together in the enum. The other objects start hidden and
  // dead, until OnProps or the owner of the pad turns them on.
  const bool arrow = obj >= btnUp && obj <= btnRight;
  p.Enabled = arrow;
  p.Visible = arrow;
  p.Clickable = arrow;
  return p;
}

// ------------------------------------------------------------ the view

TPaintPanel::TPaintPanel(TComponent* owner) : TCustomControl(owner) {
  SetParentColor(false);
  SetParentBackground(false);
}

void TPaintPanel::Paint() {
  // The flags are cleared again before each paint, in case they were switched back on after
  // construction; the pad paints its own background.
  if (ParentColor()) SetParentColor(false);
  if (ParentBackground()) SetParentBackground(false);
  TCustomControl::Paint();
}

void TPaintPanel::MouseLeave() {
  TCustomControl::MouseLeave();
  // Looks up where the cursor really is instead of assuming that it is gone, and so drops a hover
  // frame that no longer applies.
  if (auto* pad = dynamic_cast<TDrillController*>(Owner())) pad->CHECKHOVER();
}

// ------------------------------------------------------------ the pad

class TDrillController::TViewCall {
public:
  // Counts the view's events in progress, because a handler may call HIDE while the view's own
  // event is still on the stack. Events may nest, so the retired view is deleted when the
  // outermost one returns. The pad must outlive the event, as the destructor here still uses its
  // members.
  explicit TViewCall(TDrillController* pad) : pad_(pad) { ++pad_->viewCalls_; }
  ~TViewCall() {
    if (--pad_->viewCalls_ == 0 && pad_->retired_) {
      delete pad_->retired_;
      pad_->retired_ = nullptr;
    }
  }
  TViewCall(const TViewCall&) = delete;
  TViewCall& operator=(const TViewCall&) = delete;

private:
  TDrillController* pad_;
};

TDrillController::TDrillController(TComponent* owner) : TComponent(owner) {
  Painter = new TScorePainter(this);
  for (int32_t i = 0; i < CONTROLLEROBJECTCOUNT; ++i)
    Props[i] = DEFAULTPROPS(static_cast<TControllerObject>(i));
}

TDrillController::~TDrillController() {
  // HIDE either deletes the view or parks it in retired_; the delete after it takes a parked one.
  HIDE();
  delete retired_;
  retired_ = nullptr;
}

TCanvas* TDrillController::canvas() const { return View ? &View->Canvas() : nullptr; }

// ---- showing

void TDrillController::SHOW(TControl* parent, TXMLNode* node, const TRect& bounds) {
  Node = node;
  Bounds = bounds;
  // A later SHOW without a HIDE between reuses the view and its handlers, and just gives it the
  // new parent, node and bounds.
  if (!View) {
    View = new TPaintPanel(this);
    View->OnPaint = [this](TObject* sender) {
      TViewCall call(this);
      ONPAINT(sender);
    };
    View->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
      TViewCall call(this);
      MOUSEDOWN(x, y);
    };
    View->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
      TViewCall call(this);
      ENDDRAG();
    };
    View->OnMouseMove = [this](TObject*, TShiftState, int32_t x, int32_t y) {
      TViewCall call(this);
      MOUSEMOVE(x, y);
    };
    View->OnMouseLeave = [this](TObject*) {
      TViewCall call(this);
      ENDDRAG();
    };
  }
  View->SetParent(parent);
  // The stored place goes in first and may reach outside the bounds; FITINRECT then corrects it
  // before the view becomes visible.
  View->SetBounds(GETLEFT(), GETTOP(), GETWIDTH(), GETHEIGHT());
  FITINRECT();
  View->SetVisible(true);
  View->BringToFront();
}

void TDrillController::HIDE() {
  if (!View) return;
  TPaintPanel* view = View;
  // Cleared before the view goes, so that an event arriving during its removal finds no view and
  // returns. A drag under way is dropped without being stored.
  View = nullptr;
  Dragging = false;
  if (viewCalls_ > 0) {
    // One of the view's own events is running: it goes when that returns.
    view->SetVisible(false);
    // The parked view lives on until its event returns, and without handlers it starts no further
    // calls into the pad.
    view->OnPaint = nullptr;
    view->OnMouseDown = nullptr;
    view->OnMouseUp = nullptr;
    view->OnMouseMove = nullptr;
    view->OnMouseLeave = nullptr;
    delete retired_;
    retired_ = view;
    return;
  }
  delete view;
}

bool TDrillController::VISIBLE() const { return View && View->Visible(); }

void TDrillController::INVALIDATE() {
  if (View) View->Invalidate();
}

void TDrillController::SETCLIENTRECT(const TRect& bounds) {
  Bounds = bounds;
  FITINRECT();
}

void TDrillController::FITINRECT() {
  if (!View) return;
  // The pad takes its stored place and size where the bounds have room for
  // them; where they have not (a small window) it shrinks to the bounds, so
  // that no part of it lies outside them. The stored values stay: a larger
  // window brings the pad back to them.
  int32_t left = Node ? GETLEFT() : View->Left(), top = Node ? GETTOP() : View->Top();
  // Without a node GETWIDTH and GETHEIGHT read 0, so the view's present size is used instead.
  int32_t w = Node ? GETWIDTH() : View->Width(), h = Node ? GETHEIGHT() : View->Height();
  // With bounds from 0 to 300 and a stored left of 100 and width of 350, the width becomes 300 and
  // the left edge then moves to 0. Empty bounds leave the size alone.
  if (Bounds.Right > Bounds.Left) w = std::min(w, Bounds.Right - Bounds.Left);
  if (Bounds.Bottom > Bounds.Top) h = std::min(h, Bounds.Bottom - Bounds.Top);
  if (left + w > Bounds.Right) left = Bounds.Right - w;
  if (top + h > Bounds.Bottom) top = Bounds.Bottom - h;
  // Left and top are corrected after right and bottom, so the top left corner wins when the pad
  // does not fit.
  if (left < Bounds.Left) left = Bounds.Left;
  if (top < Bounds.Top) top = Bounds.Top;
  if (left != View->Left() || top != View->Top() || w != View->Width() || h != View->Height())
    View->SetBounds(left, top, w, h);
}

// ---- geometry

int32_t TDrillController::nodeValue(const char* name, int32_t def) {
  // def serves a node that lacks the value; without a node the answer is 0 whatever def says.
  return Node ? Node->IVAL(name, def) : 0;
}

void TDrillController::nodeStore(const char* name, int32_t v) {
  if (Node) Node->FOCN(name)->SETIVALUE(v);
}

int32_t TDrillController::GETLEFT() { return nodeValue("left", 100); }
int32_t TDrillController::GETTOP() { return nodeValue("top", 100); }
int32_t TDrillController::GETWIDTH() { return nodeValue("width", 350); }
int32_t TDrillController::GETHEIGHT() { return nodeValue("height", 200); }

void TDrillController::SETLEFT(int32_t v) {
  nodeStore("left", v);
  if (View) View->SetLeft(v);
}

void TDrillController::SETTOP(int32_t v) {
  nodeStore("top", v);
  if (View) View->SetTop(v);
}

void TDrillController::SETWIDTH(int32_t v) {
  nodeStore("width", v);
  if (View) View->SetWidth(v);
}

void TDrillController::SETHEIGHT(int32_t v) {
  nodeStore("height", v);
  if (View) View->SetHeight(v);
}

// ---- placing

TRect PADPLACE(const TRect& bounds, const TPoint& size, const TPoint& least,
               const std::vector<TPadAvoid>& avoid) {
  // Tries 25 sizes from size down to least at a grid of places and takes the cheapest, where the
  // cost is the weight covered plus the area given up. Equal costs are settled by the nearness of
  // a corner.
  const int32_t bw = bounds.Right - bounds.Left, bh = bounds.Bottom - bounds.Top;
  if (bw <= 0 || bh <= 0)
    return {bounds.Left, bounds.Top, bounds.Left + std::max(0, size.X), bounds.Top + std::max(0, size.Y)};
  // bw and bh are at least 1 here, which std::clamp needs for a valid range. least is held within
  // W by H, so that the steps between them can only shrink the pad.
  const int32_t W = std::clamp(size.X, 1, bw), H = std::clamp(size.Y, 1, bh);
  const int32_t w = std::clamp(least.X, 1, W), h = std::clamp(least.Y, 1, H);
  // What covering costs, summed from the bounds' top left corner: the
  // cost of any rectangle in four look-ups.
  const size_t stride = size_t(bw) + 1;
  // Row 0 and column 0 stay 0, so a rectangle at the top or left edge needs no special case in the
  // look-ups.
  std::vector<int64_t> sum(stride * (size_t(bh) + 1), 0);
  const auto at = [&](int32_t x, int32_t y) -> int64_t& { return sum[size_t(y) * stride + size_t(x)]; };
  for (const TPadAvoid& a : avoid) {
    const int32_t l = std::clamp(a.R.Left - bounds.Left, 0, bw), r = std::clamp(a.R.Right - bounds.Left, 0, bw);
    const int32_t t = std::clamp(a.R.Top - bounds.Top, 0, bh), b = std::clamp(a.R.Bottom - bounds.Top, 0, bh);
    if (l >= r || t >= b || a.Weight <= 0) continue;
    // Marks only the corners of the area; the first pass below spreads them to a weight per pixel
    // and the second adds those up. In a strip 4 pixels wide and 1 high, weight 5 from 1 to 3
    // marks +5 and -5, which becomes 0, 5, 5, 0 and then 0, 5, 10, 10. Overlapping areas add their
    // weights.
    at(l + 1, t + 1) += a.Weight;
    if (r < bw) at(r + 1, t + 1) -= a.Weight;
    if (b < bh) at(l + 1, b + 1) -= a.Weight;
    if (r < bw && b < bh) at(r + 1, b + 1) += a.Weight;
  }
  // The weights per pixel, then their sums.
  for (int32_t y = 1; y <= bh; ++y)
    for (int32_t x = 1; x <= bw; ++x) at(x, y) += at(x - 1, y) + at(x, y - 1) - at(x - 1, y - 1);
  for (int32_t y = 1; y <= bh; ++y)
    for (int32_t x = 1; x <= bw; ++x) at(x, y) += at(x - 1, y) + at(x, y - 1) - at(x - 1, y - 1);
  const auto cost = [&](int32_t x, int32_t y, int32_t cw, int32_t ch) {
    return at(x + cw, y + ch) - at(x, y + ch) - at(x + cw, y) + at(x, y);
  };
  // The places tried: every fourth pixel and the far edges.
  const auto steps = [](int32_t room) {
    std::vector<int32_t> v;
    // A room of 10 gives 0, 4, 8 and 10; no room gives just 0.
    for (int32_t p = 0; p < room; p += 4) v.push_back(p);
    v.push_back(room);
    return v;
  };
  constexpr int32_t kSizes = 4;
  int64_t best = -1;
  int32_t bestCorner = 0;
  TRect found{0, 0, W, H};
  for (int32_t i = 0; i <= kSizes; ++i)
    for (int32_t j = 0; j <= kSizes; ++j) {
      // Width and height shrink separately in quarters of the way: from 350 to 250 the widths are
      // 350, 325, 300, 275 and 250.
      const int32_t cw = W - (W - w) * i / kSizes, ch = H - (H - h) * j / kSizes;
      // Each pixel of area given up costs 1, on the same scale as the weights. Going from 350 by
      // 200 to 325 by 200 costs 5000, so it pays when the weight covered falls by more than that.
      const int64_t lack = int64_t(W) * H - int64_t(cw) * ch;
      for (int32_t y : steps(bh - ch))
        for (int32_t x : steps(bw - cw)) {
          const int64_t total = cost(x, y, cw, ch) + lack;
          if (best >= 0 && total > best) continue;
          // The nearest corner, in the order of preference.
          const int32_t right = bw - (x + cw), bottom = bh - (y + ch);
          // The factor 4 leaves room for a rank of 0 to 3, so distance decides first and the rank
          // only between equal distances: bottom right, top right, bottom left, top left. A
          // distance of 9 to the top left (39) beats 10 to the bottom right (40).
          const int32_t corner = std::min({4 * (right + bottom), 4 * (right + y) + 1, 4 * (x + bottom) + 2,
                                           4 * (x + y) + 3});
          if (best >= 0 && total == best && corner >= bestCorner) continue;
          best = total;
          bestCorner = corner;
          found = {x, y, x + cw, y + ch};
        }
    }
  return {found.Left + bounds.Left, found.Top + bounds.Top, found.Right + bounds.Left, found.Bottom + bounds.Top};
}

TPoint TDrillController::LEASTSIZE(const std::vector<std::string>& up, const std::vector<std::string>& down,
                                   const std::vector<std::string>& left, const std::vector<std::string>& right) {
  TCanvas* cv = canvas();
  // Measuring needs the view's canvas, so SHOW must come first; PADPLACE raises the 0 by 0 given
  // otherwise to 1 by 1.
  if (!cv) return {0, 0};
  // The size and style PAINTOBJECT uses for an enabled arrow, so that the widths measured are the
  // widths drawn.
  cv->Font.Size = kCaptionFontSize;
  cv->Font.Style = fsBold;
  const auto widest = [&](const std::vector<std::string>& texts) {
    int32_t w = 0;
    for (const std::string& t : texts) w = std::max(w, cv->TextWidth(t));
    return w;
  };
  const int32_t th = cv->TextHeight("Hg");
  // As CALCMETRICS lays the pad out: the buttons' half size and the
  // distance of their centres; the captions outside them, 5 pixels off,
  // and a margin of 6 to the pad's edge.
  const int32_t b = ButtonSize >= 30 ? ButtonSize / 2 : 15;
  const int32_t d = roundEven(2 * b * 1.2);
  constexpr int32_t kEdge = 6;
  // The buttons are centred, so both halves get the room the wider side needs. With b = 20, d = 48
  // and a left caption of 60 pixels as the widest, half is 48 + 20 + 5 + 60 + 6 = 139 and the pad
  // 278 wide.
  const int32_t half = std::max({d + b + 5 + widest(left) + kEdge, d + b + 5 + widest(right) + kEdge,
                                 widest(up) / 2 + kEdge, widest(down) / 2 + kEdge});
  // The buttons' area: the up caption above the centre row, the down
  // caption below the down button (the centre sits d / 2 low).
  const int32_t area = 2 * ((d - d / 2) + b + 5 + th + kEdge);
  return {2 * half, area + 5 + StreakHeight + 3};
}

void TDrillController::PLACE(const TRect& r) {
  // Placed for the area as it is now: a place the user dragged it to
  // before is given up.
  if (Node) {
    Node->DELETENODE("moved_w");
    Node->DELETENODE("moved_h");
  }
  // r is stored and shown as given; it is fitted to Bounds only when FITINRECT next runs.
  nodeStore("left", r.Left);
  nodeStore("top", r.Top);
  nodeStore("width", r.Right - r.Left);
  nodeStore("height", r.Bottom - r.Top);
  if (View) View->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

bool TDrillController::MOVEDIN(const TRect& bounds) {
  // ENDDRAG writes the two values. The default of -1 matches no real size, so a pad that was not
  // dragged answers false.
  return Node && Node->IVAL("moved_w", -1) == bounds.Right - bounds.Left &&
         Node->IVAL("moved_h", -1) == bounds.Bottom - bounds.Top;
}

// ---- the streak

void TDrillController::SETSTREAKDEC(bool on) { Painter->ShrinkTail = on; }

void TDrillController::ADDSTREAK(char c) {
  Painter->ADDSTREAK(c);
  INVALIDATE();
}

// ---- metrics and painting

void TDrillController::CALCMETRICS() {
  if (!View) return;
  const int32_t W = View->Width(), H = View->Height();
  // 1 - 4.
  const int32_t m = roundEven(W * 0.15);
  // The strip comes first because the buttons' area ends 5 pixels above it.
  Props[pnlStreak].Rect = {m, H - StreakHeight - 3, W - m, H - 3};
  const TRect area{0, 0, W, Props[pnlStreak].Rect.Top - 5};
  Props[btnStop].Rect = moved({W - 22, 0, W, 22}, -6, 6);
  // 5 - 6.
  int32_t b;
  // A ButtonSize below 30 means that the size follows the area: 350 by 162 gives a half size of 16
  // and, from it, a distance d of 38.
  if (ButtonSize >= 30)
    b = ButtonSize / 2;
  else
    b = roundEven(0.1 * std::min(area.Right - area.Left, area.Bottom - area.Top));
  const int32_t d = roundEven(2 * b * 1.2);
  // 7 - 8.
  TPoint c{(area.Left + area.Right) / 2, (area.Top + area.Bottom) / 2};
  // Without the cross layout there are two rows, up above and the other three below, and the lower
  // row sinks so that the pair stays centred. With the middle at 81 and d = 38, the lower centres
  // lie at 100 and the upper one at 62.
  if (!CrossLayout) c.Y += d / 2;
  const TRect base{c.X - b, c.Y - b, c.X + b, c.Y + b};
  Props[btnUp].Rect = moved(base, 0, -d);
  Props[btnDown].Rect = CrossLayout ? moved(base, 0, d) : base;
  Props[btnLeft].Rect = moved(base, -d, 0);
  Props[btnRight].Rect = moved(base, d, 0);
}

void TDrillController::ONPAINT(TObject*) {
  if (!View || !View->Visible()) return;
  // The layout comes before the drawing, since it sets the rectangles used by all that follows.
  // The hover frame comes last, so that nothing paints over it.
  CALCMETRICS();
  PAINTBACKGROUND();
  PAINTOBJECTS();
  PAINTSTREAK();
  PAINTHOVER();
}

void TDrillController::PAINTBACKGROUND() {
  TCanvas* cv = canvas();
  if (!cv) return;
  cv->Brush.Style = bsSolid;
  cv->Brush.Color = BackgroundColor;
  cv->Pen.Style = psSolid;
  cv->Pen.Width = 1;
  cv->Pen.Color = BorderColor;
  cv->Rectangle(0, 0, View->Width(), View->Height());
}

void TDrillController::PAINTOBJECTS() {
  for (int32_t i = 0; i < CONTROLLEROBJECTCOUNT; ++i) {
    // The handler can change the object's state right before it is drawn. Should it hide the pad,
    // canvas() answers null and the remaining steps draw nothing.
    if (OnProps) OnProps(this, Props[i]);
    if (Props[i].Visible) PAINTOBJECT(static_cast<TControllerObject>(i));
  }
}

void TDrillController::PAINTOBJECT(TControllerObject obj) {
  if (obj < btnUp || obj > btnStop) return;
  TCanvas* cv = canvas();
  if (!cv) return;
  const TControllerProps& p = Props[obj];
  const TRect& r = p.Rect;
  // 1.
  TColor fill = kFill, outline = kOutline, text = kText;
  if (p.Enabled) {
    if (obj == btnStop && Hovered == btnStop) fill = kStopHover;
  } else {
    // Mixing with the pad's own background fades a disabled button whatever BackgroundColor is.
    fill = MIXCOLORS(fill, BackgroundColor, 0.66);
    outline = MIXCOLORS(outline, BackgroundColor, 0.66);
    text = MIXCOLORS(text, BackgroundColor, 0.66);
  }
  // 2.
  cv->Brush.Style = bsSolid;
  cv->Brush.Color = fill;
  cv->Pen.Style = psSolid;
  cv->Pen.Width = 1;
  cv->Pen.Color = outline;
  cv->Rectangle(r);
  const int32_t w = r.Right - r.Left;
  const int32_t cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  cv->Pen.Color = text;
  // 3.
  if (obj == btnStop) {
    const int32_t k = roundEven(0.15 * w);
    // The extra 1 on the right and bottom allows for those edges being exclusive. A button from
    // 322 to 344 has k = 3 and a cross from 325 to 340, with 3 pixels free on both sides.
    const int32_t l = r.Left + k, t = r.Top + k, rr = r.Right - k - 1, bb = r.Bottom - k - 1;
    // Three lines side by side make each stroke of the cross thicker, as the pen is 1 pixel wide.
    for (int32_t dx = -1; dx <= 1; ++dx) {
      cv->Polyline({{l + dx, t}, {rr + dx, bb}});
      cv->Polyline({{rr + dx, t}, {l + dx, bb}});
    }
    return;
  }
  // 4.
  const int32_t s = roundEven(0.25 * w);
  cv->Brush.Color = text;
  switch (obj) {
    case btnUp:
      cv->Polygon({{cx, cy - s}, {cx + s, cy + s}, {cx - s, cy + s}});
      break;
    case btnDown:
      cv->Polygon({{cx, cy + s}, {cx - s, cy - s}, {cx + s, cy - s}});
      break;
    case btnLeft:
      cv->Polygon({{cx - s, cy}, {cx + s, cy - s}, {cx + s, cy + s}});
      break;
    default:
      cv->Polygon({{cx + s, cy}, {cx - s, cy + s}, {cx - s, cy - s}});
      break;
  }
  // 5.
  if (p.Caption.empty()) return;
  int32_t position = 12;
  TPoint anchor{cx, r.Top};
  if (obj == btnDown) {
    position = 6;
    anchor = {cx, r.Bottom};
  } else if (obj == btnLeft) {
    position = 9;
    anchor = {r.Left, cy};
  } else if (obj == btnRight) {
    position = 3;
    anchor = {r.Right, cy};
  }
  cv->Font.Size = kCaptionFontSize;
  cv->Font.Style = p.Enabled ? fsBold : 0;
  cv->Font.Color = text;
  // Measured after the font is set, because both sizes depend on it.
  const int32_t tw = cv->TextWidth(p.Caption), th = cv->TextHeight(p.Caption);
  const TPoint at = captionPlace(position, anchor, tw, th);
  // The clear brush leaves the background behind the text alone and also keeps the frame below
  // hollow; a solid one would cover the caption just drawn.
  cv->Brush.Style = bsClear;
  cv->TextOut(at.X, at.Y, p.Caption);
  // 6.
  if (p.SpaceMark) {
    cv->Pen.Color = text;
    cv->Pen.Width = 1;
    cv->Rectangle(at.X - 4, at.Y - 1, at.X + tw + 4, at.Y + th + 1);
  }
}

void TDrillController::PAINTSTREAK() {
  const TRect& r = Props[pnlStreak].Rect;
  // The strip is StreakHeight pixels high, so a StreakHeight of 5 or less leaves the streak
  // undrawn.
  if (View && r.Bottom - r.Top > 5) Painter->PAINT(View, r);
}

void TDrillController::PAINTHOVER() {
  // objNone must be ruled out before Props is indexed. The stop button shows its hover by its fill
  // colour instead.
  if (Hovered == objNone || Hovered == btnStop) return;
  const TControllerProps& p = Props[Hovered];
  if (!p.Visible || !p.Enabled || !p.Clickable || p.Rect.Right - p.Rect.Left < 4) return;
  TCanvas* cv = canvas();
  if (!cv) return;
  cv->Brush.Style = bsClear;
  cv->Pen.Style = psSolid;
  cv->Pen.Width = 1;
  cv->Pen.Color = kHoverFrame;
  for (int32_t i = 2; i <= 4; ++i)
    cv->Rectangle(p.Rect.Left - (i + 1), p.Rect.Top - (i + 1), p.Rect.Right + i, p.Rect.Bottom + i);
}

// ---- input

bool TDrillController::PROCESSKEY(uint16_t key) {
  // The answer is true only when CLICK passed the press on; an arrow key held back by the repeat
  // gap gives false, like a key the pad does not use.
  switch (key) {
    case 37:
      return CLICK(btnLeft);
    case 38:
      return CLICK(btnUp);
    case 39:
      return CLICK(btnRight);
    case 40:
      return CLICK(btnDown);
    default:
      return false;
  }
}

bool TDrillController::CLICK(TControllerObject obj) {
  // 1 - 2.
  const int64_t now = GETTICKCOUNT64();
  // The gap runs from the last press that was passed on, so refused presses do not prolong the
  // wait. With gaps of, say, 300 and 100, the same button is refused after 200 milliseconds while
  // another one goes through.
  const int64_t gap = obj == LastClickObj ? RepeatGapSame : RepeatGapOther;
  if (now - LastClick < gap) return false;
  // 3.
  const TControllerProps& p = Props[obj];
  if (!p.Clickable || !p.Enabled || !OnClick) return false;
  // 4.
  LastClick = now;
  LastClickObj = obj;
  // The time and object are noted before this call, and no member is touched after it, because the
  // handler may click again or hide the pad.
  OnClick(this, ceClick, obj);
  return true;
}

TControllerObject TDrillController::OBJECTAT(const TPoint& p) const {
  // Uses the rectangles of the last layout and ignores visibility; where two overlap, the lower
  // index wins.
  for (int32_t i = 0; i < CONTROLLEROBJECTCOUNT; ++i)
    if (contains(Props[i].Rect, p)) return static_cast<TControllerObject>(i);
  return objNone;
}

void TDrillController::MOUSEDOWN(int32_t x, int32_t y) {
  // A press on an object's rectangle goes to CLICK and starts no drag, even when CLICK refuses it.
  for (int32_t i = 0; i < CONTROLLEROBJECTCOUNT; ++i)
    if (contains(Props[i].Rect, {x, y})) {
      CLICK(static_cast<TControllerObject>(i));
      return;
    }
  BEGINDRAG(x, y);
}

void TDrillController::BEGINDRAG(int32_t x, int32_t y) {
  if (Dragging || !View) return;
  Dragging = true;
  DragLeft = GETLEFT();
  DragTop = GETTOP();
  // Kept in screen coordinates, because the view moves under the cursor during the drag and its
  // client coordinates move with it.
  DragStart = View->ClientToScreen({x, y});
  View->SetCursor(crDrag);
  View->Invalidate();
}

void TDrillController::MOUSEMOVE(int32_t x, int32_t y) {
  if (!View) return;
  if (Dragging) {
    const TPoint s = View->ClientToScreen({x, y});
    // Counted from the start of the drag, not from the last move, so that moves stopped at the
    // bounds do not add up to an offset. With DragLeft at 100 and the cursor 30 pixels further
    // right, 130 is asked for.
    const int32_t left =
        IBETWEEN(Bounds.Left, DragLeft + (s.X - DragStart.X), Bounds.Right - View->Width());
    const int32_t top =
        IBETWEEN(Bounds.Top, DragTop + (s.Y - DragStart.Y), Bounds.Bottom - View->Height());
    // Only the view moves here; the node gets the place when the drag ends.
    View->SetBounds(left, top, View->Width(), View->Height());
    return;
  }
  const TControllerObject now = OBJECTAT({x, y});
  if (now != Hovered) {
    Hovered = now;
    View->Invalidate();
  }
}

void TDrillController::ENDDRAG() {
  // Both a released button and a leaving mouse end up here, so the second of them, or a release
  // after a plain click, must do nothing.
  if (!Dragging || !View) return;
  Dragging = false;
  SETLEFT(View->Left());
  SETTOP(View->Top());
  SETWIDTH(View->Width());
  SETHEIGHT(View->Height());
  // Where the user put it, for training areas of this size.
  nodeStore("moved_w", Bounds.Right - Bounds.Left);
  nodeStore("moved_h", Bounds.Bottom - Bounds.Top);
  // Comes after all six values are in the node, so that they are saved together.
  if (Node) Node->PARENTSAVEFILE();
  View->SetCursor(crDefault);
  View->Invalidate();
}

void TDrillController::CHECKHOVER() {
  if (!View) return;
  TPoint p;
  TControllerObject now = objNone;
  // When the cursor's place cannot be read, now stays objNone and the hover is dropped.
  if (platform::CursorPos(p)) now = OBJECTAT(View->ScreenToClient(p));
  if (now != Hovered) {
    Hovered = now;
    View->Invalidate();
  }
}
