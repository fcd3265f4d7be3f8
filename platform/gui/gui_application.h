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

class TApplication {
public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Creates the toolkit application once; later calls do nothing. argc and
  // argv must outlive the application (the toolkit keeps them).
  void Initialize(int& argc, char** argv);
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
  // Meanwhile SIGTERM and SIGINT close the main window (or, without one,
  // end the loop).
  int Run();
  // Such a request has come and the loop has not yet ended. Work that
  // keeps the main thread long without returning to the loop (the start's
  // loading of the user's files) asks, and stops early, so that the request
  // is served soon; the window then closes as its close box closes it.
  bool QuitRequested() const;
  // Records a request as the signals do (tests); false withdraws it.
  void NoteQuitRequest(bool requested = true);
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

private:
  struct Impl;
  std::unique_ptr<Impl> d;
  TForm* mainForm_ = nullptr;
};

// The one application object of the process.
TApplication& Application();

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
