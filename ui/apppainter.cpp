/*
 * Lays out a tree of elements, paints it on one paint box and turns clicks into command texts. The
 * tree is the component ownership: an element owned by another is its child, and the topmost one,
 * the root, holds the bitmap, drawing surface, text size cache, pressed element and pending
 * action. The root's PAINT makes the bitmap, runs CALCMETRICS from parent to child, lets the
 * elements draw in turn and copies the result to the paint box. Clicks enter at the root's
 * ONCLICK, which finds the element and returns its command. Timed changes happen only when
 * CHECKREPAINT is called.
 */
#include "ui/apppainter.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "data/appstrings_common.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_paintbox.h"
#include "platform/gui/gui_winctrls.h"
#include "ui/cvn_images.h"

namespace {

// The operands are 64 bits wide so that sums and products of coordinates do not overflow before
// the division. It rounds towards zero and answers 0 for a zero divisor.
int32_t div32(int64_t a, int64_t b) { return b == 0 ? 0 : static_cast<int32_t>(a / b); }

TRect moved(const TRect& r, int32_t dx, int32_t dy) {
  return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

TPaintBox* paintBoxBelow(TComponent* c) {
  if (!c) return nullptr;
  if (auto* pb = dynamic_cast<TPaintBox*>(c)) return pb;
  for (int i = 0; i < c->ComponentCount(); ++i)
    if (TPaintBox* pb = paintBoxBelow(c->Components(i))) return pb;
  return nullptr;
}

// Elements keep handles of other objects instead of pointers. A handle of 0 or of an object of
// another type gives nullptr, so callers must test the result.
template <class T>
T* fromHandle(uint64_t h) {
  return h ? dynamic_cast<T*>(TObject::FromHandle(h)) : nullptr;
}

}  // namespace

// ------------------------------------------------------------ the module administrator

IAppAdmin* MYADMIN2(TComponent* component) {
  if (!component) return nullptr;
  // Searches from the nearest owner outwards. At a frame or form its direct components are tried
  // too, so an administrator placed beside the element is found as well as one that owns it.
  for (TComponent* o = component->Owner(); o; o = o->Owner()) {
    if (auto* admin = dynamic_cast<IAppAdmin*>(o)) return admin;
    if (dynamic_cast<TFrame*>(o) || dynamic_cast<TForm*>(o))
      for (int i = 0; i < o->ComponentCount(); ++i)
        if (auto* admin = dynamic_cast<IAppAdmin*>(o->Components(i))) return admin;
  }
  return nullptr;
}

// ------------------------------------------------------------ the element tree

TPainter::TPainter(TComponent* owner) : TComponent(owner) {
  if (auto* parent = dynamic_cast<TPainter*>(owner)) {
    ParentPainter = parent;
    paintBox_ = parent->paintBox_;
  } else {
    // A root starts hidden and stays so until it is shown; a child takes over its parent's paint
    // box instead of searching.
    Visible = false;
    HOOK(owner);
  }
}

TPainter::~TPainter() = default;

void TPainter::HOOK(TComponent* owner) {
  // Climbs past painters and administrators to the first owner that is neither, or to the topmost
  // one, and takes the first paint box found below it. If there is none, the handle stays as it
  // was.
  TComponent* c = owner;
  while (c && c->Owner() && (dynamic_cast<TPainter*>(c) || dynamic_cast<IAppAdmin*>(c)))
    c = c->Owner();
  if (TPaintBox* pb = paintBoxBelow(c)) setPaintBox(pb->Handle());
}

void TPainter::setPaintBox(uint64_t handle) {
  paintBox_ = handle;
  for (TPainter* child : children()) child->setPaintBox(handle);
}

TPaintBox* TPainter::PAINTBOX() const { return fromHandle<TPaintBox>(paintBox_); }

// Built from the component list at each call, in component order. That order decides who docks
// first, who is painted first and what index GETPAINTER uses.
std::vector<TPainter*> TPainter::children() const {
  std::vector<TPainter*> list;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* p = dynamic_cast<TPainter*>(Components(i))) list.push_back(p);
  return list;
}

void TPainter::forEachBelow(const std::function<void(TPainter*)>& f) {
  for (TPainter* child : children()) {
    f(child);
    child->forEachBelow(f);
  }
}

TPainter* TPainter::ROOT() {
  TPainter* p = this;
  while (p->ParentPainter) p = p->ParentPainter;
  return p;
}

int32_t TPainter::COUNT() const { return static_cast<int32_t>(children().size()); }

TPainter* TPainter::GETPAINTER(int32_t i) const {
  const std::vector<TPainter*> list = children();
  return i >= 0 && i < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(i)] : nullptr;
}

// Only the root has a bitmap and surface, and only while it paints; at other times this and SZ
// answer nullptr, which the drawing methods check.
TBitmap* TPainter::BMP() { return ROOT()->bitmap_.get(); }
TScanLines* TPainter::SZ() { return ROOT()->surface_.get(); }

bool TPainter::SHOWING() const {
  for (const TPainter* p = this; p; p = p->ParentPainter)
    if (!p->Visible) return false;
  return true;
}

bool TPainter::ENABLEDALL() const {
  if (!SHOWING()) return false;
  for (const TPainter* p = this; p; p = p->ParentPainter)
    if (!p->Enabled) return false;
  return true;
}

TPoint TPainter::MIDDLEPOINT() const {
  return {div32(int64_t(OuterRect.Left) + OuterRect.Right, 2),
          div32(int64_t(OuterRect.Top) + OuterRect.Bottom, 2)};
}

// ------------------------------------------------------------ state

void TPainter::SETVISIBLE(bool b) {
  if (Visible == b) return;
  Visible = b;
  INVALIDATE();
}

void TPainter::SETENABLED(bool b) {
  if (Enabled == b) return;
  Enabled = b;
  // SETVISIBLE has to repaint even when the element disappears, but a change of Enabled on a
  // hidden element cannot be seen.
  if (SHOWING()) INVALIDATE();
}

