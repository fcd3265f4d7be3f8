// AppUtils: the starting and closing flags, the message-pumping wait, the
// busy counter, the program's folders, and opening links, documents and
// folders with the system.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/appdebug.h"
#include "foundation/appmacutils.h"
#include "foundation/apputils.h"
#include "foundation/apputils_testing.h"
#include "foundation/appversion.h"
#include "platform/system/system_launch.h"

namespace fs = std::filesystem;

namespace {

// True from the moment the program loads until APPSTARTING(true) is called.
std::atomic<bool> Starting{true};
std::atomic<bool> Closing{false};
// Shared by DELAY and APPCLOSING: clearing it ends a running wait early.
std::atomic<bool> DelayActive{false};
// A plain integer, unlike the flags above, so BUSY and ISBUSY belong on one thread.
int32_t BusyCount = 0;

// Guards both pumpHook and tickSource. These live inside functions so that they are built on first
// use, whichever other static object needs them first.
std::mutex& hookLock() {
  static std::mutex m;
  return m;
}
std::function<void()>& pumpHook() {
  static std::function<void()> f;
  return f;
}
std::function<int64_t()>& tickSource() {
  static std::function<int64_t()> f;
  return f;
}

}  // namespace

bool APPSTARTING(bool clear) {
  if (clear) Starting = false;
  return Starting;
}

void APPSTARTINGAGAINFORTESTS() { Starting = true; }

// Closing can only be set, never taken back. DelayActive is cleared as well, so a DELAY running on
// another thread or further up the stack stops and answers false.
bool APPCLOSING(bool set) {
  std::lock_guard<std::recursive_mutex> guard(APPFILELOCK());
  if (set) {
    DelayActive = false;
    Closing = true;
  }
  return Closing;
}

void SETPROCESSMESSAGESHOOK(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(hookLock());
  pumpHook() = std::move(hook);
}

void PROCESSMESSAGES() {
  std::function<void()> pump;
  {
    std::lock_guard<std::mutex> g(hookLock());
    // Copied under the lock and called outside it. The mutex is not recursive, so a hook that sets
    // a new hook or pumps again would otherwise lock itself out.
    pump = pumpHook();
  }
  if (pump) pump();
}

// An empty function brings back the steady clock.
void SETTICKCOUNTSOURCE(std::function<int64_t()> source) {
  std::lock_guard<std::mutex> g(hookLock());
  tickSource() = std::move(source);
}

