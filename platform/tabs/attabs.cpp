/*
 * Draws a strip of tabs and turns mouse presses into selecting or closing one. No layout is
 * stored: tabWidth() works out one width for all tabs, and the rectangles derived from it serve
 * both Paint() and the hit tests, so what is drawn and what can be clicked agree. A press on a
 * close button goes to DeleteTab(), one elsewhere on a tab to SetTabIndex(). Both may ask a
 * handler first, which can refuse, change the tabs or destroy the strip, so handle and index are
 * checked again after it.
 */
#include "platform/tabs/attabs.h"

#include "platform/gui/gui_textdirection_qt.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace {

// ColorToRGB comes first because a system colour is no red-green-blue value yet. Red is the lowest
// byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor qcolor(TColor c) {
  const TColor rgb = ColorToRGB(c);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

QFont qfont(const TFont& font) {
  QFont f(QString::fromStdString(font.Name));
  // Qt accepts only point sizes above 0.
  f.setPointSize(font.Size > 0 ? font.Size : 1);
  f.setBold(font.Style & fsBold);
  f.setItalic(font.Style & fsItalic);
  return f;
}

// Right and Bottom lie just outside a TRect, while QRect::right() and bottom() are the last pixels
// inside. {10, 0, 110, 30} becomes 100 wide with right() 109, hence the "+ 1" at the right and
// bottom edges in Paint().
QRect qrect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

}  // namespace

TATTabs::TATTabs(TComponent* owner) : TCustomControl(owner) {
  SetName("TAtTabs");
  SetParentColor(false);
  Canvas().Font.Size = 10;
}

TATTabs::~TATTabs() = default;

int32_t TATTabs::AddTab(const std::string& caption, const TObject* object, bool modified,
                        TColor color) {
  TATTabData tab;
  tab.TabCaption = caption;
  // The tab keeps the object's handle, not its address, so an object that has been destroyed is
  // found missing and not followed; 0 means no object.
  tab.TabObject = object ? object->Handle() : 0;
  tab.TabModified = modified;
  tab.TabColor = color;
  tabs_.push_back(tab);
  // The first tab becomes active without a call of OnTabChangeQuery. Later ones leave the active
  // tab alone.
  if (tabIndex_ < 0) tabIndex_ = 0;
  Invalidate();
  return TabCount() - 1;
}

// The pointer leads into tabs_, so adding or deleting a tab can make it invalid.
TATTabData* TATTabs::GetTabData(int32_t index) {
  if (index < 0 || index >= TabCount()) return nullptr;
  return &tabs_[static_cast<size_t>(index)];
}

bool TATTabs::DeleteTab(int32_t index, bool allowEvents, bool withCancelBtn) {
  if (index < 0 || index >= TabCount()) return false;
  if (allowEvents && OnTabClose) {
    bool canClose = true;
    bool canContinue = withCancelBtn;
    // The handle: the strip may go inside the handler.
    const uint64_t self = Handle();
    OnTabClose(this, index, canClose, canContinue);
    // No member is read before this check. Handles are not reused, so even another object at the
    // same address does not pass for this strip.
    if (TObject::FromHandle(self) != this) return false;
    if (!canClose) return false;
    // The handler may have deleted tabs itself.
    if (index >= TabCount()) return false;
  }
  // Taken after the handler, which may have changed the active tab.
  const bool wasActive = index == tabIndex_;
  tabs_.erase(tabs_.begin() + index);
  if (hover_ >= TabCount()) hover_ = -1;
  if (TabCount() == 0) {
    tabIndex_ = -1;
  } else if (wasActive) {
    // The next tab takes the place, or the previous one after the last.
    const int32_t next = index < TabCount() ? index : TabCount() - 1;
    // With -1 set first, a refusal in SetTabIndex() can be told from a change: the index is then
    // still -1 and next is taken all the same, as the old tab no longer exists.
    tabIndex_ = -1;
    SetTabIndex(next);
    if (tabIndex_ < 0) tabIndex_ = next;
  } else if (index < tabIndex_) {
    // The same tab stays active, one place further left, so no query is made: with tab 3 active,
    // deleting tab 1 makes it tab 2.
    --tabIndex_;
  }
  Invalidate();
  return true;
}

// An index out of range is ignored. OnTabChangeQuery is asked even when the tab is already active.
void TATTabs::SetTabIndex(int32_t index) {
  if (index < 0 || index >= TabCount()) return;
  bool canChange = true;
  const uint64_t self = Handle();
  if (OnTabChangeQuery) OnTabChangeQuery(this, index, canChange);
  if (TObject::FromHandle(self) != this) return;
  // Checked a second time because the handler may have removed tabs.
  if (!canChange || index >= TabCount()) return;
  tabIndex_ = index;
  Invalidate();
}

void TATTabs::SetFontSize(int32_t size) {
  Canvas().Font.Size = size;
  Invalidate();
}

