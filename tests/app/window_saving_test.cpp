// The user's files in the whole window: a damaged "config.xml" comes back
// from its backup with the user signed in and his tabs open; a full disk is
// told once, the changes are saved once there is room and told before the
// end when they still are not, also those of a tab closed meanwhile; the
// start and the end write each changed file once and nothing unchanged; a data folder that cannot be written is told
// at the start; a second start on a folder that a running copy holds
// changes nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/cvn_start.h"
#include "data/cvn_global.h"
#include "eartraining/cvn_te_frame.h"
#include "eartraining/cvn_zqkt.h"
#include "eartraining/zqkt_global.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_instance.h"
#include "platform/gui/gui_screen.h"
#include "platform/system/system_files.h"
#include "platform/tabs/attabs.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_main.h"
#include "shell/cvn_saving.h"
#include "shell/cvn_tabs.h"
#include "speedtraining/cvn_kxv.h"
#include "tests/app/program_window.h"
#include "tests/support/file_faults.h"
#include "ui/appbuttons.h"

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

TEST_F(SignedIn, ATabClosedOnAFullDiskKeepsItsChangesAndTheEndNamesThem) {
  const std::string earFile = data + "users/u7/courses/zqktadmin.cfg";
  auto openEarTrainer = [this] {
    CVNADMIN->GOHOME();
    Settle();
    return OpenCourse<TCvnZQKT>(0);
  };
  TCvnZQKT* zqkt = openEarTrainer();
  ASSERT_NE(zqkt, nullptr);
  platform::FailReplacementsForTests("write", ENOSPC);
  // The user chooses Lines: the notice says the change is kept.
  Click(CentreOf(zqkt->MAINBUTTON(3)));
  ASSERT_TRUE(WaitFor([&] { return zqkt->ACTIVEFRAME() && zqkt->ACTIVEFRAME()->Showing(); }));
  ASSERT_TRUE(WaitFor([this] { return Told("could not be saved: the disk is full") == 1; }, 3000))
      << (told.empty() ? std::string("nothing told") : told[0]);
  EXPECT_EQ(Told("your changes are kept"), 1u);
  // He closes the tab by its close button, the disk still full.
  auto closeTab = [this] {
    const int32_t index = TABS->GETINDEX();
    ASSERT_GT(index, 0);
    const TRect x = TABS->Tabs()->GetTabXRect(index);
    ASSERT_GT(x.Right, x.Left);
    Click(PointIn(TABS->Tabs(), (x.Left + x.Right) / 2, (x.Top + x.Bottom) / 2));
    ASSERT_TRUE(WaitFor([this] { return Page<TCvnZQKT>() == nullptr; }))
        << "the tab did not close";
    Settle();
  };
  closeTab();
  EXPECT_EQ(cvntest::ReadBytes(earFile).find("Line"), std::string::npos);
  EXPECT_EQ(Log().find("the changes since the last save are lost"), std::string::npos) << Log();
  // The end would name the file while it waits.
  EXPECT_NE(UNSAVEDATEXIT().find(earFile), std::string::npos) << UNSAVEDATEXIT();
  // Opened again before there is room, the ear trainer shows what he chose.
  zqkt = openEarTrainer();
  ASSERT_NE(zqkt, nullptr);
  EXPECT_EQ(zqkt->GETACTIVEMODULE(), ZQKT_Line);
  closeTab();
  EXPECT_NE(UNSAVEDATEXIT().find(earFile), std::string::npos) << UNSAVEDATEXIT();
  // Room again: the change reaches the file within the retry ticks.
  platform::FailReplacementsForTests("");
  EXPECT_TRUE(WaitFor([] { return UNSAVEDFILENAMES().empty(); }, (kSaveRetryTicks + 3) * 1000));
  EXPECT_NE(cvntest::ReadBytes(earFile).find("<active_module>Line</active_module>"),
            std::string::npos)
      << cvntest::ReadBytes(earFile);
  EXPECT_TRUE(UNSAVEDATEXIT().empty());
  // And after a restart the ear trainer opens at Lines.
  Restart();
  zqkt = openEarTrainer();
  ASSERT_NE(zqkt, nullptr);
  EXPECT_EQ(zqkt->GETACTIVEMODULE(), ZQKT_Line);
}

