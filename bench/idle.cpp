// What the program costs while the musician does nothing: the built program
// started as installed (its own data folder, a first start), left at its
// home page, and its processor time over a stretch of seconds (30 by
// default), as milliseconds of CPU per second, for the whole process and for
// each of its threads. Run it through bench/idle.sh, which starts a private
// sound server (the program's sound goes to it as it would to a desktop's);
// run directly it measures whatever sound the machine has.
//   bench_idle [--seconds=30] [--settle=5] [--program=BIN] [--restart]
// --restart measures a second start on the same data folder (the first one
// made and quit first). The aim: at most 10 ms a second; exit code 1 when it
// is missed, 2 when the program did not reach its home page.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_program.h"

namespace {

namespace fs = std::filesystem;
using cvnbench::readAll;
using cvnbench::TProgram;

// utime + stime of a /proc stat line, in clock ticks; the thread's name in
// name.
long long cpuTicks(const std::string& statPath, std::string* name = nullptr) {
  const std::string stat = readAll(statPath);
  const size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return -1;
  if (name) *name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // Fields 3.. after the name: state is the first; utime and stime are 14, 15.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

struct TThreadTime {
  std::string Name;
  long long Ticks = 0;
};

std::map<int, TThreadTime> threadTimes(pid_t pid) {
  std::map<int, TThreadTime> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    TThreadTime t;
    t.Ticks = cpuTicks(entry.path().string() + "/stat", &t.Name);
    if (t.Ticks >= 0) out[std::atoi(entry.path().filename().c_str())] = t;
  }
  return out;
}


}  // namespace

int main(int argc, char** argv) {
  int seconds = 30, settle = 5;
  bool restart = false;
  std::string program;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::max(1, std::atoi(argv[i] + 10));
    if (std::strncmp(argv[i], "--settle=", 9) == 0) settle = std::max(0, std::atoi(argv[i] + 9));
    if (std::strncmp(argv[i], "--program=", 10) == 0) program = argv[i] + 10;
    if (std::strcmp(argv[i], "--restart") == 0) restart = true;
  }
  if (program.empty()) program = std::string(CVN_BINARY_DIR) + "/portable/bin/cvn3";
  if (const char* skip = std::getenv("CVN_PULSE_SKIP"))
    std::printf("no private sound server (%s): the machine's own sound is used\n", skip);
  else if (std::getenv("PULSE_SERVER"))
    std::printf("sound server: %s\n", std::getenv("PULSE_SERVER"));

  const fs::path tmp = std::getenv("TMPDIR") ? fs::path(std::getenv("TMPDIR")) : fs::temp_directory_path();
  const std::string root = (tmp / ("cvn_idle_" + std::to_string(getpid()))).string();
  int code = 0;
  {
    TProgram p(program, root);
    if (restart) {
      if (!p.Start() || !p.WaitForHome(60000) || !p.Stop()) {
        std::printf("FAILED: the first start did not reach its home page and end\n");
        code = 2;
      }
    }
    if (code == 0 && (!p.Start() || !p.WaitForHome(60000))) {
      std::printf("FAILED: the program did not reach its home page\n");
      code = 2;
    }
    if (code == 0) {
      std::printf("%s start at its home page; settling %d s, then %d s measured; load: ",
                  restart ? "a second" : "a first", settle, seconds);
      std::fflush(stdout);
      (void)!std::system("uptime");
      std::this_thread::sleep_for(std::chrono::seconds(settle));
      const long hz = sysconf(_SC_CLK_TCK);
      const std::string stat = "/proc/" + std::to_string(p.Pid()) + "/stat";
      const auto before = threadTimes(p.Pid());
      const long long t0 = cpuTicks(stat);
      const auto w0 = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      const long long t1 = cpuTicks(stat);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
      const auto after = threadTimes(p.Pid());
      const double perSecond = double(t1 - t0) * 1000.0 / double(hz) / wall;
      std::printf("  the process: %.1f ms of CPU a second\n", perSecond);
      // Each thread that took any (by its name and id: the first is the
      // main thread), the costliest first.
      std::vector<std::pair<double, std::string>> sorted;
      for (const auto& [tid, t] : after) {
        const auto b = before.find(tid);
        const long long from = b != before.end() ? b->second.Ticks : 0;
        const double ms = double(t.Ticks - from) * 1000.0 / double(hz) / wall;
        sorted.push_back({ms, t.Name + (tid == p.Pid() ? " (main)" : " " + std::to_string(tid))});
      }
      std::sort(sorted.rbegin(), sorted.rend());
      for (const auto& [ms, name] : sorted)
        if (ms > 0) std::printf("    %-24s %6.1f ms/s\n", name.c_str(), ms);
      const bool within = perSecond <= 10.0;
      std::printf("  aim: at most 10 ms a second: %s\n", within ? "met" : "MISSED");
      std::printf("load after: ");
      std::fflush(stdout);
      (void)!std::system("uptime");
      if (!within) code = 1;
    }
    p.Stop();
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return code;
}
