// Standard controls whose state the configuration files keep.
#include "platform/gui/gui_stdctrls.h"

#include <QLineEdit>
#include <QRadioButton>

#include "platform/gui/gui_connections.h"

TCheckBox::TCheckBox(TComponent* owner) : TControl(owner) {}
TCheckBox::~TCheckBox() = default;

// The line edit is made first, so that the private constructor can hand one object to TWinControl
// and keep a typed pointer to it.
TEdit::TEdit(TComponent* owner) : TEdit(owner, new QLineEdit) {}
TEdit::TEdit(TComponent* owner, QLineEdit* edit) : TWinControl(owner, edit, false), edit_(edit) {
  QObject::connect(edit_, &QLineEdit::textChanged, [this](const QString& text) {
    // The copy is refreshed before OnChange, so a handler that reads Text() sees the new text.
    text_ = text.toStdString();
    if (OnChange) OnChange(this);
  });
}
// The lambda captures this, and the widget lives until the base destructor; a signal in between
// would reach members already destroyed.
TEdit::~TEdit() { platform::DropOwnConnections(edit_); }

// text_ is not written here: it follows through textChanged, which setText raises only when the
// text differs.
void TEdit::SetText(const std::string& text) { edit_->setText(QString::fromStdString(text)); }

TMemo::TMemo(TComponent* owner) : TControl(owner) {}
TMemo::~TMemo() = default;

// ------------------------------------------------------------ TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TRadioButton(owner, new QRadioButton) {}
TRadioButton::TRadioButton(TComponent* owner, QRadioButton* button)
    : TWinControl(owner, button, false), button_(button) {
  // toggled also reports changes made by the program, whereas clicked does not come from
  // setChecked.
  QObject::connect(button_, &QRadioButton::toggled, [this](bool) {
    if (OnChange) OnChange(this);
  });
  QObject::connect(button_, &QRadioButton::clicked, [this](bool) {
    if (OnClick) OnClick(this);
  });
}
TRadioButton::~TRadioButton() { platform::DropOwnConnections(button_); }

std::string TRadioButton::Caption() const { return button_->text().toStdString(); }
void TRadioButton::SetCaption(const std::string& caption) {
  button_->setText(QString::fromStdString(caption));
}
bool TRadioButton::Checked() const { return button_->isChecked(); }

void TRadioButton::SetChecked(bool on) {
  if (on == button_->isChecked()) return;
  if (on) {
    button_->setChecked(true);
    return;
  }
  // The toolkit keeps an exclusive button on; off is set outside the group.
  button_->setAutoExclusive(false);
  button_->setChecked(false);
  button_->setAutoExclusive(true);
}

// The toolkit ignores click() on a disabled button, so OnClick does not run then.
void TRadioButton::Click() { button_->click(); }

