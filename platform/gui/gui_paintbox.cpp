#include "platform/gui/gui_paintbox.h"

#include <algorithm>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "platform/gui/gui_winctrls.h"

namespace {

TMouseButton mouseButton(Qt::MouseButton b) {
  if (b == Qt::RightButton) return mbRight;
  if (b == Qt::MiddleButton) return mbMiddle;
  return mbLeft;
}

platform::TShiftKeys shiftKeys(Qt::KeyboardModifiers m) {
  platform::TShiftKeys k;
  k.Shift = m & Qt::ShiftModifier;
  k.Alt = m & Qt::AltModifier;
  k.Ctrl = m & Qt::ControlModifier;
  k.Meta = m & Qt::MetaModifier;
  return k;
}

// Shows a paint box: paints through its Paint and hands the mouse to its
// events. The box outlives the widget or frees it first.
class PaintBoxWidget : public QWidget {
public:
  explicit PaintBoxWidget(TPaintBox* box) : box_(box) { setAttribute(Qt::WA_NoSystemBackground); }

protected:
  void paintEvent(QPaintEvent*) override {
    box_->Paint();
    if (const QImage* picture = box_->Picture()) {
      QPainter painter(this);
      painter.drawImage(0, 0, *picture);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (box_->OnMouseDown)
      box_->OnMouseDown(box_, mouseButton(e->button()), shiftKeys(e->modifiers()),
                        e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (box_->OnMouseUp)
      box_->OnMouseUp(box_, mouseButton(e->button()), shiftKeys(e->modifiers()),
                      e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (box_->OnMouseMove)
      box_->OnMouseMove(box_, shiftKeys(e->modifiers()), e->position().toPoint().x(),
                        e->position().toPoint().y());
  }

private:
  TPaintBox* box_;
};

QWidget* windowOf(TControl* c) {
  if (auto* w = dynamic_cast<TWinControl*>(c)) return w->Widget();
  if (auto* f = dynamic_cast<TForm*>(c)) return f->Widget();
  return nullptr;
}

}  // namespace

struct TPaintBox::Impl {
  // The parent's widget may free ours first.
  QPointer<QWidget> widget;
  std::unique_ptr<QImage> picture;
};


TPaintBox::TPaintBox(TComponent* owner) : TControl(owner) {}

void TPaintBox::SetAlign(TAlign align) {
  align_ = align;
  SetBounds(Left(), Top(), Width(), Height());
}

void TPaintBox::SetParent(TControl* parent) {
  TControl::SetParent(parent);
  attachWidget(parent);
  SetBounds(Left(), Top(), Width(), Height());
}

void TPaintBox::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (TControl* p = Parent()) {
    if (align_ == alTop) {
      left = 0;
      top = 0;
      width = p->Width();
    } else if (align_ == alClient) {
      left = 0;
      top = 0;
      width = p->Width();
      height = p->Height();
    }
  }
  TControl::SetBounds(left, top, width, height);
  if (d && d->widget) d->widget->setGeometry(left, top, width, height);
}

bool TPaintBox::Showing() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible()) return false;
  return true;
}

// ------------------------------------------------------------ painting and the mouse

TPaintBox::~TPaintBox() {
  if (d && d->widget) delete d->widget.data();
}

void TPaintBox::Invalidate() {
  ++invalidations_;
  if (d && d->widget) d->widget->update();
}

void TPaintBox::Paint() {
  invalidations_ = 0;
  if (!d) d = std::make_unique<Impl>();
  const int32_t w = std::max(Width(), 0), h = std::max(Height(), 0);
  if (!d->picture || d->picture->width() != w || d->picture->height() != h)
    d->picture = std::make_unique<QImage>(w, h, QImage::Format_ARGB32);
  d->picture->fill(Qt::transparent);
  canvas_.Target = d->picture.get();
  if (OnPaint) OnPaint(this);
  canvas_.Target = nullptr;
}

const QImage* TPaintBox::Picture() const { return d ? d->picture.get() : nullptr; }

QWidget* TPaintBox::Widget() const { return d ? d->widget.data() : nullptr; }

void TPaintBox::SetVisible(bool visible) {
  TControl::SetVisible(visible);
  if (d && d->widget) d->widget->setVisible(visible);
}

void TPaintBox::attachWidget(TControl* parent) {
  QWidget* host = windowOf(parent);
  if (!d) d = std::make_unique<Impl>();
  if (!host) {
    if (d->widget) d->widget->setParent(nullptr);
    return;
  }
  if (!d->widget) d->widget = new PaintBoxWidget(this);
  d->widget->setParent(host);
  d->widget->setGeometry(Left(), Top(), Width(), Height());
  d->widget->setVisible(Visible());
}
