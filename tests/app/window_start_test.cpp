// The program's start beside another copy and on a large data folder: a
// second start never harms the running copy, also when that copy is
// stopped past the second start's wait; one copy per data folder also
// where the file system refuses the system's lock; the window shows at
// once whatever the backup folder holds, its housekeeping done beside it;
// a stored window place that no screen can show gives a window that fits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTime>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/cvn_start.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_dialogs.h"
#include "platform/gui/gui_instance.h"
#include "platform/gui/gui_screen.h"
#include "platform/gui/gui_textdirection.h"
#include "platform/system/system_files.h"
#include "shell/cvn_housekeeping.h"
#include "shell/cvn_userdata.h"
#include "tests/app/program_window.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    usleep(20 * 1000);
  }
  return true;
}

// The built program in a folder of its own, laid out as installed (its
// bundled files beside it), with a home folder of its own; it shares this
// process's runtime folder, where the copies find each other.
class InstalledProgram {
public:
  InstalledProgram() {
    fs::create_directories(tmp.Path() + "inst/bin");
    fs::create_directories(tmp.Path() + "inst/share");
    exe = tmp.Path() + "inst/bin/cvn3";
    if (::link(CVN3_PROGRAM, exe.c_str()) != 0) fs::copy_file(CVN3_PROGRAM, exe);
    fs::create_symlink(CVN_PORTABLE_SHARE, tmp.Path() + "inst/share/corvalen3");
    home = tmp.Sub("home");
    data = home + ".local/share/Corvalen 3/";
  }
  ~InstalledProgram() {
    if (pid > 0) {
      kill(pid, SIGCONT);
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  void Start() {
    // Everything the child needs is made before the fork.
    std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + ".local/share",
                                    "XDG_CONFIG_HOME=" + home + ".config", "QT_QPA_PLATFORM=offscreen",
                                    "PATH=/usr/bin:/bin"};
    for (const char* keep : {"XDG_RUNTIME_DIR", "TMPDIR"})
      if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {exe.data(), nullptr};
    pid = fork();
    if (pid == 0) {
      const int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
  }
  std::string Log() const { return cvntest::ReadBytes(data + "logs/debug_logs.txt"); }
  bool Logged(const std::string& line) const { return Log().find(line) != std::string::npos; }
  bool Running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  // Waits for its end: its exit code, or -(the signal) that ended it; -1000
  // when it did not end within ms.
  int Ended(int ms) {
    int status = 0;
    QElapsedTimer t;
    t.start();
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (t.elapsed() > ms) return -1000;
      usleep(20 * 1000);
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -999;
  }

  cvntest::TempDir tmp;
  std::string exe, home, data;
  pid_t pid = -1;
};

// This process as a second start on a data folder: the messages it shows
// answered and kept.
class ASecondStart : public ::testing::Test {
protected:
  void SetUp() override {
    keep = DIRDATA;
    platform::SetDialogAnswerer([this](const TMessageDialog& d) {
      told.push_back(d.Text());
      return int32_t(mrOk);
    });
  }
  void TearDown() override {
    platform::RefuseSystemLocksForTests(0);
    cvnapp::RELEASEDATAFOLDER();
    TELLFILENOTES();  // nothing left for the next test
    platform::SetDialogAnswerer(nullptr);
    DIRDATA = keep;
  }
  std::string keep;
  std::vector<std::string> told;
};

// The running copy stopped (SIGSTOP) past the second start's wait: the
// second start says so and ends; the running copy, once it goes on, lives
// (its answer to the start that has gone costs it nothing) and at its end
// saves what it held.
TEST_F(ASecondStart, AFirstCopyPausedPastTheWaitSurvivesAndSavesItsChanges) {
  InstalledProgram first;
  first.Start();
  ASSERT_TRUE(WaitUntil([&] { return first.Logged("LoadUserTabs end") || !first.Running(); }, 90000));
  ASSERT_TRUE(first.Running()) << first.Log();
  // What the running copy holds unsaved: the window's place, saved at its
  // end. The log-in's own changes are on disk once its one save is done.
  const std::string config = first.data + "config.xml";
  ASSERT_TRUE(WaitUntil([&] { return cvntest::ReadBytes(config).find("<login_time>") != std::string::npos; }, 30000))
      << first.Log();
  const std::string unplaced = "<main_form />";
  EXPECT_NE(cvntest::ReadBytes(config).find(unplaced), std::string::npos) << cvntest::ReadBytes(config);

  ASSERT_EQ(kill(first.pid, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(first.pid, &status, WUNTRACED), first.pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  DIRDATA = first.data;
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(cvnapp::CLAIMDATAFOLDER(2000));
  EXPECT_GE(t.elapsed(), 1900);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("is already running with the data folder " + first.data + " (process " +
                         std::to_string(first.pid) + "), but it did not answer within 2 seconds"),
            std::string::npos)
      << told[0];
  EXPECT_FALSE(platform::HoldsFolderLock(first.data));

  ASSERT_EQ(kill(first.pid, SIGCONT), 0);
  EXPECT_TRUE(WaitUntil([&] { return first.Logged("A second start on this data folder had ended before its answer"); },
                        30000))
      << first.Log();
  usleep(500 * 1000);
  ASSERT_TRUE(first.Running()) << "the running copy ended: " << first.Ended(0);

  ASSERT_EQ(kill(first.pid, SIGTERM), 0);
  EXPECT_EQ(first.Ended(60000), 0);
  const std::string saved = cvntest::ReadBytes(config);
  EXPECT_EQ(saved.find(unplaced), std::string::npos) << saved;
  EXPECT_NE(saved.find("<main_form "), std::string::npos) << saved;
}

// The file system refuses the system's lock (as NFS without its lock
// service does): of two starts one runs, the other says the program
// already runs; once that copy is gone (killed, its owner file left), the
// next start runs.
TEST_F(ASecondStart, TwoStartsOnAFolderWhoseLockIsRefusedRunOneCopy) {
  cvntest::TempDir tmp;
  DIRDATA = tmp.Sub("data");
  platform::RefuseSystemLocksForTests(ENOLCK);
  const int first = cvntest::HoldFolderLockInChild(DIRDATA, cvnapp::kDataFolderLock);
  ASSERT_GT(first, 0);
  EXPECT_FALSE(cvnapp::CLAIMDATAFOLDER(500));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("Corvalen 3 is already running with the data folder " + DIRDATA + "."), std::string::npos)
      << told[0];
  EXPECT_FALSE(platform::HoldsFolderLock(DIRDATA));

  cvntest::EndChild(first);
  EXPECT_TRUE(cvnapp::CLAIMDATAFOLDER(500));
  EXPECT_TRUE(platform::HoldsFolderLock(DIRDATA));
  EXPECT_EQ(platform::HeldFolderLockKind(), platform::TFolderLockKind::OwnerFile);
  // Now this copy keeps the next start out.
  EXPECT_EQ(cvntest::HoldFolderLockInChild(DIRDATA, cvnapp::kDataFolderLock), -1);
  cvnapp::RELEASEDATAFOLDER();
  EXPECT_FALSE(FILEEXISTS_W(DIRDATA + platform::FolderOwnerFileName(cvnapp::kDataFolderLock)));
}

// What a call writes on this process's standard error.
class StandardErrorCapture {
public:
  StandardErrorCapture() : file_(tmp_.Path() + "stderr") {
    std::fflush(stderr);
    kept_ = dup(2);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 2);
    ::close(fd);
  }
  ~StandardErrorCapture() { Restore(); }
  std::string Text() {
    Restore();
    return cvntest::ReadBytes(file_);
  }

private:
  void Restore() {
    if (kept_ < 0) return;
    std::fflush(stderr);
    dup2(kept_, 2);
    ::close(kept_);
    kept_ = -1;
  }
  cvntest::TempDir tmp_;
  std::string file_;
  int kept_ = -1;
};

// Another copy, in a child that holds the folder and frees it after
// releaseMs: one that runs (it answers later starts, its window would come
// forward), one whose end has begun (it answers that it is ending), or one
// in the last moment of its end (it answers no more). Its pid once it
// holds the folder.
enum class TOtherCopy { Running, Ending, NoLongerAnswering };
pid_t OtherCopyInChild(const std::string& folder, TOtherCopy copy, int releaseMs) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    ::close(ready[0]);
    if (platform::LockFolder(folder, cvnapp::kDataFolderLock) != platform::TFolderLock::Held) _exit(2);
    if (copy != TOtherCopy::NoLongerAnswering) platform::ListenForRaiseRequests(folder);
    if (copy == TOtherCopy::Ending) platform::Application().NoteEnding(true);
    const char byte = 1;
    (void)!write(ready[1], &byte, 1);
    usleep(releaseMs * 1000);
    platform::StopRaiseRequests();
    platform::ReleaseFolderLock();
    _exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool held = read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!held) {
    waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

// A start right after the close of the copy before, which still holds the
// folder while it ends: the start waits for it and takes the folder, never
// hands over to a window that is going, and says on standard error why it
// waits; a copy that does not end within the wait is told, and the start
// ends with status 1.
TEST_F(ASecondStart, ARestartRightAfterTheCloseWaitsForTheCopyBefore) {
  struct Case {
    const char* name;
    TOtherCopy copy;
    int releaseMs;  // when it frees the folder
    bool taken;     // this start takes the folder
    const char* said;  // what standard error says (and, when not taken, the box)
  };
  const Case cases[] = {
      {"ending, frees the folder after 1.5 s", TOtherCopy::Ending, 1500, true,
       "is still ending with the data folder"},
      {"no longer answering, frees the folder after 0.3 s", TOtherCopy::NoLongerAnswering, 300, true, ""},
      {"ending past the wait", TOtherCopy::Ending, 6000, false,
       "is still ending with the data folder {folder} (process {pid}) and has not ended within 2 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    told.clear();
    cvntest::TempDir tmp;
    DIRDATA = tmp.Sub("data");
    const pid_t before = OtherCopyInChild(DIRDATA, c.copy, c.releaseMs);
    ASSERT_GT(before, 0);
    std::string said = c.said;
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{folder}", DIRDATA},
                                      {"{pid}", std::to_string(before)}})
      if (const size_t at = said.find(mark); at != std::string::npos) said.replace(at, mark.size(), value);
    int status = -1;
    QElapsedTimer t;
    t.start();
    StandardErrorCapture err;
    const bool taken = cvnapp::CLAIMDATAFOLDER(2000, &status, 2000);
    const std::string stderrText = err.Text();
    EXPECT_EQ(taken, c.taken) << stderrText;
    EXPECT_EQ(platform::HoldsFolderLock(DIRDATA), c.taken);
    EXPECT_EQ(status, c.taken ? 0 : 1);
    EXPECT_NE(stderrText.find(said), std::string::npos) << stderrText;
    if (c.taken) {
      EXPECT_TRUE(told.empty()) << told[0];
      EXPECT_GE(t.elapsed(), c.releaseMs - 100);
      EXPECT_LT(t.elapsed(), c.releaseMs + 2500);
    } else {
      ASSERT_EQ(told.size(), 1u);
      EXPECT_NE(told[0].find(said), std::string::npos) << told[0];
      EXPECT_NE(stderrText.find("cvn3: " + told[0]), std::string::npos) << stderrText;
    }
    cvnapp::RELEASEDATAFOLDER();
    kill(before, SIGKILL);
    waitpid(before, nullptr, 0);
  }
}

