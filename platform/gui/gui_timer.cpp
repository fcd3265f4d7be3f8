#include "platform/gui/gui_timer.h"

#include <QTimer>

namespace {
bool gManual = false;
}

struct TTimer::Impl {
  std::unique_ptr<QTimer> timer;
};

TTimer::TTimer(TComponent* owner) : TComponent(owner), d(std::make_unique<Impl>()) {
  if (!gManual) {
    d->timer = std::make_unique<QTimer>();
    d->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(d->timer.get(), &QTimer::timeout, [this] { Fire(); });
  }
  Restart();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds < 0 ? 0 : milliseconds;
  Restart();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Restart();
}

void TTimer::Restart() {
  if (!d->timer) return;
  d->timer->stop();
  if (enabled_ && interval_ > 0) d->timer->start(interval_);
}

void TTimer::Fire() {
  if (inEvent_ || !enabled_ || releaseAfterEvent_) return;
  inEvent_ = true;
  if (OnTimer) {
    // A copy: the event may replace or clear OnTimer while it runs.
    auto event = OnTimer;
    event();
  }
  inEvent_ = false;
  if (releaseAfterEvent_) delete this;
}

void TTimer::Release() {
  if (inEvent_) {
    releaseAfterEvent_ = true;
    enabled_ = false;
    if (d->timer) d->timer->stop();
    return;
  }
  delete this;
}

void TTimer::SetManualMode(bool manual) { gManual = manual; }
bool TTimer::ManualMode() { return gManual; }
