/*
 * Drives timers either from a QTimer each or from a manual clock shared by the process. Both ways
 * end in fire(), which guards against re-entry and against the timer's release by its own handler.
 * Changes of interval, enabling and mode go through restart(), which sets both the due time and
 * the toolkit timer.
 */
#include "platform/gui/gui_timer.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

bool Manual = false;
int64_t ManualNow = 0;
// Kept in order of creation, which settles ties in ADVANCE.
std::vector<TTimer*>& liveTimers() {
  static std::vector<TTimer*> timers;
  return timers;
}

}  // namespace

struct TTimer::Impl {
  QTimer timer;
};

TTimer::TTimer(TComponent* owner) : TComponent(owner), d(std::make_unique<Impl>()) {
  liveTimers().push_back(this);
  d->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&d->timer, &QTimer::timeout, [this]() { fire(); });
  restart();
}

TTimer::~TTimer() {
  auto& timers = liveTimers();
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void TTimer::SetEnabled(bool on) {
  enabled_ = on;
  restart();
}

void TTimer::SetInterval(uint32_t milliseconds) {
  interval_ = milliseconds;
  restart();
}

void TTimer::restart() {
  d->timer.stop();
  due_ = ManualNow + interval_;
  if (!enabled_ || interval_ == 0 || Manual || !QCoreApplication::instance()) return;
  // QTimer takes an int, so longer intervals are capped at INT32_MAX.
  d->timer.start(static_cast<int>(std::min<uint32_t>(interval_, INT32_MAX)));
}

void TTimer::fire() {
  // A handler that runs an event loop can let the timer expire again; that expiry is skipped.
  if (inEvent_ || releaseAfterEvent_) return;
  // A copy: the handler may replace or clear OnTimer, or release the timer.
  const TNotifyEvent handler = OnTimer;
  inEvent_ = true;
  if (handler) handler(this);
  inEvent_ = false;
  // Nothing may touch the object after this line.
  if (releaseAfterEvent_) delete this;
}

void TTimer::Release() {
  if (inEvent_) {
    releaseAfterEvent_ = true;
    enabled_ = false;
    d->timer.stop();
    return;
  }
  delete this;
}

void TTimer::SETMANUALMODE(bool on) {
  Manual = on;
  ManualNow = 0;
  for (TTimer* t : liveTimers()) t->restart();
}

bool TTimer::MANUALMODE() { return Manual; }

void TTimer::ADVANCE(int64_t milliseconds) {
  if (!Manual) return;
  const int64_t target = ManualNow + std::max<int64_t>(milliseconds, 0);
  for (;;) {
    // The running timer that falls due first (the older one on a tie).
    TTimer* next = nullptr;
    // Searched afresh each round, because a handler may create, free or change timers.
    for (TTimer* t : liveTimers())
      if (t->enabled_ && t->interval_ > 0 && t->due_ <= target && (!next || t->due_ < next->due_))
        next = t;
    if (!next) break;
    ManualNow = next->due_;
    // Moved on before firing, so that a restart in the handler has the last word. With an interval
    // of 100, ADVANCE(250) from 0 fires at 100 and 200 and leaves due_ at 300.
    next->due_ += next->interval_;
    next->fire();
  }
  ManualNow = target;
}
