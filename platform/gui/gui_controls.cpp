#include "platform/gui/gui_controls.h"

#include <QPointer>

#include <QApplication>
#include <QColor>
#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QObject>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <algorithm>

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_controlwidget.h"
#include "platform/gui/gui_winctrls.h"

TControl::TControl(TComponent* owner) : TComponent(owner) {}
TControl::~TControl() {
  for (TControl* c : plainChildren_) c->parent_ = nullptr;
  plainChildren_.clear();
  SetParent(nullptr);
}

int64_t TControl::LMUSERSENT(int64_t code, int64_t value) {
  LMUSER(code, value);
  return 0;
}

void TControl::SetParent(TControl* parent) {
  if (parent == parent_) return;
  if (auto* old = dynamic_cast<TWinControl*>(parent_))
    old->removeControl(this);
  else if (parent_)
    std::erase(parent_->plainChildren_, this);
  parent_ = parent;
  if (auto* now = dynamic_cast<TWinControl*>(parent_))
    now->insertControl(this);
  else if (parent_)
    parent_->plainChildren_.push_back(this);
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  const bool placed = beingPlaced_;
  beingPlaced_ = false;
  if (!placed && align_ != alNone && parent_) {
    // The parent places an aligned control; the size asked for is kept
    // across the alignment.
    hasAsked_ = true;
    askedWidth_ = width;
    askedHeight_ = height;
    parent_->Realign();
    return;
  }
  const bool sized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (sized) {
    Realign();
    Resize();
  }
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  notifyParentAlign();
}

namespace {
// Moves c to the end (on top) or the start of its parent's list.
void movePlain(std::vector<TControl*>& list, TControl* c, bool toFront) {
  auto it = std::find(list.begin(), list.end(), c);
  if (it == list.end()) return;
  list.erase(it);
  if (toFront)
    list.push_back(c);
  else
    list.insert(list.begin(), c);
}
}  // namespace

void TControl::BringToFront() {
  if (auto* win = dynamic_cast<TWinControl*>(parent_))
    movePlain(win->controls_, this, true);
  else if (parent_)
    movePlain(parent_->plainChildren_, this, true);
}

void TControl::SendToBack() {
  if (auto* win = dynamic_cast<TWinControl*>(parent_))
    movePlain(win->controls_, this, false);
  else if (parent_)
    movePlain(parent_->plainChildren_, this, false);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::KeyDown(uint16_t& key, TShiftState shift) {
  if (key != 0 && parent_) parent_->KeyDown(key, shift);
}

TRect TControl::BoundsRect() const {
  return TRect{Left(), Top(), Left() + Width(), Top() + Height()};
}

namespace {
// The window's size changes that the window system makes: the form places
// its aligned controls and reports the new size.
class FormResizeFilter : public QObject {
public:
  explicit FormResizeFilter(std::function<void()> resized) : resized_(std::move(resized)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) resized_();
    return false;
  }

private:
  std::function<void()> resized_;
};
}  // namespace

// A key released in the window: handed to OnKeyUp once, at the first
// receiver (the focused widget, or the window without one).
class FormKeyFilter : public QObject {
public:
  explicit FormKeyFilter(TForm* form) : form_(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyRelease || !form_->OnKeyUp) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* window = form_->Widget();
    if (!widget || widget->window() != window) return false;
    QWidget* focus = QApplication::focusWidget();
    const bool first = widget == (focus && focus->window() == window ? focus : window);
    if (!first || (widget != window && !form_->KeyPreview())) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat()) return false;
    uint16_t code = VirtualKeyOf(key->key());
    if (code == 0) return false;
    form_->OnKeyUp(form_, code, platform::ModifiersOf(key->modifiers()));
    return code == 0;
  }

private:
  TForm* form_;
};

