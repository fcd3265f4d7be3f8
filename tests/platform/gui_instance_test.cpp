// A second start's request to the running copy: answered at once, also
// while the running copy's main thread is busy, and never harmful to the
// running copy when the asker has gone before the answer.
#include "platform/gui/gui_instance.h"
#include "platform/gui/gui_application.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Runs f in a child process: its answer, or -1 when the child did not end
// within ms milliseconds. This process's main thread does not run events
// meanwhile.
int InChild(const std::function<int()>& f, int ms) {
  const pid_t child = fork();
  if (child == 0) _exit(f());
  int status = 0;
  QElapsedTimer t;
  t.start();
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (t.elapsed() > ms) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether every thread of the process is stopped (its state in /proc "T").
bool Stopped(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tasks.c_str());
  if (!d) return false;
  bool all = true;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    FILE* f = std::fopen((tasks + "/" + e->d_name + "/stat").c_str(), "re");
    char line[512] = {};
    const bool read = f && std::fgets(line, sizeof line, f) != nullptr;
    if (f) std::fclose(f);
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    all = all && close && close[1] == ' ' && (close[2] == 'T' || close[2] == 't');
  }
  closedir(d);
  return all;
}

void RunEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

class RaiseRequests : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ListenForRaiseRequests(tmp.Path()));
    platform::SetRaiseRequestHook([this](bool answered) { carried.push_back(answered); });
  }
  void TearDown() override {
    platform::StopRaiseRequests();
    platform::SetRaiseRequestHook(nullptr);
  }
  std::vector<bool> carried;  // what reached the main thread
};

// The main thread is busy (it runs no events while the child asks): the
// answer comes all the same, and the window's part waits for the main
// thread.
TEST_F(RaiseRequests, AreAnsweredWhileTheMainThreadIsBusy) {
  const int before = platform::RaiseRequestsAnswered();
  const std::string folder = tmp.Path();
  const int got = InChild(
      [folder] {
        int64_t pid = 0;
        const bool forward = platform::AskRunningCopyToRaise(folder, 20000, &pid) == platform::TRaiseAnswer::Forward;
        return forward && pid == getppid() ? 0 : 1;
      },
      30000);
  EXPECT_EQ(got, 0);
  // The answering thread counts the answer once it is sent: the asker can
  // have read it and ended before. The main thread stays busy meanwhile.
  for (int i = 0; i < 5000 && platform::RaiseRequestsAnswered() != before + 1; ++i) usleep(1000);
  EXPECT_EQ(platform::RaiseRequestsAnswered(), before + 1);
  EXPECT_TRUE(carried.empty());
  RunEventsUntil([this] { return !carried.empty(); }, 10000);
  EXPECT_EQ(carried, std::vector<bool>{true});
}

// An asker that gives up while this copy is stopped (SIGSTOP) and goes:
// once this copy goes on it lives (no SIGPIPE), the request is not carried
// out, and the next one is answered.
TEST_F(RaiseRequests, AnAskerThatHasGoneDoesNoHarm) {
  const std::string folder = tmp.Path();
  for (int i = 0; i < 3; ++i) {
    const int got = InChild(
        [folder] {
          const pid_t parent = getppid();
          kill(parent, SIGSTOP);
          // Every thread of it stopped before the request goes.
          while (!Stopped(parent)) usleep(1000);
          const platform::TRaiseAnswer answer = platform::AskRunningCopyToRaise(folder, 300);
          kill(getppid(), SIGCONT);
          return int(answer);
        },
        30000);
    EXPECT_EQ(got, int(platform::TRaiseAnswer::NoAnswer));
  }
  RunEventsUntil([this] { return carried.size() >= 3; }, 20000);
  EXPECT_EQ(carried, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(InChild([folder] { return platform::AskToRaiseRunningCopy(folder, 20000) ? 0 : 1; }, 30000), 0);
  RunEventsUntil([this] { return carried.size() >= 4; }, 10000);
  EXPECT_EQ(carried.size(), 4u);
}

// Once this copy's end has begun (its window closes), a second start is
// told so at once: nothing comes forward, and the asker knows to wait for
// the folder instead of handing over to a window that is going.
TEST_F(RaiseRequests, AreAnsweredAsEndingOnceTheEndHasBegun) {
  const int before = platform::RaiseRequestsAnswered();
  const std::string folder = tmp.Path();
  platform::Application().NoteEnding(true);
  EXPECT_TRUE(platform::Application().Ending());
  const int got = InChild(
      [folder] {
        int64_t pid = 0;
        const platform::TRaiseAnswer answer = platform::AskRunningCopyToRaise(folder, 20000, &pid);
        return answer == platform::TRaiseAnswer::Ending && pid == getppid() ? 0 : 1;
      },
      30000);
  platform::Application().NoteEnding(false);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(platform::RaiseRequestsAnswered(), before);
  RunEventsUntil([] { return false; }, 300);
  EXPECT_TRUE(carried.empty());
  // A close that was refused: the copy runs on and answers as before.
  EXPECT_EQ(InChild([folder] { return platform::AskToRaiseRunningCopy(folder, 20000) ? 0 : 1; }, 30000), 0);
}

TEST(RaiseRequest, NoCopyListening) {
  cvntest::TempDir tmp;
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(platform::AskRunningCopyToRaise(tmp.Path(), 300), platform::TRaiseAnswer::NotListening);
  // It asked again until its time was up.
  EXPECT_GE(t.elapsed(), 250);
}

}  // namespace
