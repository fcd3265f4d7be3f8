// The toolkit's push button as the program's controls use it (inside the
// platform layer only): a focused button is pressed by Return and Enter as
// by Space, wherever it stands (outside a dialog too).
#pragma once

#include <QKeyEvent>
#include <QPushButton>

namespace platform {

class KeyPushButton : public QPushButton {
public:
  using QPushButton::QPushButton;

protected:
  void keyPressEvent(QKeyEvent* e) override {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier &&
        isEnabled()) {
      e->accept();
      animateClick();
      return;
    }
    QPushButton::keyPressEvent(e);
  }
};

}  // namespace platform
