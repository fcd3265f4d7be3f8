// How the program's costs grow with the user's work. In one run:
//   - the real start (every service installed, from making the main window
//     to its painted home page, the start-up ticks fired at once) with 10,
//     1,000 and 10,000 drills in the user's folder, and then opening the
//     home page's Drills list (made, filled and painted), a second time
//     after the Courses page, with the memory a drill costs beside the size
//     of its file;
//   - opening the speed trainer on its progress screen (the page made, the
//     speed-profile history read, the chart built and the window painted)
//     with 10, 1,000 and 10,000 measured days.
// The drills are made by the program's own "new drill" and the days by the
// speed profile's own records, the five classes measured each day. Each
// start runs in a process of its own (the memory it takes from the system
// is part of its cost) and prints the memory at the home page. Each figure
// is the best of --repeat=N tries (3 by default), so that other work on the
// machine counts least; each step prints its ratio to the one before, and
// the machine's load is printed before and after. --drills-only
// and --days-only run one of the two series; --keep leaves the data folder.
// The aims: at most x12 the time for x10 the work, 10,000 drills adding at
// most 0.5 s to the start, the Drills list open within 100 ms with 10,000
// drills (the first time and again), and a drill taking at most three times
// its file's size of memory. Run a Release build; exit code 1 when an aim is
// missed, 2 when a step failed.
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/cvn_start.h"
#include "data/apphistory.h"
#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "home/cvn_home.h"
#include "home/cvn_home_drills.h"
#include "platform/gui/gui_comctrls.h"
#include "instruments/cvn_instrument.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_timer.h"
#include "platform/system/system_keyring.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_main.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_tabs.h"
#include "speedtraining/cvn_kxv.h"
#include "speedtraining/cvn_kxv_progress.h"
#include "speedtraining/kxv_admin.h"
#include "speedtraining/kxv_profile.h"
#include "ui/cvn_classes.h"
#include "ui/cvn_hv.h"