// The window's show and close events: OnShow after a show; a close goes
// through OnCloseQuery and, for the main form, ends the event loop.
class FormCloseFilter : public QObject {
public:
  explicit FormCloseFilter(TForm* form) : form_(form) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (form_->OnShow) form_->OnShow(form_);
    } else if (event->type() == QEvent::Close) {
      if (!form_->closeQuery()) {
        event->ignore();
        return true;
      }
      if (platform::Application().MainForm() == form_) platform::Application().Terminate();
    }
    return false;
  }

private:
  TForm* form_;
};

// Drops of files on the form: local files go to OnDropFiles.
class FormDropFilter : public QObject {
public:
  explicit FormDropFilter(TForm* form) : form_(form) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (!form_->allowDropFiles_) return false;
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData() || !drag->mimeData()->hasUrls()) return false;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> names;
        if (drop->mimeData())
          for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
        drop->acceptProposedAction();
        if (!names.empty() && form_->OnDropFiles) form_->OnDropFiles(form_, names);
        return true;
      }
      default:
        return false;
    }
  }

private:
  TForm* form_;
};

struct TForm::Impl {
  std::unique_ptr<FormDropFilter> dropFilter;
  std::unique_ptr<QWidget> widget;
  std::unique_ptr<FormResizeFilter> filter;
  std::unique_ptr<FormCloseFilter> closeFilter;
  std::unique_ptr<FormKeyFilter> keyFilter;
  QSize reported;  // the size last reported through Resize
  QPointer<QWidget> menuBar;
};

void TForm::SetMenuBar(QWidget* bar) {
  if (d->menuBar && d->menuBar != bar && d->menuBar->parentWidget() == d->widget.get()) {
    d->menuBar->hide();
    d->menuBar->setParent(nullptr);
  }
  d->menuBar = bar;
  if (bar) {
    bar->setParent(d->widget.get());
    bar->setGeometry(0, 0, d->widget->width(), bar->sizeHint().height());
    bar->show();
  }
  Realign();
}

int32_t TForm::ClientTop() const { return d->menuBar ? d->menuBar->sizeHint().height() : 0; }

void TForm::GrabClient(TBitmap& bitmap) const {
  const int32_t top = std::min(ClientTop(), d->widget->height());
  const QRect area(0, top, d->widget->width(), d->widget->height() - top);
  bitmap.SetSize(area.width(), area.height());
  if (area.isEmpty() || !bitmap.Canvas().Target) return;
  const QPixmap shot = d->widget->grab(area);
  QPainter painter(bitmap.Canvas().Target);
  painter.drawPixmap(QRect(0, 0, area.width(), area.height()), shot);
}

TForm::TForm(TComponent* owner) : TControl(owner), d(std::make_unique<Impl>()) {
  d->widget = std::make_unique<QWidget>(nullptr, Qt::Window);
  d->widget->setAttribute(Qt::WA_DontShowOnScreen, false);
  d->reported = d->widget->size();
  d->filter = std::make_unique<FormResizeFilter>([this] { sizeChanged(); });
  d->widget->installEventFilter(d->filter.get());
  d->closeFilter = std::make_unique<FormCloseFilter>(this);
  d->widget->installEventFilter(d->closeFilter.get());
  d->dropFilter = std::make_unique<FormDropFilter>(this);
  d->widget->installEventFilter(d->dropFilter.get());
  d->keyFilter = std::make_unique<FormKeyFilter>(this);
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(d->keyFilter.get());
}

TForm::~TForm() {
  d->widget->removeEventFilter(d->filter.get());
  d->widget->removeEventFilter(d->closeFilter.get());
  d->widget->removeEventFilter(d->dropFilter.get());
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(d->keyFilter.get());
  // The controls on the form keep their widgets: they leave the window
  // before it goes.
  for (TControl* c : ChildControls())
    if (QWidget* w = c->Widget(); w && w->parentWidget() == d->widget.get()) {
      w->hide();
      w->setParent(nullptr);
    }
}

