#include "platform/gui/gui_application.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QClipboard>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QWidget>
#include <QMetaObject>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_controlwidget.h"
#include "platform/gui/gui_input.h"
#include "platform/gui/gui_qtcolor.h"
#include "platform/gui/gui_textstyle.h"
#include "platform/gui/gui_toolkitlanguage.h"

namespace {
// The system's request to end the program (SIGTERM, SIGINT, SIGHUP) crosses
// into the event loop through a pipe: the handler only writes one byte.
// Another thread that needs the main thread to end the program abruptly
// writes kAbruptByte.
int quitPipe[2] = {-1, -1};
constexpr char kQuitByte = 1, kAbruptByte = 2;
// Set by the handler as well, for work that does not return to the loop.
std::atomic<bool> quitRequested{false};
// The signal that asked last.
std::atomic<int> quitSignal{0};
// The main window's close began (and was not refused), or the loop ended.
std::atomic<bool> endBegun{false};
// While Initialize makes the toolkit's application (it connects to the
// display).
std::atomic<bool> makingApplication{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");

void onQuitSignal(int signal) {
  quitRequested.store(true, std::memory_order_relaxed);
  quitSignal.store(signal, std::memory_order_relaxed);
  const char byte = kQuitByte;
  if (quitPipe[1] >= 0) (void)!write(quitPipe[1], &byte, 1);
}

// The abrupt end: asked once; the cause and the exit code another thread
// or the exit handler hands to the main thread.
std::atomic<bool> abruptEndStarted{false};
std::atomic<bool> displayGone{false};
std::atomic<int> abruptCause{0};
std::atomic<int> abruptCode{1};
// Between the first Run and Finalize: an exit() inside the program's life
// is the toolkit's or a library's, and the program's own end runs first.
std::atomic<bool> exitArmed{false};

QtMessageHandler previousMessageHandler = nullptr;

// The toolkit's last words before it ends the process because the display
// connection broke: the xcb platform's ("The X11 connection broke (error
// 1). Did the X11 server die?", and its Xlib I/O error handler's "The X11
// connection broke: ..."), and the Wayland platform's.
bool tellsDisplayLost(const QString& text) {
  return text.startsWith(QLatin1String("The X11 connection broke")) ||
         text.startsWith(QLatin1String("The Wayland connection broke")) ||
         text.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

bool onMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Any thread but the main one: the main thread is asked to end the program
// (by the pipe its loop watches, or by the toolkit's own next look at the
// broken connection); this thread waits for the end and never returns.
[[noreturn]] void waitForTheEnd(int code) {
  const char byte = kAbruptByte;
  if (quitPipe[1] >= 0) (void)!write(quitPipe[1], &byte, 1);
  std::this_thread::sleep_for(
      std::chrono::milliseconds(platform::TApplication::kAbruptEndMs + 1000));
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace

namespace platform {

namespace {
// Runs the program's key hooks once per key press, at the first receiver:
// at the shortcut check that comes before the menus, or, for a press that
// had none, at the press itself. A taken key's press is eaten.
class AppKeyFilter : public QObject {
public:
  explicit AppKeyFilter(TApplication* app) : app_(app) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease) {
      overridden_ = false;
      return false;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    QWidget* focus = QApplication::focusWidget();
    QWidget* first = focus && focus->window() == widget->window() ? focus : widget->window();
    if (widget != first) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress && overridden_ && overriddenKey_ == key->key()) {
      overridden_ = false;
      return taken_;
    }
    const bool taken = run(key);
    if (type == QEvent::ShortcutOverride) {
      overridden_ = true;
      overriddenKey_ = key->key();
      taken_ = taken;
      if (taken) event->accept();
    }
    return taken;
  }

private:
  bool run(QKeyEvent* key) {
    const uint16_t code = VirtualKeyOf(key->key());
    if (code == 0) return false;
    if (code == VK_SPACE && key->isAutoRepeat()) return spaceTaken_;
    const bool taken = app_->RunKeyHooks(code, ModifiersOf(key->modifiers()));
    if (code == VK_SPACE) spaceTaken_ = taken;
    return taken;
  }
  TApplication* app_;
  bool overridden_ = false;
  int overriddenKey_ = 0;
  bool taken_ = false;
  bool spaceTaken_ = false;
};

std::function<TShiftState()>& shiftSource() {
  static std::function<TShiftState()> source;
  return source;
}
}  // namespace

struct TApplication::Impl {
  std::unique_ptr<QApplication> app;
  bool terminated = false;
  TEndCause cause = TEndCause::None;
  int signal = 0;  // with TEndCause::Signal
  std::function<void()> abruptEnd;
  // While the session manager's request to save is served.
  bool inSessionSave = false;
  QSessionManager* session = nullptr;
  bool sessionAsked = false, sessionMayAsk = false;
  // The session manager asked the program to save (an end may follow).
  bool sessionSaved = false;
  // A quit that the program asked for itself (Terminate).
  bool quitting = false;
  std::unique_ptr<QObject> quitFilter;
  std::unique_ptr<QSocketNotifier> notifier;
  struct sigaction oldTerm {}, oldInt {}, oldHup {};
  bool signalsTaken = false;
  TKeyDownHook keyDown;
  TShortcutHook shortcut;
  std::unique_ptr<AppKeyFilter> keyFilter;
  QCoreApplication* filtered = nullptr;  // the application the filter is on
};

void TApplication::SetKeyHooks(TKeyDownHook keyDown, TShortcutHook shortcut) {
  d->keyDown = std::move(keyDown);
  d->shortcut = std::move(shortcut);
  QCoreApplication* app = QCoreApplication::instance();
  const bool want = app && (d->keyDown || d->shortcut);
  if (d->keyFilter && d->filtered && d->filtered == app) app->removeEventFilter(d->keyFilter.get());
  d->filtered = nullptr;
  if (!want) return;
  if (!d->keyFilter) d->keyFilter = std::make_unique<AppKeyFilter>(this);
  app->installEventFilter(d->keyFilter.get());
  d->filtered = app;
}

bool TApplication::RunKeyHooks(uint16_t key, TShiftState shift) {
  if (key == 0) return false;
  if (d->keyDown) {
    uint16_t k = key;
    d->keyDown(k, shift);
    if (k == 0) return true;
  }
  bool handled = false;
  if (d->shortcut) d->shortcut(key, shift, handled);
  return handled;
}

TShiftState KeyboardShift() {
  if (shiftSource()) return shiftSource()();
  if (!QCoreApplication::instance()) return TShiftState{};
  return ModifiersOf(QGuiApplication::queryKeyboardModifiers());
}

void SetKeyboardShiftSource(std::function<TShiftState()> source) {
  shiftSource() = std::move(source);
}

void SetClipboardText(const std::string& text) {
  if (!QCoreApplication::instance()) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string ClipboardText() {
  if (!QCoreApplication::instance()) return std::string();
  return QGuiApplication::clipboard()->text().toStdString();
}

// The program's own end in place of the toolkit's exit.
struct TAbruptEnd {
  // On the main thread: the hook, then the end of the process, at the
  // latest kAbruptEndMs from now.
  [[noreturn]] static void Run(TEndCause cause, int code) {
    abruptEndStarted.store(true);
    abruptCode.store(code);
    TApplication& app = Application();
    app.d->cause = cause;
    endBegun.store(true);
    // Nothing is shown and no event handled from now on: the toolkit's
    // next look at its broken connection would end the process again.
    displayGone.store(true);
    app.d->terminated = true;
    // The end is bounded: a hook that hangs (a thread that never joins)
    // does not keep the process.
    try {
      std::thread([code] {
        std::this_thread::sleep_for(std::chrono::milliseconds(TApplication::kAbruptEndMs));
        std::fflush(nullptr);
        _exit(code);
      }).detach();
    } catch (...) {
      // No thread to be had: the hook runs unbounded.
    }
    if (app.d->abruptEnd) {
      const std::function<void()> hook = app.d->abruptEnd;
      hook();
    }
    std::fflush(nullptr);
    _exit(code);
  }

  // The toolkit's messages: passed on as before; the last one before a
  // lost display's exit ends the program first.
  static void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && makingApplication.load() &&
        text.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
      // No display for the window: the program says so and ends, rather
      // than the toolkit's abort with its advice to reinstall.
      TApplication& app = Application();
      if (app.OnNoDisplay) {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        app.OnNoDisplay(std::string("DISPLAY=") + (x ? x : "") + ", WAYLAND_DISPLAY=" + (wayland ? wayland : ""));
        std::fflush(nullptr);
        _exit(1);
      }
    }
    if (previousMessageHandler) previousMessageHandler(type, context, text);
    if (!exitArmed.load() || !tellsDisplayLost(text)) return;
    if (abruptEndStarted.load()) {
      // Another thread saw the broken connection too (the Wayland platform
      // reads it on a thread of its own, and both see it): the toolkit's
      // exit after these words would cut the end short. That thread waits
      // for the end instead; the main thread, already inside it, goes on.
      if (!onMainThread()) waitForTheEnd(abruptCode.load());
      return;
    }
    displayGone.store(true);
    if (!onMainThread()) {
      abruptCause.store(int(TEndCause::DisplayLost));
      abruptCode.store(1);
      waitForTheEnd(1);
    }
    Run(TEndCause::DisplayLost, 1);
  }

  // exit() while the program lives: its own end first, never the
  // exit-time destructors (threads may still wait on what they own).
  static void OnExit(int status, void*) {
    if (!exitArmed.load()) return;
    if (abruptEndStarted.load()) {
      // Called again from inside the end: what is done is done.
      std::fflush(nullptr);
      _exit(status);
    }
    const TEndCause cause = displayGone.load() ? TEndCause::DisplayLost : TEndCause::Exit;
    if (!onMainThread()) {
      abruptCause.store(int(cause));
      abruptCode.store(status);
      waitForTheEnd(status);
    }
    Run(cause, status);
  }
};

TApplication::TApplication() : d(std::make_unique<Impl>()) {}
// At process exit the toolkit may already be gone: an application that was
// not finalized is left to the operating system.
TApplication::~TApplication() { (void)d->app.release(); }

void TApplication::Finalize() {
  SetKeyHooks(nullptr, nullptr);
  // The program's end is done: an exit from now on is an ordinary one.
  exitArmed.store(false);
  if (d->signalsTaken) {
    sigaction(SIGTERM, &d->oldTerm, nullptr);
    sigaction(SIGINT, &d->oldInt, nullptr);
    sigaction(SIGHUP, &d->oldHup, nullptr);
    d->signalsTaken = false;
  }
  d->notifier.reset();
  if (d->app && d->quitFilter) d->app->removeEventFilter(d->quitFilter.get());
  d->quitFilter.reset();
  d->app.reset();
}

void TApplication::Initialize(int& argc, char** argv) {
  if (d->app || QCoreApplication::instance()) return;
  // The toolkit's messages pass through, so that a lost display is seen
  // before the toolkit ends the process, and a missing one is told.
  if (!previousMessageHandler) previousMessageHandler = qInstallMessageHandler(&TAbruptEnd::OnMessage);
  makingApplication.store(true);
  d->app = std::make_unique<QApplication>(argc, argv);
  makingApplication.store(false);
  // The window is laid out from left to right in every language, as its
  // pages are; each text in it is laid out in its own direction
  // (gui_textdirection.h), an Arabic or Hebrew one from right to left.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  InstallTextDirectionStyle(d->app.get());
  // The toolkit's own words in the language asked for before it existed.
  SetToolkitLanguage(ToolkitLanguage());
  // The session manager's request to save, before a logout or at a
  // checkpoint.
  QObject::connect(
      d->app.get(), &QGuiApplication::commitDataRequest, d->app.get(),
      [this](QSessionManager& manager) {
        d->sessionSaved = true;
        d->inSessionSave = true;
        d->session = &manager;
        d->sessionAsked = d->sessionMayAsk = false;
        if (OnSessionSave) OnSessionSave();
        if (d->sessionAsked && d->sessionMayAsk) manager.release();
        d->session = nullptr;
        d->inSessionSave = false;
      },
      Qt::DirectConnection);
  // A quit the program did not ask for itself, after the session manager
  // asked it to save: the session ends (the manager's "die").
  class QuitFilter : public QObject {
  public:
    explicit QuitFilter(Impl* d) : d_(d) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() &&
          !d_->quitting && d_->sessionSaved && d_->cause == TEndCause::None) {
        d_->cause = TEndCause::SessionEnd;
        quitRequested.store(true, std::memory_order_relaxed);
      }
      return false;
    }

  private:
    Impl* d_;
  };
  d->quitFilter = std::make_unique<QuitFilter>(d.get());
  d->app->installEventFilter(d->quitFilter.get());
  QObject::connect(d->app.get(), &QGuiApplication::applicationStateChanged, d->app.get(),
                   [this, was = QGuiApplication::applicationState()](
                       Qt::ApplicationState state) mutable {
                     const bool left = was == Qt::ApplicationActive && state != was;
                     was = state;
                     if (left) Deactivated();
                   });
}

