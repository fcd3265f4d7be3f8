// A burst of 1,000 lines into a full debug log (about 200,000 bytes): the
// log's append against rewriting the whole log for every line (read, trim,
// write whole through STRINGTOFILE), and against a plain buffered append of
// the same lines as the floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"

namespace {

constexpr int BurstLines = 1000;

struct Folder {
  std::string path;
  Folder() {
    std::string templ = std::filesystem::temp_directory_path().string() + "/cvn3bench-XXXXXX";
    if (char* made = mkdtemp(templ.data())) path = std::string(made) + "/";
  }
  ~Folder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// A log at its limit: 200,000 bytes of lines like the program's.
std::string fullLog() {
  std::string log;
  for (int i = 0; log.size() < 200000; ++i)
    log += "09:05:07:042 WARNING: a line of the log, number " + std::to_string(i) + "\r\n";
  log.resize(200000);
  log.back() = '\n';
  return log;
}

std::string lineText(int i) { return "ERROR: a line of the burst, number " + std::to_string(i); }

// Every line rewrites the log whole.
void rewriteLine(const std::string& file, const std::string& text) {
  std::string log;
  FILETOSTRINGEX(file, log, false, false);
  const int64_t excess = static_cast<int64_t>(log.size()) - 200000;
  if (excess > 1000) {
    int64_t pos = excess;
    while (pos > 0 && log[static_cast<size_t>(pos - 1)] != '\n') --pos;
    if (pos > 100) log.erase(0, static_cast<size_t>(pos));
  }
  log += HHMMSSMMM(":", NOW()) + " " + text + "\r\n";
  STRINGTOFILE(log, file);
}

// Runs burst(file) on a full log, filled again before every iteration.
template <class Burst>
void burstsIntoAFullLog(benchmark::State& state, Burst burst) {
  Folder folder;
  const std::string file = folder.path + "debug_logs.txt";
  const std::string full = fullLog();
  for (auto _ : state) {
    state.PauseTiming();
    STRINGTOFILE(full, file);
    state.ResumeTiming();
    if (!burst(file)) {
      state.SkipWithError("cannot write the log");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * BurstLines);
}

void BM_BurstRewritingTheLog(benchmark::State& state) {
  burstsIntoAFullLog(state, [](const std::string& file) {
    for (int i = 0; i < BurstLines; ++i) rewriteLine(file, lineText(i));
    return true;
  });
}
BENCHMARK(BM_BurstRewritingTheLog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BurstIntoTheLog(benchmark::State& state) {
  auto owner = std::make_unique<TComponent>();
  INITDEBUG(owner.get(), "", "", nullptr);
  DebugMonitor->WatchFile.clear();
  burstsIntoAFullLog(state, [](const std::string& file) {
    DebugMonitor->LogFile = file;
    for (int i = 0; i < BurstLines; ++i) _LOG(lineText(i));
    return true;
  });
}
BENCHMARK(BM_BurstIntoTheLog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BurstPlainBufferedAppend(benchmark::State& state) {
  burstsIntoAFullLog(state, [](const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) return false;
    for (int i = 0; i < BurstLines; ++i) {
      const std::string line = HHMMSSMMM(":", NOW()) + " " + lineText(i) + "\r\n";
      std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
  });
}
BENCHMARK(BM_BurstPlainBufferedAppend)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
