// A damaged "user.sync", module or translations file in the whole window:
// the user is told once, naming the file; the damaged bytes are kept beside
// it; what the user changes afterwards is written as usual and is there
// after a restart, which tells nothing more.
#include <gtest/gtest.h>

#include <QTest>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "eartraining/cvn_zqkt.h"
#include "eartraining/zqkt_admin.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "home/cvn_home_settings.h"
#include "home/cvn_translator.h"
#include "platform/editor/editor_text.h"
#include "ui/cvn_classes.h"
#include "platform/gui/gui_screen.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_main.h"
#include "shell/cvn_userdata.h"
#include "speedtraining/cvn_kxv.h"
#include "speedtraining/kxv_admin.h"
#include "ui/cvn_hv.h"
#include "tests/app/program_window.h"

namespace {

using apptest::ProgramWindow;

// 4 KiB of garbage after the start of a root, as a file cut and overwritten.
std::string Garbage(const std::string& root) {
  std::string bytes = "<" + root + "><";
  for (int i = 0; i < 4096; ++i) bytes += char((i * 37 + 11) % 256);
  return bytes;
}

class DamagedFiles : public ProgramWindow {
protected:
  std::string InitialConfig() const override {
    return "<config><users active=\"u7\"><u7></u7></users></config>";
  }
  void SetUp() override {
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      told.push_back(d.Text());
      return int32_t(mrOk);
    });
    ProgramWindow::SetUp();
  }
  void TearDown() override {
    ProgramWindow::TearDown();
    platform::SetDialogAnswerer(nullptr);
  }
  size_t Told(const std::string& part) const {
    size_t n = 0;
    for (const std::string& t : told) n += t.find(part) != std::string::npos;
    return n;
  }
  std::string User() const { return data + "users/u7/"; }
  // The program ended, the file damaged, the program started again.
  void DamageAndStart(const std::string& relative, const std::string& root) {
    Stop();
    std::ofstream(User() + relative, std::ios::binary | std::ios::trunc) << Garbage(root);
    told.clear();
    Start();
  }
  // The damaged bytes of the file, kept beside it: one copy.
  void ExpectKeptAside(const std::string& relative, const std::string& root) {
    const std::vector<std::string> copies = MAKEFILELIST(
        EXTRACTFILEPATH_W(User() + relative), "", EXTRACTFILENAME_W(relative) + ".*.damaged", 0, 0);
    ASSERT_EQ(copies.size(), 1u) << relative;
    EXPECT_EQ(cvntest::ReadBytes(copies[0]), Garbage(root)) << relative;
    EXPECT_FALSE(TXmlFile::CREATEFROMFILE<TXmlFile>(User() + relative, false)->LoadFailed)
        << relative << " is written again";
  }
  std::string Log() const { return cvntest::ReadBytes(data + "logs/debug_logs.txt"); }

  std::vector<std::string> told;
};

TEST_F(DamagedFiles, ADamagedUserSyncIsToldOnceAndTheNextChangeIsKept) {
  DamageAndStart("user.sync", "user");
  EXPECT_TRUE(WaitFor([this] { return Told("user.sync could not be read") == 1; }, 5000))
      << "nothing was told";
  EXPECT_EQ(Told("starts from its defaults"), 1u);
  ExpectKeptAside("user.sync", "user");
  // A colour scheme chosen on Settings.
  Click(MenuRow(miSettings));
  auto* settings = dynamic_cast<TCvnHomeSettings*>(Home()->PAGE(miSettings));
  ASSERT_TRUE(settings && settings->Showing());
  ClickLink(settings->FHV, "cmd:color_scheme=3");
  ASSERT_EQ(CVNADMIN->FUserSync->GETCOLORSCHEME(), TColorScheme(3));
  told.clear();
  Restart();
  EXPECT_EQ(CVNADMIN->FUserSync->GETCOLORSCHEME(), TColorScheme(3)) << "the colour scheme is lost";
  Settle(1500);
  EXPECT_TRUE(told.empty()) << (told.empty() ? "" : told[0]);
  EXPECT_EQ(Log().find("Not saved, the file could not be read"), std::string::npos);
}

TEST_F(DamagedFiles, ADamagedModuleFileOfATabOpenAtTheStartIsToldOnceAndWrittenAgain) {
  ASSERT_NE(OpenCourse<TCvnKXV>(1), nullptr);
  ASSERT_NE(KXVADMIN, nullptr);
  KXVADMIN->SETAXEVIEW(1);
  // The tab opens again at the start, with its file damaged.
  DamageAndStart("courses/kxvadmin.sync", "app_data_sync");
  EXPECT_TRUE(WaitFor([this] { return Told("kxvadmin.sync could not be read") == 1; }, 5000))
      << "nothing was told";
  ExpectKeptAside("courses/kxvadmin.sync", "app_data_sync");
  ASSERT_NE(KXVADMIN, nullptr);
  EXPECT_EQ(KXVADMIN->GETAXEVIEW(), 0) << "a file that was not read starts from its defaults";
  KXVADMIN->SETAXEVIEW(2);
  told.clear();
  Restart();
  ASSERT_NE(KXVADMIN, nullptr);
  EXPECT_EQ(KXVADMIN->GETAXEVIEW(), 2) << "the change made after the damage is lost";
  Settle(1500);
  EXPECT_TRUE(told.empty()) << (told.empty() ? "" : told[0]);
}

