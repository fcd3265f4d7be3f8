// From exec to the complete window at the home page, for the built program
// started as installed (bench_program.h):
//   - a first start: an empty data folder each time;
//   - a restart with both trainers: the user's tabs hold the speed trainer
//     and the ear trainer beside the home page, restored by each start.
// The end point is the log line written once the start has restored the
// user's tabs and shown the home page in front ("LoadUserTabs end"), looked
// for every 2 ms. Each start is ended as the window's close box ends it.
// Prints every try, the best and the median of each, and the machine's load
// before and after. Run it in an X session (QT_QPA_PLATFORM=xcb) for the
// window a musician sees, or offscreen (the default), and through
// tests/soundserver/pulse_session.sh for a private sound server.
//   bench_exec_home [--repeat=5] [--program=BIN]
// Exit code 2 when a start did not reach its home page.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One start measured: the milliseconds from exec to the home line; -1 when
// it was not reached within a minute.
double timedStart(cvnbench::TProgram& program) {
  const Clock::time_point start = Clock::now();
  if (!program.Start()) return -1;
  if (!program.WaitForLine(cvnbench::TProgram::kHomeLine, 60000, 2)) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The user's open tabs made the home page, the speed trainer and the ear
// trainer, the home page in front; false when the user file has no tabs.
bool openBothTrainers(const std::string& userFile) {
  std::string text = cvnbench::readAll(userFile);
  const size_t from = text.find("<tabs");
  if (from == std::string::npos) return false;
  size_t to = text.find("</tabs>", from);
  const size_t closed = text.find("/>", from);
  if (to != std::string::npos)
    to += 7;
  else if (closed != std::string::npos)
    to = closed + 2;
  else
    return false;
  text.replace(from, to - from, "<tabs active=\"Home\">\n\t\t<Home />\n\t\t<KXV />\n\t\t<ZQKT />\n\t</tabs>");
  std::ofstream out(userFile, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

void printLoad(const char* when) {
  std::printf("%s", when);
  std::fflush(stdout);
  (void)!std::system("uptime");
}

void report(const char* what, std::vector<double> ms) {
  std::printf("  %-28s", what);
  for (double m : ms) std::printf(" %7.0f", m);
  std::sort(ms.begin(), ms.end());
  std::printf("   best %.0f ms, median %.0f ms\n", ms.front(), ms[ms.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  std::string program;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--repeat=", 9) == 0) repeat = std::max(1, std::atoi(argv[i] + 9));
    if (std::strncmp(argv[i], "--program=", 10) == 0) program = argv[i] + 10;
  }
  if (program.empty()) program = std::string(CVN_BINARY_DIR) + "/portable/bin/cvn3";
  const fs::path tmp =
      std::getenv("TMPDIR") ? fs::path(std::getenv("TMPDIR")) : fs::temp_directory_path();
  const std::string root = (tmp / ("cvn_exec_home_" + std::to_string(getpid()))).string();
  std::printf("exec to the home page, %s; %s\n", program.c_str(),
              std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen");
  printLoad("load before: ");
  int code = 0;
  std::vector<double> first, restart;
  {
    cvnbench::TProgram p(program, root);
    for (int i = 0; i < repeat && code == 0; ++i) {
      std::error_code ec;
      fs::remove_all(root + "/data", ec);
      fs::remove_all(root + "/config", ec);
      fs::create_directories(root + "/data");
      fs::create_directories(root + "/config");
      const double ms = timedStart(p);
      const bool ended = ms >= 0 && p.Stop();
      if (ms < 0) std::printf("FAILED: first start %d did not reach its home page\n", i + 1);
      else if (!ended) std::printf("FAILED: first start %d did not end\n", i + 1);
      if (!ended) code = 2;
      first.push_back(ms);
    }
    // The last first start's folder: both trainers opened, then one start
    // that opens them the first time (not measured), then the restarts.
    if (code == 0 && !openBothTrainers(p.DataFolder() + "users/unreg/user.cfg")) {
      std::printf("FAILED: the user file holds no tabs\n");
      code = 2;
    }
    if (code == 0 && (timedStart(p) < 0 || !p.Stop())) {
      std::printf("FAILED: the start that opens both trainers\n");
      code = 2;
    }
    const std::string log = cvnbench::readAll(p.Log());
    if (code == 0 && (log.find("OpenTab#1 KXV") == std::string::npos ||
                      log.find("OpenTab#2 ZQKT") == std::string::npos)) {
      std::printf("FAILED: the trainers' tabs were not restored\n");
      code = 2;
    }
    for (int i = 0; i < repeat && code == 0; ++i) {
      const double ms = timedStart(p);
      const bool ended = ms >= 0 && p.Stop();
      if (ms < 0) std::printf("FAILED: restart %d did not reach its home page\n", i + 1);
      else if (!ended) std::printf("FAILED: restart %d did not end\n", i + 1);
      if (!ended) code = 2;
      restart.push_back(ms);
    }
  }
  if (code == 0) {
    report("first start", first);
    report("restart with both trainers", restart);
  }
  printLoad("load after: ");
  std::error_code ec;
  fs::remove_all(root, ec);
  return code;
}
