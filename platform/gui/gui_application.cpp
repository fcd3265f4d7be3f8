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
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_controlwidget.h"
#include "platform/gui/gui_input.h"
#include "platform/gui/gui_textstyle.h"

namespace {
// The session's request to end the program (SIGTERM, SIGINT) crosses into
// the event loop through a pipe: the handler only writes one byte.
int quitPipe[2] = {-1, -1};
// Set by the handler as well, for work that does not return to the loop.
std::atomic<bool> quitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

void onQuitSignal(int) {
  quitRequested.store(true, std::memory_order_relaxed);
  const char byte = 1;
  if (quitPipe[1] >= 0) (void)!write(quitPipe[1], &byte, 1);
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

TApplication::TApplication() : d(std::make_unique<Impl>()) {}
// At process exit the toolkit may already be gone: an application that was
// not finalized is left to the operating system.
TApplication::~TApplication() { (void)d->app.release(); }

void TApplication::Finalize() {
  SetKeyHooks(nullptr, nullptr);
  d->app.reset();
}

void TApplication::Initialize(int& argc, char** argv) {
  if (d->app || QCoreApplication::instance()) return;
  d->app = std::make_unique<QApplication>(argc, argv);
  // The window is laid out from left to right in every language, as its
  // pages are; each text in it is laid out in its own direction
  // (gui_textdirection.h), an Arabic or Hebrew one from right to left.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  InstallTextDirectionStyle(d->app.get());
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
QColor menuColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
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
      pal.setColor(group, role, menuColor(ground));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      pal.setColor(group, role, menuColor(off ? offText : text));
    pal.setColor(group, QPalette::Highlight, menuColor(selectedGround));
    pal.setColor(group, QPalette::HighlightedText, menuColor(off ? offText : selectedText));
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
  quitRequested.store(false, std::memory_order_relaxed);
  return code;
}

bool TApplication::QuitRequested() const { return quitRequested.load(std::memory_order_relaxed); }

void TApplication::NoteQuitRequest(bool requested) {
  quitRequested.store(requested, std::memory_order_relaxed);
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
