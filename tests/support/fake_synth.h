// A real synthesiser for the trainers' tests, on the offline engine with no
// sound font: it records every batch FLUSH sends (absolute ticks), reads its
// stream position from the test, and delivers the callback strings that are
// due at that position to the installed handler, in tick order, recording
// each with its tick. Nothing is rendered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/sound_midi.h"

class TBassSynth2;
class TComponent;

namespace cvntest {

class FakeSynth {
public:
  // With font, the General MIDI font of the build is loaded (for renders).
  explicit FakeSynth(const std::string& font = std::string());
  ~FakeSynth();
  FakeSynth(const FakeSynth&) = delete;
  FakeSynth& operator=(const FakeSynth&) = delete;

  TBassSynth2* Synth() const { return raw_; }
  // Gives the synthesiser to owner (a component that frees it, such as the
  // central administrator), which must free it before this object goes.
  TBassSynth2* HandOver(TComponent* owner);

  struct Delivery {
    uint32_t Tick = 0;
    std::string Text;
  };
  std::vector<std::vector<platform::sound::TMidiEvent>> Batches;
  std::vector<Delivery> Delivered;

  // The position GETTICK reads.
  void SetPosition(uint32_t tick) { position_ = tick; }
  uint32_t Position() const { return position_; }
  // One delivery step at the position.
  void Deliver();
  // Moves the position to each pending string in turn and delivers it,
  // until none is pending or after steps deliveries; the number of steps.
  int RunToEnd(int steps = 100000);
  // Every event of every batch, in the order sent.
  std::vector<platform::sound::TMidiEvent> Events() const;
  // The texts delivered, in order.
  std::vector<std::string> Texts() const;
  void Clear() {
    Batches.clear();
    Delivered.clear();
  }

private:
  std::unique_ptr<TBassSynth2> synth_;
  TBassSynth2* raw_ = nullptr;  // the synthesiser, also once handed over
  uint32_t position_ = 0;
};

}  // namespace cvntest
