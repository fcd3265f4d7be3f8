// TTimer: calls OnTimer every Interval milliseconds on the main thread while
// it is enabled.
//
// Manual mode (tests): no toolkit timer runs; the timers fire only when the
// test moves the manual clock on with TTimer::ADVANCE, each one at every
// multiple of its interval that the clock passes, in the order they fall
// due.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/gui_component.h"

using TNotifyEvent = std::function<void(TObject* sender)>;

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* owner = nullptr);
  ~TTimer() override;

  // Enabled at creation, as the framework's timers are; the timer runs
  // while it is enabled and its interval is above 0. Enabling again or
  // changing the interval starts the count anew.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t milliseconds);

  // May be changed, or emptied, by the handler itself; an empty handler
  // lets the timer run without effect.
  TNotifyEvent OnTimer;

  // Switches every timer of the process between the toolkit's clock and the
  // manual clock (which starts at 0 each time manual mode is switched on).
  static void SETMANUALMODE(bool on);
  static bool MANUALMODE();
  // Manual mode: moves the manual clock on by milliseconds, firing the
  // timers that fall due on the way. Nothing outside manual mode.
  static void ADVANCE(int64_t milliseconds);

  // Frees the timer now or, when called from inside its own event, once
  // that event has returned (the timer stops at once).
  void Release();
  bool InEvent() const { return inEvent_; }

private:
  struct Impl;
  void restart();
  void fire();

  std::unique_ptr<Impl> d;
  bool enabled_ = true;
  uint32_t interval_ = 1000;
  int64_t due_ = 0;  // manual mode: when the timer fires next
  bool inEvent_ = false;
  bool releaseAfterEvent_ = false;
};
