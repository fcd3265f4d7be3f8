// Standard controls whose state the configuration files keep.
#include "platform/gui/gui_stdctrls.h"

#include <QLineEdit>

TCheckBox::TCheckBox(TComponent* owner) : TControl(owner) {}
TCheckBox::~TCheckBox() = default;

TEdit::TEdit(TComponent* owner) : TEdit(owner, new QLineEdit) {}
TEdit::TEdit(TComponent* owner, QLineEdit* edit) : TWinControl(owner, edit, false), edit_(edit) {
  QObject::connect(edit_, &QLineEdit::textChanged, [this](const QString& text) {
    text_ = text.toStdString();
    if (OnChange) OnChange(this);
  });
}
TEdit::~TEdit() { edit_->disconnect(); }

void TEdit::SetText(const std::string& text) { edit_->setText(QString::fromStdString(text)); }

TMemo::TMemo(TComponent* owner) : TControl(owner) {}
TMemo::~TMemo() = default;
