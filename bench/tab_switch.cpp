// Switching tabs: the central administrator shows one loaded module page of
// about 30 KB in place of another, until the new page is painted offscreen.
// Meant to stay under 50 ms (three frames at 60 Hz); run a Release build.
#include <benchmark/benchmark.h>

#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/system/system_keyring.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_services.h"
#include "shell/cvn_tabs.h"
#include "ui/cvn_hv.h"

namespace {

// Times how long the administrator takes to replace one loaded module page with another and have
// the window painted. The benchmark writes a small user profile with two module tabs, registers
// one page class under both tags, and lets the administrator build the pages from that profile.
// Both pages are shown once before timing, so the loop measures switches between loaded pages.
// Services, keyring, folders and the main form are process-wide state: they are set before the
// administrator starts and undone after it is deleted.
class NoKeyring : public platform::TKeyring {
public:
  // Clears the caller's string as well, so no earlier value can pass for a password.
  platform::TKeyringRead Read(const std::string&, const std::string&, std::string& value) override {
    value.clear();
    return platform::TKeyringRead::Unavailable;
  }
  bool Write(const std::string&, const std::string&, const std::string&) override { return false; }
  bool Remove(const std::string&, const std::string&) override { return false; }
};

// About 30 KB of a module page's body.
std::vector<std::string> ModuleBody(const std::string& title) {
  std::vector<std::string> lines{"<h1>" + title + "</h1>"};
  size_t size = 0;
  // Only section text counts towards the 30,000 bytes, not the heading, and the last section may
  // run past the limit.
  for (int section = 0; size < 30000; ++section) {
    std::string s = "<h2>Section " + std::to_string(section) + "</h2>" +
                    "<p>The bar player counts in before each exercise; play the notes in time "
                    "and the speed curve follows your best runs. <b>Tip:</b> <a "
                    "href='kxv:drills.Drill:" +
                    std::to_string(1000 + section) + "'>open the drill</a> to practise it.</p>" +
                    "<table cellpadding=4 border=1 width='80%'><tr><th>Exercise</th>"
                    "<th>Tempo</th><th>Score</th></tr>";
    for (int row = 0; row < 3; ++row)
      s += "<tr><td>Exercise " + std::to_string(row) + "</td><td>" +
           std::to_string(60 + 8 * row) + "</td><td>" + std::to_string(80 + row) +
           "%</td></tr>";
    s += "</table><ul><li>Relaxed hands</li><li>Even strokes</li></ul>";
    // The size must be taken before the move below, which leaves s with unspecified content.
    size += s.size();
    lines.push_back(std::move(s));
  }
  return lines;
}

// Serves both tabs; only the heading, taken from Name(), differs, so the two pages cost nearly the
// same to draw.
class BenchPage : public TCvnModule {
public:
  using TCvnModule::TCvnModule;
  void ONCREATE() override {
    TCvnModule::ONCREATE();
    CREATEMYHV();
  }
  // Appends to the lines already there instead of replacing them.
  void ONLOADHV(std::vector<std::string>& lines) override {
    const std::vector<std::string> body = ModuleBody(Name());
    lines.insert(lines.end(), body.begin(), body.end());
  }
};

// Google Benchmark may call this several times while it settles the iteration count, so each call
// builds everything anew and must leave no global pointing at its locals.
void BM_TabSwitch(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("cvn_tab_switch_" + std::to_string(getpid()));
  fs::create_directories(root / "data" / "users" / "u1");
  DIRDATA = (root / "data").string() + "/";
  DIRUSERS = (root / "data" / "users").string() + "/";
  SETEXEFILE(std::string(CVN_BINARY_DIR) + "/portable/bin/cvn3");
  APPSTARTING(true);
  NoKeyring keyring;
  platform::SetKeyringForTests(&keyring);
  SETPROCESSMESSAGESHOOK([] { platform::Application().ProcessMessages(); });
  CVNSERVICES = {};
  CVNSERVICES.OpenSound = [](const TCvnSoundSetup&, int32_t) { return true; };
  CVNSERVICES.CreateSynth = [](TComponent* owner, const std::string&) {
    return new TComponent(owner);
  };
  CVNSERVICES.CreateApi = [](TComponent* owner) { return new TComponent(owner); };
  CVNSERVICES.CreateInstruments = [](const std::string&, const std::string&) {};
  CVNSERVICES.FreeInstruments = [] {};
  // The names must match the tab tags written to user.cfg below.
  REGISTERMODULECLASS<BenchPage>("KXV");
  REGISTERMODULECLASS<BenchPage>("ZQKT");
  {
    std::FILE* f = std::fopen((root / "data" / "users" / "u1" / "user.cfg").c_str(), "w");
    std::fputs("<user><tabs><Home></Home><KXV></KXV><ZQKT></ZQKT></tabs></user>", f);
    std::fclose(f);
    f = std::fopen((root / "data" / "config.xml").c_str(), "w");
    std::fputs("<config><users active=\"u1\"><u1></u1></users></config>", f);
    std::fclose(f);
  }

  auto* form = new TForm();
  platform::Application().SetMainForm(form);
  form->SetBounds(0, 0, 1200, 800);
  form->Show();
  // The global takes over ownership here; the teardown wraps it in a TXmlFilePtr again to free it.
  CVNINIT = TCvnDataLocal::OPEN(form).release();
  auto* admin = new TCvnAdmin(form);
  admin->START();
  for (int i = 0; i < 10; ++i) platform::Application().ProcessMessages();
  // Indexes follow the tab order in user.cfg: Home is 0, KXV 1, ZQKT 2.
  TCvnModule* pages[2] = {admin->GETMODULE(1), admin->GETMODULE(2)};
  if (!pages[0] || !pages[1] || !pages[0]->FHV || !pages[1]->FHV) {
    state.SkipWithError("the module pages were not made");
  } else {
    for (TCvnModule* page : pages) {
      admin->SHOWMODULE(page);
      for (int i = 0; i < 10; ++i) platform::Application().ProcessMessages();
      form->Widget()->repaint();
    }
    // The warm-up ended on pages[1], so starting at 0 makes even the first iteration a real
    // switch.
    int next = 0;
    for (auto _ : state) {
      admin->SHOWMODULE(pages[next]);
      // Painted: the window with the new page drawn into its back store.
      form->Widget()->repaint();
      benchmark::DoNotOptimize(pages[next]->Visible());
      next = 1 - next;
    }
    state.counters["page_bytes"] = double(pages[0]->FHV->DocumentSource().size());
  }
  admin->CLOSEUSERTABS(true);
  delete admin;
  TXmlFilePtr<TCvnDataLocal>(CVNINIT).reset();
  CVNINIT = nullptr;
  // Cleared before the delete, so the application never holds a dangling form.
  platform::Application().SetMainForm(nullptr);
  delete form;
  CLEARMODULECLASSES();
  CVNSERVICES = {};
  // The keyring is a local of this function, so the pointer to it must go before returning.
  platform::SetKeyringForTests(nullptr);
  SETPROCESSMESSAGESHOOK(nullptr);
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_TabSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a platform already set in the environment; Qt reads the variable when the
  // application is initialised, so this comes first.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::Application().Initialize(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::Application().Finalize();
  return 0;
}