namespace {

namespace fs = std::filesystem;

class NoKeyring : public platform::TKeyring {
public:
  platform::TKeyringRead Read(const std::string&, const std::string&, std::string& value) override {
    value.clear();
    return platform::TKeyringRead::Unavailable;
  }
  bool Write(const std::string&, const std::string&, const std::string&) override { return false; }
  bool Remove(const std::string&, const std::string&) override { return false; }
};

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Tfm_cvn* form = nullptr;

// The program's start, as app/ starts it, up to its painted home page.
bool startProgram() {
  form = new Tfm_cvn();
  platform::Application().SetMainForm(form);
  form->SetBounds(0, 0, 1280, 800);
  form->Show();
  form->FormShow(form);
  TTimer::ADVANCE(1000);  // the ten start-up ticks
  platform::Application().ProcessMessages();
  (void)form->Widget()->grab();  // painted offscreen
  TCvnHome* home = CVNHOME();
  TCvnFrame* courses = home ? home->PAGE(miCourses) : nullptr;
  return home && home->Showing() && home->DG_MainMenu && home->DG_MainMenu->Showing() && courses &&
         courses->Showing() && courses->FHV && !courses->FHV->DocumentSource().empty();
}

// Opens the home page's entry until the window is painted; false when its
// page did not show.
bool openHomePage(THomeMenuItem item) {
  TCvnHome* home = CVNHOME();
  if (!home) return false;
  home->OPENMENUITEM(item);
  platform::Application().ProcessMessages();
  (void)form->Widget()->grab();
  TCvnFrame* page = home->PAGE(item);
  return home->CurrentItem == item && page && page->Showing();
}

// The rows the Drills list shows; -1 without the list.
int32_t drillRows() {
  TCvnHome* home = CVNHOME();
  auto* page = home ? dynamic_cast<TCvnHomeDrills*>(home->PAGE(miDrills)) : nullptr;
  return page && page->LV && page->LV->Showing() ? page->LV->Count() : -1;
}

// The window freed as at the program's end: what it keeps is saved.
void stopProgram() {
  platform::Application().SetMainForm(nullptr);
  delete form;
  form = nullptr;
}

// A clock the program reads for its time stamps: one step further at each
// reading of the drills (a second: each new drill's guid has a second of
// its own) or of the days (a day).
double clockNow = 0;

// count more drills of the three trainers, each made as the home page's
// "new drill" makes it, in a running program.
bool addDrills(int32_t count) {
  if (!startProgram() || !INSTRUMENTS || INSTRUMENTS->Count() == 0) return false;
  auto* instrument = dynamic_cast<TCvnInstrument*>(INSTRUMENTS->Items(0));
  const TCvnModuleType types[] = {cvnHVR, cvnWJN, cvnTEST};
  bool ok = instrument != nullptr;
  for (int32_t i = 0; ok && i < count; ++i) {
    clockNow += 1.0 / 86400.0;
    ok = CVNADMIN->NEWDRILL("Drill " + std::to_string(i), "Made for the scale benchmark",
                            types[i % 3], instrument, nullptr, false) != nullptr;
    // The list is let go now and then, so that making them does not wait
    // for the lookups the benchmark measures.
    if (i % 100 == 99) CVNADMIN->FDrills->CLEAR();
  }
  stopProgram();
  return ok;
}

TTabInfo* tabOf(const std::string& id) {
  for (int32_t i = 0; CVNADMIN && i < CVNADMIN->GETOPENTABCOUNT(); ++i)
    if (TTabInfo* tab = CVNADMIN->GETOPENTABS(i); tab && tab->Name == id) return tab;
  return nullptr;
}

void closeSpeedTrainer() {
  if (TTabInfo* tab = tabOf("KXV")) CVNADMIN->CLOSETAB(tab, true, false);
  platform::Application().ProcessMessages();
}

// Opens the speed trainer and its progress screen (the page's profile
// view) until the screen is painted in the window; false when it did not
// show.
bool openSpeedTrainer() {
  auto* kxv = dynamic_cast<TCvnKXV*>(CVNADMIN->OPENTAB("KXV", true));
  if (!kxv || !kxv->Chart) return false;
  const int32_t redraws = kxv->Chart->ChartRedraws;
  kxv->DOSHOW(gvProfile, false);
  platform::Application().ProcessMessages();
  (void)form->Widget()->grab();
  return kxv->Chart->Showing() && kxv->Chart->ChartRedraws > redraws;
}

// count more days of measured profiles: each day the five classes are
// measured, recorded as the speed profile records a finished measurement.
bool addDays(int32_t count) {
  if (!CVNADMIN->OPENTAB("KXV", true) || !KXVADMIN) return false;
  TKxvProfile* profile = KXVADMIN->PROFILE();
  // The file stays open for the whole series and is saved at its end.
  if (!profile->OPENFILE()) return false;
  for (int32_t i = 0; i < count; ++i) {
    clockNow += 1.0;
    for (int32_t cls = 1; cls <= 5; ++cls) {
      const int32_t clean = 60 + (i * 7 + cls * 11) % 100, along = clean + 5 + (i + cls) % 20;
      const std::string value = "M" + std::to_string(clean) + "," + std::to_string(along);
      profile->ADD("P" + std::to_string(cls) + value, false, false);
      profile->Values->SETSTR("P" + std::to_string(cls), value);
    }
  }
  profile->CLOSEFILE(true);
  closeSpeedTrainer();
  return true;
}

// The processor time of the calling thread so far, in milliseconds: the
// start's own work, which other programs on the machine delay but do not
// add to.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The resident memory of this process, in KiB (0 when unknown).
long residentKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  std::fclose(status);
  return kib;
}

