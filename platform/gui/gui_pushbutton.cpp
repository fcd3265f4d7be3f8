#include "platform/gui/gui_pushbutton.h"

#include <QPushButton>

TButton::TButton(TComponent* owner) : TButton(owner, new QPushButton) {}

TButton::TButton(TComponent* owner, QPushButton* button)
    : TWinControl(owner, button, false), button_(button) {
  QObject::connect(button_, &QPushButton::clicked, [this]() {
    if (OnClick) OnClick(this);
  });
}

TButton::~TButton() { button_->disconnect(); }

std::string TButton::Caption() const { return button_->text().toStdString(); }
void TButton::SetCaption(const std::string& caption) {
  button_->setText(QString::fromStdString(caption));
}
