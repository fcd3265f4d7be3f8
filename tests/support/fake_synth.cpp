/*
 * Drives a TBassSynth2 on the offline engine and records what it sends and delivers. The
 * constructor installs the engine opener before opening the device, then hooks the flush spy that
 * fills Batches and the tick source that reads position_. Deliver runs one step at that position,
 * and RunToEnd repeats it while moving the position forward.
 */
#include "tests/support/fake_synth.h"

#include <cstdlib>
#include <set>

#include "audio/appbass.h"
#include "audio/appbassmidi.h"
#include "platform/sound/sound.h"

namespace snd = platform::sound;

namespace cvntest {

FakeSynth::FakeSynth(const std::string& font) {
  appbass::SETENGINEOPENER([](int32_t) { return snd::EngineInitOffline(); });
  BASSOPEN(-1);
  synth_ = std::make_unique<TBassSynth2>(nullptr, font);
  raw_ = synth_.get();
  appbassmidi::SETFLUSHSPY([this](const snd::TMidiEvent* e, size_t n) { Batches.emplace_back(e, e + n); });
  appbassmidi::SETTICKSOURCE([this] { return position_; });
}

// Both hooks capture this, so they go first; the synthesiser is then destroyed while the engine
// still exists. After HandOver synth_ is null and the reset does nothing.
FakeSynth::~FakeSynth() {
  appbassmidi::SETTICKSOURCE(nullptr);
  appbassmidi::SETFLUSHSPY(nullptr);
  synth_.reset();
  appbass::SHUTDOWN();
  appbass::SETENGINEOPENER(nullptr);
}

TBassSynth2* FakeSynth::HandOver(TComponent* owner) {
  raw_->SetOwner(owner);
  synth_.release();
  return raw_;
}

void FakeSynth::Deliver() {
  // A copy is needed because the step changes the set: whatever has vanished from it afterwards
  // counts as delivered. An entry is eight hex digits of tick followed by the text, so
  // "000000F0Do" is recorded as tick 240 with text "Do".
  const std::set<std::string> before = raw_->PendingCallbacks;
  raw_->DELIVERYSTEP();
  for (const std::string& entry : before) {
    if (raw_->PendingCallbacks.count(entry)) continue;
    Delivered.push_back({uint32_t(std::strtoul(entry.substr(0, 8).c_str(), nullptr, 16)), entry.substr(8)});
  }
}

int FakeSynth::RunToEnd(int steps) {
  int done = 0;
  while (!raw_->PendingCallbacks.empty() && done < steps) {
    const std::string& first = *raw_->PendingCallbacks.begin();
    const auto tick = uint32_t(std::strtoul(first.substr(0, 8).c_str(), nullptr, 16));
    // The position only moves forward; an entry that is already overdue is delivered at the
    // current position.
    if (tick > position_) position_ = tick;
    const size_t pending = raw_->PendingCallbacks.size();
    const size_t delivered = Delivered.size();
    Deliver();
    ++done;
    // No handler (or a stopped one): nothing is ever taken.
    if (Delivered.size() == delivered && raw_->PendingCallbacks.size() >= pending) break;
  }
  return done;
}

std::vector<snd::TMidiEvent> FakeSynth::Events() const {
  std::vector<snd::TMidiEvent> all;
  for (const auto& b : Batches) all.insert(all.end(), b.begin(), b.end());
  return all;
}

std::vector<std::string> FakeSynth::Texts() const {
  std::vector<std::string> texts;
  for (const Delivery& d : Delivered) texts.push_back(d.Text);
  return texts;
}

}  // namespace cvntest
