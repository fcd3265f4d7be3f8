// TControl: alignment inside the parent, tooltips, screen coordinates and
// the mouse; TGraphicControl.
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <algorithm>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_controlwidget.h"
#include "platform/gui/gui_cursor.h"
#include "platform/gui/gui_winctrls.h"

// ------------------------------------------------------------ alignment

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  // Also for alNone: the siblings still aligned then share out the room this control gives up.
  if (parent_) parent_->Realign();
}

void TControl::SetBorderSpacing(const TControlBorderSpacing& spacing) {
  if (spacing == borderSpacing_) return;
  borderSpacing_ = spacing;
  if (align_ != alNone && parent_) parent_->Realign();
}

void TControl::notifyParentAlign() {
  if (align_ != alNone && parent_) parent_->Realign();
}

// Gives each aligned child its place by cutting strips off a free rectangle: tops first, then
// bottoms, lefts, rights, and the client gets what is left. In a 200 x 100 parent without a top
// inset, an alTop child 20 high gets (0,0,200,20), an alLeft child 50 wide gets (0,20,50,100) and
// the client (50,20,200,100).
void TControl::Realign() {
  // A call from inside a running pass only asks for another round; nesting would place children
  // against a half-used rectangle.
  if (aligning_) {
    alignAgain_ = true;
    return;
  }
  aligning_ = true;
  // A resize handler of a child may change the child again while it is
  // being placed; a few more rounds settle it.
  for (int round = 0; round < 4; ++round) {
    alignAgain_ = false;
    TRect r{0, ClientTop(), Width(), Height()};
    // A copy of the list, as handlers run by SetBounds may restack or reparent children while the
    // loop walks it.
    const std::vector<TControl*> children = ChildControls();
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
      for (TControl* c : children) {
        if (c->align_ != a) continue;
        // A size asked for through SetBounds counts once, then the flag is dropped and later
        // passes use the current size. The direction the alignment stretches ignores it.
        const int32_t w = c->hasAsked_ ? c->askedWidth_ : c->Width();
        const int32_t h = c->hasAsked_ ? c->askedHeight_ : c->Height();
        c->hasAsked_ = false;
        if (!c->Visible()) {
          // Hidden: takes no room, keeps the size it asked for.
          c->beingPlaced_ = true;
          c->SetBounds(c->Left(), c->Top(), w, h);
          continue;
        }
        const TControlBorderSpacing& s = c->borderSpacing_;
        const int32_t sl = s.Left + s.Around, st = s.Top + s.Around, sr = s.Right + s.Around,
                      sb = s.Bottom + s.Around;
        TRect b;
        switch (a) {
          case alTop:
            b = {r.Left + sl, r.Top + st, r.Right - sr, r.Top + st + h};
            r.Top = b.Bottom + sb;
            break;
          case alBottom:
            // With r.Bottom 100, a bottom spacing of 2 and h 20 the child spans 78 to 98, and the
            // free part then ends at 78 less its top spacing.
            b = {r.Left + sl, r.Bottom - sb - h, r.Right - sr, r.Bottom - sb};
            r.Bottom = b.Top - st;
            break;
          case alLeft:
            b = {r.Left + sl, r.Top + st, r.Left + sl + w, r.Bottom - sb};
            r.Left = b.Right + sr;
            break;
          case alRight:
            b = {r.Right - sr - w, r.Top + st, r.Right - sr, r.Bottom - sb};
            r.Right = b.Left - sl;
            break;
          default:
            // The free rectangle is not cut here, so several alClient children lie over one
            // another in the same place.
            b = {r.Left + sl, r.Top + st, r.Right - sr, r.Bottom - sb};
            break;
        }
        // Tells SetBounds to apply these bounds; without it the call would be taken for a new
        // request and come back to Realign.
        c->beingPlaced_ = true;
        // When the strips have used up the parent, the edges cross and the size stops at 0.
        c->SetBounds(b.Left, b.Top, std::max(0, b.Right - b.Left), std::max(0, b.Bottom - b.Top));
      }
    }
    if (!alignAgain_) break;
  }
  aligning_ = false;
}