void SetScrollBarColors(uint32_t groove, uint32_t thumb) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  const auto hex = [](uint32_t c) {
    return QString::asprintf("#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  };
  // A flat bar: the groove in one colour, the thumb a rounded block in the
  // other, no arrow buttons.
  const QString g = hex(groove), t = hex(thumb);
  const QString sheet =
      "QScrollBar:vertical { background: " + g + "; width: 14px; margin: 0; border: none; }"
      "QScrollBar:horizontal { background: " + g + "; height: 14px; margin: 0; border: none; }"
      "QScrollBar::handle:vertical { background: " + t + "; min-height: 24px; margin: 2px; border-radius: 4px; }"
      "QScrollBar::handle:horizontal { background: " + t + "; min-width: 24px; margin: 2px; border-radius: 4px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";
  // The same colours again (every start of a window): nothing to do. A new
  // sheet styles every widget again, which only the colours' change needs.
  if (app->styleSheet() == sheet) return;
  // A new sheet styles every widget again, and gives the widgets that have
  // a style sheet of their own the palette they had when they were first
  // styled: the colours a control was given since then would be lost, and
  // a switch of theme would show what a start in that theme does not. They
  // are kept.
  std::vector<std::pair<QPointer<QWidget>, QPalette>> kept;
  for (QWidget* w : QApplication::allWidgets())
    if (w->testAttribute(Qt::WA_SetPalette)) kept.emplace_back(w, w->palette());
  app->setStyleSheet(sheet);
  for (auto& [w, palette] : kept)
    if (w && w->palette() != palette) w->setPalette(palette);
}

namespace {
// The menus' palette before the program first gave them its colours.
std::optional<QPalette>& ownMenuPalette() {
  static std::optional<QPalette> palette;
  return palette;
}
}  // namespace

void SetMenuColors(uint32_t ground, uint32_t text, uint32_t selectedGround, uint32_t selectedText,
                   uint32_t offText) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (!ownMenuPalette()) ownMenuPalette() = QApplication::palette("QMenu");
  QPalette pal = *ownMenuPalette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = group == QPalette::Disabled;
    for (QPalette::ColorRole role :
         {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
      pal.setColor(group, role, platform::QtColor(ground));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      pal.setColor(group, role, platform::QtColor(off ? offText : text));
    pal.setColor(group, QPalette::Highlight, platform::QtColor(selectedGround));
    pal.setColor(group, QPalette::HighlightedText, platform::QtColor(off ? offText : selectedText));
  }
  QApplication::setPalette(pal, "QMenu");
}

void ResetMenuColors() {
  if (!ownMenuPalette() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QApplication::setPalette(*ownMenuPalette(), "QMenu");
}

void TApplication::Deactivated() {
  if (OnDeactivate) OnDeactivate();
}

bool TApplication::Initialized() const { return QCoreApplication::instance() != nullptr; }

int32_t TApplication::SetIdentity(const std::string& applicationId,
                                  const std::vector<std::string>& iconFiles) {
  if (!QCoreApplication::instance()) return 0;
  const QString id = QString::fromStdString(applicationId);
  // The X11 window class is the application name; Wayland and the desktop's
  // start-up notification match the desktop file name.
  QCoreApplication::setApplicationName(id);
  QGuiApplication::setDesktopFileName(id);
  QIcon icon;
  int32_t taken = 0;
  for (const std::string& file : iconFiles) {
    const QString name = QString::fromStdString(file);
    if (!QFileInfo(name).isFile()) continue;
    icon.addFile(name);
    ++taken;
  }
  if (taken == 0) icon = QIcon::fromTheme(id);
  QGuiApplication::setWindowIcon(icon);
  return taken;
}

std::string TApplication::ApplicationId() const {
  if (!QCoreApplication::instance()) return std::string();
  return QGuiApplication::desktopFileName().toStdString();
}

std::vector<int32_t> TApplication::WindowIconSizes() const {
  std::vector<int32_t> sizes;
  if (!QCoreApplication::instance()) return sizes;
  for (const QSize& size : QGuiApplication::windowIcon().availableSizes())
    sizes.push_back(size.width());
  std::sort(sizes.rbegin(), sizes.rend());
  return sizes;
}

int TApplication::Run() {
  if (!Initialized()) return 1;
  if (d->terminated) return 0;
  // From the loop's start to Finalize, an exit() is the toolkit's or a
  // library's: the program's own end runs first (once per process).
  static const bool exitHandled = on_exit(&TAbruptEnd::OnExit, nullptr) == 0;
  exitArmed.store(exitHandled);
  // While the loop runs, a request of the system to end the program closes
  // the main window as its close box does, so the user's files are saved;
  // the signals stay taken until Finalize, so that the saves after the
  // loop are not cut short. A request that came before the loop waits in
  // the pipe and is served at once.
  TakeEndSignals();
  const bool piped = quitPipe[0] >= 0;
  if (piped && !d->notifier) {
    d->notifier = std::make_unique<QSocketNotifier>(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, [this] {
      char bytes[16];
      bool abrupt = false;
      ssize_t n;
      while ((n = read(quitPipe[0], bytes, sizeof bytes)) > 0)
        abrupt = abrupt || std::memchr(bytes, kAbruptByte, size_t(n)) != nullptr;
      if (abrupt) TAbruptEnd::Run(TEndCause(abruptCause.load()), abruptCode.load());
      if (d->cause == TEndCause::None) {
        d->cause = TEndCause::Signal;
        d->signal = quitSignal.load(std::memory_order_relaxed);
      }
      if (mainForm_)
        mainForm_->Close();
      else
        Terminate();
    });
  }
  const int code = QApplication::exec();
  endBegun.store(true);
  quitRequested.store(false, std::memory_order_relaxed);
  return code;
}

void TApplication::TakeEndSignals() {
  const bool piped = quitPipe[0] >= 0 || pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) == 0;
  if (!piped || d->signalsTaken) return;
  struct sigaction quit {};
  quit.sa_handler = onQuitSignal;
  sigemptyset(&quit.sa_mask);
  sigaction(SIGTERM, &quit, &d->oldTerm);
  sigaction(SIGINT, &quit, &d->oldInt);
  sigaction(SIGHUP, &quit, &d->oldHup);
  d->signalsTaken = true;
}

int TApplication::QuitSignal() const {
  return quitRequested.load(std::memory_order_relaxed) ? quitSignal.load(std::memory_order_relaxed) : 0;
}

bool TApplication::Ending() const {
  return endBegun.load() || quitRequested.load(std::memory_order_relaxed);
}

void TApplication::NoteEnding(bool ending) { endBegun.store(ending); }

TEndCause TApplication::EndCause() const { return d->cause; }

std::string TApplication::EndCauseText() const {
  if (d->inSessionSave && d->cause == TEndCause::None) return "the session manager's request to save";
  switch (d->cause) {
    case TEndCause::None: return "the window's close";
    case TEndCause::Signal:
      switch (d->signal) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "signal " + std::to_string(d->signal);
      }
    case TEndCause::SessionEnd: return "the session's end";
    case TEndCause::DisplayLost: return "the display connection broke";
    case TEndCause::Exit: return "exit(" + std::to_string(abruptCode.load()) + ") inside the event loop";
  }
  return std::string();
}

