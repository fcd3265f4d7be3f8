/*
 * Keeps menus as a tree of items that exists apart from Qt's widgets and turns it into Qt actions
 * when a menu is attached to a form or popped up. Building walks the tree downwards, and each
 * setter then passes its change on to the item's current action, if it has one. A chosen action
 * comes back through Click to the item's OnClick.
 */
#include "platform/gui/gui_menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>

#include "platform/gui/gui_controls.h"

// The action belongs to Qt and the pointer turns null when Qt deletes it, whereas a submenu is
// owned by its item.
struct TMenuItem::Impl {
  QPointer<QAction> action;
  std::unique_ptr<QMenu> menu;
};

struct TMainMenu::Impl {
  QPointer<QMenuBar> bar;
};

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), d(std::make_unique<Impl>()) {}

// Unlinks both ways, so that neither the parent nor the children keep a pointer to this item. The
// children are not deleted here.
TMenuItem::~TMenuItem() {
  if (parent_) {
    auto& siblings = parent_->items_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  for (TMenuItem* child : items_) child->parent_ = nullptr;
}

void TMenuItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  sync();
}

void TMenuItem::SetEnabled(bool enabled) {
  enabled_ = enabled;
  sync();
}

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  sync();
}

void TMenuItem::Add(TMenuItem* item) {
  // An item has one parent at most; adding it a second time does nothing.
  if (!item || item->parent_) return;
  item->parent_ = this;
  items_.push_back(item);
}

TMenuItem* TMenuItem::Items(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

void TMenuItem::Click() {
  // The test is needed here too, because a popup chooser's item is clicked without passing through
  // a Qt action.
  if (enabled_ && OnClick) OnClick(this);
}

void TMenuItem::sync() {
  if (!d->action) return;
  if (caption_ != "-") d->action->setText(QString::fromStdString(caption_));
  d->action->setEnabled(enabled_);
  // Qt ignores setChecked on an action that is not checkable, so this comes first. Once checkable,
  // an action stays so, and a later uncheck still takes effect.
  d->action->setCheckable(checked_ || d->action->isCheckable());
  d->action->setChecked(checked_);
}

// Puts the item into menu when one is given, otherwise into bar; one of them must be non-null.
// Children always get their parent's new submenu.
void TMenuItem::build(QMenuBar* bar, QMenu* menu) {
  const QString text = QString::fromStdString(caption_);
  if (caption_ == "-") {
    d->action = menu ? menu->addSeparator() : bar->addSeparator();
  } else if (!items_.empty()) {
    d->menu = std::make_unique<QMenu>(text);
    for (TMenuItem* child : items_) child->build(bar, d->menu.get());
    d->action = menu ? menu->addMenu(d->menu.get()) : bar->addMenu(d->menu.get());
  } else {
    d->action = menu ? menu->addAction(text) : bar->addAction(text);
    QObject::connect(d->action.data(), &QAction::triggered, [this] { Click(); });
  }
  sync();
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), d(std::make_unique<Impl>()) {}

// The bar is the window's child: it goes with the window, or here.
TMainMenu::~TMainMenu() { delete d->bar.data(); }

void TMainMenu::Attach(TForm* form) {
  // The old bar goes before the items are built again; a null form only detaches.
  delete d->bar.data();
  form_ = form;
  if (!form) return;
  d->bar = new QMenuBar();
  d->bar->setNativeMenuBar(false);
  for (TMenuItem* item : root_.items_) item->build(d->bar.data(), nullptr);
  form->SetMenuBar(d->bar.data());
}

void TMainMenu::CaptionsChanged() {
  // The bar may already have gone with its window, which leaves its pointer null.
  if (form_ && d->bar) form_->MenuBarChanged();
}

// ------------------------------------------------------------ pop-up menu

namespace {
std::function<TMenuItem*(TPopupMenu&)>& popupChooser() {
  static std::function<TMenuItem*(TPopupMenu&)> chooser;
  return chooser;
}
}  // namespace

void platform::SetPopupChooser(std::function<TMenuItem*(TPopupMenu& menu)> chooser) {
  popupChooser() = std::move(chooser);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner) {}
TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int32_t x, int32_t y) {
  point_ = {x, y};
  // A chooser replaces the menu on screen: its item is clicked at once, and null means that
  // nothing was chosen.
  if (popupChooser()) {
    if (TMenuItem* item = popupChooser()(*this)) item->Click();
    return;
  }
  QMenu menu;
  for (TMenuItem* item : root_.items_) item->build(nullptr, &menu);
  // The items click themselves through their actions' triggered signal.
  menu.exec(QPoint(x, y));
  // The menu lives only for this call, so its top-level items let go of their actions.
  for (TMenuItem* item : root_.items_) item->d->action.clear();
}
