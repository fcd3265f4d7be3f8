// The start on a data folder whose backup folder holds many copies (16 files
// an hour for 2,500 hours: 40,000 copies): from making the main window to
// its first paint, and, beside the running program, the housekeeping's
// pruning of the copies the backup rule no longer keeps, on its worker.
// Also the hourly copy of a 50 MB file: made once, then recognised as
// unchanged. Arguments as Google Benchmark's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cvn_start.h"
#include "data/cvn_backup.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/system/system_files.h"
#include "platform/system/system_keyring.h"
#include "shell/cvn_housekeeping.h"
#include "shell/cvn_main.h"

namespace {

class NoKeyring : public platform::TKeyring {
public:
  platform::TKeyringRead Read(const std::string&, const std::string&, std::string& value) override {
    value.clear();
    return platform::TKeyringRead::Unavailable;
  }
  bool Write(const std::string&, const std::string&, const std::string&) override { return false; }
  bool Remove(const std::string&, const std::string&) override { return false; }
};

void BM_WindowOverManyBackups(benchmark::State& state) {
  namespace fs = std::filesystem;
  const int hours = static_cast<int>(state.range(0));
  const fs::path root = fs::temp_directory_path() / ("cvn_start_backups_" + std::to_string(getpid()));
  const std::string data = (root / "data").string() + "/";
  for (const char* sub : {"logs", "users", "system", "backup", "installer", "custom_notes"})
    fs::create_directories(root / "data" / sub);
  DIRDATA = data;
  DIRLOGS = data + "logs/";
  DIRUSERS = data + "users/";
  DIRSYSTEM = data + "system/";
  DIRBACKUP = data + "backup/";
  DIRINSTALLER = data + "installer/";
  DIRCUSTOMNOTES = data + "custom_notes/";
  NoKeyring keyring;
  platform::SetKeyringForTests(&keyring);
  cvnapp::INSTALLSERVICES();
  double windowMs = 0, pruneMs = 0;
  int64_t copies = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const TDateTime now = NOW();
    std::vector<std::string> names = {"config.xml", "u7/user.cfg", "u7/user.sync"};
    for (int m = 0; m < 13; ++m) names.push_back("u7/courses/m" + std::to_string(m) + ".cfg");
    for (int hour = 24; hour < 24 + hours; ++hour) {
      const std::string folder = DIRBACKUP + YYYYMMDDHH("/", now - hour / 24.0) + "/";
      fs::create_directories(folder + "u7/courses");
      for (const std::string& name : names) {
        const std::string text = "<n><hour>" + std::to_string(hour) + "</hour></n>";
        const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0 && ::write(fd, text.data(), text.size()) >= 0) ++copies;
        if (fd >= 0) ::close(fd);
      }
    }
    ::sync();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto* fm = new Tfm_cvn();
    platform::Application().SetMainForm(fm);
    fm->SetBounds(0, 0, 1280, 800);
    fm->Show();
    benchmark::DoNotOptimize(fm->Widget()->grab());
    const auto shown = std::chrono::steady_clock::now();
    state.PauseTiming();
    windowMs += std::chrono::duration<double, std::milli>(shown - start).count();
    // The pruning goes on beside the window; its time from the start.
    while (!WAITFORHOUSEKEEPING(50)) platform::Application().ProcessMessages();
    pruneMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    platform::Application().SetMainForm(nullptr);
    delete fm;
    state.ResumeTiming();
  }
  state.counters["copies"] = double(copies);
  state.counters["window_ms"] = windowMs;
  state.counters["housekeeping_ms"] = pruneMs;
  cvnapp::REMOVESERVICES();
  platform::SetKeyringForTests(nullptr);
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_WindowOverManyBackups)->Arg(2500)->Unit(benchmark::kMillisecond)->Iterations(1);

// The hourly copy after a save of a large file (MB in the argument): the
// first copy, then each call after the file was saved again unchanged (one
// read and a checksum, nothing written), and after no save at all.
void BM_HourlyCopyOfALargeFile(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("cvn_hourly_copy_" + std::to_string(getpid()));
  fs::create_directories(root / "data" / "users" / "u7");
  fs::create_directories(root / "data" / "backup");
  DIRDATA = (root / "data").string() + "/";
  DIRBACKUP = DIRDATA + "backup/";
  const std::string file = DIRDATA + "users/u7/user.cfg";
  std::string text = "<user>";
  while (text.size() < size_t(state.range(0)) << 20) text += "<n>0123456789abcdefghijklmnopqrstuvwxyz</n>\n";
  text += "</user>";
  FORGETHOURLYCOPIES();
  platform::ReplaceFile(file, text);
  auto ms = [](auto from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
  };
  auto t = std::chrono::steady_clock::now();
  const bool copied = KEEPHOURLYCOPY(file) == THourlyCopy::Copied;
  const double firstMs = ms(t);
  double sameMs = 0, untouchedMs = 0;
  int64_t runs = 0;
  bool unchanged = true;
  for (auto _ : state) {
    state.PauseTiming();
    platform::ReplaceFile(file, text);  // saved again, the same content
    state.ResumeTiming();
    t = std::chrono::steady_clock::now();
    unchanged = unchanged && KEEPHOURLYCOPY(file) == THourlyCopy::Unchanged;
    sameMs += ms(t);
    ++runs;
  }
  // Left as it is for a while: known by its stamps.
  const auto old = fs::last_write_time(file) - std::chrono::hours(1);
  fs::last_write_time(file, old);
  KEEPHOURLYCOPY(file);
  t = std::chrono::steady_clock::now();
  unchanged = unchanged && KEEPHOURLYCOPY(file) == THourlyCopy::Unchanged;
  untouchedMs = ms(t);
  if (!copied || !unchanged) state.SkipWithError("the copy was not made once and then left");
  state.counters["first_copy_ms"] = firstMs;
  state.counters["saved_again_ms"] = runs ? sameMs / double(runs) : 0;
  state.counters["untouched_ms"] = untouchedMs;
  FORGETHOURLYCOPIES();
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_HourlyCopyOfALargeFile)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  SETEXEFILE(std::string(CVN_BINARY_DIR) + "/portable/bin/cvn3");
  cvnapp::PREPARE();
  platform::Application().Initialize(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::Application().Finalize();
  cvnapp::FINISH();
  return 0;
}
