/*
 * Polls the cursor position and calls a control's leave handler once the cursor is outside it.
 * Controls are remembered by handle, not by pointer, so the timer can tell that one was destroyed
 * and free its slot. A slot is free, watched or idle: registering makes it watched, and a detected
 * leave makes it idle until the control registers again.
 */
#include "ui/appmouseleave.h"

#include <exception>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_screen.h"

TMouseLeaveManager* MOUSELEAVEMANAGER = nullptr;

TMouseLeaveManager::TMouseLeaveManager(TComponent* owner) : TComponent(owner) {
  Timer = new TTimer(this);
  Timer->SetInterval(300);
  Timer->OnTimer = [this](TObject* sender) { ONTIMER(sender); };
  Timer->SetEnabled(true);
}

TMouseLeaveManager::~TMouseLeaveManager() {
  // Clearing the global pointer lets a later registration make a new manager after the owner has
  // freed this one.
  if (MOUSELEAVEMANAGER == this) MOUSELEAVEMANAGER = nullptr;
}

int32_t TMouseLeaveManager::find(uint64_t handle) const {
  for (size_t i = 0; i < Controls.size(); ++i)
    if (Controls[i].Control == handle) return static_cast<int32_t>(i);
  return -1;
}

void TMouseLeaveManager::REGISTERCONTROL(TControl* control, int32_t mode, TNotifyEvent onLeave) {
  if (!control) return;
  const uint64_t handle = control->Handle();
  int32_t index = find(handle);
  if (mode > 0) {
    // Free slots carry handle 0, so the same search finds one to reuse before the list grows.
    if (index < 0) index = find(0);
    if (index < 0) {
      index = static_cast<int32_t>(Controls.size());
      Controls.resize(Controls.size() + 4);
    }
    TControlInfo& e = Controls[static_cast<size_t>(index)];
    e.Control = handle;
    e.Active = true;
    e.OnLeave = std::move(onLeave);
  } else if (index >= 0) {
    TControlInfo& e = Controls[static_cast<size_t>(index)];
    if (mode == 0) {
      e.Active = false;
      e.OnLeave = std::move(onLeave);
    } else {
      e = TControlInfo{};
    }
  }
}

void TMouseLeaveManager::ONTIMER(TObject* sender) {
  // Detached while it runs: a handler that pumps messages gets no second
  // tick inside this one.
  TNotifyEvent self = std::move(Timer->OnTimer);
  Timer->OnTimer = nullptr;
  // Entries that a handler appends wait for the next tick. The loop works by index because such an
  // append may move the list's storage.
  const size_t count = Controls.size();
  for (size_t i = 0; i < count && i < Controls.size(); ++i) {
    if (Controls[i].Control == 0) continue;
    auto* control = dynamic_cast<TControl*>(TObject::FromHandle(Controls[i].Control));
    if (!control) {
      // Destroyed without unregistering.
      Controls[i] = TControlInfo{};
      continue;
    }
    if (!Controls[i].Active) continue;
    TPoint cursor;
    // Without a cursor position no control can be judged; the entries stay watched for the next
    // tick.
    if (!platform::CursorPos(cursor)) break;
    try {
      const TPoint p = control->ScreenToClient(cursor);
      // The right and bottom edges lie outside: a control 100 wide holds x from 0 to 99.
      if (p.X < 0 || p.Y < 0 || p.X >= control->Width() || p.Y >= control->Height()) {
        // Cleared before the call, so a handler that registers its control again leaves it
        // watched.
        Controls[i].Active = false;
        // A copy: the handler may register or unregister controls.
        const TNotifyEvent handler = Controls[i].OnLeave;
        if (handler) handler(control);
      }
    } catch (const std::exception& e) {
      _EXCEPT(std::string("Mouse-leave manager: ") + e.what());
      // A control whose handler failed is forgotten and has to register again.
      if (i < Controls.size()) Controls[i] = TControlInfo{};
    } catch (...) {
      _EXCEPT("Mouse-leave manager: a leave handler failed");
      if (i < Controls.size()) Controls[i] = TControlInfo{};
    }
  }
  // A handler set meanwhile by someone else is kept.
  if (!Timer->OnTimer) Timer->OnTimer = std::move(self);
}

void REGISTERMOUSELEAVE(TControl* control, int32_t mode, TNotifyEvent onLeave) {
  if (APPCLOSING(false) || !control) return;
  if (!MOUSELEAVEMANAGER) {
    // With no manager there is nothing to forget, so none is made for it.
    if (mode < 0) return;
    MOUSELEAVEMANAGER = new TMouseLeaveManager(platform::Application().MainForm());
  }
  MOUSELEAVEMANAGER->REGISTERCONTROL(control, mode, std::move(onLeave));
}

void UNREGISTERMOUSELEAVE(TControl* control) { REGISTERMOUSELEAVE(control, -1, nullptr); }
