// Opening the note-on-chord trainer: six lines of 4, 2, 2, 2, 10 and 2 steps
// (640 edges), and the same with a seventh line of 2 steps (1,280 edges),
// built and 20,000 history records replayed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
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

// The prepared histories stay in the build folder between runs.
std::string folder() { return std::string(CVN_BINARY_DIR) + "/bench_data/envelope/" + std::to_string(g_lines) + "/"; }

constexpr int kRecords = 20000;

// Writes 20,000 records over the edges: answers and status changes, 7 s
// apart from 2024-01-01 08:00. The fake clock is set before the trainer is
// made, so that every file it writes is named by it (a file named by today
// would stay the newest name, and once full it would make each later record
// start a file of its own). The file is held open for 500 records at a
// time, as a session does, and rolls over at its size as usual. A marker
// written last keeps the set-up for the next runs.
void prepareHistory() {
  static int done = 0;
  if (done == g_lines) return;
  done = g_lines;
  const std::string marker = folder() + "ready";
  if (std::filesystem::exists(marker)) return;
  std::filesystem::remove_all(folder());
  std::filesystem::create_directories(folder());
  double now = 0;
  TRYENCODEDATETIME(2024, 1, 1, 8, 0, 0, 0, now);
  SETNOWSOURCE([&now] { return now; });
  {
    auto trainer = TEnvelopeTrainer::CREATE<TChordShapedTrainer>("zqkt_bench", nullptr);
    TEdges* edges = trainer->EDGES();
    TAppHistory* history = trainer->History;
    for (int i = 0; i < kRecords; ++i) {
      if (i % 500 == 0) history->OPENFILE();
      TEdge* edge = edges->GETEDGE(i / 16 % edges->Count());
      const std::string text = i % 16 == 15 ? "S" + std::string(i % 32 == 31 ? "fail" : "pass") : (i % 3 ? "Y" : "X");
      history->ADD("E" + edge->SHORTNAME() + text, false, false);
      if (i % 500 == 499) history->CLOSEFILE(true);
      now += 7.0 / 86400;
    }
    history->CLOSEFILE(true);
  }
  SETNOWSOURCE(nullptr);
  std::ofstream(marker) << kRecords << " records\n";
}

void BM_BuildAndReplay(benchmark::State& state) {
  g_lines = static_cast<int>(state.range(0));
  const int64_t edgeCount = g_lines == 7 ? 1280 : 640;
  SETUSERHISTORYDIRHOOK([] { return folder(); });
  prepareHistory();
  for (auto _ : state) {
    auto trainer = TEnvelopeTrainer::CREATE<TChordShapedTrainer>("zqkt_bench", nullptr);
    if (trainer->EDGES()->Count() != edgeCount || trainer->History->Records.size() < size_t(kRecords))
      state.SkipWithError(("unexpected trainer: " + std::to_string(trainer->EDGES()->Count()) + " edges, " + std::to_string(trainer->History->Records.size()) + " records").c_str());
    benchmark::DoNotOptimize(trainer->OpenEdges.size());
  }
}
BENCHMARK(BM_BuildAndReplay)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
