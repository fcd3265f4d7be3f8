// The toolkit's own words in the interface language (the translation files
// it ships, chosen by the program's language codes) and the look of the
// boxes: the theme's colours, the interface's text size and, in a
// right-to-left language, the layout from the right; the file chooser with
// them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>

#include <string>

#include "platform/gui/gui_dialoglook.h"
#include "platform/gui/gui_dialogs.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_textdirection.h"
#include "platform/gui/gui_toolkitlanguage.h"

namespace {

QString fileDialogWord(const char* english) {
  return QCoreApplication::translate("QFileDialog", english);
}

// The language, the colours and the size of boxes as a test found them.
class BoxLook : public ::testing::Test {
protected:
  void TearDown() override {
    platform::SetToolkitLanguage("");
    platform::SetRightToLeftInterface(false);
    platform::ResetDialogColors();
    platform::SetDialogFontSize(0);
  }
  static platform::TDialogColors Dark() {
    platform::TDialogColors c;
    c.Ground = 0x404040;
    c.Text = 0xFFFFFF;
    c.FieldGround = 0x4B4B4B;
    c.FieldText = 0xFFFFFF;
    c.ButtonGround = 0x575757;
    c.ButtonText = 0xFFFFFF;
    c.SelectedGround = 0xFF0000;  // blue, as the program writes colours
    c.SelectedText = 0xFFFFFF;
    c.OffText = 0xABABAB;
    return c;
  }
};

TEST_F(BoxLook, TheProgramsLanguageCodesNameTheToolkitsFiles) {
  const struct {
    const char* code;
    const char* file;
  } cases[] = {{"de", "qtbase_de"},
               {"it", "qtbase_it"},
               {"ja", "qtbase_ja"},
               {"ar", "qtbase_ar"},
               {"he", "qtbase_he"},
               {"pt", "qtbase_pt_BR"},
               {"z1", "qtbase_zh_CN"},
               {"z2", "qtbase_zh_TW"},
               {"ko", "qtbase_ko"},
               {"en", ""},
               {"ro", ""},
               {"", ""},
               {"xx", ""}};
  for (const auto& c : cases) EXPECT_EQ(platform::ToolkitTranslationName(c.code), c.file) << c.code;
  EXPECT_EQ(platform::ToolkitLocaleName("z2"), "zh_TW");
  EXPECT_EQ(platform::ToolkitLocaleName("ro"), "ro");
  EXPECT_EQ(platform::ToolkitLocaleName("en"), "");
}

// Each interface language but English and Romanian has the toolkit's
// words; a switch takes the new language's, and English or Romanian give
// the toolkit's English again.
TEST_F(BoxLook, TheToolkitsOwnWordsFollowTheLanguage) {
  ASSERT_EQ(fileDialogWord("Look in:"), "Look in:");
  for (const char* code :
       {"it", "de", "es", "fr", "nl", "pt", "ru", "ja", "z1", "z2", "ko", "tr", "ar", "he"}) {
    platform::SetToolkitLanguage(code);
    EXPECT_EQ(platform::ToolkitLanguage(), code);
    EXPECT_TRUE(platform::ToolkitLanguageLoaded()) << code << ": its translation file was not read";
    EXPECT_NE(fileDialogWord("Look in:"), "Look in:") << code;
    EXPECT_NE(fileDialogWord("Files of type:"), "Files of type:") << code;
  }
  platform::SetToolkitLanguage("de");
  EXPECT_EQ(fileDialogWord("Look in:").toStdString(), "Suchen in:");
  for (const char* code : {"ro", "en", ""}) {
    platform::SetToolkitLanguage("de");
    platform::SetToolkitLanguage(code);
    EXPECT_FALSE(platform::ToolkitLanguageLoaded()) << code;
    EXPECT_EQ(fileDialogWord("Look in:"), "Look in:") << code;
  }
}

// A box made while colours and a size are set takes them on its text;
// after a reset a new box has the toolkit's own again.
TEST_F(BoxLook, AMessageBoxTakesTheColoursAndTheSize) {
  const auto label = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w))
        for (QLabel* l : box->findChildren<QLabel*>())
          if (l->text() == "Proceed?") return l;
    return static_cast<QLabel*>(nullptr);
  };
  const int ownSize = QApplication::font().pointSize();
  const QColor ownGround = QApplication::palette().color(QPalette::Window);
  platform::SetDialogColors(Dark());
  platform::SetDialogFontSize(ownSize + 6);
  {
    TMessageDialog dialog("Proceed?", mtConfirmation, TMsgDlgButtons{mbYes | mbNo});
    QLabel* text = label();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->palette().color(QPalette::Window).name().toStdString(), "#404040");
    EXPECT_EQ(text->palette().color(QPalette::WindowText).name().toStdString(), "#ffffff");
    EXPECT_EQ(text->font().pointSize(), ownSize + 6);
    for (QAbstractButton* b : text->window()->findChildren<QAbstractButton*>()) {
      EXPECT_EQ(b->palette().color(QPalette::Button).name().toStdString(), "#575757");
      EXPECT_EQ(b->font().pointSize(), ownSize + 6);
    }
  }
  platform::ResetDialogColors();
  platform::SetDialogFontSize(0);
  TMessageDialog dialog("Proceed?", mtConfirmation, TMsgDlgButtons{mbYes | mbNo});
  QLabel* text = label();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->palette().color(QPalette::Window), ownGround);
  EXPECT_EQ(text->font().pointSize(), ownSize);
}

// The file chooser in Arabic: the toolkit's Arabic words, laid out from
// the right, in the colours and the size set for boxes.
TEST_F(BoxLook, TheFileChooserSpeaksTheLanguageAndTakesTheLook) {
  platform::SetToolkitLanguage("ar");
  platform::SetRightToLeftInterface(true);
  platform::SetDialogColors(Dark());
  const int size = QApplication::font().pointSize() + 4;
  platform::SetDialogFontSize(size);
  bool seen = false;
  QTimer::singleShot(200, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr) << "no file chooser shows";
    seen = true;
    EXPECT_EQ(chooser->layoutDirection(), Qt::RightToLeft);
    auto* name = chooser->findChild<QLabel*>("fileNameLabel");
    ASSERT_NE(name, nullptr);
    EXPECT_NE(name->text(), "File &name:");
    EXPECT_EQ(name->font().pointSize(), size);
    EXPECT_EQ(name->palette().color(QPalette::WindowText).name().toStdString(), "#ffffff");
    if (QWidget* field = name->buddy()) {
      EXPECT_GT(name->x(), field->x()) << "the label stands right of its field";
    }
    for (QTreeView* list : chooser->findChildren<QTreeView*>())
      EXPECT_EQ(list->palette().color(QPalette::Base).name().toStdString(), "#4b4b4b");
    chooser->reject();
  });
  TOpenDialog dialog;
  dialog.InitialDir = "/tmp";
  dialog.Filter = "Audio|*.mp3|All|*.*";
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(seen);
}

}  // namespace
