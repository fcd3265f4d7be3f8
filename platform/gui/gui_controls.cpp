/*
 * Keeps a tree of controls and carries its bounds, visibility and stacking over to Qt widgets. A
 * change of parent, bounds or visibility ends in SyncWidget, which looks for a host widget further
 * up and places the control's widget in it. A change of size then runs anchors, alignment and the
 * resize handler, in that order. A form has two modes: as a window its widget holds the bounds and
 * visibility, and event filters turn Qt's events into calls of the form's handlers; embedded in
 * another control's widget it goes through the control's own bounds and visibility. The two modes
 * meet in SetParent, which carries the state across.
 */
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
  // A class with a widget released its children already; a plain control's
  // children lose their parent here (and with it any host widget).
  ReleaseWidgetTree();
}

int64_t TControl::LMUSERSENT(int64_t code, int64_t value) {
  LMUSER(code, value);
  return 0;
}

void TControl::SetParent(TControl* parent) {
  if (parent == parent_) return;
  // A control cannot be placed inside itself or one of its children.
  for (TControl* p = parent; p; p = p->parent_)
    if (p == this) return;
  TControl* old = parent_;
  // The old list lets go before the new one takes the control, so it never stands in two parents'
  // lists.
  if (old) std::erase(old->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  // The widget joins its new host on top of its siblings, as the control
  // now comes last in its parent's order.
  SyncWidget();
  if (QWidget* w = Widget(); w && ModelPlacesWidget() && w->parentWidget()) w->raise();
  // Both parents lay out anew: the old one closes the gap, the new one makes room.
  if (old && align_ != alNone) old->Realign();
  if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Realign sets the flag for a single call. It is cleared at once, so that a SetBounds made from
  // a resize handler further down counts as a new request.
  const bool placed = beingPlaced_;
  beingPlaced_ = false;
  if (!placed && align_ != alNone && parent_) {
    // The parent places an aligned control; the size asked for is kept
    // across the alignment.
    hasAsked_ = true;
    // Only the size is kept, as the alignment decides the place. If the parent is in the middle of
    // a pass, its Realign just notes that another round is due.
    askedWidth_ = width;
    askedHeight_ = height;
    parent_->Realign();
    return;
  }
  width = std::max(width, 0);
  height = std::max(height, 0);
  const int32_t oldWidth = width_, oldHeight = height_;
  const bool moved = left != left_ || top != top_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // The widget follows before SizeChanged, so the children and the resize handler already meet it
  // at its new size.
  if (moved || width != oldWidth || height != oldHeight) SyncWidget();
  if (width != oldWidth || height != oldHeight) SizeChanged(oldWidth, oldHeight);
}

void TControl::SizeChanged(int32_t oldWidth, int32_t oldHeight) {
  // Anchored children move first, then the aligned ones are placed, so that the resize handler
  // finds the children laid out and has the last word.
  applyAnchors(Width() - oldWidth, Height() - oldHeight);
  Realign();
  Resize();
}

// Passes a change of size on to the unaligned children. With the parent growing from 200 to 230,
// dw is 30: a child at 150, 40 wide, moves to 180 when anchored right only, and stays at 150 and
// becomes 70 wide when anchored left and right. The vertical direction works alike.
void TControl::applyAnchors(int32_t dw, int32_t dh) {
  if (dw == 0 && dh == 0) return;
  for (TControl* c : ChildControls()) {
    if (c->align_ != alNone || c->anchors_ == kDefaultAnchors) continue;
    int32_t l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
    if (c->anchors_ & akRight) {
      if (c->anchors_ & akLeft)
        w += dw;
      else
        l += dw;
    }
    if (c->anchors_ & akBottom) {
      if (c->anchors_ & akTop)
        h += dh;
      else
        t += dh;
    }
    c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
  }
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  SyncWidget();
  notifyParentAlign();
}

// Asks this control and every parent above it, so a visible control on a hidden one answers false.
bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->Visible()) return false;
  return true;
}

// Finds the widget this control's widget belongs in, and how far the plain controls in between
// shift it. A control at (5,5) on a plain one at (10,20) gets the offset (10,20), so its widget
// goes to (15,25) in the host. The offset has a meaning only with a host.
QWidget* TControl::HostWidget(TPoint& offset) const {
  offset = {0, 0};
  for (const TControl* p = parent_; p; p = p->parent_) {
    if (QWidget* host = p->ChildHost()) return host;
    if (p->Widget()) return nullptr;  // a widget that holds no children
    offset.X += p->Left();
    offset.Y += p->Top();
  }
  return nullptr;
}

