// The user's files in the whole window: a damaged "config.xml" comes back
// from its backup with the user signed in and his tabs open; a full disk is
// told once, the changes are saved once there is room and told before the
// end when they still are not; a data folder that cannot be written is told
// at the start; a second start on a folder that a running copy holds
// changes nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "app/cvn_start.h"
#include "data/cvn_global.h"
#include "eartraining/cvn_zqkt.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_instance.h"
#include "platform/gui/gui_screen.h"
#include "platform/system/system_files.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_main.h"
#include "shell/cvn_saving.h"
#include "shell/cvn_tabs.h"
#include "speedtraining/cvn_kxv.h"
#include "tests/app/program_window.h"
#include "tests/support/file_faults.h"

namespace {

using apptest::ProgramWindow;

// A signed-in user; the program's messages answered and kept.
class SignedIn : public ProgramWindow {
protected:
  std::string InitialConfig() const override {
    return "<config><users active=\"u7\"><u7></u7></users></config>";
  }
  void SetUp() override {
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      told.push_back(d.Text());
      return reply ? reply(d.Text()) : int32_t(mrOk);
    });
    BeforeStart();
    ProgramWindow::SetUp();
  }
  void TearDown() override {
    platform::FailReplacementsForTests("");
    ProgramWindow::TearDown();
    platform::SetDialogAnswerer(nullptr);
  }
  virtual void BeforeStart() {}
  size_t Told(const std::string& part) const {
    size_t n = 0;
    for (const std::string& t : told) n += t.find(part) != std::string::npos;
    return n;
  }
  std::string Log() const { return cvntest::ReadBytes(data + "logs/debug_logs.txt"); }
  std::vector<std::string> OpenTabIds() const {
    std::vector<std::string> ids;
    for (int32_t i = 0; i < CVNADMIN->GETOPENTABCOUNT(); ++i)
      if (TTabInfo* tab = CVNADMIN->GETOPENTABS(i)) ids.push_back(tab->Name);
    return ids;
  }

  std::vector<std::string> told;
  std::function<int32_t(const std::string&)> reply;
};

TEST_F(SignedIn, ADamagedConfigComesBackWithTheUserSignedInAndHisTabs) {
  ASSERT_EQ(CVNADMIN->USERKN(), "u7");
  ASSERT_NE(OpenCourse<TCvnKXV>(1), nullptr);
  std::string deep = "<config>";
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  std::string garbage = "<config><";
  for (int i = 0; i < 4000; ++i) garbage += char((i * 37 + 11) % 256);
  const std::pair<const char*, std::string> damages[] = {
      {"cut", "<config><users active=\"u7\"><u7><login_time>2026"},
      {"garbage", garbage},
      {"empty", ""},
      {"too deep", deep},
  };
  for (const auto& [what, bytes] : damages) {
    SCOPED_TRACE(what);
    Stop();
    tmp.Write("portable/share/corvalen3/data/config.xml", bytes);
    told.clear();
    Start();
    EXPECT_EQ(CVNADMIN->USERKN(), "u7");
    const std::vector<std::string> tabs = OpenTabIds();
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), "KXV"), tabs.end()) << "the course's tab is back";
    EXPECT_TRUE(WaitFor([this] { return Told("restored from the backup") == 1; }, 3000));
  }
}