// Answers whether the element was not showing before. With a child given, that child becomes
// visible and its siblings are hidden; with nullptr the children keep their state.
bool TPainter::SHOW(TPainter* child) {
  const bool was = SHOWING();
  SETVISIBLE(true);
  if (child)
    for (TPainter* c : children()) c->SETVISIBLE(c == child);
  return !was;
}

bool TPainter::HIDE() {
  const bool was = SHOWING();
  SETVISIBLE(false);
  return was;
}

void TPainter::ONSIZE(TObject* sender) {
  if (ParentPainter) ParentPainter->ONSIZE(sender);
}

void TPainter::INVALIDATE() {
  if (ParentPainter) {
    ParentPainter->INVALIDATE();
    return;
  }
  // The request climbs to the root, because the tree is repainted as a whole. The flag stays set
  // until PAINT clears it.
  NeedsRepaint = true;
  if (TPaintBox* pb = PAINTBOX()) pb->Invalidate();
}

void TPainter::WILLHIDE(int64_t ms) {
  // The root has room for one pending action, so a later call anywhere in the tree replaces an
  // earlier one that is not yet due.
  TPainter* root = ROOT();
  root->ActionDue = GETTICKCOUNT64() + ms;
  root->ActionName = "hide";
  root->ActionTarget = Handle();
}

void TPainter::CHECKREPAINT() {
  if (ActionDue != 0 && GETTICKCOUNT64() >= ActionDue) {
    const std::string name = ActionName;
    // A target freed meanwhile is skipped.
    TPainter* target = fromHandle<TPainter>(ActionTarget);
    // The action is cleared before it runs, so it happens once and HIDE may lead to a new one
    // being set.
    ActionDue = 0;
    ActionName.clear();
    ActionTarget = 0;
    if (name == "hide" && target) target->HIDE();
  }
  // forEachBelow leaves out the element it starts from, so that one is handled here.
  // UNCLICK(false) releases only buttons whose time is up.
  if (auto* b = dynamic_cast<TAppButton*>(this)) b->UNCLICK(false);
  forEachBelow([](TPainter* p) {
    if (auto* b = dynamic_cast<TAppButton*>(p)) b->UNCLICK(false);
  });
  if (NeedsRepaint) INVALIDATE();
}

bool TPainter::BACK() {
  // The base element does nothing itself; it passes the request to its children in order until one
  // of them handles it.
  if (!Enabled || !SHOWING()) return false;
  for (TPainter* c : children())
    if (c->BACK()) return true;
  return false;
}

// ------------------------------------------------------------ sizes and layout

int32_t TPainter::RESOLVESIZE(const TSizeInfo& size, int32_t def, int32_t W, int32_t H) const {
  // Negative W or H mean the parent's content area, or the element's own layout rectangle for a
  // root.
  if (W < 0 || H < 0) {
    const TRect& ref = ParentPainter ? ParentPainter->ContentArea : LayoutRect;
    W = ref.Right - ref.Left;
    H = ref.Bottom - ref.Top;
  }
  const int64_t v = size.Value, w = W, h = H;
  // The address tells which side is asked for, so the my-side and other-side metrics work only
  // with the element's own WidthSize or HeightSize, not with a copy. For any other TSizeInfo, as
  // in trimmed, they take def as the reference.
  const bool isWidth = &size == &WidthSize, isHeight = &size == &HeightSize;
  auto side = [&](bool mine, int64_t d) -> int32_t {
    const int64_t ref = isWidth ? (mine ? w : h) : isHeight ? (mine ? h : w) : def;
    return div32(ref * v, d);
  };
  // The element gets that share of the area. With 200 by 100 and 25 percent the area is 5000:
  // docked left or right that is 5000 / 100 = 50 wide, and without a docking direction the side is
  // the rounded root, 71.
  auto area = [&](int64_t d) -> int32_t {
    const int64_t a = w * h * v / d;
    if (a == 0) return def;
    if (ALIGNHORIZONTAL() && h > 0) return div32(a, h);
    if (ALIGNVERTICAL() && w > 0) return div32(a, w);
    return static_cast<int32_t>(std::llround(std::sqrt(static_cast<double>(a))));
  };
  switch (size.Metric) {
    case smExact: return size.Value;
    case smPercent:
    case smPermil: {
      const int64_t d = size.Metric == smPercent ? 100 : 1000;
      if (ALIGNHORIZONTAL()) return div32(w * v, d);
      if (ALIGNVERTICAL()) return div32(h * v, d);
      // Without a docking direction the mean of both sides counts: 10 percent of 200 by 100 is 300
      // * 10 / 200 = 15.
      return div32((w + h) * v, 2 * d);
    }
    case smWidthPercent: return div32(w * v, 100);
    case smWidthPermil: return div32(w * v, 1000);
    case smHeightPercent: return div32(h * v, 100);
    case smHeightPermil: return div32(h * v, 1000);
    case smLongsidePercent: return div32(std::max(w, h) * v, 100);
    case smLongsidePermil: return div32(std::max(w, h) * v, 1000);
    case smShortsidePercent: return div32(std::min(w, h) * v, 100);
    case smShortsidePermil: return div32(std::min(w, h) * v, 1000);
    case smMysidePercent: return side(true, 100);
    case smMysidePermil: return side(true, 1000);
    case smOthersidePercent: return side(false, 100);
    case smOthersidePermil: return side(false, 1000);
    case smAreaPercent: return area(100);
    case smAreaPermil: return area(1000);
    case smZero: return 0;
    default: return def;  // smManual, smClient, smCallback, smUndefined
  }
}

