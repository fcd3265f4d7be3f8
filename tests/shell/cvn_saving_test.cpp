// Saves that fail: the notice once per trouble, the saves again when they
// can, the changes still unsaved at the end, a data folder that cannot be
// written at the start.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_screen.h"
#include "platform/system/system_files.h"
#include "shell/cvn_saving.h"
#include "shell/cvn_userdata.h"
#include "tests/shell/admin_fixture.h"
#include "tests/support/file_faults.h"

namespace shelltest {
namespace {

class SavingTest : public AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      told.push_back(d.Text());
      if (onDialog) onDialog();
      return answer;
    });
    INSTALLSAVENOTICES();
  }
  void TearDown() override {
    platform::FailReplacementsForTests("");
    AdminTest::TearDown();
    REMOVESAVENOTICES();
    TELLFILENOTES();  // nothing left for the next test
    platform::SetDialogAnswerer(nullptr);
  }
  bool Has(size_t i, const std::string& part) const {
    return i < told.size() && told[i].find(part) != std::string::npos;
  }
  std::vector<std::string> told;
  std::function<void()> onDialog;
  int32_t answer = mrOk;
  const std::string config = "<config><users active=\"u7\"><u7></u7></users></config>";
};

TEST_F(SavingTest, AFullDiskIsToldOnceAndTheChangesAreSavedWhenThereIsRoom) {
  Start(config);
  platform::FailReplacementsForTests("write", ENOSPC);
  admin->SETBASSDEVICE(2);
  CVNINIT->SETTHEME("dark");
  admin->FUserLocal->SETCLIENTID("c1");
  Pump();
  // One notice for the trouble, naming the first file and what to do.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(Has(0, data + "config.xml")) << told[0];
  EXPECT_TRUE(Has(0, "Free some space")) << told[0];
  EXPECT_GE(log->Find("ERROR: Could not save " + data + "config.xml: " +
                      platform::FileErrorText(ENOSPC) +
                      "; the changes are kept and saved again as soon as it can"),
            0);
  EXPECT_GE(log->Find("ERROR: Could not save " + data + "users/u7/user.cfg: " +
                      platform::FileErrorText(ENOSPC) +
                      "; the changes are kept and saved again as soon as it can"),
            0);
  // Another trouble is news.
  platform::FailReplacementsForTests("create", EROFS);
  CVNINIT->SETTHEME("light");
  Pump();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_TRUE(Has(1, "cannot be written")) << told[1];
  EXPECT_TRUE(Has(1, "Make the folder")) << told[1];
  // Room again: the ticks save what waited.
  platform::FailReplacementsForTests("");
  for (int i = 0; i < kSaveRetryTicks; ++i) SAVETICK();
  EXPECT_TRUE(UNSAVEDFILES().empty());
  auto saved = TXmlFile::CREATEFROMFILE(data + "config.xml", false);
  EXPECT_EQ(saved->VAL("options > theme"), "light");
  EXPECT_EQ(saved->VAL("options > bass_device"), "2");
  EXPECT_EQ(TXmlFile::CREATEFROMFILE(data + "users/u7/user.cfg", false)->VAL("client_id"), "c1");
  Pump();
  EXPECT_EQ(told.size(), 2u);
  // Once all was saved, a new failure is told again.
  platform::FailReplacementsForTests("write", ENOSPC);
  CVNINIT->SETTHEME("dark");
  Pump();
  EXPECT_EQ(told.size(), 3u);
}

TEST_F(SavingTest, ChangesNotSavedAtTheEndAreToldBeforeTheyAreLost) {
  Start(config);
  platform::FailReplacementsForTests("write", ENOSPC);
  admin->FUserLocal->SETCLIENTID("c9");
  Pump();
  told.clear();
  // The user makes room and tries again.
  onDialog = [] { platform::FailReplacementsForTests(""); };
  answer = mrRetry;
  EXPECT_TRUE(TELLUNSAVEDATEXIT());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(Has(0, data + "users/u7/user.cfg")) << told[0];
  EXPECT_TRUE(Has(0, "If you close now")) << told[0];
  EXPECT_EQ(TXmlFile::CREATEFROMFILE(data + "users/u7/user.cfg", false)->VAL("client_id"), "c9");
  // Or closes without them: the loss is told and logged.
  onDialog = nullptr;
  answer = mrClose;
  platform::FailReplacementsForTests("write", ENOSPC);
  admin->FUserLocal->SETCLIENTID("c10");
  CVNINIT->SETTHEME("dark");
  told.clear();
  EXPECT_FALSE(TELLUNSAVEDATEXIT());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(Has(0, data + "users/u7/user.cfg")) << told[0];
  EXPECT_TRUE(Has(0, data + "config.xml")) << told[0];
  const std::string closed = "ERROR: Closed with changes not saved: " + data + "users/u7/user.cfg, ";
  EXPECT_NE(log->Text().find(closed), std::string::npos) << log->Text();
  // Nothing waiting: the end says nothing.
  platform::FailReplacementsForTests("");
  told.clear();
  EXPECT_TRUE(TELLUNSAVEDATEXIT());
  EXPECT_TRUE(told.empty());
}

TEST_F(SavingTest, ARefusedReplacementIsToldAsSuchNotAsAFolderThatCannotBeWritten) {
  Start(config);
  // The folder took the new copy; the system refused it the file's place
  // (a protected file, a folder whose sticky bit keeps others' files).
  platform::FailReplacementsForTests("rename", EPERM);
  CVNINIT->SETTHEME("dark");
  Pump();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(Has(0, data + "config.xml could not be saved: the system did not let the new copy "
                         "replace the file (" + platform::FileErrorText(EPERM) + ")"))
      << told[0];
  EXPECT_TRUE(Has(0, "check its permissions")) << told[0];
  EXPECT_FALSE(Has(0, "cannot be written")) << told[0];
  // A folder that truly refuses the copy is still told as such.
  platform::FailReplacementsForTests("create", EPERM);
  admin->FUserLocal->SETCLIENTID("c2");
  Pump();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_TRUE(Has(1, "cannot be written")) << told[1];
}

TEST_F(SavingTest, AReadOnlyDataFolderIsToldAtTheStart) {
  // Truly read-only, also for root: a child without the rights that let
  // root write anyway.
  EXPECT_EQ(cvntest::InChildWithoutWriteAccess(data, [this] {
              const bool writable = CHECKDATAFOLDER();
              const std::vector<std::string> notes = FILENOTES();
              return !writable && notes.size() == 1 &&
                     notes[0].find("The data folder " + data + " cannot be written") !=
                         std::string::npos;
            }),
            1);
  EXPECT_TRUE(CHECKDATAFOLDER());
  EXPECT_TRUE(FILENOTES().empty());
  // Told at the start, that trouble is not told again by the saves.
  platform::FailReplacementsForTests("create", EROFS);
  EXPECT_FALSE(CHECKDATAFOLDER());
  EXPECT_GE(log->Find("ERROR: The data folder cannot be written: " + data + ": " +
                      platform::FileErrorText(EROFS)),
            0);
  Start(config);
  Pump();
  EXPECT_TRUE(told.empty());
  ASSERT_EQ(FILENOTES().size(), 1u);
  EXPECT_NE(FILENOTES()[0].find("Make the folder writable"), std::string::npos);
  TELLFILENOTES();
  EXPECT_EQ(told.size(), 1u);
}

}  // namespace
}  // namespace shelltest