void TControl::AttachWidget(QWidget* host) {
  if (QWidget* w = Widget()) w->setParent(host);
}

void TControl::SyncWidget() {
  QWidget* w = Widget();
  if (!w) {
    // A plain control: its children's widgets lie in a host further up,
    // shifted by this control's place.
    for (TControl* c : children_) c->SyncWidget();
    return;
  }
  if (!ModelPlacesWidget()) return;
  TPoint offset;
  QWidget* host = HostWidget(offset);
  // The host comes first: geometry counts from the parent widget, and Qt hides a widget given a
  // new parent, which the last step here makes good.
  if (w->parentWidget() != host) AttachWidget(host);
  const QRect g(left_ + offset.X, top_ + offset.Y, width_, height_);
  if (w->geometry() != g) w->setGeometry(g);
  // Without a host the widget stays hidden; shown without a parent it would come up as a window of
  // its own.
  const bool show = host && visible_;
  // isHidden is the widget's own state. isVisible would also be false while only a window above is
  // not shown yet, and would not tell whether a change is due.
  if (w->isHidden() == show) w->setVisible(show);
}

// Sends the children's widgets out of this control's widget, as Qt deletes child widgets along
// with their parent. A class with its own widget has to call it in its own destructor, while the
// virtual Widget() still answers that widget.
void TControl::ReleaseWidgetTree() {
  // The list is emptied before the walk, so nothing done to a child can change what is being
  // walked.
  for (TControl* c : std::exchange(children_, {})) {
    c->parent_ = nullptr;
    c->SyncWidget();
  }
  SetParent(nullptr);
}

void TControl::BringToFront() { restack(true); }
void TControl::SendToBack() { restack(false); }

