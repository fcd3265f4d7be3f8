#include "platform/editor/editor_text.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

#include "platform/gui/gui_controlwidget.h"
#include "platform/gui/gui_connections.h"

namespace {

// The plain text edit that offers every key press to its control first.
class EditorWidget : public QPlainTextEdit {
public:
  std::function<bool(QKeyEvent*)> OnKey;

protected:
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

TTextEditor::TTextEditor(TComponent* owner, QPlainTextEdit* edit)
    : TWinControl(owner, edit, false), edit_(edit) {
  edit_->setFocusPolicy(Qt::StrongFocus);
  static_cast<EditorWidget*>(edit_)->OnKey = [this](QKeyEvent* event) {
    if (!OnKeyDown) return false;
    const uint16_t code = VirtualKeyOf(event->key());
    if (code == 0) return false;
    bool handled = false;
    OnKeyDown(this, code, platform::ModifiersOf(event->modifiers()), handled);
    return handled;
  };
  QObject::connect(edit_, &QPlainTextEdit::textChanged, [this] {
    if (suspended_ == 0 && OnChange) OnChange(this);
  });
}

TTextEditor::~TTextEditor() {
  static_cast<EditorWidget*>(edit_)->OnKey = nullptr;
  platform::DropOwnConnections(edit_);
}

std::string TTextEditor::Text() const { return edit_->toPlainText().toStdString(); }

void TTextEditor::SetText(const std::string& text) {
  edit_->setPlainText(QString::fromStdString(text));
  edit_->document()->setModified(false);
}

bool TTextEditor::Modified() const { return edit_->document()->isModified(); }
void TTextEditor::SetModified(bool on) { edit_->document()->setModified(on); }

void TTextEditor::SetEnabled(bool enabled) { TWinControl::SetEnabled(enabled); }

bool TTextEditor::Focused() const { return edit_->hasFocus(); }

bool TTextEditor::TrySetFocus() {
  if (!CanFocus()) return false;
  SetFocus();
  return true;
}
