// The synchronisation of 2,000 small files and 10 files of 20 MB between two
// computers of one account, through the web API's loopback stand-in running
// in a child process (so that only the program's memory is measured): the
// first synchronisation of the computer that has the files (all sent), the
// first one of the other computer (all received), then twice 20 changes
// sent and received. Each step prints its wall time, the peak memory of the process
// over what it held before the step, and its counters.
//
//   bench_sync [small files] [large files] [large size in MB]
//
// Run a Release build for meaningful times; the memory figures hold for any.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/cvn_global.h"
#include "foundation/apputils.h"
#include "foundation/appxml.h"
#include "home/cvn_api.h"
#include "home/cvn_sync.h"
#include "home/cvn_sync_progress.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"
#include "platform/gui/gui_screen.h"
#include "platform/net/net_request.h"
#include "platform/system/system_keyring.h"
#include "shell/cvn_admin.h"
#include "shell/cvn_services.h"
#include "shell/cvn_userdata.h"
#include "tests/support/q7_server.h"

namespace {

constexpr char kUser[] = "U1001";
constexpr char kPassword[] = "bench-pw";

class MemoryKeyring : public platform::TKeyring {
public:
  platform::TKeyringRead Read(const std::string& user, const std::string& detail,
                              std::string& value) override {
    auto it = entries.find(user + "/" + detail);
    if (it == entries.end()) return platform::TKeyringRead::Missing;
    value = it->second;
    return platform::TKeyringRead::Found;
  }
  bool Write(const std::string& user, const std::string& detail,
             const std::string& value) override {
    entries[user + "/" + detail] = value;
    return true;
  }
  bool Remove(const std::string& user, const std::string& detail) override {
    entries.erase(user + "/" + detail);
    return true;
  }
  std::map<std::string, std::string> entries;
};

class QuietMainForm : public TForm {
public:
  void LMUSER(int64_t, int64_t) override {}
};

int64_t procStatus(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, field.size() + 1, field + ":") == 0)
      return std::atoll(line.c_str() + field.size() + 1) * 1024;
  return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A file of about bytes bytes: nodes of 10,000 characters ("a" + number),
// or small ones for a small file; tag marks a version.
std::string fileText(int64_t bytes, const std::string& tag) {
  std::string text = "<x><v tm=\"" + tag + "\">" + tag + "</v>";
  const int32_t size = bytes >= 100000 ? 10000 : 100;
  const std::string fill(static_cast<size_t>(size), 'q');
  for (int32_t i = 0; static_cast<int64_t>(text.size()) < bytes; ++i) {
    const std::string name = "a" + std::to_string(100000 + i);
    text += "<" + name + ">" + fill + "</" + name + ">";
  }
  return text + "</x>";
}

// The server in a child process: answers its port and authority on the
// pipe, and stops when the pipe closes.
pid_t startServer(const std::string& folder, int& port, std::string& caFile, int& control) {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(up[0]);
    close(down[1]);
    setenv("NO_PROXY", "*", 1);
    {
      cvntest::TQ7Server server(folder);
      cvntest::TQ7Account a;
      a.Key = kUser;
      a.Handle = "bench";
      a.Email = "bench@x.example";
      a.Password = kPassword;
      a.ClientId = "12";
      server.AddAccount(a);
      const std::string line =
          std::to_string(server.Running() ? server.Port() : 0) + "\n" + server.Tls().CaFile + "\n";
      if (write(up[1], line.data(), line.size()) < 0) _exit(1);
      close(up[1]);
      char c;
      while (read(down[0], &c, 1) > 0) {
      }
    }
    _exit(0);
  }
  close(up[1]);
  close(down[0]);
  std::string answer;
  char buffer[512];
  ssize_t n;
  while ((n = read(up[0], buffer, sizeof buffer)) > 0) answer.append(buffer, size_t(n));
  close(up[0]);
  const size_t eol = answer.find('\n');
  port = std::atoi(answer.c_str());
  caFile = eol == std::string::npos ? std::string() : answer.substr(eol + 1);
  while (!caFile.empty() && caFile.back() == '\n') caFile.pop_back();
  control = down[1];
  return child;
}

struct Computer {
  std::string Folder, Cursor, Refused;
  std::map<std::string, std::string> Skipped;
};