int32_t TATTabs::TextHeight(const std::string& text) const {
  // The cast is needed because Canvas() is not const.
  return const_cast<TATTabs*>(this)->Canvas().TextHeight(text);
}

// ------------------------------------------------------------ geometry

int32_t TATTabs::tabWidth() const {
  // The upper bound is raised to the minimum where it is smaller, since std::clamp needs its
  // bounds in order.
  int32_t w = std::clamp(OptTabWidthNormal, OptTabWidthMinimal,
                         std::max(OptTabWidthMinimal, OptTabWidthMaximal));
  const int32_t n = TabCount();
  if (n > 0 && Width() > 0) {
    // Tabs shrink to fit but not below the minimum; from there on they run past the right edge.
    // With a width of 420, 10 free at each end, 5 tabs and gaps of 4, room is 400 and fit is 400 /
    // 5 - 4 = 76.
    const int32_t room = Width() - OptSpaceInitial - OptSpaceFinal;
    const int32_t fit = room / n - OptSpaceBetweenTabs;
    if (fit < w) w = std::max(OptTabWidthMinimal, fit);
  }
  return w;
}

TRect TATTabs::GetTabRect(int32_t index) const {
  if (index < 0 || index >= TabCount()) return TRect{0, 0, 0, 0};
  const int32_t w = tabWidth();
  const int32_t left = OptSpaceInitial + index * (w + OptSpaceBetweenTabs);
  return TRect{left, OptSpacer, left + w, OptSpacer + OptTabHeight};
}

bool TATTabs::showsX(int32_t index) const {
  if (!OptShowXButtons || index < 0 || index >= TabCount()) return false;
  if (tabs_[static_cast<size_t>(index)].TabHideXButton) return false;
  // Narrow tabs give up the button to leave room for the caption. As all tabs share one width,
  // they lose it together.
  return tabWidth() >= OptTabWidthMinimalHidesX;
}

// An empty rectangle means no button; callers test Right > Left. The button is centred in the part
// below the coloured band: with a tab 30 high, a band of 4 and a button of 12, it starts 4 + (30 -
// 4 - 12) / 2 = 11 below the tab's top.
TRect TATTabs::GetTabXRect(int32_t index) const {
  if (!showsX(index)) return TRect{0, 0, 0, 0};
  const TRect tab = GetTabRect(index);
  const int32_t right = tab.Right - OptSpaceXRight;
  const int32_t top = tab.Top + OptColoredBandSize +
                      (tab.Bottom - tab.Top - OptColoredBandSize - OptSpaceXSize) / 2;
  return TRect{right - OptSpaceXSize, top, right, top + OptSpaceXSize};
}

int32_t TATTabs::GetTabAt(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < TabCount(); ++i) {
    const TRect r = GetTabRect(i);
    // Left and top belong to the tab, right and bottom do not, so tabs that touch never both
    // match. A gap between tabs gives -1.
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return i;
  }
  return -1;
}

// ------------------------------------------------------------ mouse

void TATTabs::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !Enabled()) return;
  const int32_t index = GetTabAt(x, y);
  if (index < 0) return;
  const TRect xr = GetTabXRect(index);
  if (xr.Right > xr.Left && x >= xr.Left && x < xr.Right && y >= xr.Top && y < xr.Bottom) {
    // The button is tested before selection, so closing a tab in the background does not activate
    // it first. Nothing of the strip is used after this call, as the close handler may have
    // destroyed it.
    DeleteTab(index, true, true);
    return;
  }
  SetTabIndex(index);
}

void TATTabs::setHover(int32_t index, bool overX) {
  // Mouse moves come in great numbers; a repaint is asked for only when the highlighted part
  // changes.
  if (index == hover_ && overX == hoverX_) return;
  hover_ = index;
  hoverX_ = overX;
  Invalidate();
}

void TATTabs::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseMove(shift, x, y);
  const int32_t index = GetTabAt(x, y);
  // Off the tabs the index is -1, which gives an empty rectangle and so overX false.
  const TRect xr = GetTabXRect(index);
  setHover(index, xr.Right > xr.Left && x >= xr.Left && x < xr.Right && y >= xr.Top &&
                      y < xr.Bottom);
}

void TATTabs::MouseLeave() {
  TCustomControl::MouseLeave();
  setHover(-1, false);
}

// ------------------------------------------------------------ painting