// The end that the system asks for (SIGHUP from a closed terminal) while
// the user's file cannot be saved: nothing is asked, the room kept for the
// last saves is given to the saves, and what still did not reach its file
// is written down for the next start. The close ends the process's life:
// in a child.
TEST_F(SignedIn, AnEndTheSystemAsksForAsksNothingAndWritesDownWhatStaysUnsaved) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string userFile = data + "users/u7/user.cfg";
        // The users' files cannot be saved; the data folder's own can.
        platform::FailReplacementsForTests("write", ENOSPC, data + "users/");
        if (!FILEEXISTS_W(ENDRESERVEFILE())) _exit(2);
        if (!OpenCourse<TCvnKXV>(1)) _exit(3);
        if (!WaitFor([this] { return Told("could not be saved: the disk is full") == 1; }, 3000)) _exit(4);
        told.clear();
        platform::Application().NoteEndCauseForTests(platform::TEndCause::Signal, SIGHUP);
        bool canClose = false;
        form->FormCloseQuery(form, canClose);
        if (!canClose || !told.empty()) _exit(5);
        const std::string log = Log();
        const size_t notAsked = log.find("Not asked (SIGHUP), still not saved: ");
        if (notAsked == std::string::npos || log.find(userFile, notAsked) == std::string::npos) {
          std::cerr << log;
          _exit(6);
        }
        // The room kept for the last saves went to them.
        if (FILEEXISTS_W(ENDRESERVEFILE())) _exit(7);
        Stop();
        const std::string note = cvntest::ReadBytes(LASTENDFILE());
        const bool written = note.find("<cause>SIGHUP</cause>") != std::string::npos &&
                             note.find("<not_saved>" + userFile + "</not_saved>") != std::string::npos;
        _exit(written ? 0 : 8);
      },
      ::testing::ExitedWithCode(0), "");
}

// What the last end wrote down is told once by the next start, then
// forgotten; the room for the last saves is made again.
TEST_F(SignedIn, TheNextStartTellsWhatTheLastEndCouldNotSave) {
  Stop();
  const std::string rescued = data + "config.xml", lost = data + "users/u7/user.sync";
  std::filesystem::remove(ENDRESERVEFILE());
  tmp.Write("portable/share/corvalen3/data/system/last_end.xml",
            "<last_end>\n\t<cause>the display connection broke</cause>\n\t<saved_in_reserve>" +
                rescued + "</saved_in_reserve>\n\t<not_saved>" + lost + "</not_saved>\n</last_end>\n");
  told.clear();
  Start();
  ASSERT_TRUE(WaitFor([this] { return !told.empty(); }, 3000));
  ASSERT_EQ(told.size(), 1u) << "one message at the start";
  EXPECT_EQ(Told("When Corvalen 3 last ended, the disk was full: " + rescued +
                 " could be saved only in the room"),
            1u)
      << told[0];
  EXPECT_EQ(Told("When Corvalen 3 last ended, these files could not be saved: " + lost +
                 ". The changes made in them since they were last saved are lost."),
            1u)
      << told[0];
  EXPECT_FALSE(FILEEXISTS_W(LASTENDFILE()));
  EXPECT_EQ(std::filesystem::file_size(ENDRESERVEFILE()), uintmax_t(kEndReserveBytes));
  Restart();
  Settle(500);
  EXPECT_EQ(told.size(), 1u) << "told once";
}

// The session manager asks for the files to be saved (a logout may follow):
// the message of what stays unsaved only when the session lets the program
// ask, and the room for the last saves stays kept (the program goes on).
TEST_F(SignedIn, TheSessionsSaveAsksOnlyWhenTheSessionLetsIt) {
  platform::FailReplacementsForTests("write", ENOSPC, data + "users/");
  ASSERT_NE(OpenCourse<TCvnKXV>(1), nullptr);
  ASSERT_TRUE(WaitFor([this] { return Told("could not be saved: the disk is full") == 1; }, 3000));
  told.clear();
  platform::Application().SessionSaveForTests(false);
  EXPECT_TRUE(told.empty());
  EXPECT_NE(Log().find("The session asks for the files to be saved"), std::string::npos);
  reply = [](const std::string&) { return int32_t(mrClose); };
  platform::Application().SessionSaveForTests(true);
  EXPECT_EQ(Told("If you close now"), 1u);
  EXPECT_TRUE(FILEEXISTS_W(ENDRESERVEFILE()));
  EXPECT_FALSE(APPCLOSING(false));
  // Room again: saved as ever.
  platform::FailReplacementsForTests("");
  EXPECT_TRUE(WaitFor([] { return UNSAVEDFILES().empty(); }, (kSaveRetryTicks + 3) * 1000));
}

// The files of the data folder that the program writes from the moment one
// is made: each data file at most once and only with a change, the copies
// of the hourly backup apart.
class FilesWritten {
public:
  explicit FilesWritten(std::string folder) : folder_(std::move(folder)) {
    collect(folder_, before_);
    platform::RecordReplacementsForTests(true);
  }
  ~FilesWritten() { platform::RecordReplacementsForTests(false); }

