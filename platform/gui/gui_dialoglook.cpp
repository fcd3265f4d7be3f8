/*
 * Stores one set of box colours and one text size for the whole program and puts them on boxes.
 * The setters change only the stored look; DressDialog reads it, so it has to be set before a box
 * is dressed. A dressed box also gets an event filter that dresses it again at each show, with the
 * look stored by then. DialogLocaleScope works apart from this and swaps Qt's default locale for
 * as long as it lives.
 */
#include "platform/gui/gui_dialoglook.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <optional>
#include <vector>

#include "platform/gui/gui_dialoglook_qt.h"
#include "platform/gui/gui_qtcolor.h"
#include "platform/gui/gui_textdirection.h"
#include "platform/gui/gui_toolkitlanguage.h"

namespace platform {

namespace {
struct DialogLook {
  std::optional<TDialogColors> colors;
  int32_t points = 0;
};
DialogLook& look() {
  static DialogLook l;
  return l;
}

// Starts from the palette passed in, so roles not set here keep its colours. Only the disabled
// group takes OffText for its texts.
QPalette paletteOf(const TDialogColors& c, QPalette pal) {
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = group == QPalette::Disabled;
    const auto set = [&](QPalette::ColorRole role, uint32_t colour) {
      pal.setColor(group, role, QtColor(colour));
    };
    set(QPalette::Window, c.Ground);
    set(QPalette::WindowText, off ? c.OffText : c.Text);
    set(QPalette::Base, c.FieldGround);
    set(QPalette::AlternateBase, c.FieldGround);
    set(QPalette::Text, off ? c.OffText : c.FieldText);
    set(QPalette::PlaceholderText, c.OffText);
    set(QPalette::Button, c.ButtonGround);
    set(QPalette::ButtonText, off ? c.OffText : c.ButtonText);
    set(QPalette::Highlight, c.SelectedGround);
    set(QPalette::HighlightedText, off ? c.OffText : c.SelectedText);
    set(QPalette::ToolTipBase, c.FieldGround);
    set(QPalette::ToolTipText, c.FieldText);
    set(QPalette::BrightText, c.Text);
    // The frames and bevels of buttons and fields, drawn from these.
    const QColor ground = QtColor(c.ButtonGround);
    // The factors are percentages of brightness: a grey of 130 becomes about 195 with lighter(150)
    // and about 100 with darker(130).
    pal.setColor(group, QPalette::Light, ground.lighter(150));
    pal.setColor(group, QPalette::Midlight, ground.lighter(125));
    pal.setColor(group, QPalette::Mid, ground.darker(130));
    pal.setColor(group, QPalette::Dark, ground.darker(160));
    pal.setColor(group, QPalette::Shadow, ground.darker(250));
  }
  return pal;
}
}  // namespace

void SetDialogColors(const TDialogColors& colors) { look().colors = colors; }
void ResetDialogColors() { look().colors.reset(); }
bool DialogColorsSet() { return look().colors.has_value(); }

void SetDialogFontSize(int32_t points) { look().points = points > 0 ? points : 0; }
int32_t DialogFontSize() { return look().points; }

namespace {
// The colours and the size on the box and on every widget in it: while the
// application has a style sheet, a widget's palette and font do not pass to
// its children by themselves.
void dressTree(QWidget* box) {
  const DialogLook& l = look();
  // findChildren leaves out the box itself, so it is put in first.
  std::vector<QWidget*> widgets{box};
  for (QWidget* w : box->findChildren<QWidget*>()) widgets.push_back(w);
  const std::optional<QPalette> pal =
      l.colors ? std::optional<QPalette>(paletteOf(*l.colors, QApplication::palette(box)))
               : std::nullopt;
  for (QWidget* w : widgets) {
    if (pal && w->palette() != *pal) w->setPalette(*pal);
    if (l.points > 0 && w->font().pointSize() != l.points) {
      QFont font = w->font();
      font.setPointSize(l.points);
      w->setFont(font);
    }
  }
  if (pal) box->setAutoFillBackground(true);
}

// Dresses again what the box made of its own since (when it shows).
class DressOnShow : public QObject {
public:
  // The box is the filter's parent and deletes it.
  explicit DressOnShow(QWidget* box) : QObject(box) { box->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == parent())
      dressTree(static_cast<QWidget*>(watched));
    return false;
  }
};
}  // namespace

void DressDialog(QWidget* box) {
  if (!box) return;
  box->setLayoutDirection(RightToLeftInterface() ? Qt::RightToLeft : Qt::LeftToRight);
  const DialogLook& l = look();
  // With neither colours nor a size set, the box gets its reading direction only and no filter.
  if (!l.colors && l.points <= 0) return;
  dressTree(box);
  new DressOnShow(box);
}

// before_ is already built here and holds the default locale of that moment. An empty name leaves
// the default alone, and changed_ then keeps the destructor from touching it.
DialogLocaleScope::DialogLocaleScope() {
  const std::string name = ToolkitLocaleName(ToolkitLanguage());
  if (name.empty()) return;
  QLocale::setDefault(QLocale(QString::fromStdString(name)));
  changed_ = true;
}

DialogLocaleScope::~DialogLocaleScope() {
  if (changed_) QLocale::setDefault(before_);
}

}  // namespace platform
