// Opening the note-on-chord trainer: six lines of 4, 2, 2, 2, 10 and 2 steps
// (640 edges), and the same with a seventh line of 2 steps (1,280 edges),
// built and 20,000 history records replayed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "eartraining/appenvelopetrainer.h"
#include "foundation/apputils.h"

namespace {

int g_lines = 6;  // the lines of the next trainer made

class TChordShapedTrainer : public TEnvelopeTrainer {
public:
  void CREATELINES() override {
    const int counts[] = {4, 2, 2, 2, 10, 2, 2};
    const char* names[] = {"Lc", "Lv", "Li", "Lr", "Ln", "Lt", "Lx"};
    for (int l = 0; l < g_lines; ++l) {
      TLine* line = ADDLINE(names[l], names[l]);
      for (int s = 0; s < counts[l]; ++s) line->ADDSTEP("", "", 0);
    }
    SETLEVELUP(12, 15, 6, 10);
  }
};

std::string folder() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "cvn_envelope_bench/").string();
    return p;
  }();
  return path + std::to_string(g_lines) + "/";
}

// Writes 20,000 records over the edges once: answers and status changes.
void prepareHistory() {
  static int done = 0;
  if (done == g_lines) return;
  done = g_lines;
  std::filesystem::remove_all(folder());
  std::filesystem::create_directories(folder());
  auto trainer = TEnvelopeTrainer::CREATE<TChordShapedTrainer>("zqkt_bench", nullptr);
  TEdges* edges = trainer->EDGES();
  double now = 0;
  TRYENCODEDATETIME(2024, 1, 1, 8, 0, 0, 0, now);
  SETNOWSOURCE([&now] { return now; });
  for (int i = 0; i < 20000; ++i) {
    TEdge* edge = edges->GETEDGE(i / 16 % edges->Count());
    const std::string text = i % 16 == 15 ? "S" + std::string(i % 32 == 31 ? "fail" : "pass") : (i % 3 ? "Y" : "X");
    trainer->History->ADD("E" + edge->SHORTNAME() + text, false, false);
    now += 7.0 / 86400;
  }
  trainer->History->SAVEFILE();
  SETNOWSOURCE(nullptr);
}

void BM_BuildAndReplay(benchmark::State& state) {
  g_lines = static_cast<int>(state.range(0));
  const int64_t edgeCount = g_lines == 7 ? 1280 : 640;
  SETUSERHISTORYDIRHOOK([] { return folder(); });
  prepareHistory();
  for (auto _ : state) {
    auto trainer = TEnvelopeTrainer::CREATE<TChordShapedTrainer>("zqkt_bench", nullptr);
    if (trainer->EDGES()->Count() != edgeCount || trainer->History->Records.size() < 20000)
      state.SkipWithError(("unexpected trainer: " + std::to_string(trainer->EDGES()->Count()) + " edges, " + std::to_string(trainer->History->Records.size()) + " records").c_str());
    benchmark::DoNotOptimize(trainer->OpenEdges.size());
  }
}
BENCHMARK(BM_BuildAndReplay)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