// A start on the folder of a copy that runs hands over to it: its window
// comes forward, this start says so on standard error and ends with status
// 0, and shows no box.
TEST_F(ASecondStart, AHandOverToTheRunningCopyIsSaidOnStandardError) {
  cvntest::TempDir tmp;
  DIRDATA = tmp.Sub("data");
  const pid_t running = OtherCopyInChild(DIRDATA, TOtherCopy::Running, 30000);
  ASSERT_GT(running, 0);
  int status = -1;
  StandardErrorCapture err;
  EXPECT_FALSE(cvnapp::CLAIMDATAFOLDER(5000, &status));
  const std::string stderrText = err.Text();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(told.empty());
  EXPECT_NE(stderrText.find("cvn3: Corvalen 3 is already running with the data folder " + DIRDATA + " (process " +
                            std::to_string(running) + "): its window comes forward."),
            std::string::npos)
      << stderrText;
  EXPECT_FALSE(platform::HoldsFolderLock(DIRDATA));
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
}

// A copy on another computer holds the folder (a folder shared over the
// network): the start says where, and which file to delete when it no
// longer runs there.
TEST_F(ASecondStart, ACopyOnAnotherComputerIsNamed) {
  cvntest::TempDir tmp;
  DIRDATA = tmp.Sub("data");
  const std::string owner = DIRDATA + platform::FolderOwnerFileName(cvnapp::kDataFolderLock);
  tmp.Write("data/" + platform::FolderOwnerFileName(cvnapp::kDataFolderLock),
            "pid=4321\nstart=77\nboot=x\ncomputer=0000-OTHER\nhost=studio-pc\n");
  EXPECT_FALSE(cvnapp::CLAIMDATAFOLDER(300));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("Corvalen 3 is using the data folder " + DIRDATA + " on the computer studio-pc."),
            std::string::npos)
      << told[0];
  EXPECT_NE(told[0].find("delete the file " + owner), std::string::npos) << told[0];
  EXPECT_TRUE(FILEEXISTS_W(owner));
}

