#include "platform/gui/gui_pushbutton.h"

#include <algorithm>

#include <QPushButton>
#include <QStyle>

#include "platform/gui/gui_connections.h"
#include "platform/gui/gui_pushbutton_qt.h"

TButton::TButton(TComponent* owner) : TButton(owner, new platform::KeyPushButton) {}

TButton::TButton(TComponent* owner, QPushButton* button)
    : TWinControl(owner, button, false), button_(button) {
  QObject::connect(button_, &QPushButton::clicked, [this]() {
    if (OnClick) OnClick(this);
  });
}

TButton::~TButton() { platform::DropOwnConnections(button_); }

std::string TButton::Caption() const { return button_->text().toStdString(); }
void TButton::SetCaption(const std::string& caption) {
  button_->setText(QString::fromStdString(caption));
  fitCaption();
}

// The caption measured in the button's own font (fallback fonts
// included), with the style's margins and frame on both sides; without the
// style's least width of a dialog's button, so that a short caption keeps
// the size the layout gave it.
int32_t TButton::CaptionWidth() const {
  if (button_->text().isEmpty()) return 0;
  const QStyle* style = button_->style();
  const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button_);
  const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button_);
  return button_->fontMetrics().horizontalAdvance(button_->text()) + 2 * (margin + frame) + 2;
}

int32_t TButton::CaptionHeight() const {
  if (button_->text().isEmpty()) return 0;
  const int frame = button_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button_);
  return button_->fontMetrics().height() + 2 * frame + 4;
}

void TButton::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (Align() != alNone) {
    TWinControl::SetBounds(left, top, width, height);
    return;
  }
  askedWidth_ = width;
  askedHeight_ = height;
  TWinControl::SetBounds(left, top, std::max(width, CaptionWidth()), std::max(height, CaptionHeight()));
}

void TButton::SetFontSize(int32_t points) {
  TWinControl::SetFontSize(points);
  fitCaption();
}

void TButton::fitCaption() {
  if (Align() != alNone || askedWidth_ < 0) return;
  TWinControl::SetBounds(Left(), Top(), std::max(askedWidth_, CaptionWidth()),
                         std::max(askedHeight_, CaptionHeight()));
}
