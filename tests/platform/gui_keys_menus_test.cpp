// The program's key hooks, the menu bar and the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_graphics.h"
#include "platform/gui/gui_input.h"
#include "platform/gui/gui_menus.h"
#include "platform/gui/gui_winctrls.h"

namespace {

TEST(GuiKeyHooks, TakenKeysNeverReachTheFocusedControl) {
  TForm form;
  auto* edit = new QLineEdit(form.Widget());
  form.SetBounds(0, 0, 300, 200);
  form.Widget()->show();
  QApplication::setActiveWindow(form.Widget());
  edit->setFocus();
  std::vector<std::string> seen;
  // Both hooks capture the local list by reference, so they have to be removed before this test
  // returns. A key press runs the first hook and then, if the key is still there, the second.
  platform::Application().SetKeyHooks(
      [&](uint16_t& key, TShiftState) {
        seen.push_back("down" + std::to_string(key));
        // Setting the key to 0 takes it: for A neither the shortcut hook nor the edit hears of it,
        // so the log has "down65" with no "shortcut65" after it.
        if (key == 'A') key = 0;
      },
      [&](uint16_t key, TShiftState shift, bool& handled) {
        seen.push_back("shortcut" + std::to_string(key) + ((shift & ssCtrl) ? "c" : ""));
        // A handled shortcut stops at this hook. Ctrl+B is logged by both hooks, with "c" for
        // Ctrl, and leaves no text in the edit.
        handled = key == 'B';
      });
  QTest::keyClick(edit, Qt::Key_A);
  QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_C);
  EXPECT_EQ(edit->text().toStdString(), "c");
  EXPECT_EQ(seen, (std::vector<std::string>{"down65", "down66", "shortcut66c", "down67",
                                            "shortcut67"}));
  // A space held down: the repeats reach no hook.
  seen.clear();
  QTest::keyPress(edit, Qt::Key_Space);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(edit, &repeat);
  QTest::keyRelease(edit, Qt::Key_Space);
  // One press, one repeat and one release leave a single pair in the log. The edit did get both
  // the press and the repeat, as the two spaces in the last expectation show.
  EXPECT_EQ(seen, (std::vector<std::string>{"down32", "shortcut32"}));
  // Without hooks the A that was taken before is typed again.
  platform::Application().SetKeyHooks(nullptr, nullptr);
  QTest::keyClick(edit, Qt::Key_A);
  EXPECT_EQ(edit->text().toStdString(), "c  a");
}

TEST(GuiMenus, BarAboveTheAlignedControlsAndClicks) {
  TForm form;
  form.SetBounds(0, 0, 400, 300);
  TControl* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetAlign(alClient);
  TMainMenu menu(&form);
  auto* file = new TMenuItem(&menu);
  file->SetCaption("File");
  auto* quit = new TMenuItem(&menu);
  quit->SetCaption("Quit");
  int clicks = 0;
  // The sum grows when the sender is the item itself, so a click reported for another object would
  // leave the count too low.
  quit->OnClick = [&](TObject* sender) { clicks += sender == quit; };
  file->Add(quit);
  menu.Items()->Add(file);
  menu.Attach(&form);
  EXPECT_GT(form.ClientTop(), 0);
  EXPECT_EQ(panel->Top(), form.ClientTop());
  // The client-aligned panel gets what the bar leaves of the 300 pixels: a bar 20 high would give
  // Top 20 and Height 280.
  EXPECT_EQ(panel->Height(), 300 - form.ClientTop());
  quit->Click();
  // The second click falls on a disabled item and must not run the handler, which keeps the count
  // at 1.
  quit->SetEnabled(false);
  quit->Click();
  EXPECT_EQ(clicks, 1);
  quit->SetChecked(true);
  EXPECT_TRUE(quit->Checked());
  EXPECT_EQ(menu.Items()->Count(), 1);
  EXPECT_EQ(file->Items(0), quit);
  // The menu holds one item, at index 0. An index past the end gives null rather than a failure.
  EXPECT_EQ(file->Items(1), nullptr);
}

// Captions in a script with taller letters (Japanese here): the bar grows
// to their height and shows every item on the bar, and the aligned controls
// move below it. A bar kept at the height of the Latin captions puts the
// items away under its extension button.
TEST(GuiMenus, TheBarFitsCaptionsOfTallerLetters) {
  TForm form;
  form.SetBounds(0, 0, 600, 300);
  TControl* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetAlign(alClient);
  TMainMenu menu(&form);
  std::vector<TMenuItem*> items;
  for (const char* caption : {"File", "Courses", "Help "}) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(caption);
    auto* sub = new TMenuItem(&menu);
    sub->SetCaption("Quit");
    item->Add(sub);
    menu.Items()->Add(item);
    items.push_back(item);
  }
  menu.Attach(&form);
  form.Show();
  QApplication::processEvents();
  // Read after the events have run, so that this is the height of a bar already laid out with the
  // Latin captions.
  const int32_t latin = form.ClientTop();
  const char* const japanese[] = {"\u30D5\u30A1\u30A4\u30EB", "\u30B3\u30FC\u30B9", "\u30D8\u30EB\u30D7 "};
  for (size_t i = 0; i < items.size(); ++i) items[i]->SetCaption(japanese[i]);
  // The captions change on items that are already attached. One call after the last of them has
  // the bar measured again.
  menu.CaptionsChanged();
  QApplication::processEvents();
  auto* bar = form.Widget()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  // Not strictly greater: how much taller the letters are depends on the fonts of the machine.
  EXPECT_GE(form.ClientTop(), latin);
  EXPECT_EQ(bar->height(), form.ClientTop());
  for (QAction* action : bar->actions()) {
    const QRect r = bar->actionGeometry(action);
    EXPECT_FALSE(r.isEmpty()) << action->text().toStdString() << " is not on the bar";
    EXPECT_TRUE(bar->rect().contains(r)) << action->text().toStdString() << " is cut by the bar's edge";
  }
  EXPECT_EQ(panel->Top(), form.ClientTop());
  EXPECT_EQ(panel->Height(), 300 - form.ClientTop());
}

TEST(GuiMenus, ClientAreaGrabLeavesTheMenuBarOut) {
  TForm form;
  form.SetBounds(0, 0, 200, 150);
  // Green is the middle byte both in TColor and in QRgb, so the same number can be compared below
  // without swapping red and blue.
  form.SetColor(0x00FF00);
  TMainMenu menu(&form);
  auto* file = new TMenuItem(&menu);
  file->SetCaption("File");
  menu.Items()->Add(file);
  menu.Attach(&form);
  form.Show();
  QApplication::processEvents();
  TBitmap shot;
  form.GrabClient(shot);
  ASSERT_GT(form.ClientTop(), 0);
  EXPECT_EQ(shot.Width(), 200);
  EXPECT_EQ(shot.Height(), 150 - form.ClientTop());
  // The first row is the window's own background, not the bar.
  EXPECT_EQ(shot.Image().pixel(0, 0) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(shot.Image().pixel(199, shot.Height() - 1) & 0xFFFFFF, 0x00FF00u);
}

TEST(GuiClipboard, PlainTextRoundTrip) {
  // The angle brackets would be lost or changed if the text were taken for markup on the way.
  platform::SetClipboardText("a<b>");
  EXPECT_EQ(platform::ClipboardText(), "a<b>");
}

}  // namespace