// Before the string store runs, the second start's box speaks the
// settings' language also on its button, and in Arabic reads from the right.
TEST_F(ASecondStart, ItsBoxSpeaksTheSettingsLanguage) {
  cvntest::TempDir tmp;
  DIRDATA = tmp.Sub("data");
  tmp.Write("data/config.xml", "<config><options><language>ara</language></options></config>");
  tmp.Write("data/" + platform::FolderOwnerFileName(cvnapp::kDataFolderLock),
            "pid=4321\nstart=77\nboot=x\ncomputer=0000-OTHER\nhost=studio-pc\n");
  std::vector<std::string> captions;
  bool rightToLeft = false;
  platform::SetDialogAnswerer([&](const TMessageDialog& d) {
    told.push_back(d.Text());
    captions = d.ButtonCaptions();
    rightToLeft = d.RightToLeft();
    return int32_t(mrOk);
  });
  EXPECT_FALSE(cvnapp::CLAIMDATAFOLDER(300));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].find("Corvalen 3 is using"), std::string::npos) << told[0];
  EXPECT_EQ(captions, (std::vector<std::string>{"موافق"}));
  EXPECT_TRUE(rightToLeft);
  // Later boxes are the string store's again.
  EXPECT_FALSE(platform::RightToLeftInterface());
  EXPECT_EQ(platform::DialogWord("OK"), "OK");
}