TRect TPainter::trimmed(const TRect& r, const TMarginInfo& m) const {
  if (BADRECT(r)) return r;
  const int32_t W = r.Right - r.Left, H = r.Bottom - r.Top;
  // Margins refer to the rectangle being trimmed, not to the parent: a short-side margin of 6
  // percent on 200 by 100 takes 6 pixels off each edge.
  auto resolve = [&](int32_t v) {
    TSizeInfo s;
    s.LOAD(m.Metric, v);
    return RESOLVESIZE(s, 0, W, H);
  };
  return {r.Left + resolve(m.Left), r.Top + resolve(m.Top), r.Right - resolve(m.Right),
          r.Bottom - resolve(m.Bottom)};
}

namespace {
void nonNegative(TRect& r) {
  r.Right = std::max(r.Right, r.Left);
  r.Bottom = std::max(r.Bottom, r.Top);
}
// The widths of the four strips between the rectangles: (0, 0, 200, 100) and (6, 6, 194, 94) give
// (6, 6, 6, 6).
TRect distances(const TRect& outer, const TRect& inner) {
  return {inner.Left - outer.Left, inner.Top - outer.Top, outer.Right - inner.Right,
          outer.Bottom - inner.Bottom};
}
}  // namespace

void TPainter::CALCMETRICS() {
  // A hidden element and everything below it keep the rectangles of their last layout.
  if (!Visible) return;
  ONSIZE(this);
  nonNegative(LayoutRect);
  // A root has no parent to set its OuterRect, so it takes the layout rectangle it was given; for
  // a child, layoutChildren has set it before this call.
  if (!ParentPainter) {
    OuterRect = LayoutRect;
    DockPos = 0;
  }
  nonNegative(OuterRect);
  Box = trimmed(OuterRect, OuterMargin);
  OuterInsets = distances(OuterRect, Box);
  // With both ratios set, the box is fitted to them. The change is added to the insets so that
  // they still lead exactly from OuterRect to Box, which layoutChildren relies on.
  if (MinRatio > 0 && MaxRatio > 0) {
    TRect fitted = Box;
    MASSAGERECT(fitted, MinRatio, MaxRatio, 0);
    const TRect change = distances(Box, fitted);
    OuterInsets.Left += change.Left;
    OuterInsets.Top += change.Top;
    OuterInsets.Right += change.Right;
    OuterInsets.Bottom += change.Bottom;
    Box = fitted;
  }
  ContentArea = trimmed(Box, InnerMargin);
  InnerInsets = distances(Box, ContentArea);
  // Only a starting value: a derived class may narrow it after calling this method, as
  // TRatingOption does.
  CaptionArea = ContentArea;
  layoutChildren();
}