// One synchronisation of a computer, as the account page starts it.
void runStep(const char* title, Computer& c, TCvnAPI* api) {
  auto& user = CVNADMIN->FUserLocal;
  TXMLNode* local = user.get();
  user->SETOPTION("sync_cursor", c.Cursor);
  STORESKIPPEDVERSIONS(local, c.Skipped);
  while (local->DELETENODE(std::string("sync_refused"))) {
  }
  if (!c.Refused.empty()) local->ADDNODE(TXMLNode::CREATEFROMSOURCE(c.Refused));
  SHOWSYNCPROGRESS(true);
  api->CLEAR();
  const std::string url = api->GETURL();
  // What the allocator keeps free does not count as held.
  malloc_trim(0);
  resetPeak();
  const int64_t before = procStatus("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  const int32_t result = SYNCDIR(url, kUser, c.Folder, "*.sync", "");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t peak = procStatus("VmHWM") - before;
  c.Cursor = user->GETOPTION("sync_cursor");
  c.Skipped = LOADSKIPPEDVERSIONS(local);
  TXMLNode* refused = local->FINDNODE("sync_refused", false);
  c.Refused = refused ? refused->GETSOURCE() : std::string();
  std::string counts;
  for (TXMLNode* row : FR_SYNC_PROGRESS->Info()->Children())
    if (row->Name != "LocalFiles" && row->Name != "Reload")
      counts += " " + row->Name + "=" + (row->Name == "Error" ? "yes" : row->STemp);
  std::printf("%-28s result %3d  %7.2f s  peak %7.1f MiB over %6.1f MiB %s\n", title, result,
              seconds, peak / 1048576.0, before / 1048576.0, counts.c_str());
  std::fflush(stdout);
  SHOWSYNCPROGRESS(false);
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t smallFiles = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int32_t largeFiles = argc > 2 ? std::atoi(argv[2]) : 10;
  const int64_t largeBytes = (argc > 3 ? std::atoll(argv[3]) : 20) * 1000000;

  char pattern[] = "/tmp/cvn3-bench-sync-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return 1;
  const std::string root = std::string(made) + "/";
  int port = 0, control = -1;
  std::string caFile;
  std::filesystem::create_directories(root + "tls/");
  const pid_t server = startServer(root + "tls/", port, caFile, control);
  if (server <= 0 || port <= 0) {
    std::fprintf(stderr, "the loopback server did not start\n");
    return 1;
  }

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("NO_PROXY", "*", 1);
  platform::Application().Initialize(argc, argv);
  platform::NetSetCaFile(caFile);
  DIRDATA = root + "data/";
  DIRUSERS = root + "data/users/";
  FORCEDIRECTORIES_W(DIRUSERS);
  SETEXEFILE(std::string(CVN_BINARY_DIR) + "/portable/bin/cvn3");
  APPSTARTING(true);
  MemoryKeyring keyring;
  platform::SetKeyringForTests(&keyring);
  TMonitor m;
  m.Primary = true;
  m.BoundsRect = {0, 0, 1920, 1080};
  m.WorkareaRect = m.BoundsRect;
  platform::SetFakeMonitors({m});
  CVNSERVICES = {};
  CVNSERVICES.OpenSound = [](const TCvnSoundSetup&, int32_t) { return true; };
  CVNSERVICES.SetSoundDevice = [](int32_t) { return true; };
  CVNSERVICES.CreateSynth = [](TComponent* owner, const std::string&) {
    return new TComponent(owner);
  };
  CVNSERVICES.CreateInstruments = [](const std::string&, const std::string&) {};
  CVNSERVICES.FreeInstruments = [] {};
  INSTALLHOMESERVICES();
  INSTALLSYNCSERVICES();
  auto* form = new QuietMainForm();
  platform::Application().SetMainForm(form);
  CVNINIT = TCvnDataLocal::OPEN(form).release();
  auto* admin = new TCvnAdmin(form);
  admin->START();
  auto login = TXMLNode::CREATE("q7api");
  for (auto [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"kn", kUser}, {"o", "login"}, {"result", "1"}, {"client_id", "12"}})
    login->FOCN(name)->SETVALUE(value);
  admin->LOGIN(login.get());
  keyring.entries[std::string(kUser) + "/password"] = kPassword;
  auto* api = dynamic_cast<TCvnAPI*>(admin->FApi);
  if (!api) return 1;
  api->BaseURL = "https://127.0.0.1:" + std::to_string(port) + "/c/?q7api=1";

  Computer a, b;
  a.Folder = root + "a/";
  b.Folder = root + "b/";
  auto write = [](const std::string& path, const std::string& text) {
    FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(path));
    STRINGTOFILE(text, path);
  };
  auto smallName = [](int32_t i) { return "history/h" + std::to_string(10000 + i) + ".sync"; };
  auto largeName = [](int32_t i) { return "large/l" + std::to_string(10 + i) + ".sync"; };
  for (int32_t i = 0; i < smallFiles; ++i) write(a.Folder + smallName(i), fileText(2000, "20260101000000"));
  for (int32_t i = 0; i < largeFiles; ++i)
    write(a.Folder + largeName(i), fileText(largeBytes, "20260101000000"));
  std::printf("%d small files of about 2 KB, %d files of %.0f MB; largest version %.1f MiB\n",
              smallFiles, largeFiles, largeBytes / 1e6, largeBytes / 1048576.0);

  runStep("first sync, all sent", a, api);
  runStep("first sync, all received", b, api);
  // 20 changes on the first computer: two large files and 18 small ones.
  // Its first later run also gets its own first commits back once (its
  // cursor moves only over what it received); the second shows the usual
  // later run.
  const auto change = [&](int32_t round, const std::string& tag) {
    int32_t changed = 0;
    for (int32_t i = round; i < largeFiles && changed < 2; ++i, ++changed)
      write(a.Folder + largeName(i), fileText(largeBytes, tag));
    for (int32_t i = round; i < smallFiles && changed < 20; i += smallFiles / 18 + 1, ++changed)
      write(a.Folder + smallName(i), fileText(2000, tag));
  };
  change(0, "20260102000000");
  runStep("20 changes sent", a, api);
  runStep("20 changes received", b, api);
  change(1, "20260103000000");
  runStep("20 more changes sent", a, api);
  runStep("20 more changes received", b, api);
  runStep("nothing changed", b, api);

  admin->FOnUpdateUI = nullptr;
  admin->CLOSEUSERTABS(true);
  delete admin;
  platform::Application().SetMainForm(nullptr);
  delete form;
  platform::SetKeyringForTests(nullptr);
  close(control);
  waitpid(server, nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