void TATTabs::Paint() {
  QImage* target = Canvas().Target;
  if (!target || target->isNull()) return;
  QPainter p(target);
  p.fillRect(target->rect(), qcolor(ColorBg));
  const QFont font = qfont(Canvas().Font);
  p.setFont(font);
  const QFontMetrics fm(font);
  const TColor fontActive = ColorFontActive != clNone ? ColorFontActive : ColorFont;
  const TColor fontHot = ColorFontHot != clNone ? ColorFontHot : ColorFont;
  const TColor fontPassive = ColorFontPassive != clNone ? ColorFontPassive : ColorFont;
  for (int32_t i = 0; i < TabCount(); ++i) {
    const TATTabData& tab = tabs_[static_cast<size_t>(i)];
    const bool active = i == tabIndex_;
    // The active tab is never hot, so its active colours win under the mouse.
    const bool hot = i == hover_ && !active;
    const QRect r = qrect(GetTabRect(i));
    TColor body = active ? ColorTabActive : hot ? ColorTabOver : ColorTabPassive;
    // A tab's own colour replaces the body colour in every state; active and hover then show only
    // in the band and the font.
    if (tab.TabColor != clNone) body = tab.TabColor;
    TColor band = body;
    if (active && tab.TabColorActive != clNone) band = tab.TabColorActive;
    // The active tab keeps its own marker under the mouse too.
    if (hot && tab.TabColorOver != clNone) band = tab.TabColorOver;

    // The tab: its top corners rounded, its bottom open to the page.
    const double radius = std::min<double>(OptSpaceSide / 2.0, r.height() / 2.0);
    QPainterPath shape;
    shape.moveTo(r.left(), r.bottom() + 1);
    shape.lineTo(r.left(), r.top() + radius);
    shape.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    shape.lineTo(r.right() + 1 - radius, r.top());
    shape.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + radius);
    shape.lineTo(r.right() + 1, r.bottom() + 1);
    shape.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(shape, qcolor(body));
    if (OptColoredBandSize > 0 && band != body) {
      p.save();
      // Clipping to the shape keeps the band inside the rounded corners; save and restore remove
      // the clip again.
      p.setClipPath(shape);
      p.fillRect(QRect(r.left(), r.top(), r.width(), OptColoredBandSize), qcolor(band));
      p.restore();
    }

    // The close button.
    const TRect xt = GetTabXRect(i);
    int32_t textRight = r.right() + 1 - OptSpaceBeforeText;
    if (xt.Right > xt.Left) {
      const QRect xr = qrect(xt);
      // The caption ends before the button, or before the tab's edge when there is none.
      textRight = xr.left() - OptSpaceBeforeText;
      const TColor crossColour = active ? fontActive : hot ? fontHot : fontPassive;
      if (i == hover_ && hoverX_ && OptShowXRounded) {
        const double d = (OptSpaceXSize + OptSpaceXIncrementRound) / 2.0;
        const QPointF c = QRectF(xr).center();
        p.setPen(Qt::NoPen);
        // A body in the passive colour would hide a circle of that same colour, so the hover
        // colour is used there.
        p.setBrush(qcolor(ColorTabPassive == body ? ColorTabOver : ColorTabPassive));
        p.drawEllipse(c, d, d);
      }
      QPen pen(qcolor(crossColour), 1.5);
      p.setPen(pen);
      // Both strokes are inset equally: a button of 12 with an inner space of 2 loses 3.5 on each
      // side, leaving a cross 5 wide.
      const QRectF cross = QRectF(xr).adjusted(OptSpaceXInner + 1.5, OptSpaceXInner + 1.5,
                                               -(OptSpaceXInner + 1.5), -(OptSpaceXInner + 1.5));
      p.drawLine(cross.topLeft(), cross.bottomRight());
      p.drawLine(cross.topRight(), cross.bottomLeft());
    }

    // The caption.
    const int32_t textLeft = r.left() + OptSpaceSide / 2 + OptSpaceBeforeText +
                             OptSpaceBetweenIconCaption;
    // On a very narrow tab the right edge can fall left of the text's start; the width is then 0,
    // not negative.
    const QRect textRect(textLeft, r.top() + OptColoredBandSize, std::max(0, textRight - textLeft),
                         r.height() - OptColoredBandSize);
    QString caption = QString::fromStdString(tab.TabCaption);
    // Only the value 3 shortens the caption with an ellipsis; otherwise the clip below cuts it
    // off.
    if (OptTruncateCaption == 3) caption = fm.elidedText(caption, Qt::ElideRight, textRect.width());
    p.setPen(qcolor(active ? fontActive : hot ? fontHot : fontPassive));
    p.setClipRect(textRect);
    // At the tab's left in every language, in the caption's own direction.
    p.setLayoutDirection(platform::TextDirectionOf(caption));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
               caption);
    // Otherwise the next tab's body would be clipped to this caption's rectangle.
    p.setClipping(false);
  }
}

// Paints into a picture by lending it to the canvas for one Paint() call, then puts the old target
// back. The layout still follows the control's own width, not the picture's.
void TATTabs::PaintTo(QImage& picture) {
  if (picture.isNull()) return;
  picture.fill(Qt::transparent);
  QImage* previous = Canvas().Target;
  Canvas().Target = &picture;
  Paint();
  Canvas().Target = previous;
}
