// The application object: the toolkit application and its event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_mouse.h"

class TForm;

namespace platform {

// What ends the program, as far as the system and the toolkit tell it.
enum class TEndCause {
  None,         // nothing yet, or the user (the close box, a command)
  Signal,       // the system asks (SIGTERM, SIGINT, SIGHUP: a closed terminal)
  SessionEnd,   // the session manager ends the session (a logout)
  DisplayLost,  // the connection to the display broke (the display server ended)
  Exit,         // a library ended the process (exit) while the event loop ran
};

class TApplication {
public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Creates the toolkit application once; later calls do nothing. argc and
  // argv must outlive the application (the toolkit keeps them). When no
  // display can be opened for the windows, OnNoDisplay (when set) is told
  // which display was tried ("DISPLAY=:1, WAYLAND_DISPLAY=") and the
  // process ends with exit code 1.
  void Initialize(int& argc, char** argv);
  std::function<void(const std::string& display)> OnNoDisplay;
  bool Initialized() const;
  // The program's identity on the desktop, once the application exists: the
  // application id names the desktop entry (the window's class and the
  // Wayland application id), and the picture files that exist among
  // iconFiles make every window's icon (none found: the icon theme's icon of
  // that id). Answers how many picture files were taken.
  int32_t SetIdentity(const std::string& applicationId, const std::vector<std::string>& iconFiles);
  // The application id and the sizes of the window icon (largest first),
  // as the toolkit keeps them.
  std::string ApplicationId() const;
  std::vector<int32_t> WindowIconSizes() const;
  // Frees the toolkit application; the program calls it once its loop ended.
  void Finalize();

  // Runs the event loop until Terminate; answers the loop's exit code.
  // Meanwhile SIGTERM, SIGINT and SIGHUP, and the session manager's request
  // to save at the session's end, close the main window as its close box
  // does (without one: end the loop). When the toolkit would end the
  // process from inside the loop instead (the display connection broke, a
  // library called exit), the abrupt-end hook runs in its place.
  int Run();
  // From now on SIGTERM, SIGINT and SIGHUP are requests (QuitRequested)
  // instead of the process's end on the spot, also before the loop runs:
  // a request that came during the start closes the main window as soon
  // as the loop runs. Run takes them too; Finalize gives them back.
  void TakeEndSignals();
  // The signal of the request (SIGTERM ...), 0 when none came.
  int QuitSignal() const;
  // The program's end has begun: the main window's close runs or has run
  // (and was not refused), the loop has ended, or the system or the
  // session asked the program to end. Safe from any thread: a second start
  // on the data folder is told that this copy is ending.
  bool Ending() const;
  // The main window's close begins (true) or was refused (false); false
  // also when a new run takes the data folder.
  void NoteEnding(bool ending);
  // Such a request has come and the loop has not yet ended. Work that
  // keeps the main thread long without returning to the loop (the start's
  // loading of the user's files) asks, and stops early, so that the request
  // is served soon; the window then closes as its close box closes it.
  bool QuitRequested() const;
  // Records a request as the signals do (tests); false withdraws it.
  void NoteQuitRequest(bool requested = true);

  // What ends the program (None until the system, the session or the
  // toolkit asked), and in words for the log ("SIGHUP", "the display
  // connection broke" ...).
  TEndCause EndCause() const;
  std::string EndCauseText() const;
  // Whether the end may wait for the user's answer: yes when the user
  // closes, and at a session's end when the session manager lets the
  // program ask (it is asked then); never for the other causes, where the
  // end saves what it can and goes on at once.
  bool EndMayAsk();
  // The display is gone: nothing can be shown and no event is handled any
  // more; a message dialog answers at once as its close box would.
  bool DisplayLost() const;
  // Records a cause as the system, the session or the toolkit would (tests);
  // signal: the signal's number for TEndCause::Signal.
  void NoteEndCauseForTests(TEndCause cause, int signal = 0);
  // The program's own end, for when the toolkit ends the process from
  // inside the event loop: run once, on the main thread, with nothing shown
  // and no event handled; the process then ends at once (exit code 1, or
  // the code a library gave exit), without the exit-time destructors. The
  // hook saves what the program holds, stops its threads and frees its
  // data folder. A hook that does not return within kAbruptEndMs ends the
  // process all the same.
  void SetAbruptEndHook(std::function<void()> hook);
  static constexpr int kAbruptEndMs = 8000;
  // Handles the events that are waiting and returns.
  void ProcessMessages();
  // Ends the event loop (also one that has not started yet).
  void Terminate();
  bool Terminated() const;

  // The program's main window, once it exists.
  TForm* MainForm() const { return mainForm_; }
  void SetMainForm(TForm* form) { mainForm_ = form; }

  // Runs fn on the main thread once the event loop gets to it. Safe from any
  // thread while the application exists; without one the call is dropped.
  void QueueCall(std::function<void()> fn);

  // Called when the program stops being the active application (another
  // program's window took the focus); may be empty.
  std::function<void()> OnDeactivate;
  // Calls OnDeactivate when set (the toolkit's state change does).
  void Deactivated();

  // The program's key hooks, run for every key press of the program's
  // windows before the menus and the focused control see it: first the
  // key-down handler (clearing the key takes it), then the shortcut
  // handler. A key taken by either is consumed with its press. Codes are
  // those of gui_input.h; keys without a code are not reported. A space
  // repeated while held reaches neither (it is consumed when the first
  // press was taken). Empty functions remove the hooks.
  using TKeyDownHook = std::function<void(uint16_t& key, TShiftState shift)>;
  using TShortcutHook = std::function<void(uint16_t key, TShiftState shift, bool& handled)>;
  void SetKeyHooks(TKeyDownHook keyDown, TShortcutHook shortcut);
  // Runs the two hooks for a key as a press does; answers whether it was
  // taken.
  bool RunKeyHooks(uint16_t key, TShiftState shift);

  // Called when the session manager asks the program to save its files
  // (before a logout, or at a checkpoint of a session that goes on): the
  // program saves as its close does, and does not end here; EndMayAsk
  // tells meanwhile whether the user may be asked. May be empty.
  std::function<void()> OnSessionSave;
  // Runs OnSessionSave as the session manager's request does (tests).
  void SessionSaveForTests(bool mayAsk);

private:
  friend struct TAbruptEnd;
  struct Impl;
  std::unique_ptr<Impl> d;
  TForm* mainForm_ = nullptr;
};

// The one application object of the process.
TApplication& Application();

// Writes a line on the process's standard error (for the terminal or the
// desktop's journal that the program was started from), at once and
// whatever else fails; a line feed is added.
void WriteStandardError(const std::string& line);

// The modifier keys held now; a source set for tests replaces the
// keyboard's (an empty function restores it).
TShiftState KeyboardShift();
void SetKeyboardShiftSource(std::function<TShiftState()> source);

// The clipboard's plain text.
void SetClipboardText(const std::string& text);
std::string ClipboardText();

// The colours of every scroll bar of the program: its groove and its thumb
// (colours $00BBGGRR), the thumb standing out from the groove so that the
// bar's position reads at a glance.
void SetScrollBarColors(uint32_t groove, uint32_t thumb);

// The colours of every menu of the program, those open now and those still
// to open (the window's drop-down menus, pop-up menus, the text boxes' own
// menus; colours $00BBGGRR): the ground, the items' text, the item under the
// pointer and its text, and the text of an item that is off.
void SetMenuColors(uint32_t ground, uint32_t text, uint32_t selectedGround, uint32_t selectedText,
                   uint32_t offText);
// Menus in the toolkit's own colours again.
void ResetMenuColors();

}  // namespace platform