  // The data files written more than once, or with what they held before.
  std::vector<std::string> Faults() const {
    std::vector<std::string> faults;
    std::map<std::string, int> counts;
    for (const std::string& file : DataFiles()) ++counts[file];
    for (const auto& [file, n] : counts) {
      if (n > 1) faults.push_back(file + " written " + std::to_string(n) + " times");
      const auto before = before_.find(file);
      if (before != before_.end() && before->second == cvntest::ReadBytes(file))
        faults.push_back(file + " written without a change");
    }
    return faults;
  }
  // Every write of a data file, in order.
  std::vector<std::string> DataFiles() const {
    std::vector<std::string> files;
    for (const std::string& file : platform::ReplacementsForTests())
      if (file.rfind(folder_, 0) == 0 && !isBackup(file)) files.push_back(file);
    return files;
  }
  // The copies made for the hourly backup.
  size_t BackupCopies() const {
    size_t n = 0;
    for (const std::string& file : platform::ReplacementsForTests()) n += isBackup(file);
    return n;
  }
  std::string Summary() const {
    std::string text = std::to_string(DataFiles().size()) + " data files written (";
    for (const std::string& file : DataFiles()) text += " " + file.substr(folder_.size());
    return text + " ), " + std::to_string(BackupCopies()) + " backup copies";
  }

private:
  bool isBackup(const std::string& file) const {
    return file.rfind(folder_ + "backup/", 0) == 0;
  }
  void collect(const std::string& folder, std::map<std::string, std::string>& into) const {
    for (const platform::FolderEntry& e : platform::ListFolder(folder)) {
      const std::string path = folder + e.Name;
      if (e.IsFolder) {
        if (path + "/" != folder_ + "backup/") collect(path + "/", into);
      } else {
        into[path] = cvntest::ReadBytes(path);
      }
    }
  }
  std::string folder_;
  std::map<std::string, std::string> before_;
};

// The start and the end of the program, each counted.
class StartAndEnd : public ProgramWindow {
protected:
  // The program ends as by its close box: the close query, then the
  // window freed. (The process stays closing: this is a test's last step.)
  void Quit() {
    bool canClose = false;
    form->FormCloseQuery(form, canClose);
    ASSERT_TRUE(canClose);
    cvnapp::CLOSEMAINWINDOW(form);
    form = nullptr;
  }
  void ExpectEachChangedFileOnce(const FilesWritten& written, const std::string& what) {
    SCOPED_TRACE(what);
    std::string faults;
    for (const std::string& fault : written.Faults()) faults += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << faults << "\n" << written.Summary();
    std::cout << "[ figures  ] " << what << ": " << written.Summary() << std::endl;
  }
  // Everything of the data folder goes but its lock (held by this process).
  void EmptyTheDataFolder() {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(data))
      if (entry.path().filename() != cvnapp::kDataFolderLock) fs::remove_all(entry.path());
  }
};

TEST_F(StartAndEnd, AFirstStartAndItsEndWriteEachChangedFileOnce) {
  Stop();
  EmptyTheDataFolder();
  {
    FilesWritten written(data);
    Start();
    Settle(2000);  // the deferred saves of the start
    ExpectEachChangedFileOnce(written, "first start");
    EXPECT_FALSE(written.DataFiles().empty());
  }
  FilesWritten written(data);
  Quit();
  ExpectEachChangedFileOnce(written, "end after a first start");
}

TEST_F(StartAndEnd, ARestartWithBothTrainersAndItsEndWriteEachChangedFileOnce) {
  ASSERT_NE(OpenCourse<TCvnKXV>(1), nullptr);
  CVNADMIN->GOHOME();
  Settle();
  ASSERT_NE(OpenCourse<TCvnZQKT>(0), nullptr);
  Settle(2000);
  Stop();
  {
    FilesWritten written(data);
    Start();
    ASSERT_NE(Page<TCvnKXV>(), nullptr);
    ASSERT_NE(Page<TCvnZQKT>(), nullptr);
    Settle(2000);
    ExpectEachChangedFileOnce(written, "restart with both trainers");
  }
  FilesWritten written(data);
  Quit();
  ExpectEachChangedFileOnce(written, "end with both trainers");
}

// A "user.cfg" of 50 MB (a user of many years, say): its start and its end.
class LargeUserFile : public StartAndEnd {
protected:
  std::string InitialConfig() const override {
    return "<config><users active=\"u7\"><u7></u7></users></config>";
  }
};

TEST_F(LargeUserFile, TheStartAndTheEndWriteItOnceAtMost) {
  Stop();
  const std::string userFile = data + "users/u7/user.cfg";
  std::string big = "<user><tabs active=\"KXV\"><Home/><KXV/></tabs><kept>\n";
  const std::string entry = "\t<e>" + std::string(64, 'x') + "</e>\n";
  while (big.size() < 50u * 1000 * 1000) big += entry;
  big += "</kept></user>\n";
  tmp.Write("portable/share/corvalen3/data/users/u7/user.cfg", big);
  {
    FilesWritten written(data);
    Start();
    ASSERT_NE(Page<TCvnKXV>(), nullptr);
    Settle(2000);
    ExpectEachChangedFileOnce(written, "start with a 50 MB user.cfg");
    const std::vector<std::string> files = written.DataFiles();
    EXPECT_LE(std::count(files.begin(), files.end(), userFile), 1);
  }
  FilesWritten written(data);
  Quit();
  ExpectEachChangedFileOnce(written, "end with a 50 MB user.cfg");
  EXPECT_GT(cvntest::ReadBytes(userFile).size(), 50u * 1000 * 1000);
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
  // The answering thread counts the answer once it is sent: the asker can
  // have read it and ended before.
  QElapsedTimer t;
  t.start();
  while (platform::RaiseRequestsAnswered() != before + 1 && t.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
