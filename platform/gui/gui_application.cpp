#include "platform/gui/gui_application.h"

#include <QApplication>
#include <QMetaObject>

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
  return QApplication::exec();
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