TEST_F(SignedIn, AFullDiskIsToldOnceSavedWhenThereIsRoomAndToldBeforeTheEnd) {
  const std::string userFile = data + "users/u7/user.cfg";
  platform::FailReplacementsForTests("write", ENOSPC);
  ASSERT_NE(OpenCourse<TCvnKXV>(1), nullptr);
  ASSERT_TRUE(WaitFor([this] { return !told.empty(); }, 3000));
  // One notice, naming the first file that could not be saved.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind(data, 0), 0u) << told[0];
  EXPECT_EQ(Told("could not be saved: the disk is full. Free some space"), 1u) << told[0];
  EXPECT_NE(Log().find("ERROR: Could not save " + userFile + ": " + platform::FileErrorText(ENOSPC)),
            std::string::npos);
  // The same trouble again: nothing more is told.
  CVNADMIN->GOHOME();
  Settle();
  ASSERT_NE(OpenCourse<TCvnZQKT>(0), nullptr);
  EXPECT_EQ(told.size(), 1u);
  EXPECT_EQ(cvntest::ReadBytes(userFile).find("<ZQKT"), std::string::npos);
  // Room again: the changes reach the file within the retry ticks.
  platform::FailReplacementsForTests("");
  EXPECT_TRUE(WaitFor([] { return UNSAVEDFILES().empty(); }, (kSaveRetryTicks + 3) * 1000));
  const std::string saved = cvntest::ReadBytes(userFile);
  EXPECT_NE(saved.find("<KXV"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<ZQKT"), std::string::npos) << saved;
  // Full again when the window closes: told, and saved once the user made
  // room and asked to try again.
  platform::FailReplacementsForTests("write", ENOSPC);
  CVNADMIN->GOHOME();
  Settle();
  ASSERT_FALSE(UNSAVEDFILES().empty());
  told.clear();
  reply = [](const std::string& text) {
    if (text.find("If you close now") == std::string::npos) return int32_t(mrOk);
    platform::FailReplacementsForTests("");
    return int32_t(mrRetry);
  };
  bool canClose = false;
  form->FormCloseQuery(form, canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(Told("If you close now"), 1u);
  EXPECT_TRUE(UNSAVEDFILES().empty());
  EXPECT_NE(cvntest::ReadBytes(userFile).find("active=\"Home\""), std::string::npos);
}

// The data folder cannot be written from the start (as a read-only folder).
class ReadOnlyFolder : public SignedIn {
protected:
  void BeforeStart() override { platform::FailReplacementsForTests("create", EROFS); }
};

TEST_F(ReadOnlyFolder, ItIsToldAtTheStartAndNotAgainBySaves) {
  ASSERT_TRUE(WaitFor([this] { return !told.empty(); }, 3000));
  EXPECT_EQ(Told("The data folder " + data + " cannot be written"), 1u) << told[0];
  EXPECT_EQ(Told("Make the folder writable"), 1u) << told[0];
  ASSERT_NE(OpenCourse<TCvnKXV>(1), nullptr);
  Settle(300);
  EXPECT_EQ(told.size(), 1u);
  EXPECT_FALSE(UNSAVEDFILES().empty());
}

// Runs f in a child process while this one keeps answering its events; the
// child's answer.
bool InChild(const std::function<bool()>& f) {
  const pid_t child = fork();
  if (child == 0) _exit(f() ? 0 : 1);
  int status = 0;
  QElapsedTimer t;
  t.start();
  while (waitpid(child, &status, WNOHANG) == 0 && t.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SignedIn, ASecondStartOnTheFolderBringsThisWindowForward) {
  const int before = platform::RaiseRequestsAnswered();
  EXPECT_TRUE(InChild([this] { return platform::AskToRaiseRunningCopy(data, 3000); }));
  EXPECT_EQ(platform::RaiseRequestsAnswered(), before + 1);
  // That start ends: it cannot take the folder while this copy runs.
  EXPECT_TRUE(InChild([this] {
    platform::ReleaseFolderLock();  // the child's copy of this copy's lock
    return platform::LockFolder(data, cvnapp::kDataFolderLock) == platform::TFolderLock::HeldByOther;
  }));
}

// The second start itself, on a folder held by a copy that does not answer:
// it says so, in the language of the settings, and writes nothing.
TEST(SecondStart, AFolderHeldByACopyThatDoesNotAnswerIsLeftAsItIs) {
  cvntest::TempDir tmp;
  const std::string keep = DIRDATA;
  DIRDATA = tmp.Path();
  tmp.Write("config.xml", "<config><options><language>deu</language></options></config>");
  tmp.Write("users/u7/user.cfg", "<user><tabs active=\"Home\"><Home/></tabs></user>");
  const int holder = cvntest::HoldFolderLockInChild(DIRDATA, cvnapp::kDataFolderLock);
  ASSERT_GT(holder, 0);
  const std::vector<std::string> names = cvntest::NamesIn(DIRDATA);
  const std::string config = cvntest::ReadBytes(DIRDATA + "config.xml");
  std::vector<std::string> told;
  platform::SetDialogAnswerer([&told](const TMessageDialog& d) {
    told.push_back(d.Text());
    return int32_t(mrOk);
  });
  EXPECT_FALSE(cvnapp::CLAIMDATAFOLDER());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("Corvalen 3 wird bereits mit dem Datenordner " + DIRDATA), std::string::npos)
      << told[0];
  EXPECT_EQ(cvntest::NamesIn(DIRDATA), names);
  EXPECT_EQ(cvntest::ReadBytes(DIRDATA + "config.xml"), config);
  EXPECT_FALSE(platform::HoldsFolderLock(DIRDATA));
  // Once that copy ended, the folder is this start's.
  cvntest::EndChild(holder);
  EXPECT_TRUE(cvnapp::CLAIMDATAFOLDER());
  EXPECT_TRUE(platform::HoldsFolderLock(DIRDATA));
  cvnapp::RELEASEDATAFOLDER();
  platform::SetDialogAnswerer(nullptr);
  DIRDATA = keep;
}

}  // namespace