void TPainter::layoutChildren() {
  const std::vector<TPainter*> all = children();
  if (all.empty()) return;
  const int32_t lw = LayoutRect.Right - LayoutRect.Left, lh = LayoutRect.Bottom - LayoutRect.Top;
  const int32_t cw = ContentArea.Right - ContentArea.Left,
                ch = ContentArea.Bottom - ContentArea.Top;
  // Layers are laid out in rising order from 0. Each one has the whole content area to itself, so
  // elements of different layers may overlap.
  int32_t layer = 0;
  for (;;) {
    std::vector<TPainter*> kids;
    for (TPainter* c : all)
      if (c->Layer == layer) kids.push_back(c);

    // The free area, in this element's coordinates; every layer starts anew.
    int32_t x0 = OuterInsets.Left + InnerInsets.Left, y0 = OuterInsets.Top + InnerInsets.Top;
    int32_t x1 = lw - OuterInsets.Right - InnerInsets.Right;
    int32_t y1 = lh - OuterInsets.Bottom - InnerInsets.Bottom;
    // Margins larger than the element leave an empty area at the middle: x0 = 30 and x1 = 20 both
    // become 25.
    if (x1 < x0) x0 = x1 = div32(int64_t(x0) + x1, 2);
    if (y1 < y0) y0 = y1 = div32(int64_t(y0) + y1, 2);

    // Docking.
    int direction = 0;  // 1 horizontal, 2 vertical
    bool hadLeft = false, hadRight = false, hadTop = false, hadBottom = false;
    std::vector<TPainter*> fills;
    for (TPainter* c : kids) {
      if (!c->Visible) continue;
      c->DockPos = 0;
      if (c->Alignment == alPainterNone || c->ISALIGNCLOCK()) continue;
      c->LayoutRect = {x0, y0, x1, y1};
      if (lw < 1 || lh < 1) continue;
      if (c->Alignment > alPainterFill) c->Alignment = alPainterFill;
      if (c->Alignment != alPainterFill) {
        const int dir = c->ALIGNHORIZONTAL() ? 1 : 2;
        // The first docked child sets the direction of its layer, and one docked across it becomes
        // a filling child. Since just one direction shrinks, the cross extent already given to
        // earlier children stays right. The new Alignment is kept for later layouts too.
        if (direction == 0)
          direction = dir;
        else if (dir != direction)
          c->Alignment = alPainterFill;
      }
      switch (c->Alignment) {
        case alPainterLeft: {
          // The wish is worked out from the parent's whole content area, then cut to what is left.
          // In a free width of 200, a left child of 30 percent takes 60, and a second one of 80
          // percent wants 160 but gets 140.
          const int32_t w = std::min(c->RESOLVESIZE(c->WidthSize, 0, -1, -1), x1 - x0);
          c->LayoutRect = {x0, y0, x0 + w, y1};
          x0 += w;
          // DockPos tells where the child stands in the row: 1 at the left end, 2 between, 3 at
          // the right end; in a column 4, 5 and 6 from top to bottom.
          c->DockPos = hadLeft ? 2 : 1;
          hadLeft = true;
          break;
        }
        case alPainterRight: {
          const int32_t w = std::min(c->RESOLVESIZE(c->WidthSize, 0, -1, -1), x1 - x0);
          c->LayoutRect = {x1 - w, y0, x1, y1};
          x1 -= w;
          c->DockPos = hadRight ? 2 : 3;
          hadRight = true;
          break;
        }
        case alPainterTop: {
          const int32_t h = std::min(c->RESOLVESIZE(c->HeightSize, 0, -1, -1), y1 - y0);
          c->LayoutRect = {x0, y0, x1, y0 + h};
          y0 += h;
          c->DockPos = hadTop ? 5 : 4;
          hadTop = true;
          break;
        }
        case alPainterBottom: {
          const int32_t h = std::min(c->RESOLVESIZE(c->HeightSize, 0, -1, -1), y1 - y0);
          c->LayoutRect = {x0, y1 - h, x1, y1};
          y1 -= h;
          c->DockPos = hadBottom ? 5 : 6;
          hadBottom = true;
          break;
        }
        default: fills.push_back(c); break;
      }
    }

    // Filling: the free area shared evenly.
    const int64_t n = static_cast<int64_t>(fills.size());
    // Both edges come from the same formula, so neighbours meet without a gap and the rounding is
    // spread: a width of 100 for three gives edges at 0, 33, 66 and 100. If nothing was docked,
    // the children stand side by side.
    for (int64_t k = 0; k < n; ++k) {
      TPainter* c = fills[static_cast<size_t>(k)];
      if (direction == 2) {
        const int64_t H = y1 - y0;
        c->LayoutRect.Top = y0 + div32(H * k, n);
        c->LayoutRect.Bottom = std::min(y1, y0 + div32(H * (k + 1), n));
        c->DockPos = k == 0 && !hadTop ? 4 : k == n - 1 && !hadBottom ? 6 : 5;
      } else {
        const int64_t W = x1 - x0;
        c->LayoutRect.Left = x0 + div32(W * k, n);
        c->LayoutRect.Right = std::min(x1, x0 + div32(W * (k + 1), n));
        c->DockPos = k == 0 && !hadLeft ? 1 : k == n - 1 && !hadRight ? 3 : 2;
      }
    }

    // Clock positions in the content area, from the outer corner.
    for (TPainter* c : kids) {
      if (!c->Visible || !c->ISALIGNCLOCK()) continue;
      const int32_t hour = c->Alignment - 7;
      // Measured against the full content area and not what docking left over, so these elements
      // may lie on top of docked ones.
      const int32_t w = std::min(c->RESOLVESIZE(c->WidthSize, 0, cw, ch), cw);
      const int32_t h = std::min(c->RESOLVESIZE(c->HeightSize, 0, cw, ch), ch);
      const bool badX = cw <= 0 || w <= 0, badY = ch <= 0 || h <= 0;
      if (badX || badY) {
        c->LayoutRect = LayoutRect;
        c->OuterRect = OuterRect;
        if (badX) c->LayoutRect.Right = c->LayoutRect.Left, c->OuterRect.Right = c->OuterRect.Left;
        if (badY) c->LayoutRect.Bottom = c->LayoutRect.Top, c->OuterRect.Bottom = c->OuterRect.Top;
        continue;
      }
      int32_t x, y;
      // Hours 7 to 11 sit at the left and 1 to 5 at the right; 0, 6 and 12 are centred. In a width
      // of 200 an element 180 wide gets x = 100 - 90 = 10.
      if (hour == 0 || hour == 6 || hour == 12)
        x = cw / 2 - w / 2;
      else if (hour >= 7 && hour <= 11)
        x = 0;
      else
        x = cw - w;
      if (hour == 0 || hour == 3 || hour == 9)
        y = ch / 2 - h / 2;
      else if (hour == 1 || hour == 2 || hour >= 10)
        y = 0;
      else
        y = ch - h;
      c->LayoutRect = {x, y, x + w, y + h};
    }

    for (TPainter* c : kids) {
      if (!c->Visible) continue;
      // LayoutRect counts from the parent's outer corner, OuterRect in paint box coordinates,
      // clipped to the parent. With the parent at (50, 20), a layout of (10, 0, 60, 30) becomes
      // (60, 20, 110, 50).
      const TRect r = moved(c->LayoutRect, OuterRect.Left, OuterRect.Top);
      c->OuterRect = {std::max(r.Left, OuterRect.Left), std::max(r.Top, OuterRect.Top),
                      std::min(r.Right, OuterRect.Right), std::min(r.Bottom, OuterRect.Bottom)};
    }
    // Goes down only after the whole layer is placed, since a child lays out its own children
    // inside the OuterRect set above.
    for (TPainter* c : kids) c->CALCMETRICS();

    // The next layer: the smallest above this one, among all children.
    bool found = false;
    int32_t next = 0;
    for (TPainter* c : all)
      if (c->Layer > layer && (!found || c->Layer < next)) {
        next = c->Layer;
        found = true;
      }
    if (!found) break;
    layer = next;
  }
}

// ------------------------------------------------------------ painting

void TPainter::PAINT() {
  // Cleared at the start, so a repaint asked for at the root while painting is not lost.
  NeedsRepaint = false;
  const bool root = ParentPainter == nullptr;
  if (root) {
    TPaintBox* pb = PAINTBOX();
    if (!pb) return;
    // The bitmap exists during the layout (its hooks measure text with it);
    // it is then made the size of the new box.
    bitmap_ = std::make_unique<TBitmap>();
    bitmap_->SetSize(std::max(0, Box.Right - Box.Left), std::max(0, Box.Bottom - Box.Top));
    textSizes_.clear();
    CALCMETRICS();
    const int32_t w = std::max(0, Box.Right - Box.Left), h = std::max(0, Box.Bottom - Box.Top);
    if (w != bitmap_->Width() || h != bitmap_->Height()) bitmap_->SetSize(w, h);
    surface_ = std::make_unique<TScanLines>(bitmap_.get());
    surface_->ALLWHITE();
  }
  // The order decides what covers what: the element's own drawing, then its visible children in
  // component order, then the event handler on top of both.
  ONPAINT();
  for (TPainter* c : children())
    if (c->Visible) c->PAINT();
  if (OnPaintEvent) OnPaintEvent(this);
  if (root) {
    surface_->ENDUPDATE();
    if (TPaintBox* pb = PAINTBOX(); pb && !BADRECT(Box))
      surface_->COPYTOCANVAS(pb->Canvas(), Box,
                             {0, 0, Box.Right - Box.Left, Box.Bottom - Box.Top});
    // The surface was made on the bitmap, so it is released first.
    surface_.reset();
    bitmap_.reset();
    textSizes_.clear();
  }
}

