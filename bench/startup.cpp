// The program's real start: every service installed as the program installs
// them, then from making the main window to its home page (the real home
// module with its menu, course list and preview) painted offscreen, with the
// start-up ticks fired at once; beside it, making, showing and painting an
// empty window. Meant to stay under 1 s; run a Release build.
#include <benchmark/benchmark.h>

#include <QWidget>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/cvn_start.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "home/cvn_home.h"
#include "ui/cvn_classes.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_timer.h"
#include "platform/system/system_keyring.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_main.h"
#include "shell/cvn_modules.h"
#include "ui/cvn_hv.h"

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

double EmptyWindowMs() {
  const auto start = std::chrono::steady_clock::now();
  auto* form = new TForm();
  form->SetBounds(0, 0, 1280, 800);
  form->Show();
  benchmark::DoNotOptimize(form->Widget()->grab());
  delete form;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_StartUp(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("cvn_startup_" + std::to_string(getpid()));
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
  TTimer::SETMANUALMODE(true);
  double emptyMs = 0, startMs = 0;
  int64_t runs = 0;
  bool painted = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto* fm = new Tfm_cvn();
    platform::Application().SetMainForm(fm);
    fm->SetBounds(0, 0, 1280, 800);
    fm->Show();
    fm->FormShow(fm);
    TTimer::ADVANCE(1000);  // the ten start-up ticks
    platform::Application().ProcessMessages();
    benchmark::DoNotOptimize(fm->Widget()->grab());  // painted offscreen
    // The real home page: its menu and the Courses page with its preview.
    TCvnHome* home = CVNHOME();
    TCvnFrame* courses = home ? home->PAGE(miCourses) : nullptr;
    painted = painted && home && home->Showing() && home->DG_MainMenu &&
              home->DG_MainMenu->Showing() && courses && courses->Showing() && courses->FHV &&
              !courses->FHV->DocumentSource().empty();
    state.PauseTiming();
    startMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    platform::Application().SetMainForm(nullptr);
    delete fm;
    emptyMs += EmptyWindowMs();
    ++runs;
    state.ResumeTiming();
  }
  if (!painted) state.SkipWithError("the home page was not shown");
  if (runs > 0) {
    state.counters["empty_window_ms"] = emptyMs / double(runs);
    state.counters["start_ms"] = startMs / double(runs);
    state.counters["ratio_to_empty"] = emptyMs > 0 ? startMs / emptyMs : 0;
  }
  TTimer::SETMANUALMODE(false);
  cvnapp::REMOVESERVICES();
  platform::SetKeyringForTests(nullptr);
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The program of the build's portable layout, with its bundled files;
  // the data folder is a temporary one (BM_StartUp).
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