// One start in a process of its own (what a start pays the first time,
// memory taken from the system included): this program run again with
// --start-in=FOLDER on the data folder. Answers the milliseconds, -1 on
// failure; kib gets the memory at the home page, cpu the main thread's
// processor time.
struct ChildStart {
  double Ms = -1, CpuMs = -1;  // the start
  long KiB = 0;                // the memory at the home page
  // Opening the Drills list the first time and again, wall and main thread.
  double ListMs = -1, ListCpuMs = -1, AgainMs = -1, AgainCpuMs = -1;
  int32_t Rows = -1;  // the rows the list showed
};

ChildStart startInChild(const std::string& self, const std::string& data) {
  ChildStart got;
  const std::string command = "'" + self + "' --start-in='" + data + "'";
  std::FILE* child = popen(command.c_str(), "r");
  if (!child) return got;
  char line[512];
  while (std::fgets(line, sizeof line, child)) {
    double m = 0, c = 0, lm = 0, lc = 0, am = 0, ac = 0;
    long k = 0;
    int rows = 0;
    if (std::sscanf(line, "started %lf ms %ld KiB %lf cpu", &m, &k, &c) == 3) {
      got.Ms = m;
      got.KiB = k;
      got.CpuMs = c;
    }
    if (std::sscanf(line, "drills list %lf ms %lf cpu again %lf ms %lf cpu rows %d", &lm, &lc, &am,
                    &ac, &rows) == 5) {
      got.ListMs = lm;
      got.ListCpuMs = lc;
      got.AgainMs = am;
      got.AgainCpuMs = ac;
      got.Rows = rows;
    }
  }
  if (pclose(child) != 0) got.Ms = -1;
  return got;
}

// The mean size of the drill files below the folder, in bytes (0 for none).
double meanDrillFile(const fs::path& folder) {
  std::error_code ec;
  double bytes = 0;
  long files = 0;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".cvn3") {
      bytes += double(it->file_size());
      ++files;
    }
  return files > 0 ? bytes / double(files) : 0;
}

struct Step {
  int32_t Work = 0;
  double Ms = 0;
  double Part = -1;  // the figure named in the report beside it, when there is one
  double CpuMs = -1;  // the main thread's processor time, when measured
};

// The best of repeat tries of measure (which answers -1 on failure).
double best(int repeat, const std::function<double()>& measure) {
  double least = std::numeric_limits<double>::infinity();
  for (int i = 0; i < repeat; ++i) {
    const double ms = measure();
    if (ms < 0) return -1;
    least = std::min(least, ms);
  }
  return least;
}

