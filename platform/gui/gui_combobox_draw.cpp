// The drop-down list's change event and its owner-drawn style: a delegate
// paints the open list's items and a paint filter the closed box, each item
// on a picture of its own through the control's OnDrawItem.
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "platform/gui/gui_winctrls.h"

namespace {

// Packs the colour with red in the lowest byte, the order TColor uses: red 255, green 128, blue 0
// gives 0x0080FF. Alpha is dropped.
TColor ToTColor(const QColor& c) {
  return static_cast<TColor>(c.red() | c.green() << 8 | c.blue() << 16);
}

}  // namespace

// State shared by the control, the list's delegate and the box's paint filter, the latter two
// through shared_ptr. Its own pointers back to them are raw, so no ownership cycle arises.
// Clearing control turns painting off for both.
struct TComboBox::OwnerDraw {
  TComboBox* control = nullptr;  // nullptr once the control is going
  TCanvas canvas;
  QAbstractItemDelegate* delegate = nullptr;  // owned by the list view
  QObject* filter = nullptr;                  // owned by the combo widget

  // Paints item index into a picture of the size and draws it at topLeft.
  void paintItem(QPainter& painter, const QRect& where, int index, TOwnerDrawState state,
                 const QPalette& palette) {
    if (!control || !control->OnDrawItem || where.isEmpty()) return;
    QImage picture(where.size(), QImage::Format_ARGB32);
    const QColor ground = palette.color(state & odSelected ? QPalette::Highlight : QPalette::Base);
    // A new QImage holds undefined pixels, so the ground must be laid before the handler draws; a
    // handler that draws nothing still leaves a plain item.
    picture.fill(ground);
    canvas.Target = &picture;
    canvas.Brush.Color = ToTColor(ground);
    // The handler's rectangle starts at 0,0 because it draws into the picture, not the widget;
    // what it draws beyond the item's size is cut off.
    control->OnDrawItem(control, index, canvas, TRect{0, 0, where.width(), where.height()}, state);
    // The picture is local to this call, so the canvas must not keep pointing at it.
    canvas.Target = nullptr;
    painter.drawImage(where.topLeft(), picture);
  }
};

namespace {

class ItemDelegate : public QAbstractItemDelegate {
public:
  ItemDelegate(std::shared_ptr<TComboBox::OwnerDraw> draw, QObject* parent)
      : QAbstractItemDelegate(parent), draw_(std::move(draw)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    TOwnerDrawState state = 0;
    if (option.state & QStyle::State_Selected) state |= odSelected;
    if (option.state & QStyle::State_HasFocus) state |= odFocused;
    draw_->paintItem(*painter, option.rect, index.row(), state, option.palette);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The height is read from the control whenever the view asks, and is 0 once the control is
    // detached.
    return QSize(option.rect.width(), draw_->control ? draw_->control->ItemHeight() : 0);
  }

private:
  std::shared_ptr<TComboBox::OwnerDraw> draw_;
};

class PaintFilter : public QObject {
public:
  PaintFilter(std::shared_ptr<TComboBox::OwnerDraw> draw, QObject* parent)
      : QObject(parent), draw_(std::move(draw)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* combo = qobject_cast<QComboBox*>(watched);
    // False passes the event on, so everything but painting reaches the combo box as usual.
    if (!combo || event->type() != QEvent::Paint || !draw_->control) return false;
    QStylePainter painter(combo);
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                       combo);
    // With nothing chosen the index is -1, and only the frame and arrow are drawn.
    if (combo->currentIndex() >= 0) {
      TOwnerDrawState state = odComboBoxEdit;
      // odSelected makes paintItem take the highlight colour as ground, so a focused box looks
      // like a selected item.
      if (combo->hasFocus()) state |= odSelected | odFocused;
      draw_->paintItem(painter, field, combo->currentIndex(), state, combo->palette());
    }
    // True stops the combo box's own paint, which would cover this one.
    return true;
  }

private:
  std::shared_ptr<TComboBox::OwnerDraw> draw_;
};

}  // namespace

// Qt emits activated for the user's choice, not for an index set by code, so OnChange stays silent
// then.
void TComboBox::connectChange() {
  QObject::connect(combo_, &QComboBox::activated, [this](int) {
    if (OnChange) OnChange(this);
  });
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  if (style == style_) return;
  style_ = style;
  if (style_ == csOwnerDrawFixed) {
    draw_ = std::make_shared<OwnerDraw>();
    draw_->control = this;
    draw_->delegate = new ItemDelegate(draw_, combo_->view());
    combo_->view()->setItemDelegate(draw_->delegate);
    draw_->filter = new PaintFilter(draw_, combo_);
    combo_->installEventFilter(draw_->filter);
  } else {
    detachOwnerDraw();
  }
  // Bounds are set again because the style decides the height.
  SetBounds(Left(), Top(), Width(), Height());
  combo_->update();
}

void TComboBox::detachOwnerDraw() {
  if (!draw_) return;
  // Cleared first, so a paint arriving during the teardown draws nothing through the control.
  draw_->control = nullptr;
  combo_->removeEventFilter(draw_->filter);
  delete draw_->filter;
  // The list view takes a plain delegate again, then the owner-drawn one goes.
  combo_->view()->setItemDelegate(nullptr);
  delete draw_->delegate;
  draw_.reset();
}

// The height is kept in any style but takes effect only while owner-drawn; a later SetStyle
// applies it.
void TComboBox::SetItemHeight(int32_t height) {
  itemHeight_ = height;
  if (style_ == csOwnerDrawFixed) {
    SetBounds(Left(), Top(), Width(), Height());
    combo_->update();
  }
}

// Owner-drawn, the box ignores the height asked for: an item height of 20 gives 26.
void TComboBox::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TWinControl::SetBounds(left, top, width,
                         style_ == csOwnerDrawFixed ? itemHeight_ + 6 : height);
}