void TForm::sizeChanged() {
  if (d->widget->size() == d->reported) return;
  d->reported = d->widget->size();
  if (d->menuBar) d->menuBar->setGeometry(0, 0, d->widget->width(), ClientTop());
  Realign();
  Resize();
}

int32_t TForm::Left() const { return d->widget->geometry().x(); }
int32_t TForm::Top() const { return d->widget->geometry().y(); }
int32_t TForm::Width() const { return d->widget->geometry().width(); }
int32_t TForm::Height() const { return d->widget->geometry().height(); }

void TForm::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  d->widget->setGeometry(left, top, width, height);
  // A hidden window gets its resize event only when shown.
  sizeChanged();
}

TWindowState TForm::WindowState() const {
  const Qt::WindowStates s = d->widget->windowState();
  if (s & Qt::WindowFullScreen) return wsFullScreen;
  if (s & Qt::WindowMinimized) return wsMinimized;
  if (s & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  switch (state) {
    case wsNormal: d->widget->setWindowState(Qt::WindowNoState); break;
    case wsMinimized: d->widget->setWindowState(Qt::WindowMinimized); break;
    case wsMaximized: d->widget->setWindowState(Qt::WindowMaximized); break;
    case wsFullScreen: d->widget->setWindowState(Qt::WindowFullScreen); break;
  }
}

void TForm::SetFormStyle(TFormStyle style) {
  formStyle_ = style;
  const bool onTop = style == fsStayOnTop || style == fsSystemStayOnTop;
  d->widget->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void TForm::SetConstraints(const TSizeConstraints& c) {
  constraints_ = c;
  d->widget->setMinimumSize(c.MinWidth, c.MinHeight);
  d->widget->setMaximumSize(c.MaxWidth > 0 ? c.MaxWidth : QWIDGETSIZE_MAX,
                            c.MaxHeight > 0 ? c.MaxHeight : QWIDGETSIZE_MAX);
}

std::string TForm::Caption() const { return d->widget->windowTitle().toStdString(); }
void TForm::SetCaption(const std::string& caption) {
  d->widget->setWindowTitle(QString::fromStdString(caption));
}
void TForm::Show() { SetVisible(true); }
void TForm::Hide() { SetVisible(false); }
bool TForm::Visible() const { return embedded_ ? TControl::Visible() : d->widget->isVisible(); }
void TForm::SetVisible(bool visible) {
  if (embedded_) TControl::SetVisible(visible);
  d->widget->setVisible(visible);
}

void TForm::SetParent(TControl* parent) {
  if (parent == Parent()) return;
  TControl::SetParent(parent);
  QWidget* pw = parent ? parent->Widget() : nullptr;
  const bool shown = Visible();
  embedded_ = pw != nullptr;
  if (embedded_) {
    d->widget->setParent(pw, Qt::Widget);
    TControl::SetVisible(shown);
    d->widget->setVisible(shown);
    parent->Realign();
  } else {
    d->widget->setParent(nullptr, Qt::Window);
  }
}

void TForm::SetAllowDropFiles(bool on) {
  allowDropFiles_ = on;
  d->widget->setAcceptDrops(on);
}
bool TForm::Enabled() const { return d->widget->isEnabled(); }
void TForm::SetEnabled(bool enabled) { d->widget->setEnabled(enabled); }
QWidget* TForm::Widget() const { return d->widget.get(); }


bool TForm::closeQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::Close() {
  if (d->widget->isVisible()) {
    d->widget->close();
    return;
  }
  // A hidden window gets no close event: the query and the end of the loop
  // run here.
  if (!closeQuery()) return;
  if (platform::Application().MainForm() == this) platform::Application().Terminate();
}

void TForm::SetColor(TColor color) {
  color_ = color;
  QPalette pal = d->widget->palette();
  const TColor rgb = ColorToRGB(color);
  pal.setColor(QPalette::Window, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
  d->widget->setPalette(pal);
  d->widget->setAutoFillBackground(true);
}