bool report(const char* title, const char* unit, const std::vector<Step>& steps,
            const char* part = "") {
  bool ok = true;
  std::printf("%s\n", title);
  for (size_t i = 0; i < steps.size(); ++i) {
    std::printf("  %6d %-6s %9.1f ms", steps[i].Work, unit, steps[i].Ms);
    if (i > 0) {
      const double ratio = steps[i - 1].Ms > 0 ? steps[i].Ms / steps[i - 1].Ms : 0;
      const double work = double(steps[i].Work) / double(steps[i - 1].Work);
      const bool within = ratio <= work * 1.2;
      ok = ok && within;
      std::printf("   x%.2f for x%.0f the work%s", ratio, work, within ? "" : "  (over x12)");
    }
    if (steps[i].CpuMs >= 0) std::printf("   (main thread %.0f ms)", steps[i].CpuMs);
    if (steps[i].Part >= 0) std::printf("   (%.0f %s)", steps[i].Part, part);
    std::printf("\n");
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int repeat = 3;
  bool drillSeries = true, daySeries = true, keep = false;
  std::string startIn;  // a child: one start on that data folder
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--start-in=", 11) == 0) startIn = argv[i] + 11;
    if (std::strncmp(argv[i], "--repeat=", 9) == 0) repeat = std::max(1, std::atoi(argv[i] + 9));
    if (std::strcmp(argv[i], "--drills-only") == 0) daySeries = false;
    if (std::strcmp(argv[i], "--days-only") == 0) drillSeries = false;
    if (std::strcmp(argv[i], "--keep") == 0) keep = true;
  }

  // The program of the build's portable layout, with its bundled files; the
  // data folder is a temporary one.
  SETEXEFILE(std::string(CVN_BINARY_DIR) + "/portable/bin/cvn3");
  cvnapp::PREPARE();
  platform::Application().Initialize(argc, argv);
  const fs::path root = fs::temp_directory_path() / ("cvn_scale_" + std::to_string(getpid()));
  const std::string data = startIn.empty() ? (root / "data").string() + "/" : startIn;
  for (const char* sub : {"logs", "users", "system", "backup", "installer", "custom_notes"})
    fs::create_directories(fs::path(data) / sub);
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
  TDateTime start = 0;
  TRYENCODEDATETIME(2020, 1, 1, 9, 0, 0, 0, start);
  clockNow = start;
  SETNOWSOURCE([] { return clockNow; });

  if (!startIn.empty()) {
    const auto t0 = Clock::now();
    const double cpu0 = threadCpuMs();
    const bool shown = startProgram();
    const double took = msSince(t0), cpu = threadCpuMs() - cpu0;
    if (shown) std::printf("started %.1f ms %ld KiB %.1f cpu\n", took, residentKiB(), cpu);
    std::fflush(stdout);
    // The Drills list, made and filled at its first open, then shown again
    // after another page.
    bool listed = shown;
    double listMs = 0, listCpu = 0, againMs = 0, againCpu = 0;
    if (listed) {
      const auto l0 = Clock::now();
      const double lc0 = threadCpuMs();
      listed = openHomePage(miDrills);
      listMs = msSince(l0);
      listCpu = threadCpuMs() - lc0;
    }
    listed = listed && openHomePage(miCourses);
    if (listed) {
      const auto a0 = Clock::now();
      const double ac0 = threadCpuMs();
      listed = openHomePage(miDrills);
      againMs = msSince(a0);
      againCpu = threadCpuMs() - ac0;
    }
    if (listed)
      std::printf("drills list %.1f ms %.1f cpu again %.1f ms %.1f cpu rows %d\n", listMs, listCpu,
                  againMs, againCpu, drillRows());
    std::fflush(stdout);
    stopProgram();
    SETNOWSOURCE(nullptr);
    TTimer::SETMANUALMODE(false);
    cvnapp::REMOVESERVICES();
    platform::SetKeyringForTests(nullptr);
    platform::Application().Finalize();
    cvnapp::FINISH();
    return shown ? 0 : 2;
  }
  char selfPath[4096] = {};
  const ssize_t selfLength = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
  const std::string self = selfLength > 0 ? std::string(selfPath, size_t(selfLength)) : argv[0];

  bool ok = true;
  std::string failure;
  std::printf("best of %d tries each; load: ", repeat);
  std::fflush(stdout);
  (void)!std::system("uptime");

  // ---- the start with the user's drills, and their list
  std::vector<Step> starts, lists, agains;
  std::vector<long> kibs;
  int32_t made = 0;
  for (int32_t drills : {10, 1000, 10000}) {
    if (!drillSeries) break;
    if (!addDrills(drills - made)) {
      failure = "the drills could not be made";
      break;
    }
    made = drills;
    // Each figure the best of the tries; the memory the least too (what
    // the drills themselves take, the machine's other work aside).
    ChildStart least;
    const double ms = best(repeat, [&] {
      const ChildStart got = startInChild(self, data);
      if (got.Ms < 0 || got.ListMs < 0) return -1.0;
      if (got.Rows != drills) {
        std::printf("  the Drills list shows %d rows of %d drills\n", got.Rows, drills);
        return -1.0;
      }
      const auto keepLeast = [](double& kept, double now) {
        kept = kept < 0 ? now : std::min(kept, now);
      };
      keepLeast(least.CpuMs, got.CpuMs);
      keepLeast(least.ListMs, got.ListMs);
      keepLeast(least.ListCpuMs, got.ListCpuMs);
      keepLeast(least.AgainMs, got.AgainMs);
      keepLeast(least.AgainCpuMs, got.AgainCpuMs);
      least.KiB = least.KiB > 0 ? std::min(least.KiB, got.KiB) : got.KiB;
      return got.Ms;
    });
    if (ms < 0) {
      failure = "the home page or the Drills list was not shown";
      break;
    }
    starts.push_back({drills, ms, double(least.KiB) / 1024.0, least.CpuMs});
    lists.push_back({drills, least.ListMs, -1, least.ListCpuMs});
    agains.push_back({drills, least.AgainMs, -1, least.AgainCpuMs});
    kibs.push_back(least.KiB);
  }
  if (failure.empty() && drillSeries) {
    ok = report("start to the painted home page (each in a process of its own)", "drills", starts,
                "MiB at home") &&
         ok;
    const double added = starts.back().Ms - starts.front().Ms;
    const bool within = added <= 500;
    ok = ok && within;
    std::printf("  10,000 drills add %.0f ms to the start%s (main thread %.0f ms)\n", added,
                within ? "" : " (over 0.5 s)", starts.back().CpuMs - starts.front().CpuMs);
    // The memory of a drill: what the home page holds more with 10,000
    // drills than with 10, shared out among the 9,990 more.
    const double file = meanDrillFile(fs::path(data) / "users");
    const double perDrill =
        double(kibs.back() - kibs.front()) * 1024.0 / double(starts.back().Work - starts.front().Work);
    const bool small = file > 0 && perDrill <= 3 * file;
    ok = ok && small;
    std::printf("  a drill takes %.1f KB of memory, its file %.1f KB: x%.2f%s\n", perDrill / 1000.0,
                file / 1000.0, file > 0 ? perDrill / file : 0.0, small ? "" : " (over x3)");
    (void)report("opening the Drills list the first time (made, filled, painted)", "drills", lists);
    (void)report("opening the Drills list again, after the Courses page", "drills", agains);
    for (const std::vector<Step>* series : {&lists, &agains}) {
      const bool quick = series->back().Ms <= 100;
      ok = ok && quick;
      if (!quick)
        std::printf("  the Drills list took %.0f ms with %d drills (over 100 ms)\n",
                    series->back().Ms, series->back().Work);
    }
  }

  // ---- opening the speed trainer with the profile history
  std::vector<Step> opens;
  if (failure.empty() && daySeries) {
    fs::remove_all(root / "data" / "users" / "unreg" / "drills");
    fs::create_directories(root / "data" / "users" / "unreg" / "drills");
    if (!startProgram()) failure = "the home page was not shown";
  }
  int32_t days = 0;
  for (int32_t target : {10, 1000, 10000}) {
    if (!failure.empty() || !daySeries) break;
    if (!addDays(target - days)) {
      failure = "the speed trainer did not open";
      break;
    }
    days = target;
    const double ms = best(repeat, [] {
      const auto t0 = Clock::now();
      const bool shown = openSpeedTrainer();
      const double took = msSince(t0);
      closeSpeedTrainer();
      return shown ? took : -1.0;
    });
    if (ms < 0) {
      failure = "the progress screen was not painted";
      break;
    }
    opens.push_back({target, ms});
  }
  if (form) stopProgram();
  if (failure.empty() && daySeries)
    ok = report("opening the speed trainer on its progress screen", "days", opens) && ok;

  std::printf("load after: ");
  std::fflush(stdout);
  (void)!std::system("uptime");

  SETNOWSOURCE(nullptr);
  TTimer::SETMANUALMODE(false);
  cvnapp::REMOVESERVICES();
  platform::SetKeyringForTests(nullptr);
  std::error_code ec;
  if (keep)
    std::printf("the data folder is kept: %s\n", data.c_str());
  else
    fs::remove_all(root, ec);
  platform::Application().Finalize();
  cvnapp::FINISH();
  if (!failure.empty()) {
    std::printf("FAILED: %s\n", failure.c_str());
    return 2;
  }
  return ok ? 0 : 1;
}