void TControl::restack(bool toFront) {
  if (!parent_) return;
  std::vector<TControl*>& list = parent_->children_;
  std::erase(list, this);
  // The end of the list is the front, matching SetParent, which appends a new child and raises its
  // widget.
  list.insert(toFront ? list.end() : list.begin(), this);
  if (QWidget* w = Widget(); w && ModelPlacesWidget() && w->parentWidget()) {
    if (toFront)
      w->raise();
    else
      w->lower();
  }
  // Alignment takes the children in turn, each cutting from the room the earlier ones left, so a
  // new order can change their places.
  if (align_ != alNone) parent_->Realign();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::KeyDown(uint16_t& key, TShiftState shift) {
  // A key set to 0 counts as used up and goes no further; any other climbs from parent to parent.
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
    // Qt has already given the widget its new size when it sends this event, so the callback can
    // read it there.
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
    // The filter sits on the application and sees the events of every object, so the cheap tests
    // come first.
    if (event->type() != QEvent::KeyRelease || !form_->OnKeyUp) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* window = form_->Widget();
    if (!widget || widget->window() != window) return false;
    QWidget* focus = QApplication::focusWidget();
    // Qt offers an unused key to the focused widget and then to its parents, and each delivery
    // passes here. Only the one at the focused widget counts, or at the window itself when the
    // focus is nowhere in it.
    const bool first = widget == (focus && focus->window() == window ? focus : window);
    if (!first || (widget != window && !form_->KeyPreview())) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A key held down sends repeated releases; only the real one is reported.
    if (key->isAutoRepeat()) return false;
    uint16_t code = VirtualKeyOf(key->key());
    if (code == 0) return false;
    form_->OnKeyUp(form_, code, platform::ModifiersOf(key->modifiers()));
    // A handler that sets the code to 0 has used the key, and the widget then does not get it.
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
      // The main window's close is the program's end (unless refused).
      const bool main = platform::Application().MainForm() == form_;
      // Noted before the query, so that its handler already runs with the ending known; a refusal
      // takes the note back.
      if (main) platform::Application().NoteEnding(true);
      if (!form_->closeQuery()) {
        if (main) platform::Application().NoteEnding(false);
        event->ignore();
        // The ignored event keeps the window open, and true keeps the widget from handling it and
        // accepting it after all.
        return true;
      }
      if (main) platform::Application().Terminate();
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
        // Qt derives the enter event from the move event, so one cast serves both.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData() || !drag->mimeData()->hasUrls()) return false;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Only local files are listed. A drop of nothing but web addresses is accepted but calls
        // no handler.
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
  // Becomes null by itself when the bar is deleted elsewhere.
  QPointer<QWidget> menuBar;
};

void TForm::SetMenuBar(QWidget* bar) {
  // The old bar is taken out of the window, which would otherwise delete it at its own end. A bar
  // that has meanwhile moved to another window is left there.
  if (d->menuBar && d->menuBar != bar && d->menuBar->parentWidget() == d->widget.get()) {
    d->menuBar->hide();
    d->menuBar->setParent(nullptr);
  }
  d->menuBar = bar;
  if (bar) {
    bar->setParent(d->widget.get());
    bar->setGeometry(0, 0, d->widget->width(), bar->sizeHint().height());
    // Needed as setParent hides the bar.
    bar->show();
    paintMenuBar();
  }
  // The bar's height changes ClientTop, where the aligned controls begin.
  Realign();
}

void TForm::MenuBarChanged() {
  if (!d->menuBar) return;
  const QRect fitted(0, 0, d->widget->width(), ClientTop());
  // Unchanged geometry ends it here, so the controls are laid out again only when the bar's room
  // has changed.
  if (d->menuBar->geometry() == fitted) return;
  d->menuBar->setGeometry(fitted);
  Realign();
}

// Taken from the height the bar wishes for, not the one it has, so it is right even before the bar
// is laid out.
int32_t TForm::ClientTop() const { return d->menuBar ? d->menuBar->sizeHint().height() : 0; }

void TForm::GrabClient(TBitmap& bitmap) const {
  // Limited to the window's height, so a window lower than its bar gives an empty area, not a
  // negative height.
  const int32_t top = std::min(ClientTop(), d->widget->height());
  const QRect area(0, top, d->widget->width(), d->widget->height() - top);
  bitmap.SetSize(area.width(), area.height());
  if (area.isEmpty() || !bitmap.Canvas().Target) return;
  const QPixmap shot = d->widget->grab(area);
  QPainter painter(bitmap.Canvas().Target);
  // Drawn into a rectangle of the bitmap's size: on a screen with two device pixels to a unit the
  // shot has twice as many pixels each way and is scaled down.
  painter.drawPixmap(QRect(0, 0, area.width(), area.height()), shot);
}

TForm::TForm(TComponent* owner) : TControl(owner), d(std::make_unique<Impl>()) {
  d->widget = std::make_unique<QWidget>(nullptr, Qt::Window);
  d->widget->setAttribute(Qt::WA_DontShowOnScreen, false);
  // Starts at the widget's first size, so that the first change reports a true difference to the
  // anchors.
  d->reported = d->widget->size();
  d->filter = std::make_unique<FormResizeFilter>([this] { sizeChanged(); });
  d->widget->installEventFilter(d->filter.get());
  d->closeFilter = std::make_unique<FormCloseFilter>(this);
  d->widget->installEventFilter(d->closeFilter.get());
  d->dropFilter = std::make_unique<FormDropFilter>(this);
  d->widget->installEventFilter(d->dropFilter.get());
  d->keyFilter = std::make_unique<FormKeyFilter>(this);
  // Installed on the application, as keys go to the focused widget and the window would see only
  // those left unused.
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(d->keyFilter.get());
}

TForm::~TForm() {
  // The filters go first, so that hiding or moving the window during the teardown calls no handler
  // of a form half gone.
  d->widget->removeEventFilter(d->filter.get());
  d->widget->removeEventFilter(d->closeFilter.get());
  d->widget->removeEventFilter(d->dropFilter.get());
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(d->keyFilter.get());
  // The controls on the form keep their widgets: they leave the window
  // before it goes.
  ReleaseWidgetTree();
}

// Reached both from SetBounds and from the resize event. For a shown window going from 300 to 400
// wide the event comes inside setGeometry and reports the change; the call after it finds 400
// already reported and returns.
void TForm::sizeChanged() {
  if (d->widget->size() == d->reported) return;
  const QSize old = d->reported;
  // Stored before SizeChanged, as a resize handler may set the size again and come back here.
  d->reported = d->widget->size();
  if (d->menuBar) d->menuBar->setGeometry(0, 0, d->widget->width(), ClientTop());
  SizeChanged(old.width(), old.height());
}

int32_t TForm::Left() const { return d->widget->geometry().x(); }
int32_t TForm::Top() const { return d->widget->geometry().y(); }
int32_t TForm::Width() const { return d->widget->geometry().width(); }
int32_t TForm::Height() const { return d->widget->geometry().height(); }

void TForm::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (embedded_) {
    // Placed like any control; the widget's resize event finds the size
    // already reported.
    const QSize old = d->reported;
    TControl::SetBounds(left, top, width, height);
    d->reported = d->widget->size();
    if (old != d->reported && d->menuBar) d->menuBar->setGeometry(0, 0, d->widget->width(), ClientTop());
    return;
  }
  d->widget->setGeometry(left, top, width, height);
  // A hidden window gets its resize event only when shown.
  sizeChanged();
}

