// The program's identity on the desktop, as the started program carries it:
// the application id and window class of its desktop entry, and the window
// icon taken from the icon theme folder beside the bundled files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QWidget>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cvn_start.h"
#include "platform/gui/gui_application.h"
#include "tests/app/program_window.h"

namespace {

using apptest::ProgramWindow;

// The value of a key of the desktop entry the build made.
std::string DesktopKey(const std::string& key) {
  std::ifstream in(std::string(CVN_PORTABLE_SHARE) + "/../applications/" + cvnapp::APPLICATIONID() +
                   ".desktop");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "(no " + key + ")";
}

TEST_F(ProgramWindow, TheWindowCarriesTheDesktopEntrysIdAndIcon) {
  const std::string id = platform::Application().ApplicationId();
  EXPECT_EQ(id, DesktopKey("StartupWMClass"));
  EXPECT_EQ(id, DesktopKey("Icon"));
  // The X11 window class is the application name.
  EXPECT_EQ(QCoreApplication::applicationName().toStdString(), id);
  EXPECT_EQ(platform::Application().WindowIconSizes(), (std::vector<int32_t>{256, 128, 48}));
  // The main window shows the icon: the logo maker's red figure.
  const QImage icon = Window()->windowIcon().pixmap(48, 48).toImage();
  ASSERT_FALSE(icon.isNull());
  int red = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) {
      const QColor c = icon.pixelColor(x, y);
      if (c.alpha() == 255 && c.red() > 200 && c.green() < 40 && c.blue() < 40) ++red;
    }
  EXPECT_GT(red, 48 * 48 / 10);
}

}  // namespace
