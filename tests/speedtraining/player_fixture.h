// The player's test bench: a recording administrator, the speed-curve
// state, a one-bar exercise (C major, C3 to C4) and the recording
// synthesiser.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/appbassmidi.h"
#include "audio/appspeedcurve.h"
#include "speedtraining/kxv_player.h"
#include "speedtraining/kxv_tune.h"
#include "tests/shell/shell_log.h"
#include "tests/support/fake_synth.h"
#include "tests/support/temp_dir.h"

namespace kxvtest {

// The administrator's answers, with the pass decision of the speed trainer.
class FakeHost : public IKxvPlayerHost {
public:
  // Borrowed, not owned. PLAYINFO reads it without a check, so it must be set before the player
  // asks for a pass; the fixture does this in SetUp.
  TSpeedCurveData* Curve = nullptr;
  TKxvPlayer* Player = nullptr;
  int32_t MMNote = 76, Patch = 24, Cents = 0, Semitones = 0, Lead = 80, MM = 60;
  bool Fingering = false;
  // Callbacks, page codes and stops share one list, so a test can check their order as well as
  // their content.
  std::vector<std::string> Calls;

  int32_t GETMMNOTE() override { return MMNote; }
  int32_t GETAXEPATCH() override { return Patch; }
  int32_t GETTUNINGCENTS() override { return Cents; }
  int32_t GETTUNINGSEMITONES() override { return Semitones; }
  int32_t GETVOLLEAD() override { return Lead; }
  int32_t GETVOLMM() override { return MM; }
  bool GETDRILLFINGERING() override { return Fingering; }
  // With the curve on, the tempo stays 60 and the pass advances once loop exceeds LoopsPerPoint,
  // unless Hold is set. Without it, PlainLoopLimit only switches the ending on; the count compared
  // is LoopsPerPoint. With the fixture's 2, loop 2 plays on and loop 3 finishes.
  void PLAYINFO(int32_t loop, int32_t& tempo, bool& advance, bool& finished) override {
    advance = false;
    finished = false;
    if (Curve->UseCurve) {
      tempo = 60;
      advance = loop > Curve->LoopsPerPoint && !Curve->Hold;
    } else {
      tempo = Curve->PlainMM;
      finished = Curve->PlainLoopLimit > 0 && loop > Curve->LoopsPerPoint;
    }
  }
  bool CALLBACKS(const std::string& text) override {
    Calls.push_back("cb " + text);
    return true;
  }
  void PAGECALLBACK(int32_t code, int32_t subCode) override {
    Calls.push_back("page " + std::to_string(code) + "/" + std::to_string(subCode));
  }
  // Notes the stop first, then stops the player, then reports 1101/109, so the page code comes
  // last in Calls. The result is the player's own, or false when no player is set.
  bool STOP() override {
    Calls.push_back("stop");
    const bool was = Player && Player->STOP();
    PAGECALLBACK(1101, 109);
    return was;
  }
};

// Eight notes from 48 to 60, which fill one bar at the parser's default of 8 a bar.
inline const std::vector<std::string>& CMajor() {
  static const std::vector<std::string> lines = {"5-3 @2", "5-5 @4", "4-2 @1", "4-3 @2",
                                                 "4-5 @4", "3-2 @1", "3-4 @3", "3-5 @4"};
  return lines;
}

class PlayerTest : public cvntest::TempDirTest {
protected:
  void SetUp() override {
    log = std::make_unique<shelltest::TestLog>(tmp.Path());
    synth = std::make_unique<cvntest::FakeSynth>(Font());
    curve = std::make_unique<TSpeedCurveData>();
    host.Curve = curve.get();
    player = std::make_unique<TKxvPlayer>();
    host.Player = player.get();
    player->Tune = &tune;
    player->CurveData = curve.get();
    player->Synth = synth->Synth();
    player->Host = &host;
    Load(CMajor());
    curve->UseCurve = false;
    curve->PlainMM = 60;
    curve->InitialCueBeats = 4;
    curve->LoopCueBeats = 2;
    curve->LoopsPerPoint = 2;
    curve->PlainLoopLimit = 1;
  }
  void TearDown() override {
    // The player holds a pointer obtained from the synthesiser, so it goes first.
    player.reset();
    synth.reset();
  }
  // SetUp calls this after construction, so a derived fixture can choose another font by
  // overriding it.
  virtual std::string Font() const { return std::string(); }
  void Load(std::vector<std::string> lines, int32_t id = 1011) {
    ASSERT_TRUE(tune.STRINGLISTTODATA(lines, id, nullptr));
  }
  // Texts delivered, without the run prefix, that begin with prefix.
  std::vector<std::string> Texts(const std::string& prefix = std::string()) const {
    std::vector<std::string> out;
    for (const std::string& t : synth->Texts()) {
      // The prefix ends at the first colon: "3:abc" gives "abc". Without a colon find returns
      // npos, and adding 1 wraps to 0, which keeps the whole text.
      const std::string body = t.substr(t.find(':') + 1);
      if (body.rfind(prefix, 0) == 0) out.push_back(body);
    }
    return out;
  }
  // The note-ons (velocity above 0) of a channel: tick, note, velocity.
  struct Hit {
    uint32_t Tick;
    uint32_t Note, Velocity;
  };
  std::vector<Hit> Hits(uint32_t channel, bool on = true) const {
    std::vector<Hit> out;
    for (const auto& e : synth->Events()) {
      if (e.Type != 1 || e.Channel != channel) continue;
      // The note is in the low byte and the velocity above it: 80 * 256 + 48 = 20528 is note 48 at
      // velocity 80. With on set to false the events of velocity 0 are returned instead.
      const uint32_t vel = e.Param >> 8;
      if ((vel > 0) == on) out.push_back({e.Tick, e.Param & 0xFF, vel});
    }
    return out;
  }

  std::unique_ptr<shelltest::TestLog> log;
  std::unique_ptr<cvntest::FakeSynth> synth;
  std::unique_ptr<TSpeedCurveData> curve;
  TKxvTune tune;
  FakeHost host;
  std::unique_ptr<TKxvPlayer> player;
};

}  // namespace kxvtest
