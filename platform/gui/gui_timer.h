// TTimer: a main-thread periodic timer (precise to about a millisecond).
// A timer released inside its own event is freed once that event returned.
// In manual mode (tests) no toolkit timer runs and Fire calls the event.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/gui_component.h"

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* owner = nullptr);
  ~TTimer() override;

  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // The event; an empty event makes a tick do nothing.
  std::function<void()> OnTimer;

  // One tick: calls OnTimer (manual mode, or the toolkit timer).
  void Fire();
  // Frees the timer now, or after the running event of this timer.
  void Release();
  bool InEvent() const { return inEvent_; }

  // Manual mode for every timer made afterwards.
  static void SetManualMode(bool manual);
  static bool ManualMode();

private:
  void Restart();

  struct Impl;
  std::unique_ptr<Impl> d;
  int interval_ = 1000;
  bool enabled_ = true;
  bool inEvent_ = false;
  bool releaseAfterEvent_ = false;
};
