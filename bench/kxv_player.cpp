// Queueing the densest bar of the speed trainer's player: a 240-record
// exercise of 24 notes a bar (10 bars), each note with a fingering code and
// the background marks of the whole range, with a count-in of 4. The bar
// must be queued well inside the 200 ms by which "pull" leads the sound
// (the aim: 10 ms at most). Run a Release build.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "audio/appbassmidi.h"
#include "audio/appspeedcurve.h"
#include "speedtraining/kxv_player.h"
#include "speedtraining/kxv_tune.h"

namespace {

class BenchHost : public IKxvPlayerHost {
public:
  int32_t GETMMNOTE() override { return 76; }
  int32_t GETAXEPATCH() override { return 24; }
  int32_t GETTUNINGCENTS() override { return 0; }
  int32_t GETTUNINGSEMITONES() override { return 0; }
  int32_t GETVOLLEAD() override { return 80; }
  int32_t GETVOLMM() override { return 60; }
  bool GETDRILLFINGERING() override { return false; }
  void PLAYINFO(int32_t, int32_t& tempo, bool& advance, bool& finished) override {
    tempo = 60;
    advance = false;
    finished = false;
  }
  bool CALLBACKS(const std::string&) override { return true; }
  void PAGECALLBACK(int32_t, int32_t) override {}
  bool STOP() override { return false; }
};

void BM_QueueDensestBar(benchmark::State& state) {
  TBassSynth2 synth(nullptr, "");
  TSpeedCurveData curve;
  curve.PlainMM = 120;
  TKxvTune tune;
  std::vector<std::string> lines = {".BEATDIVISION=12"};
  const char* frets[] = {"5-3", "5-5", "4-2", "4-3", "4-5", "3-2"};
  for (int i = 0; i < 240; ++i)
    lines.push_back(std::string(frets[i % 6]) +
                    " @1 [FV=2,F1S=4,F1F=2,F1P=0,F2S=5,F2F=3,F2P=1,F3S=4,F3F=4,F3P=0,F4S=4,F4F=5,F4P=0,E=1]");
  tune.STRINGLISTTODATA(lines, 3000, nullptr);
  BenchHost host;
  TKxvPlayer player;
  player.Tune = &tune;
  player.CurveData = &curve;
  player.Synth = &synth;
  player.Host = &host;
  player.MMNote = 76;
  int bar = 0;
  for (auto _ : state) {
    synth.QSTART(100000, 0, 0);
    synth.QADVANCE(4);  // past the first 2 beats: the strings go early
    player.QUEUEBAR(bar, 4);
    state.PauseTiming();
    synth.PendingCallbacks.clear();
    bar = (bar + 1) % 10;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_QueueDensestBar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
