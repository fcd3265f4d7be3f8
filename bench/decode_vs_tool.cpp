// DecodeAudio against FFmpeg's command-line tool on the same 10-minute
// stereo MP3 and FLAC, made at run time: wall time, and the page faults of
// the decoding against the pages its samples need. The tool writes 16-bit
// values to a null sink; its start-up on a file of one frame is measured
// too. Without the tool on the PATH its runs are skipped with a message.
// Run a Release build.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/sound/sound_encode.h"

extern char** environ;

namespace {

namespace snd = platform::sound;

constexpr int32_t kRate = 44100;
constexpr int64_t kFrames = int64_t(kRate) * 600;

// Ten minutes of a slowly changing chord with a little noise, so that
// neither encoder finds it trivial.
const std::vector<int16_t>& Music() {
  static const std::vector<int16_t> values = [] {
    std::vector<int16_t> v(size_t(kFrames) * 2);
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0.0, 300.0);
    const double base[3] = {220.0, 277.18, 329.63};
    for (int64_t f = 0; f < kFrames; ++f) {
      const double t = double(f) / kRate;
      const double bend = 1.0 + 0.02 * std::sin(2 * M_PI * 0.05 * t);
      double l = 0, r = 0;
      for (int k = 0; k < 3; ++k) {
        l += 5000.0 * std::sin(2 * M_PI * base[k] * bend * t);
        r += 5000.0 * std::sin(2 * M_PI * base[k] * 1.5 * bend * t + k);
      }
      v[size_t(f) * 2] = int16_t(std::lround(l + gauss(random)));
      v[size_t(f) * 2 + 1] = int16_t(std::lround(r + gauss(random)));
    }
    return v;
  }();
  return values;
}

std::string FilePath(const std::string& kind) { return "/tmp/cvn_bench_decode." + kind; }

// The file of the kind, written once per run; its bytes.
const std::string& FileBytes(const std::string& kind) {
  static std::string mp3, flac;
  std::string& bytes = kind == "mp3" ? mp3 : flac;
  if (bytes.empty()) {
    std::string error;
    if (!snd::EncodeAudio(FilePath(kind), kind, Music(), kRate, 2, 0, error)) return bytes;
    std::ifstream in(FilePath(kind), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
  }
  return bytes;
}

std::string ToolPath() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/ffmpeg";
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs the tool on file, its output to /dev/null; true when it succeeded.
bool RunTool(const std::string& tool, const std::string& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {tool, "-nostdin", "-v", "quiet", "-i", file, "-f", "s16le", "-"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

void BM_DecodeAudio(benchmark::State& state, const std::string& kind) {
  const std::string& bytes = FileBytes(kind);
  if (bytes.empty()) {
    state.SkipWithError(("no " + kind + " encoder").c_str());
    return;
  }
  const long pageSize = sysconf(_SC_PAGESIZE);
  double faults = 0, pages = 0;
  for (auto _ : state) {
    snd::TDecodedAudio out;
    std::string reason;
    const long before = MinorFaults();
    if (!snd::DecodeAudio(bytes.data(), bytes.size(), out, reason)) {
      state.SkipWithError(reason.c_str());
      return;
    }
    faults = double(MinorFaults() - before);
    pages = std::ceil(double(out.Pcm.size() * 2) / double(pageSize));
    benchmark::DoNotOptimize(out.Pcm.data());
  }
  state.counters["page_faults"] = faults;
  state.counters["sample_pages"] = pages;
  state.counters["faults_per_page"] = pages > 0 ? faults / pages : 0;
}

void BM_Tool(benchmark::State& state, const std::string& kind) {
  const std::string tool = ToolPath();
  if (tool.empty()) {
    state.SkipWithError("ffmpeg is not on the PATH: the tool's runs are skipped");
    return;
  }
  if (FileBytes(kind).empty()) {
    state.SkipWithError(("no " + kind + " encoder").c_str());
    return;
  }
  for (auto _ : state)
    if (!RunTool(tool, FilePath(kind))) {
      state.SkipWithError("the tool failed");
      return;
    }
}

// The tool's own start-up: the same command on a file of one frame.
void BM_ToolStartUp(benchmark::State& state) {
  const std::string tool = ToolPath();
  if (tool.empty()) {
    state.SkipWithError("ffmpeg is not on the PATH: the tool's runs are skipped");
    return;
  }
  const std::string path = "/tmp/cvn_bench_decode_tiny.flac";
  std::string error;
  if (!snd::EncodeAudio(path, "flac", std::vector<int16_t>(2, 0), kRate, 2, 0, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) RunTool(tool, path);
  std::remove(path.c_str());
}

BENCHMARK_CAPTURE(BM_DecodeAudio, mp3, std::string("mp3"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, mp3, std::string("mp3"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_DecodeAudio, flac, std::string("flac"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, flac, std::string("flac"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ToolStartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(FilePath("mp3").c_str());
  std::remove(FilePath("flac").c_str());
  return 0;
}