TWindowState TForm::WindowState() const {
  const Qt::WindowStates s = d->widget->windowState();
  // Qt can combine these flags, so the order decides: a maximized window that is then minimized
  // answers wsMinimized.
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
  // A maximum of 0 or less means no limit, for which Qt has its own largest size.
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
  if (embedded_)
    TControl::SetVisible(visible);
  else
    d->widget->setVisible(visible);
}

void TForm::AttachWidget(QWidget* host) {
  // The window flag has to be given again without a host, or the widget would not become a window
  // of its own.
  d->widget->setParent(host, host ? Qt::Widget : Qt::Window);
}

void TForm::SetParent(TControl* parent) {
  if (parent == Parent()) return;
  // Read before embedded_ changes, as Visible asks the widget in one mode and the control's flag
  // in the other.
  const bool shown = Visible();
  const bool wasEmbedded = embedded_;
  // Whether the new parent has a widget for the form's: the model needs
  // to know before it places the widget.
  QWidget* host = nullptr;
  for (TControl* p = parent; p && !host; p = p->Parent()) host = p->ChildHost();
  if (host && !wasEmbedded) {
    // The window's bounds become the control's.
    const QRect g = d->widget->geometry();
    // Set before the calls below, so that the form already counts as embedded when they reach
    // SyncWidget.
    embedded_ = true;
    TControl::SetVisible(shown);
    TControl::SetBounds(g.x(), g.y(), g.width(), g.height());
  }
  // A parent with no host widget anywhere above leaves the form a window.
  embedded_ = host != nullptr;
  TControl::SetParent(parent);
  if (!embedded_ && wasEmbedded) {
    d->widget->setParent(nullptr, Qt::Window);
    // Becoming a window again hides the widget, so the visibility read at the start is put back.
    d->widget->setVisible(shown);
  }
}

void TForm::SetAllowDropFiles(bool on) {
  allowDropFiles_ = on;
  // Qt sends drag events only to a widget that accepts drops, so the filter's own flag would not
  // be enough.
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
    // The close event brings FormCloseFilter to the query and the ending, so they must not run
    // here as well.
    d->widget->close();
    return;
  }
  // A hidden window gets no close event: the query and the end of the loop
  // run here.
  const bool main = platform::Application().MainForm() == this;
  if (main) platform::Application().NoteEnding(true);
  if (!closeQuery()) {
    if (main) platform::Application().NoteEnding(false);
    return;
  }
  if (main) platform::Application().Terminate();
}

namespace {
QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  // Red is the lowest byte: 0x0080FF gives red 255, green 128 and blue 0.
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
}  // namespace

void TForm::SetColor(TColor color) {
  color_ = color;
  QPalette pal = d->widget->palette();
  pal.setColor(QPalette::Window, ToQColor(color));
  d->widget->setPalette(pal);
  // An embedded form is a child widget, and Qt paints the background of those only when asked to.
  d->widget->setAutoFillBackground(true);
  paintMenuBar();
}

void TForm::paintMenuBar() {
  QWidget* bar = d->menuBar.data();
  if (!bar) return;
  if (color_ == clDefault) {
    // An empty palette sets no colours of its own, so the bar goes back to the inherited ones.
    bar->setPalette(QPalette());
    return;
  }
  // The bar on the window's colour, its texts black or white, whichever
  // stands out from it.
  const QColor back = ToQColor(color_);
  // Lightness runs from 0 to 255: a grey of 64 gets white texts, one of 200 black.
  const QColor text = back.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, back);
  pal.setColor(QPalette::Button, back);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    pal.setColor(role, text);
  bar->setPalette(pal);
  bar->setAutoFillBackground(true);
}