TPoint TPainter::surfaceCorner() {
  // The surface's (0, 0) is the corner of the root's Box, whereas elements hold paint box
  // coordinates. The drawing methods subtract this corner, and the text methods add it again to
  // what they return.
  const TPainter* root = ROOT();
  return {root->Box.Left, root->Box.Top};
}

void TPainter::DRAWRECT(const TRect& r, TColor32 fill, TColor32 border) {
  TScanLines* s = SZ();
  if (!s || BADRECT(r)) return;
  const TPoint c = surfaceCorner();
  s->RECTANGLE(moved(r, -c.X, -c.Y), 1, border, fill);
}

void TPainter::DRAWROUNDRECT(const TRect& r, int32_t rx, int32_t ry, TColor32 fill,
                             TColor32 border) {
  TScanLines* s = SZ();
  if (!s || BADRECT(r)) return;
  const TPoint c = surfaceCorner();
  // One radius serves both directions: the mean of rx and ry, where by default a half goes to the
  // even number, so 4 and 5 give 4.
  const auto radius = static_cast<int32_t>(std::nearbyint((double(rx) + ry) / 2));
  s->RECTOID(moved(r, -c.X, -c.Y), radius, 1, 0, border, fill);
}

void TPainter::DRAWROUNDRECT2(const TRect& r, int32_t percent, TColor32 fill, TColor32 border) {
  if (BADRECT(r)) return;
  // The percentage is of half the short side: on 100 by 40, 30 percent gives 40 * 30 / 200 = 6,
  // and 100 percent gives 20, fully round ends.
  const int32_t radius =
      div32(int64_t(std::min(r.Right - r.Left, r.Bottom - r.Top)) * percent, 200);
  DRAWROUNDRECT(r, radius, radius, fill, border);
}

void TPainter::DRAWPOLY(const std::vector<TPoint>& points, TColor32 fill, TColor32 border,
                        int32_t width) {
  TScanLines* s = SZ();
  if (!s || points.empty()) return;
  const TPoint c = surfaceCorner();
  std::vector<TPoint> local;
  local.reserve(points.size());
  for (const TPoint& p : points) local.push_back({p.X - c.X, p.Y - c.Y});
  s->POLY(local, border, fill);
}

void TPainter::DRAWBG() {
  // CornerRadius is a percentage for DRAWROUNDRECT2; outside 1 to 100 the corners are square.
  if (CornerRadius >= 1 && CornerRadius <= 100)
    DRAWROUNDRECT2(Box, CornerRadius, BgColor, BorderColor);
  else
    DRAWRECT(Box, BgColor, BorderColor);
}

void TPainter::DRAWCAPTION() {
  const std::string text = CLEANCAPTION();
  if (text.empty()) return;
  const int32_t size = CaptionFontSize < 1 ? CAPTIONSIZE(true) : CaptionFontSize;
  DRAWTEXT(text, size, CaptionColor, MIDDLEPOINT(), 0, false);
}

// ------------------------------------------------------------ captions and text

std::string TPainter::GETCAPTION() {
  // With a handler set, the Caption field is not used; the handler starts from an empty text.
  if (!OnCaption) return Caption;
  std::string text;
  OnCaption(this, text);
  return text;
}

std::string TPainter::CLEANCAPTION() {
  std::string s = GETCAPTION();
  if (s.rfind("[=]", 0) == 0) s.erase(0, 3);
  // Cuts each line from a character below code 10, such as a tab, up to its line feed, which
  // stays: "Open", tab, "Ctrl+O", line feed, "New" keeps "Open", line feed, "New". Running from
  // the end keeps the positions still to be visited valid.
  for (size_t i = s.size(); i-- > 0;)
    if (static_cast<unsigned char>(s[i]) < 10) {
      const size_t lf = s.find('\n', i);
      s.erase(i, lf == std::string::npos ? std::string::npos : lf - i);
    }
  return s;
}

TRect TPainter::TEXTSIZE(const std::string& text, int32_t size) {
  if (size == 0) size = CaptionFontSize;
  TPainter* root = ROOT();
  TBitmap* bmp = root->bitmap_.get();
  // Text can be measured only while the root paints; otherwise the size is empty.
  if (!bmp) return {};
  // Measured once per paint for each text and size.
  std::string key = text;
  // The zero byte keeps text and size apart: "a1" at size 2 and "a" at size 12 would otherwise
  // share a key.
  key += '\0';
  key += std::to_string(size);
  auto it = root->textSizes_.find(key);
  if (it == root->textSizes_.end()) {
    TCanvas& canvas = bmp->Canvas();
    canvas.Font.Size = size;
    it = root->textSizes_.emplace(key, std::make_pair(canvas.TextWidth(text), canvas.TextHeight(text)))
             .first;
  }
  return {0, 0, it->second.first, it->second.second};
}

int32_t TPainter::MAXFONTSIZE(const std::string& text, int32_t maxWidth, int32_t maxHeight) {
  const std::string t = text.empty() ? std::string("10") : text;
  auto fits = [&](int32_t size) {
    const TRect r = TEXTSIZE(t, size);
    return r.Right <= maxWidth && r.Bottom <= maxHeight;
  };
  // Climbs in steps of 5 until a size fails, then goes back by ones, which saves measurements. If
  // 20 is the largest that fits, it tries 7, 12, 17 and 22, then 21 and 20. The result lies
  // between 4, which is used even if it does not fit, and 501.
  int32_t size = 7;
  while (size <= 500 && fits(size)) size += 5;
  do {
    --size;
  } while (size >= 5 && !fits(size));
  return std::max(size, 4);
}

