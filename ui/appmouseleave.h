// APPMOUSELEAVE: tells painted controls that the mouse has left them, also
// when it left so fast, or into another window, that no leave event came.
// A control registers itself with a leave handler; one manager polls the
// cursor every 300 ms and calls the handler once when the cursor is outside
// the control.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/gui_component.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_timer.h"

struct TControlInfo {
  // The registered control's handle, or 0 for a free slot.
  uint64_t Control = 0;
  // The control is watched.
  bool Active = false;
  // Called with the control as sender; may be unset.
  TNotifyEvent OnLeave;
};

class TMouseLeaveManager : public TComponent {
public:
  explicit TMouseLeaveManager(TComponent* owner = nullptr);
  ~TMouseLeaveManager() override;

  // The poll timer, owned by the manager: 300 ms, running from creation.
  TTimer* Timer = nullptr;
  // Grows by 4 entries at a time and never shrinks.
  std::vector<TControlInfo> Controls;

  // Mode > 0 watches the control, 0 stops watching it, < 0 frees its entry.
  void REGISTERCONTROL(TControl* control, int32_t mode, TNotifyEvent onLeave);
  void ONTIMER(TObject* sender);

private:
  int32_t find(uint64_t handle) const;
};

// The one manager, or nullptr.
extern TMouseLeaveManager* MOUSELEAVEMANAGER;

// Mode > 0: the control is watched and OnLeave is called once when the
// cursor is seen outside it (registering again re-arms it); 0: no longer
// watched; < 0: forgotten. Nothing while the program closes or without a
// control. The first registration makes the manager, owned by the main
// window.
void REGISTERMOUSELEAVE(TControl* control, int32_t mode, TNotifyEvent onLeave);
void UNREGISTERMOUSELEAVE(TControl* control);