bool TApplication::EndMayAsk() {
  if (displayGone.load()) return false;
  if (d->inSessionSave) {
    // The session manager is asked once per request.
    if (!d->sessionAsked) {
      d->sessionAsked = true;
      d->sessionMayAsk = d->session && d->session->allowsInteraction();
    }
    return d->sessionMayAsk;
  }
  return d->cause == TEndCause::None;
}

bool TApplication::DisplayLost() const { return displayGone.load(); }

void TApplication::NoteEndCauseForTests(TEndCause cause, int signal) {
  d->cause = cause;
  d->signal = signal;
  displayGone.store(cause == TEndCause::DisplayLost || cause == TEndCause::Exit);
}

void TApplication::SetAbruptEndHook(std::function<void()> hook) { d->abruptEnd = std::move(hook); }

void TApplication::SessionSaveForTests(bool mayAsk) {
  // No manager to ask: EndMayAsk answers what was given.
  d->sessionSaved = true;
  d->inSessionSave = true;
  d->sessionAsked = true;
  d->sessionMayAsk = mayAsk;
  if (OnSessionSave) OnSessionSave();
  d->inSessionSave = false;
  d->sessionAsked = d->sessionMayAsk = false;
}

bool TApplication::QuitRequested() const { return quitRequested.load(std::memory_order_relaxed); }

void TApplication::NoteQuitRequest(bool requested) {
  quitRequested.store(requested, std::memory_order_relaxed);
}

void TApplication::ProcessMessages() {
  if (!Initialized() || displayGone.load()) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate() {
  d->terminated = true;
  endBegun.store(true);
  d->quitting = true;
  if (Initialized() && !displayGone.load()) QCoreApplication::quit();
  d->quitting = false;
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

void WriteStandardError(const std::string& line) {
  const std::string text = line + "\n";
  const char* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    left -= size_t(n);
  }
}

}  // namespace platform