int32_t TPainter::CAPTIONSIZE(bool shareGroup) {
  // Needs the layout done, as it fits the text into CaptionArea.
  int32_t size = MAXFONTSIZE(CLEANCAPTION(), CaptionArea.Right - CaptionArea.Left,
                             CaptionArea.Bottom - CaptionArea.Top);
  // Elements with the same group number share the smallest size any of them needs, so their
  // captions look alike. Hidden elements, empty captions and caption areas without width do not
  // count.
  if (CaptionGroup > 0 && shareGroup) {
    const int32_t own = size;
    auto consider = [&](TPainter* p) {
      if (p->CaptionGroup != CaptionGroup || !p->SHOWING() || p->GETCAPTION().empty() ||
          p->CaptionArea.Right == p->CaptionArea.Left)
        return;
      // Others are asked with false for their own size alone; asking with true would search the
      // group again from each member without end.
      const int32_t s = p == this ? own : p->CAPTIONSIZE(false);
      if (s > 0 && s < size) size = s;
    };
    TPainter* root = ROOT();
    consider(root);
    root->forEachBelow(consider);
  }
  return size;
}

TRect TPainter::TEXTOUT(const std::string& text, int32_t size, TColor32 colour,
                        const TPoint& point, int32_t anchor, bool measureOnly) {
  if (size == 0) size = CaptionFontSize;
  TScanLines* s = SZ();
  if (text.empty() || !s || size == 0) return {point.X, point.Y, point.X, point.Y};
  const TPoint c = surfaceCorner();
  s->SETFONTSIZE(size);
  const TRect r = s->TEXTOUT({point.X - c.X, point.Y - c.Y}, anchor, text, colour, false,
                             measureOnly);
  return moved(r, c.X, c.Y);
}

TRect TPainter::DRAWTEXT(const std::string& text, int32_t size, TColor32 colour,
                         const TPoint& point, int32_t anchor, bool measureOnly) {
  if (size == 0) size = CaptionFontSize;
  if (text.empty() || BADRECT(OuterRect) || size == 0) return {point.X, point.Y, point.X, point.Y};
  const TRect m = TEXTSIZE(text, size);
  // The anchor says on which side of the point the text lies, like an hour on a clock. A text of
  // 40 by 10 at (100, 50) with anchor 12 is moved by 20 and 10 to (80, 40, 120, 50), centred above
  // the point.
  const int32_t w = m.Right, h = m.Bottom;
  TRect r{point.X, point.Y, point.X + w, point.Y + h};
  int32_t dx = 0, dy = 0;
  if (anchor == 0 || anchor == 6 || anchor == 12)
    dx = w / 2;
  else if ((anchor >= 7 && anchor <= 11) || anchor == 100)
    dx = w;
  if (anchor == 0 || anchor == 3 || anchor == 9)
    dy = h / 2;
  else if (anchor == 1 || anchor == 2 || anchor == 10 || anchor == 11 || anchor == 12)
    dy = h;
  r = moved(r, -dx, -dy);
  if (!measureOnly) {
    if (TScanLines* s = SZ()) {
      const TPoint c = surfaceCorner();
      s->SETFONTSIZE(size);
      // Code 4 puts the text's top left corner on the point; the surface's
      // text cache stays empty (it is keyed by the text alone).
      s->TEXTOUT({r.Left - c.X, r.Top - c.Y}, 4, text, colour, false, false);
    }
  }
  return r;
}

