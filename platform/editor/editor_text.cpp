/*
 * Wraps a Qt plain text edit as a control of the program's own GUI layer. A key press goes first
 * to the control's OnKeyDown and reaches the edit only when that leaves it unhandled; text changes
 * come back through OnChange unless notifications are suspended. The widget also adjusts its own
 * disabled text colour whenever its palette or enabled state changes.
 */
#include "platform/editor/editor_text.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <cmath>

#include "platform/gui/gui_connections.h"
#include "platform/gui/gui_controlwidget.h"
#include "platform/gui/gui_qtcolor.h"

namespace {


// The plain text edit that offers every key press to its control first.
// Switched off, it shows its text dimmed but readable (4.5 : 1 on its
// ground, with a little to spare for the smoothed edges): the text colour
// moved towards the ground only as far as that allows.
class EditorWidget : public QPlainTextEdit {
public:
  // Returns true when the key is used up; the edit then never sees it.
  std::function<bool(QKeyEvent*)> OnKey;

  // Tries the dimmest colour first, in steps of 0.05 from 0.5 down to 0.05: black on white is
  // tried as grey 128, then 115. If no step has enough contrast, the full text colour stays.
  void keepReadable() {
    QPalette pal = palette();
    const QColor ground = pal.color(QPalette::Disabled, QPalette::Base),
                 ink = pal.color(QPalette::Active, QPalette::Text);
    QColor dim = ink;
    for (int step = 10; step > 0; --step) {
      const double t = step / 20.0;  // from halfway towards the ground back to the text colour
      const QColor c(int(std::lround(ink.red() + (ground.red() - ink.red()) * t)),
                     int(std::lround(ink.green() + (ground.green() - ink.green()) * t)),
                     int(std::lround(ink.blue() + (ground.blue() - ink.blue()) * t)));
      if (platform::ContrastRatio(c, ground) >= 4.7) {
        dim = c;
        break;
      }
    }
    // Ends the recursion: setPalette raises a PaletteChange, which calls this method again through
    // changeEvent, and that second pass finds the colour already set.
    if (pal.color(QPalette::Disabled, QPalette::Text) == dim) return;
    pal.setColor(QPalette::Disabled, QPalette::Text, dim);
    setPalette(pal);
  }

protected:
  void changeEvent(QEvent* event) override {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
      keepReadable();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (OnKey && OnKey(event)) {
      event->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
};

}  // namespace

TTextEditor::TTextEditor(TComponent* owner) : TTextEditor(owner, new EditorWidget) {}

// The edit must be an EditorWidget, as the static casts here and in the destructor rely on it.
TTextEditor::TTextEditor(TComponent* owner, QPlainTextEdit* edit)
    : TWinControl(owner, edit, false), edit_(edit) {
  edit_->setFocusPolicy(Qt::StrongFocus);
  static_cast<EditorWidget*>(edit_)->keepReadable();
  static_cast<EditorWidget*>(edit_)->OnKey = [this](QKeyEvent* event) {
    if (!OnKeyDown) return false;
    const uint16_t code = VirtualKeyOf(event->key());
    // A key without a virtual key code goes straight to the edit, without asking OnKeyDown.
    if (code == 0) return false;
    bool handled = false;
    OnKeyDown(this, code, platform::ModifiersOf(event->modifiers()), handled);
    return handled;
  };
  QObject::connect(edit_, &QPlainTextEdit::textChanged, [this] {
    if (suspended_ == 0 && OnChange) OnChange(this);
  });
}

// Both callbacks capture this, so they are cut before the control's members go.
TTextEditor::~TTextEditor() {
  static_cast<EditorWidget*>(edit_)->OnKey = nullptr;
  platform::DropOwnConnections(edit_);
}

std::string TTextEditor::Text() const { return edit_->toPlainText().toStdString(); }

// Setting the text emits textChanged, so OnChange also runs for changes made by code, and before
// the modified flag is cleared.
void TTextEditor::SetText(const std::string& text) {
  edit_->setPlainText(QString::fromStdString(text));
  edit_->document()->setModified(false);
}

bool TTextEditor::Modified() const { return edit_->document()->isModified(); }
void TTextEditor::SetModified(bool on) { edit_->document()->setModified(on); }

void TTextEditor::SetEnabled(bool enabled) { TWinControl::SetEnabled(enabled); }

bool TTextEditor::Focused() const { return edit_->hasFocus(); }

// True means that focus was requested, not that Focused already holds.
bool TTextEditor::TrySetFocus() {
  if (!CanFocus()) return false;
  SetFocus();
  return true;
}
