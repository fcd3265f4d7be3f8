// The file-open dialog's filter, its scripted answerer, the pop-up menu's
// scripted choice, files dropped on a form and a form placed inside a panel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_dialogs.h"
#include "platform/gui/gui_menus.h"
#include "platform/gui/gui_winctrls.h"

namespace {

// Drives dialogs, menus, drops and nested forms without a user. A callback stands in for the
// person: it is installed through a free function in `platform`, runs inside `Execute` or `Popup`,
// and its return value decides the outcome. It belongs to no single dialog or menu, so each test
// clears it with `nullptr` at its end. The drop tests send Qt events straight to the form's widget
// and read what its handler received.
TEST(OpenDialog, FilterEntriesAndMasksInAnyCase) {
  const std::vector<TFileFilter> f = PARSEFILEFILTER("Audio|*.MP3;*.wav;|All Files|*.*");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].Name, "Audio");
  EXPECT_EQ(f[0].Masks, (std::vector<std::string>{"*.MP3", "*.wav"}));
  EXPECT_EQ(f[1].Masks, (std::vector<std::string>{"*.*"}));
  // A name whose mask list is empty yields no entry, just as the trailing semicolon after `*.wav`
  // above yields no empty mask.
  EXPECT_TRUE(PARSEFILEFILTER("Nothing|").empty());
  // Each letter becomes a lower and upper pair, so `M` turns into `[mM]`, while the star, the dot
  // and the digit pass through unchanged.
  EXPECT_EQ(ANYCASEMASK("*.Mp3"), "*.[mM][pP]3");
}

TEST(OpenDialog, TheAnswererSeesTheDialogAndChooses) {
  TOpenDialog dialog;
  dialog.InitialDir = "/tmp/";
  dialog.Title = "Pick";
  dialog.Options = ofFileMustExist;
  std::string seen;
  platform::SetOpenDialogAnswerer([&](TOpenDialog& d) {
    seen = d.InitialDir + "|" + d.Title + "|" + std::to_string(d.Options);
    // The callback gets the dialog by reference, so the name written here is what the caller reads
    // after `Execute` returns true.
    d.FileName = "/tmp/a.mp3";
    return true;
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(seen, "/tmp/|Pick|" + std::to_string(int(ofFileMustExist)));
  EXPECT_EQ(dialog.FileName, "/tmp/a.mp3");
  platform::SetOpenDialogAnswerer([](TOpenDialog&) { return false; });
  EXPECT_FALSE(dialog.Execute());
  // The lambda set first captured the local `seen` by reference; no callback may stay installed
  // past the test.
  platform::SetOpenDialogAnswerer(nullptr);
}

TEST(PopupMenu, TheChosenItemIsClickedAndThePointKept) {
  TPopupMenu menu;
  TMenuItem a(&menu), b(&menu);
  menu.Items()->Add(&a);
  menu.Items()->Add(&b);
  int clicked = 0;
  b.OnClick = [&](TObject*) { ++clicked; };
  platform::SetPopupChooser([&](TPopupMenu& m) { return m.Items()->Items(1); });
  menu.Popup(30, 40);
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(menu.PopupPoint().X, 30);
  // A disabled item is not clicked; closing the menu clicks nothing.
  b.SetEnabled(false);
  // The chooser still returns `b`, so only its disabled state keeps the count at 1.
  menu.Popup(1, 1);
  platform::SetPopupChooser([](TPopupMenu&) { return nullptr; });
  menu.Popup(1, 1);
  EXPECT_EQ(clicked, 1);
  platform::SetPopupChooser(nullptr);
}

// Sends the enter event before the drop, the order in which a real drag arrives. `sendEvent`
// delivers synchronously, so `mime` and both events can live on the stack.
void drop(QWidget* w, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &enter);
  QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

TEST(FormDrops, OnlyLocalFilesAndOnlyWhileAllowed) {
  TForm form;
  form.SetBounds(0, 0, 100, 100);
  form.Show();
  std::vector<std::vector<std::string>> drops;
  form.OnDropFiles = [&](TObject*, const std::vector<std::string>& names) {
    drops.push_back(names);
  };
  drop(form.Widget(), {QUrl::fromLocalFile("/tmp/a.mp3")});
  EXPECT_TRUE(drops.empty());
  form.SetAllowDropFiles(true);
  drop(form.Widget(), {QUrl::fromLocalFile("/tmp/a.mp3"), QUrl("http://example.com/b.mp3"),
                       QUrl::fromLocalFile("/tmp/c d.wav")});
  // With no local file in the list the handler is not called at all, which is why one entry is
  // expected below and not a second, empty one.
  drop(form.Widget(), {QUrl("https://example.com/x.mp3")});
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], (std::vector<std::string>{"/tmp/a.mp3", "/tmp/c d.wav"}));
}

TEST(FormInPanel, ABorderlessChildAlignedLikeAControl) {
  TForm window;
  window.SetBounds(0, 0, 300, 200);
  TPanel panel(&window);
  panel.SetParent(&window);
  panel.SetAlign(alClient);
  TForm inner(&panel);
  inner.SetParent(&panel);
  inner.SetAlign(alClient);
  inner.Show();
  EXPECT_FALSE(inner.Widget()->isWindow());
  EXPECT_EQ(inner.Widget()->parentWidget(), panel.Widget());
  // The size passes down two levels: the panel fills the 300 by 200 window, and the inner form
  // fills the panel.
  EXPECT_EQ(inner.Width(), 300);
  EXPECT_EQ(inner.Height(), 200);
  TPanel top(&inner);
  top.SetParent(&inner);
  top.SetHeight(40);
  top.SetAlign(alTop);
  EXPECT_EQ(top.Width(), 300);
  inner.Hide();
  EXPECT_FALSE(inner.Visible());
  inner.Show();
  EXPECT_TRUE(inner.Visible());
}

}  // namespace