bool TPainter::DRAWCAPTIONASSHAPE() {
  const std::string caption = GETCAPTION();
  // True means that the caption describes a shape, even if nothing is drawn for it; the button
  // then draws neither background nor text.
  if (caption.rfind("shape=", 0) != 0) return false;
  std::string shape = caption.substr(caption.find('=') + 1, 1000);
  if (const size_t at = shape.find('@'); at != std::string::npos) shape.erase(at);
  if (shape.empty() || shape == "none") return true;
  // Full stops and commas both separate points. The first character is left out of the
  // replacement.
  for (size_t i = 1; i < shape.size(); ++i)
    if (shape[i] == '.') shape[i] = ',';
  for (char& ch : shape) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::vector<std::string> items;
  size_t from = 0;
  for (;;) {
    const size_t comma = shape.find(',', from);
    std::string item = shape.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (!item.empty()) items.push_back(item);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // Fewer than three points enclose no area.
  if (items.size() <= 2) return true;

  const TRect& a = ContentArea;
  const int32_t top = a.Top, midY = div32(int64_t(a.Top) + a.Bottom, 2), bottom = a.Bottom;
  const int32_t left = a.Left, midX = div32(int64_t(a.Left) + a.Right, 2), right = a.Right;
  struct Word {
    const char* text;
    bool horizontal;
    int32_t position;
  };
  // The order matters: each word found is cut out of the item, so the long words must come before
  // the single letters, or "t" would take a piece out of "right".
  const Word words[] = {{"top", false, top},     {"middle", false, midY}, {"mid", false, midY},
                        {"bottom", false, bottom}, {"btm", false, bottom}, {"left", true, left},
                        {"lx", true, left},      {"center", true, midX},  {"centre", true, midX},
                        {"right", true, right},  {"rx", true, right},     {"t", false, top},
                        {"m", false, midY},      {"b", false, bottom},    {"l", true, left},
                        {"c", true, midX},       {"r", true, right}};
  std::vector<TPoint> points;
  for (std::string item : items) {
    int64_t sx = 0, sy = 0;
    int32_t nx = 0, ny = 0;
    // Each axis is the mean of the words found for it, and a repeated word weighs more. With top 0
    // and middle 30, "ttm" gives y = 30 / 3 = 10. An axis without words takes the middle.
    for (const Word& w : words) {
      const std::string word = w.text;
      for (size_t at = item.find(word); at != std::string::npos; at = item.find(word)) {
        item.erase(at, word.size());
        if (w.horizontal) {
          sx += w.position;
          ++nx;
        } else {
          sy += w.position;
          ++ny;
        }
      }
    }
    points.push_back({nx ? div32(sx, nx) : midX, ny ? div32(sy, ny) : midY});
  }
  DRAWPOLY(points, BgColor, BorderColor, 1);
  return true;
}

// ------------------------------------------------------------ hit testing and the mouse

TPainter* TPainter::FINDAT(int32_t x, int32_t y, bool onlyShowing) {
  if (onlyShowing && !Visible) return nullptr;
  std::vector<TPainter*> candidates;
  std::function<bool(TPainter*)> visit = [&](TPainter* e) {
    if (onlyShowing && !e->SHOWING()) return false;
    const TRect& b = e->Box;
    if (!(x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom)) return false;
    bool added = false;
    // The call stands before "||" so that every child is visited, even after one was hit. An
    // element is a candidate only if none of its children contains the point.
    for (TPainter* c : e->children()) added = visit(c) || added;
    if (!added) candidates.push_back(e);
    return true;
  };
  visit(this);
  // Overlapping branches leave several candidates, and in each pair the one in the lower layer
  // drops out. If neither is under the other, the earlier one stays.
  while (candidates.size() >= 2) {
    if (ISUNDER(candidates[0], candidates[1]))
      candidates.erase(candidates.begin());
    else
      candidates.erase(candidates.begin() + 1);
  }
  return candidates.empty() ? nullptr : candidates[0];
}

bool TPainter::ISUNDER(TPainter* a, TPainter* b) {
  if (!b || a == b || !a) return false;
  // Layers compare only between siblings, so this climbs from both elements to the ancestors that
  // share a parent and compares those.
  for (TPainter* pa = a; pa; pa = pa->ParentPainter)
    for (TPainter* pb = b; pb; pb = pb->ParentPainter)
      if (pa->ParentPainter == pb->ParentPainter) return pa->Layer < pb->Layer;
  return false;
}

std::string TPainter::ONCLICK(int32_t x, int32_t y, int32_t kind, int64_t data) {
  std::string result = kind == 1 ? Command : std::string();
  if (ParentPainter) return result;
  TPainter* target = FINDAT(x, y, true);
  // Kind 1 is the press and remembers its element. The other kinds reach an element only if the
  // point is still on the pressed one, and kind 3 ends the press. It is kept as a handle because
  // the element may be freed in between.
  if (kind == 1)
    PressedElement = target ? target->Handle() : 0;
  else if (!target || target != fromHandle<TPainter>(PressedElement))
    target = nullptr;
  // The root itself can be the element found; calling it again would recurse without end.
  if (target && target != this) result = target->ONCLICK(x, y, kind, data);
  if (kind == 3) PressedElement = 0;
  return result;
}

// ------------------------------------------------------------ panels and buttons

void TAppPanel::ONPAINT() {
  DRAWBG();
  DRAWCAPTION();
}

TAppButton::TAppButton(TComponent* owner) : TAppPanel(owner) {
  CornerRadius = 30;
  InnerMargin.LOAD(smHeightPercent, 10);
  BgColor = 0xFFC0C0C0;
  BorderColor = 0xFF808080;
  CaptionColor = 0xFF000000;
}

void TAppButton::ONPAINT() {
  // With an event handler set, the whole look of the button is left to it, and not even a shape is
  // drawn.
  if (OnPaintEvent || DRAWCAPTIONASSHAPE()) return;
  if (PRESSED()) {
    // DRAWBG reads the BgColor field, so the pressed colour is put there for the call and the old
    // one restored.
    const TColor32 saved = BgColor;
    BgColor = PressedColor;
    DRAWBG();
    DRAWCAPTION();
    BgColor = saved;
    return;
  }
  DRAWBG();
  DRAWCAPTION();
}

std::string TAppButton::ONCLICK(int32_t x, int32_t y, int32_t kind, int64_t data) {
  if (kind != 1 || !ENABLEDALL() || !SHOWING()) return std::string();
  const int64_t now = GETTICKCOUNT64();
  // A press too soon after the last accepted one is ignored and yields no command, which keeps a
  // double click from acting twice when MinInterval covers it.
  if (now < LastPress + MinInterval) return std::string();
  LastPress = now;
  if (PressedDuration > 0) ReleaseTime = now + PressedDuration;
  // The group's other buttons, not those inside buttons.
  std::vector<TPainter*> stack{ROOT()};
  while (!stack.empty()) {
    TPainter* p = stack.back();
    stack.pop_back();
    // Pushed from last to first so that the branches are taken up in component order. Buttons are
    // released but not entered.
    for (int32_t i = p->COUNT() - 1; i >= 0; --i) {
      TPainter* c = p->GETPAINTER(i);
      if (auto* b = dynamic_cast<TAppButton*>(c)) {
        if (b != this && b->ButtonGroup == ButtonGroup && b->PRESSED()) b->UNCLICK(true);
      } else {
        stack.push_back(c);
      }
    }
  }
  INVALIDATE();
  return Command;
}

bool TAppButton::UNCLICK(bool force) {
  if (!PRESSED()) return false;
  // Without force the button stays pressed until its time has come. CHECKREPAINT asks this way,
  // while a press on another button of the group forces the release.
  if (!force && GETTICKCOUNT64() < ReleaseTime) return false;
  ReleaseTime = 0;
  INVALIDATE();
  return true;
}

// ------------------------------------------------------------ the veil

TAppVeil::TAppVeil(TComponent* owner) : TPainter(owner) {
  BgColor = 0xFF808080;
  Visible = false;
}

void TAppVeil::SETVISIBLE(bool b) { TPainter::SETVISIBLE(b); }

void TAppVeil::ONPAINT() {
  TScanLines* s = SZ();
  if (!s || BADRECT(Box)) return;
  const TPoint c = surfaceCorner();
  // Works on what the surface already holds, so it greys the elements painted before the veil. The
  // veil's own children are painted afterwards and keep their colours.
  s->GRAYSCALE(moved(Box, -c.X, -c.Y), 80, 50, 150);
}

bool TAppVeil::BACK() {
  // What is inside the veil gets the first chance; only then does the veil hide, and the answer is
  // true only if it was showing.
  if (TPainter::BACK()) return true;
  return Enabled && HIDE();
}

std::string TAppVeil::ONCLICK(int32_t x, int32_t y, int32_t kind, int64_t data) {
  // The root sends a click here when no child of the veil lies under the point, so this is a press
  // beside the veil's content.
  if (kind != 1 || !Visible || !ClosesOnClick) return std::string();
  SETVISIBLE(false);
  INVALIDATE();
  return "cmd:veil_off";
}

// ------------------------------------------------------------ the rating form

namespace {
// The six options share one fitted caption size.
constexpr int32_t RatingCaptionGroup = 71;
constexpr TColor32 StarFilled = 0xFFFFA500, StarEmpty = 0xFFC0C0C0;
constexpr int32_t StarGap = 4, StarSize = 12;
}  // namespace

TRatingOption::TRatingOption(TComponent* owner) : TAppButton(owner) {
  Alignment = alPainterFill;
  CaptionGroup = RatingCaptionGroup;
  OuterMargin.LOAD(smShortsidePercent, 6);
  // Light, so that the empty stars show.
  BgColor = 0xFFFFFFFF;
}

void TRatingOption::CALCMETRICS() {
  // The base method resets CaptionArea at each layout, so the narrowing has to follow it.
  // CAPTIONSIZE then picks a size that leaves room for the star.
  TPainter::CALCMETRICS();
  // Room for the star after the caption.
  if (StarState != 0) CaptionArea.Right = std::max(CaptionArea.Left, CaptionArea.Right - StarSize - StarGap);
}

void TRatingOption::ONPAINT() {
  if (PRESSED()) {
    const TColor32 saved = BgColor;
    BgColor = PressedColor;
    DRAWBG();
    BgColor = saved;
  } else {
    DRAWBG();
  }
  const std::string text = CLEANCAPTION();
  const int32_t size = CaptionFontSize < 1 ? CAPTIONSIZE(true) : CaptionFontSize;
  const TPoint mid = MIDDLEPOINT();
  const int32_t starRoom = StarState != 0 ? StarSize + StarGap : 0;
  const TRect m = text.empty() ? TRect{} : TEXTSIZE(text, size);
  // Text and star are centred as one block. With a text 40 wide, the middle at 100 and a star,
  // left is 100 - 56 / 2 = 72; the text ends at 112 and the star covers 116 to 128.
  const int32_t left = mid.X - (m.Right + starRoom) / 2;
  if (!text.empty()) DRAWTEXT(text, size, CaptionColor, {left, mid.Y}, 3, false);
  TScanLines* s = SZ();
  if (StarState == 0 || !s) return;
  const TPoint c = surfaceCorner();
  s->PAINTMASKSTRING(BITMAPSMASKS[4], StarState == 2 ? StarFilled : StarEmpty,
                     {left + m.Right + StarGap - c.X, mid.Y - c.Y}, 3, 255);
}

TAPPRATINGFORM::TAPPRATINGFORM(TComponent* owner) : TPainter(owner) {
  BgColor = 0xFFFFFFFF;
  BorderColor = 0xFF808080;
  CornerRadius = 8;
  Alignment = alPainterCentre;
  WidthSize.LOAD(smWidthPercent, 90);
  HeightSize.LOAD(smHeightPercent, 50);
  InnerMargin.LOAD(smShortsidePercent, 4);
  Title = new TAppPanel(this);
  Title->Alignment = alPainterTop;
  Title->HeightSize.LOAD(smPercent, 30);
  Description = new TAppPanel(this);
  Description->Alignment = alPainterTop;
  Description->HeightSize.LOAD(smPercent, 25);
  // The row fills what the title and description leave, 100 - 30 - 25 = 45 percent of the content
  // height. The options are owned by the row and all fill, so they share its width evenly.
  auto* row = new TPainter(this);
  row->Alignment = alPainterFill;
  for (size_t n = 0; n < Options.size(); ++n) Options[n] = new TRatingOption(row);
}

bool TAPPRATINGFORM::SHOW(const std::string& title) {
  // Noted before the veil is shown below, so the answer tells whether the form was hidden until
  // now, be it by itself or by its parent.
  const bool shown = TPainter::SHOW(nullptr);
  IAppAdmin* admin = MYADMIN2(this);
  if (!admin) _WARNING("Rating form: no module administrator; the item is \"rating\"");
  const std::string id = admin ? admin->RATINGID() : std::string("rating");
  const int32_t rating = admin ? admin->GETRATING(id) : 0;
  Title->SETCAPTION(title);
  Description->SETCAPTION(admin ? admin->RATINGDESC() : std::string("Rating"));
  for (int32_t n = 0; n < static_cast<int32_t>(Options.size()); ++n) {
    TRatingOption* o = Options[static_cast<size_t>(n)];
    // Option 0 has no star. With a rating of 3, options 1 to 3 get a filled star and the higher
    // ones an empty one.
    o->StarState = n == 0 ? 0 : n <= rating ? 2 : 1;
    o->CaptionColor = 0xFF000000;
    o->SETCAPTION(_S_RATING15(n));
    // A press returns this text through ONCLICK: without an administrator, option 3 answers
    // "cmd:rating.rating=3".
    o->Command = "cmd:rating." + id + "=" + std::to_string(n);
  }
  // Inside a veil the form is not visible until the veil is; passing the form also hides the
  // veil's other children.
  if (auto* veil = dynamic_cast<TAppVeil*>(ParentPainter)) veil->SHOW(this);
  INVALIDATE();
  return shown;
}

void TAPPRATINGFORM::ONPAINT() { DRAWBG(); }