int64_t GETTICKCOUNT64() {
  std::function<int64_t()> source;
  {
    std::lock_guard<std::mutex> g(hookLock());
    source = tickSource();
  }
  if (source) return source();
  using namespace std::chrono;
  // The steady clock does not jump when the system time is changed. Its start is arbitrary, so
  // only differences between two readings mean anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Answers true when the full time has passed and false when the wait was cut short. Zero or a
// negative time returns true at once without pumping. There is one flag for all waits, so a DELAY
// started from inside the pump also ends the outer one.
bool DELAY(int32_t milliseconds) {
  DelayActive = true;
  const int64_t start = GETTICKCOUNT64();
  while (GETTICKCOUNT64() < start + milliseconds) {
    std::function<void()> pump;
    {
      std::lock_guard<std::mutex> g(hookLock());
      // Read again in each round, so a hook changed during the wait takes effect.
      pump = pumpHook();
    }
    // Give the processor away briefly, then handle what is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (pump) pump();
    if (!DelayActive || APPCLOSING(false)) break;
  }
  const bool result = DelayActive;
  DelayActive = false;
  return result;
}

void BUSY(int32_t delta, const std::string&) {
  if (delta == 0) {
    BusyCount = 0;
    return;
  }
  BusyCount += delta;
  // Extra decrements are not remembered: after them, the next BUSY(1) makes the program busy
  // again.
  if (BusyCount < 0) BusyCount = 0;
}

bool ISBUSY() { return BusyCount > 0; }

// ------------------------------------------------------------ folders of the program

namespace {
std::mutex& exeLock() {
  static std::mutex m;
  return m;
}
std::string& exeOverride() {
  static std::string s;
  return s;
}
}  // namespace

// An empty path removes the override, and EXEFILE goes back to the real program.
void SETEXEFILE(const std::string& path) {
  std::lock_guard<std::mutex> g(exeLock());
  exeOverride() = path;
}

std::string EXEFILE() {
  {
    std::lock_guard<std::mutex> g(exeLock());
    if (!exeOverride().empty()) return FIXPATH(exeOverride());
  }
  // Worked out once and kept. The link /proc/self/exe is resolved to the real file; a failure is
  // kept too, as an empty string.
  static const std::string real = [] {
    std::error_code ec;
    const fs::path p = fs::canonical("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
  }();
  return FIXPATH(real);
}

std::string EXEDIR() { return EXTRACTFILEPATH_W(EXEFILE()); }
std::string APPDIR() { return EXEDIR(); }
std::string MACBUNDLEDIR() { return EXEDIR(); }

std::string APPINSTALLDIR() {
  const std::string dir = EXEDIR();
  // A program inside a "bin" folder counts as installed in the folder above it, so "share/" is
  // looked for beside "bin".
  if (EXTRACTFILENAME_W(dir) == "bin") return PARENTDIR(dir, 1);
  return dir;
}

std::string MACLAZAPPBUNDLE(bool withSlash) {
  const std::string p = APPINSTALLDIR();
  return withSlash ? p : DIRNOSLASH(p);
}

std::string MACLAZAPPCONTENTS() {
  const std::string p = APPINSTALLDIR();
  // Appends directly, so the folder must already end in a slash. An empty folder stays empty, as
  // otherwise a path relative to the working folder would result.
  return p.empty() ? p : p + "share/";
}

std::string MACLAZAPPRESOURCES() {
  const std::string p = MACLAZAPPCONTENTS();
  return p.empty() ? p : p + "corvalen3/";
}

std::string MACAPPCONTENTS() { return MACLAZAPPCONTENTS(); }
std::string MACAPPRESOURCES() { return MACLAZAPPRESOURCES(); }

std::string DIRAPPDATA(const std::string& name, bool create) {
  const std::string base = DIRMACUSERAPPLICATIONSUPPORT();
  if (base.empty()) return std::string();
  std::string p = DIRSLASH(base) + name;
  // The outcome is not checked, so the returned path is no proof that the folder exists.
  if (create && !DIREXISTS_W(p)) FORCEDIRECTORIES_W(p);
  return DIRSLASH(p);
}

// ------------------------------------------------------------ opening things

bool IGNOREQUICKCLICKS(const std::string& key, int64_t milliseconds) {
  static std::string lastKey;
  static int64_t lastTime = 0;
  const int64_t now = GETTICKCOUNT64();
  // Only the latest key is remembered, so a different one is let through and starts a new
  // interval.
  if (key != lastKey) {
    lastKey = key;
    lastTime = now;
    return false;
  }
  if (milliseconds < 0) {
    lastTime = 0;
    return false;
  }
  const int64_t interval = milliseconds > 0 ? milliseconds : 1000;
  // Ignored clicks do not move lastTime. Steady clicking therefore gets through again once the
  // interval since the last accepted click is over.
  if (lastTime + interval < now) {
    lastTime = now;
    return false;
  }
  return true;
}

namespace {
std::string absolutePath(const std::string& path) {
  std::error_code ec;
  // Resolves against the working folder, then removes "." and ".." by text alone, without
  // following links.
  const fs::path p = fs::absolute(fs::path(path), ec);
  return ec ? std::string() : DIRNOSLASH(p.lexically_normal().string());
}
}  // namespace

namespace {
// No link of the program's pages comes near this; a longer one is refused.
constexpr size_t kMaxUrlLength = 2048;

// A mail link as the mail opener gets it: "mailto:" + the address, then
// only its subject and body; nothing else of the query (no "attach=", no
// copies to others). Empty when it names no address.
std::string mailLink(const std::string& url) {
  // 7 is the length of "mailto:", which the caller must have checked in any letter case.
  const std::string rest = url.substr(7);
  const size_t q = rest.find('?');
  const std::string address = rest.substr(0, q);
  if (address.empty() || address.find('@') == std::string::npos) return std::string();
  std::string out = "mailto:" + address;
  if (q == std::string::npos) return out;
  char sep = '?';
  size_t from = q + 1;
  while (from <= rest.size()) {
    size_t to = rest.find('&', from);
    if (to == std::string::npos) to = rest.size();
    const std::string field = rest.substr(from, to - from);
    const std::string name = LOWERCASEA(field.substr(0, field.find('=')));
    if (name == "subject" || name == "body") {
      out += sep + field;
      sep = '&';
    }
    from = to + 1;
  }
  return out;
}
}  // namespace

void OPENURL(const std::string& url) {
  // Only web and mail links are handed to the system's opener: any other
  // scheme could start a program. Schemes are compared in any case.
  const std::string lower = LOWERCASEA(url.substr(0, 8));
  // The eight characters taken above are enough for the longest prefix tested, "mailto:" with
  // seven.
  const bool mail = lower.starts_with("mailto:");
  if (!lower.starts_with("http:") && !lower.starts_with("https:") && !mail) return;
  if (url.size() > kMaxUrlLength) {
    _WARNING("Link not opened: it is longer than " + std::to_string(kMaxUrlLength) + " bytes");
    return;
  }
  const std::string target = mail ? mailLink(url) : url;
  if (target.empty()) {
    _WARNING("Mail link not opened: it names no address");
    return;
  }
  // Compares the link as it will be opened, so two mail links that differ only in dropped fields
  // count as the same click.
  if (IGNOREQUICKCLICKS(target, 0)) return;
  platform::Launch({"xdg-open", target});
}

void OPENFILE_W(const std::string& path) {
  if (path.empty()) return;
  const std::string abs = absolutePath(FIXPATH(path));
  // A path starting with "/" cannot be taken for an option of the opener.
  if (abs.empty() || abs[0] != '/') return;
  platform::Launch({"xdg-open", abs});
}

int32_t EXPLOREFOLDER_W(std::string folder, std::string file, bool create, bool climb) {
  folder = FIXPATH(folder);
  if (folder.empty()) {
    folder = EXTRACTFILEPATH_W(FIXPATH(file));
    file = EXTRACTFILENAME_W(file);
  } else {
    if (create) FORCEDIRECTORIES_W(folder);
    // Climbs to the nearest folder that exists, so something useful opens even when the wanted
    // folder is gone. An empty folder name ends the climb.
    if (climb && file.empty()) {
      while (!folder.empty() && !DIREXISTS_W(folder)) folder = PARENTDIR(folder, 1);
    }
  }
  if (!folder.empty() && DIREXISTS_W(folder)) {
    const std::string abs = absolutePath(folder);
    if (!abs.empty() && abs[0] == '/') platform::Launch({"xdg-open", abs});
  }
  // Answers 0 whether or not a folder was opened.
  return 0;
}

std::string GETVERSIONSTR(const std::string& file) {
  if (file.empty()) return CVN_VERSION_TEXT;
  std::string bytes;
  if (!FILETOSTRINGEX(file, bytes, false, false)) return std::string();
  const std::string_view prefix = CVN_VERSION_MARKER_PREFIX;
  size_t at = 0;
  // The prefix may also occur without a version behind it, so the search goes on until a complete
  // one is found. Moving past the prefix first makes sure it advances.
  while ((at = bytes.find(prefix, at)) != std::string::npos) {
    at += prefix.size();
    // Four dot-separated numbers, closed by a zero byte.
    size_t i = at;
    int numbers = 0;
    bool ok = true;
    while (ok && numbers < 4) {
      const size_t digitsStart = i;
      while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
      // Each of the four numbers needs at least one digit, so "1..2.3" is refused.
      if (i == digitsStart) ok = false;
      ++numbers;
      if (ok && numbers < 4) {
        if (i < bytes.size() && bytes[i] == '.')
          ++i;
        else
          ok = false;
      }
    }
    if (ok && i < bytes.size() && bytes[i] == '\0') return bytes.substr(at, i - at);
  }
  return std::string();
}
