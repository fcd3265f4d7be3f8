// Gives a box that the platform layer makes its look (inside the platform
// layer only).
#pragma once

#include <QLocale>

class QWidget;

namespace platform {

// The box takes the colours, the text size and the interface's reading
// direction set for boxes (gui_dialoglook.h).
void DressDialog(QWidget* box);

// While it lives, the toolkit's region settings are those of the interface
// language (the file chooser's dates and kinds of file); the ones before
// return after. For the time a box is up only: the rest of the program
// formats its numbers itself.
class DialogLocaleScope {
public:
  DialogLocaleScope();
  ~DialogLocaleScope();
  DialogLocaleScope(const DialogLocaleScope&) = delete;
  DialogLocaleScope& operator=(const DialogLocaleScope&) = delete;

private:
  QLocale before_;
  bool changed_ = false;
};

}  // namespace platform