// ------------------------------------------------------------ hints

void TControl::SetHint(const std::string& hint) {
  hint_ = hint;
  applyHint();
}

void TControl::SetShowHint(bool on) {
  showHint_ = on;
  applyHint();
}

void TControl::applyHint() {
  if (QWidget* w = Widget()) w->setToolTip(showHint_ ? QString::fromStdString(hint_) : QString());
}

// ------------------------------------------------------------ coordinates

TPoint TControl::ClientToScreen(const TPoint& p) const {
  if (QWidget* w = Widget()) {
    const QPoint g = w->mapToGlobal(QPoint(p.X, p.Y));
    return {g.x(), g.y()};
  }
  const TPoint inParent{p.X + Left(), p.Y + Top()};
  return parent_ ? parent_->ClientToScreen(inParent) : inParent;
}

TPoint TControl::ScreenToClient(const TPoint& p) const {
  if (QWidget* w = Widget()) {
    const QPoint c = w->mapFromGlobal(QPoint(p.X, p.Y));
    return {c.x(), c.y()};
  }
  const TPoint inParent = parent_ ? parent_->ScreenToClient(p) : p;
  return {inParent.X - Left(), inParent.Y - Top()};
}

// ------------------------------------------------------------ input and painting

void TControl::Invalidate() {
  if (QWidget* w = Widget())
    w->update();
  else if (parent_)
    parent_->Invalidate();
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

// ------------------------------------------------------------ TGraphicControl

struct TGraphicControl::Impl {
  std::unique_ptr<TControlWidget> widget;
};

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), d(std::make_unique<Impl>()) {
  d->widget = std::make_unique<TControlWidget>(this, &canvas_, [this] { Paint(); });
  d->widget->hide();
}

TGraphicControl::~TGraphicControl() {
  // Done while the virtual Widget() still answers this class's widget; in the base destructor it
  // no longer would, and the children's widgets must leave before this one is deleted.
  ReleaseWidgetTree();
  d->widget.reset();
}

void TGraphicControl::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  TControl::SetEnabled(enabled);
  d->widget->setEnabled(enabled);
  Invalidate();
}

QWidget* TGraphicControl::Widget() const { return d->widget.get(); }
void TGraphicControl::Invalidate() { d->widget->Repaint(); }

// Points the canvas at the widget's buffer for drawing outside Paint. Refused while the canvas
// already has a target, for an empty control, and while the widget's size differs from the
// control's. Only a true answer is to be followed by EndDirectDraw.
bool TGraphicControl::BeginDirectDraw() {
  if (canvas_.Target || Width() <= 0 || Height() <= 0) return false;
  if (d->widget->size() != QSize(Width(), Height())) return false;
  canvas_.Target = &d->widget->Buffer();
  return true;
}

void TGraphicControl::EndDirectDraw(const TRect& drawn) {
  canvas_.Target = nullptr;
  // Right and bottom are exclusive edges, so their differences are the width and height: 10 to 30
  // is 20 pixels.
  d->widget->ShowDrawn(QRect(drawn.Left, drawn.Top, drawn.Right - drawn.Left,
                             drawn.Bottom - drawn.Top));
}

const QImage* TGraphicControl::BackBuffer() const {
  const QImage& b = d->widget->Buffer();
  return b.isNull() ? nullptr : &b;
}

void TGraphicControl::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Invalidate();
}

void TGraphicControl::Paint() {
  if (OnPaint) OnPaint(this);
}

void TGraphicControl::SetCursor(TCursor cursor) {
  TControl::SetCursor(cursor);
  d->widget->setCursor(QCursor(static_cast<Qt::CursorShape>(platform::CursorShapeOf(cursor))));
}

void TGraphicControl::PaintTo(QImage& picture) {
  picture.fill(Qt::transparent);
  // The former target is put back afterwards, so a call in the middle of other drawing leaves that
  // drawing its target.
  QImage* before = canvas_.Target;
  canvas_.Target = &picture;
  Paint();
  canvas_.Target = before;
}
