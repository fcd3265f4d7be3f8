#include "platform/gui/gui_application.h"

#include <QApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/gui/gui_controls.h"

namespace {
// The session's request to end the program (SIGTERM, SIGINT) crosses into
// the event loop through a pipe: the handler only writes one byte.
int quitPipe[2] = {-1, -1};

void onQuitSignal(int) {
  const char byte = 1;
  if (quitPipe[1] >= 0) (void)!write(quitPipe[1], &byte, 1);
}
}  // namespace

namespace platform {

struct TApplication::Impl {
  std::unique_ptr<QApplication> app;
  bool terminated = false;
};

TApplication::TApplication() : d(std::make_unique<Impl>()) {}
// At process exit the toolkit may already be gone: an application that was
// not finalized is left to the operating system.
TApplication::~TApplication() { (void)d->app.release(); }

void TApplication::Finalize() { d->app.reset(); }

void TApplication::Initialize(int& argc, char** argv) {
  if (d->app || QCoreApplication::instance()) return;
  d->app = std::make_unique<QApplication>(argc, argv);
  QObject::connect(d->app.get(), &QGuiApplication::applicationStateChanged, d->app.get(),
                   [this, was = QGuiApplication::applicationState()](
                       Qt::ApplicationState state) mutable {
                     const bool left = was == Qt::ApplicationActive && state != was;
                     was = state;
                     if (left) Deactivated();
                   });
}

void TApplication::Deactivated() {
  if (OnDeactivate) OnDeactivate();
}

bool TApplication::Initialized() const { return QCoreApplication::instance() != nullptr; }

int TApplication::Run() {
  if (!Initialized()) return 1;
  if (d->terminated) return 0;
  // While the loop runs, a request of the session to end the program closes
  // the main window as its close box does, so the user's files are saved.
  std::unique_ptr<QSocketNotifier> notifier;
  struct sigaction quit {}, oldTerm {}, oldInt {};
  const bool piped = quitPipe[0] >= 0 || pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) == 0;
  if (piped) {
    notifier = std::make_unique<QSocketNotifier>(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
      char bytes[16];
      while (read(quitPipe[0], bytes, sizeof bytes) > 0) {
      }
      if (mainForm_)
        mainForm_->Close();
      else
        Terminate();
    });
    quit.sa_handler = onQuitSignal;
    sigemptyset(&quit.sa_mask);
    sigaction(SIGTERM, &quit, &oldTerm);
    sigaction(SIGINT, &quit, &oldInt);
  }
  const int code = QApplication::exec();
  if (piped) {
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
  }
  return code;
}

void TApplication::ProcessMessages() {
  if (!Initialized()) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate() {
  d->terminated = true;
  if (Initialized()) QCoreApplication::quit();
}

bool TApplication::Terminated() const { return d->terminated; }

// A queued invocation on the application object is posted as an event to
// the main thread's queue, which the toolkit guards; any thread may post.
void TApplication::QueueCall(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !fn) return;
  QMetaObject::invokeMethod(app, [f = std::move(fn)]() { f(); }, Qt::QueuedConnection);
}

TApplication& Application() {
  static TApplication app;
  return app;
}

}  // namespace platform