// Neither lock can be had (the system's refused, the owner file not to be
// made) in a folder that can be written: the program runs and says so.
TEST_F(ASecondStart, AFolderThatCannotBeLockedIsTold) {
  cvntest::TempDir tmp;
  DIRDATA = tmp.Sub("data");
  platform::RefuseSystemLocksForTests(ENOLCK);
  fs::create_directories(DIRDATA + platform::FolderOwnerFileName(cvnapp::kDataFolderLock));
  EXPECT_TRUE(cvnapp::CLAIMDATAFOLDER(300));
  EXPECT_TRUE(told.empty());
  const std::vector<std::string> notes = FILENOTES();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("The data folder " + DIRDATA + " cannot be locked (No locks available)"),
            std::string::npos)
      << notes[0];
}

// ------------------------------------------------------------ a large backup folder

// The time of day of a log line ("HH:MM:SS:mmm text"), in milliseconds;
// -1 when there is no such line.
int64_t LoggedAt(const std::string& log, const std::string& text) {
  const size_t at = log.rfind(" " + text + "\r\n");
  if (at == std::string::npos || at < 12) return -1;
  const size_t start = log.rfind('\n', at);
  const std::string stamp = log.substr(start == std::string::npos ? 0 : start + 1, 12);
  const QTime time = QTime::fromString(QString::fromStdString(stamp), "hh:mm:ss:zzz");
  return time.isValid() ? time.msecsSinceStartOfDay() : -1;
}

// Forty thousand copies in the backup folder (sixteen files a hour for
// 2,500 hours): the window shows at once, and the copies the rule no
// longer keeps go on the housekeeping's worker meanwhile.
class LargeBackupFolder : public apptest::ProgramWindow {
protected:
  std::string InitialConfig() const override {
    return "<config><users active=\"u7\"><u7></u7></users></config>";
  }
  void SetUp() override {
    const std::string backup = tmp.Path() + "portable/share/corvalen3/data/backup/";
    const TDateTime now = NOW();
    for (int hour = 24; hour < 24 + 2500; ++hour) {
      const std::string folder = backup + YYYYMMDDHH("/", now - hour / 24.0) + "/";
      fs::create_directories(folder + "u7/courses");
      std::vector<std::string> names = {"config.xml", "u7/user.cfg", "u7/user.sync"};
      for (int m = 0; m < 13; ++m) names.push_back("u7/courses/m" + std::to_string(m) + ".cfg");
      for (const std::string& name : names) {
        const std::string text = "<n><hour>" + std::to_string(hour) + "</hour></n>";
        const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << folder + name;
        ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
      }
    }
    apptest::ProgramWindow::SetUp();
  }
};

