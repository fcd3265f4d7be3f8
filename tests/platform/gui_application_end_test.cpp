// How the program's end comes: the system's signals and the session's end
// close the main window as its close box does, without waiting for an
// answer; when the toolkit ends the process from inside the loop (its
// display connection broke, a library called exit) the program's own end
// runs first, shows nothing, and the exit-time destructors never run. Each
// end ends its process: each test runs in a child of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"

namespace {

using platform::Application;
using platform::TEndCause;

// The child's record of what happened, on its standard error.
void say(const std::string& text) {
  std::fprintf(stderr, "[%s]\n", text.c_str());
  std::fflush(stderr);
}

// An object destroyed when the process exits normally: at a toolkit's end
// it must not be (a destructor there may wait on a thread for ever).
struct ExitTimeObject {
  ~ExitTimeObject() { _exit(99); }
};

// The program's end as a hook records it: the cause, whether a message box
// is shown (its answer when it is not), whether events are still handled.
void recordingHook() {
  Application().SetAbruptEndHook([] {
    TMessageDialog box("Unsaved", mtWarning, TMsgDlgButtons{mbRetry | mbClose});
    const bool closedAtOnce = box.ShowModal() == mrClose;
    say("end: " + Application().EndCauseText() + (closedAtOnce ? ", nothing shown" : ", shown") +
        (Application().DisplayLost() ? ", no events" : ", events"));
  });
}

class ApplicationEnd : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ApplicationEnd, AnExitInsideTheLoopRunsTheProgramsEndAndNoExitTimeDestructor) {
  EXPECT_EXIT(
      {
        static ExitTimeObject object;
        (void)object;
        recordingHook();
        QTimer::singleShot(20, [] { std::exit(3); });
        Application().Run();
        say("the loop returned");
        _exit(50);
      },
      ::testing::ExitedWithCode(3), "\\[end: exit\\(3\\) inside the event loop, nothing shown, no events\\]");
}

TEST_F(ApplicationEnd, TheToolkitsLastWordsOnALostDisplayEndTheProgramFirst) {
  // What the xcb platform says before its exit(1), from the main thread.
  EXPECT_EXIT(
      {
        static ExitTimeObject object;
        (void)object;
        recordingHook();
        QTimer::singleShot(20, [] {
          qWarning("The X11 connection broke (error 1). Did the X11 server die?");
          std::exit(1);
        });
        Application().Run();
        _exit(50);
      },
      ::testing::ExitedWithCode(1),
      "The X11 connection broke.*\n\\[end: the display connection broke, nothing shown, no events\\]");
}

TEST_F(ApplicationEnd, ALostDisplayToldOnAnotherThreadEndsTheProgramOnTheMainThread) {
  // The Wayland platform reads its connection on a thread of its own.
  EXPECT_EXIT(
      {
        static ExitTimeObject object;
        (void)object;
        const std::thread::id main = std::this_thread::get_id();
        Application().SetAbruptEndHook([main] {
          say(std::string("end on the ") + (std::this_thread::get_id() == main ? "main" : "other") +
              " thread: " + Application().EndCauseText());
        });
        QTimer::singleShot(20, [] {
          std::thread([] {
            qWarning("The Wayland connection broke. Did the Wayland compositor die?");
            _exit(7);
          }).detach();
        });
        Application().Run();
        _exit(50);
      },
      ::testing::ExitedWithCode(1), "\\[end on the main thread: the display connection broke\\]");
}

TEST_F(ApplicationEnd, ALostDisplayToldAgainOnAnotherThreadWhileTheEndRunsWaitsForTheEnd) {
  // The main thread sees the broken connection first; while its end still
  // saves, the toolkit's reading thread sees it too and ends the process
  // at once after its words (the Wayland platform's _exit).
  EXPECT_EXIT(
      {
        Application().SetAbruptEndHook([] {
          std::thread([] {
            qWarning("The Wayland connection broke. Did the Wayland compositor die?");
            _exit(7);
          }).detach();
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          say("end done: " + Application().EndCauseText());
        });
        QTimer::singleShot(20, [] {
          qWarning("The Wayland connection broke. Did the Wayland compositor die?");
          _exit(8);
        });
        Application().Run();
        _exit(50);
      },
      ::testing::ExitedWithCode(1), "\\[end done: the display connection broke\\]");
}

TEST_F(ApplicationEnd, TheSystemsSignalsCloseTheMainWindowWithoutAsking) {
  const std::pair<int, const char*> requests[] = {
      {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [signal, name] : requests) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(
        {
          TForm form;
          Application().SetMainForm(&form);
          form.OnCloseQuery = [](TObject*, bool& canClose) {
            TMessageDialog box("Unsaved", mtWarning, TMsgDlgButtons{mbRetry | mbClose});
            const bool closedAtOnce = box.ShowModal() == mrClose;
            say("close: " + Application().EndCauseText() +
                (Application().EndMayAsk() ? ", may ask" : ", asks nothing") +
                (closedAtOnce ? ", nothing shown" : ", shown"));
            canClose = true;
          };
          form.Show();
          const int sent = signal;
          QTimer::singleShot(20, [sent] { ::raise(sent); });
          Application().Run();
          say("the loop returned");
          _exit(0);
        },
        ::testing::ExitedWithCode(0),
        std::string("\\[close: ") + name + ", asks nothing, nothing shown\\]\n\\[the loop returned\\]");
  }
}

TEST_F(ApplicationEnd, AQuitAfterTheSessionsSaveIsTheSessionsEnd) {
  EXPECT_EXIT(
      {
        TForm form;
        Application().SetMainForm(&form);
        Application().OnSessionSave = [] {
          say(std::string("save, ") + (Application().EndMayAsk() ? "may ask" : "asks nothing"));
        };
        form.OnCloseQuery = [](TObject*, bool& canClose) {
          say("close: " + Application().EndCauseText() +
              (Application().EndMayAsk() ? ", may ask" : ", asks nothing"));
          canClose = true;
        };
        form.Show();
        QTimer::singleShot(20, [] {
          Application().SessionSaveForTests(false);
          Application().SessionSaveForTests(true);
          // What the session manager's "die" sends.
          QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        });
        Application().Run();
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      "\\[save, asks nothing\\]\n\\[save, may ask\\]\n\\[close: the session's end, asks nothing\\]");
}

TEST(ApplicationEndCause, TheUsersOwnCloseMayAsk) {
  EXPECT_EQ(Application().EndCause(), TEndCause::None);
  EXPECT_TRUE(Application().EndMayAsk());
  EXPECT_FALSE(Application().DisplayLost());
  EXPECT_EQ(Application().EndCauseText(), "the window's close");
}

}  // namespace