// The user's translations, damaged: told at the start, kept aside, and a
// translation made afterwards in the translation editor is on disk after a
// restart; no hourly copy holds the damaged bytes.
TEST_F(DamagedFiles, ADamagedTranslationsFileIsToldOnceAndTheNextTranslationIsKept) {
  const std::string relative = "translations/translations_eng.sync";
  FORCEDIRECTORIES_W(User() + "translations");
  DamageAndStart(relative, "translations_eng");
  EXPECT_TRUE(WaitFor([this] { return Told("translations_eng.sync could not be read") == 1; }, 5000))
      << "nothing was told";
  ExpectKeptAside(relative, "translations_eng");

  const auto openTranslator = [&]() -> TCvnTtranslator* {
    // From the home tab (a restart shows the tab that was active).
    Key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return Home()->Showing(); }));
    Click(MenuRow(miSettings));
    auto* settings = dynamic_cast<TCvnHomeSettings*>(Home()->PAGE(miSettings));
    EXPECT_TRUE(settings && settings->Showing());
    if (!settings) return nullptr;
    ClickLink(settings->FHV, "cmd:translator");
    TCvnTtranslator* tr = nullptr;
    EXPECT_TRUE(WaitFor([&] {
      tr = Page<TCvnTtranslator>();
      return tr && tr->Showing();
    }));
    Settle(300);
    return tr;
  };
  TCvnTtranslator* tr = openTranslator();
  ASSERT_NE(tr, nullptr);
  // The program's own texts, their first string, translated and marked OK.
  Click(Row(tr->DGModules, 4));
  ASSERT_GT(tr->DGStrings->RowCount(), 1);
  Click(Row(tr->DGStrings, 1));
  Click(CentreOf(tr->SETranslation));
  QTest::keyClick(tr->SETranslation->Widget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(tr->SETranslation->Widget(), "Mein Text");
  Key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_NE(cvntest::ReadBytes(User() + relative).find("Mein Text"), std::string::npos)
      << "the translation is not on disk";

  told.clear();
  Restart();
  Settle(1500);
  EXPECT_TRUE(told.empty()) << (told.empty() ? "" : told[0]);
  tr = openTranslator();
  ASSERT_NE(tr, nullptr);
  Click(Row(tr->DGModules, 4));
  Click(Row(tr->DGStrings, 1));
  EXPECT_EQ(tr->SETranslation->Text(), "Mein Text") << "the translation was not kept";
  EXPECT_EQ(Log().find("Not saved, the file could not be read"), std::string::npos);
  // The hourly copies of the file all read.
  const std::vector<std::string> copies =
      MAKEFILELIST(data + "backup/", "", "translations_eng.sync", 10, 0);
  EXPECT_FALSE(copies.empty());
  for (const std::string& copy : copies)
    EXPECT_FALSE(TXmlFile::CREATEFROMFILE<TXmlFile>(copy, false)->LoadFailed) << copy;
}

// The ear trainer's files, damaged while its tab is closed: told when the
// tab opens after the start.
class DamagedLater : public DamagedFiles, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedLater, AModuleFileFoundDamagedWhenItsTabOpensIsToldThen) {
  const std::string relative = GetParam();
  const std::string root = relative.ends_with(".sync") ? "app_data_sync" : "app_data_local";
  DamageAndStart(relative, root);
  Settle(1500);
  EXPECT_TRUE(told.empty()) << "told before the tab opened: " << (told.empty() ? "" : told[0]);
  ASSERT_NE(OpenCourse<TCvnZQKT>(0), nullptr);
  const std::string name = EXTRACTFILENAME_W(relative);
  EXPECT_TRUE(WaitFor([&] { return Told(name + " could not be read") == 1; }, 5000))
      << "nothing was told";
  ExpectKeptAside(relative, root);
  ASSERT_NE(ZQKTADMIN, nullptr);
  ZQKTADMIN->SETACTIVEMODULE(ZQKT_Line);
  Restart();
  ASSERT_NE(OpenCourse<TCvnZQKT>(0), nullptr);
  EXPECT_EQ(ZQKTADMIN->GETACTIVEMODULE(), ZQKT_Line);
  Settle(1500);
  EXPECT_EQ(Told(name + " could not be read"), 1u);
}

INSTANTIATE_TEST_SUITE_P(EarTrainer, DamagedLater,
                         ::testing::Values("courses/zqktadmin.sync", "courses/zqktadmin.cfg"));

}  // namespace