TEST_F(LargeBackupFolder, TheWindowShowsWithinASecondOfTheStart) {
  const std::string log = cvntest::ReadBytes(data + "logs/debug_logs.txt");
  const int64_t started = LoggedAt(log, "CVN3 started"), shown = LoggedAt(log, "Window shown");
  ASSERT_GE(started, 0) << log;
  ASSERT_GE(shown, 0) << log;
  const int64_t ms = (shown - started + 86400000) % 86400000;
  EXPECT_LT(ms, 1000) << log;
  // The rule thins the copies beside the running program; the newest of
  // each file stay.
  ASSERT_TRUE(WAITFORHOUSEKEEPING(300000));
  const std::string after = cvntest::ReadBytes(data + "logs/debug_logs.txt");
  EXPECT_NE(after.find(" older copies removed"), std::string::npos) << after;
  const std::string newest = data + "backup/" + YYYYMMDDHH("/", NOW() - 1.0) + "/";
  for (const char* name : {"config.xml", "u7/user.cfg", "u7/user.sync", "u7/courses/m12.cfg"})
    EXPECT_TRUE(FILEEXISTS_W(newest + name)) << newest + name;
  size_t left = 0;
  for (const auto& entry : fs::recursive_directory_iterator(data + "backup"))
    left += entry.is_regular_file() ? 1 : 0;
  EXPECT_LT(left, 16u * 200);
}

// A window place stored in config.xml that no screen can show (a damaged
// or hand-edited file, or one brought from a computer with other screens):
// the program starts as it always does, maximised, and its window, also
// the normal one it comes back to, fits the screen; memory stays at what a
// start needs, and what the end stores fits the screen too.
struct StoredWindowPlace {
  const char* what;
  const char* place;  // the attributes of "main_form"
};

void PrintTo(const StoredWindowPlace& p, std::ostream* os) { *os << p.what; }

class AStoredWindowPlace : public apptest::ProgramWindow,
                           public ::testing::WithParamInterface<StoredWindowPlace> {
protected:
  std::string InitialConfig() const override {
    return std::string("<config><main_form ") + GetParam().place + " /></config>";
  }
  // As the program opens its window: maximised.
  QSize StartSize() const override { return {0, 0}; }
  QSize ScreenSize() const override { return {1280, 800}; }
  static int64_t PeakKiB() {
    const std::string status = cvntest::ReadBytes("/proc/self/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + 6);
  }
};

TEST_P(AStoredWindowPlace, TheWindowFitsTheScreen) {
  const QRect screen(0, 0, 1280, 800);
  auto fits = [&](const QRect& r, const std::string& which) {
    EXPECT_LE(r.width(), screen.width()) << which << " " << r.width() << " x " << r.height();
    EXPECT_LE(r.height(), screen.height()) << which << " " << r.width() << " x " << r.height();
    EXPECT_TRUE(r.intersects(screen)) << which << " at " << r.x() << ", " << r.y();
  };
  fits(Window()->geometry(), "the window");
  fits(Window()->normalGeometry(), "the normal window");
  // A painted window of the screen's size, not of the stored one.
  const QImage shot = Grab();
  EXPECT_LE(shot.width(), screen.width());
  EXPECT_LE(shot.height(), screen.height());
  // A window of 32,767 pixels square alone would take 4 GiB.
  EXPECT_LT(PeakKiB(), 2 * 1024 * 1024) << "KiB at the most";

  // The end stores what the window had (as the program's end does): a
  // place on the screen, and the next start is the same.
  CVNINIT->FORMSAVE();
  auto stored = TXmlFile::CREATEFROMFILE(data + "config.xml", false);
  TXMLNode* place = stored->FINDNODE("main_form", false);
  ASSERT_NE(place, nullptr);
  for (const char* size : {"wx", "mx_wx"})
    EXPECT_LE(STRTOINT64(place->GETATTRIBUTE(size), 0), 1280) << size << " " << place->INDENTEDTEXT();
  for (const char* size : {"hy", "mx_hy"})
    EXPECT_LE(STRTOINT64(place->GETATTRIBUTE(size), 0), 800) << size << " " << place->INDENTEDTEXT();
  Restart();
  fits(Window()->normalGeometry(), "the normal window after a restart");
}

INSTANTIATE_TEST_SUITE_P(
    Places, AStoredWindowPlace,
    ::testing::Values(
        StoredWindowPlace{"as large as 32 bits allow", R"(mx="0" lx="0" ty="0" wx="2147483647" hy="2147483647")"},
        StoredWindowPlace{"maximised, its normal size beyond 32 bits",
                          R"(mx="1" lx="0" ty="0" wx="4294967396" hy="4294967396")"},
        StoredWindowPlace{"off every screen", R"(mx="0" lx="-100000" ty="-100000" wx="900" hy="700")"}));

}  // namespace
