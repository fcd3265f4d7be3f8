// AppDebug: the debug log, traces, watches and counters.
#include "foundation/appdebug.h"

#include <cstdio>
#include <mutex>

#include "foundation/apputils.h"
#include "platform/system/system_files.h"

TDebugMonitor* DebugMonitor = nullptr;

namespace {

// The monitor's lock: serialises every whole operation of this unit and is
// taken before the file lock, never while holding it.
std::recursive_mutex& debugLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;  // lives to the end of the process
  return *lock;
}
using DebugGuard = std::lock_guard<std::recursive_mutex>;

int32_t DebugLevelValue = 0;
// Name and count pairs, made on first use (under the lock).
std::vector<std::pair<std::string, int64_t>>* Counters = nullptr;

// At the end of the process: the counters go, and so does a monitor that
// has no owner to free it.
struct UnitFinaliser {
  UnitFinaliser() = default;
  UnitFinaliser(const UnitFinaliser&) = delete;
  UnitFinaliser& operator=(const UnitFinaliser&) = delete;
  ~UnitFinaliser() {
    DebugGuard guard(debugLock());
    delete Counters;
    Counters = nullptr;
    if (DebugMonitor && !DebugMonitor->Owner()) delete DebugMonitor;
  }
};
UnitFinaliser Finaliser;

std::string valueOf(const TNameValueList& list, const std::string& name) {
  for (const auto& [n, v] : list)
    if (n == name) return v;
  return std::string();
}

// An existing name keeps its place; a new one goes to the end.
void setValue(TNameValueList& list, const std::string& name, const std::string& value) {
  for (auto& [n, v] : list)
    if (n == name) {
      v = value;
      return;
    }
  list.emplace_back(name, value);
}

bool isStartWord(const std::string& w) {
  return w == "beg" || w == "begin" || w == "init" || w == "create" || w == "0";
}
bool isEndWord(const std::string& w) {
  return w == "end" || w == "done" || w == "free" || w == "destroy";
}

// Whether the line holds the trace id. An id followed by a further digit is
// a different, later id ("...1" within "...12") and does not count.
bool holdsId(const std::string& line, const std::string& id) {
  for (size_t at = line.find(id); at != std::string::npos; at = line.find(id, at + 1)) {
    const size_t after = at + id.size();
    if (after >= line.size() || line[after] < '0' || line[after] > '9') return true;
  }
  return false;
}

// The text of a page for the log: from the first "<body" on, the bytes
// outside tags, every control byte and blank as one blank between words;
// stops once longer than 10,000 bytes.
std::string flattenHtml(const std::string& html) {
  size_t from = html.find("<body");
  if (from == std::string::npos) from = 0;
  std::string out;
  int64_t depth = 0;
  for (size_t i = from; i < html.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(html[i]);
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      --depth;
    } else if (c >= 1 && c <= 32) {
      if (depth == 0 && !out.empty() && out.back() != ' ') out += ' ';
    } else if (depth == 0) {
      out += static_cast<char>(c);
    }
    if (out.size() > 10000) break;
  }
  return out;
}

std::string logText(const std::string& text) {
  return text.starts_with("<html>") ? flattenHtml(text) : text;
}

void logLine(const std::string& line) {
  DebugGuard guard(debugLock());
  if (DebugMonitor) DebugMonitor->LOG(line);
}

}  // namespace

// ------------------------------------------------------------ the monitor

TDebugMonitor::TDebugMonitor(TComponent* owner) : TComponent(owner) {
  DebugGuard guard(debugLock());
  DebugMonitor = this;
}

TDebugMonitor::~TDebugMonitor() {
  DebugGuard guard(debugLock());
  if (DebugMonitor == this) DebugMonitor = nullptr;
}

void TDebugMonitor::LOG(const std::string& text) {
  DebugGuard guard(debugLock());
  if (LogFile.empty()) return;
  std::lock_guard<std::recursive_mutex> files(APPFILELOCK());
  std::string line = HHMMSSMMM(":", NOW());
  line += ' ';
  line += text;
  line += "\r\n";

  // Within its margin the log only grows at its end: the cost of a line is
  // the line. Past the margin it is read, trimmed and written whole once.
  const int64_t size = GETFILESIZE_W(LogFile);
  if (size - MaxLogSize <= LogTrimMargin) {
    if (platform::AppendToFile(LogFile, line)) return;
    // The folder is made on the first line.
    if (size >= 0 || !FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(LogFile))) return;
    platform::AppendToFile(LogFile, line);
    return;
  }
  std::string log;
  // A log that exists but cannot be read is left alone: the line is lost,
  // not the log.
  if (!FILETOSTRINGEX(LogFile, log, false, false)) return;
  // Drop the oldest lines: cut after the last line feed at or before byte
  // Excess, but never a cut of 100 bytes or less.
  const int64_t excess = static_cast<int64_t>(log.size()) - MaxLogSize;
  if (excess > 1000) {
    int64_t pos = excess;
    while (pos > 0 && log[static_cast<size_t>(pos - 1)] != '\n') --pos;
    if (pos > 100) log.erase(0, static_cast<size_t>(pos));
  }
  log += line;
  STRINGTOFILE(log, LogFile);
}

void TDebugMonitor::TRACK(const std::string& name, const std::string& state) {
  DebugGuard guard(debugLock());
  const std::string word = LOWERCASEA(state);
  // Every start opens a new trace.
  std::string id = isStartWord(word) ? std::string() : valueOf(TrackIds, name);

  if (!isEndWord(word)) {
    if (id.empty()) {
      ++TrackCount;
      id = "TRACK:" + name + "@" + YYYYMMDDHHMMSS("", NOW()) + INTTOSTR(TrackCount);
      setValue(TrackIds, name, id);
    }
    LOG(id + "=" + state);
    return;
  }

  // The operation finished: its lines leave the log. The id stays stored.
  if (id.empty() || LogFile.empty() || !FILEEXISTS_W(LogFile)) return;
  std::string text;
  if (!FILETOSTRINGEX(LogFile, text, false, false)) return;
  const std::vector<std::string> lines = SPLITLINES(text);
  std::string rest;
  bool removed = false;
  for (const std::string& line : lines) {
    if (holdsId(line, id)) {
      removed = true;
      continue;
    }
    rest += line;
    rest += '\n';
  }
  if (!removed) return;
  if (rest.empty()) {
    // STRINGTOFILE refuses an empty text; the log is emptied the same safe
    // way, under the same lock.
    std::lock_guard<std::recursive_mutex> files(APPFILELOCK());
    platform::ReplaceFile(FIXPATH(LogFile), std::string_view());
  } else {
    STRINGTOFILE(rest, LogFile);
  }
}

void TDebugMonitor::WATCH(const std::string& name, const std::string& value) {
  DebugGuard guard(debugLock());
  setValue(WatchValues, name, value);
  if (OnWatch) {
    // A copy, so that a handler may replace the handler.
    const TOnWatch handler = OnWatch;
    handler(this, name, value);
  }
  if (WatchFile.empty()) return;
  std::string text;
  for (const auto& [n, v] : WatchValues) {
    text += n;
    text += '=';
    text += v;
    text += '\n';
  }
  // On failure the list in memory still holds the watch for the next write.
  STRINGTOFILE(text, WatchFile);
}

// ------------------------------------------------------------ the routines

void INITDEBUG(TComponent* owner, const std::string& logPath, const std::string& watchPath,
               TOnWatch handler, bool showViewer) {
  (void)showViewer;
  DebugGuard guard(debugLock());
  if (!DebugMonitor) new TDebugMonitor(owner);  // records itself as DebugMonitor
  DebugMonitor->LogFile = logPath.empty() ? EXEDIR() + "logs.txt" : logPath;
  DebugMonitor->WatchFile = watchPath.empty() ? EXEDIR() + "watches.txt" : watchPath;
  DebugMonitor->OnWatch = std::move(handler);
}

void _LOG(const std::string& text) { logLine(logText(text)); }
void _LOG(const std::string& name, int64_t n) { _LOG(name + "=" + INTTOSTR(n)); }
void _LOG(const std::string& name, int64_t a, int64_t b) {
  _LOG(name + "=" + INTTOSTR(a) + "," + INTTOSTR(b));
}
void _LOG(const std::string& name, const std::string& value) { _LOG(name + "=" + value); }

void _ERROR(const std::string& text, bool showViewer) {
  (void)showViewer;
  _LOG("ERROR: " + text);
}

void _EXCEPT(const std::string& text, bool showViewer) {
  (void)showViewer;
  _LOG("EXCEPTION: " + text + "[/EX]");
}

void _WARNING(const std::string& text, bool showViewer) {
  (void)showViewer;
  _LOG("WARNING: " + text);
}

void _DEBUG(const std::string& text) {
  if (ISDEBUG()) logLine("(dbg)" + logText(text));
}
void _DEBUG(const std::string& name, int64_t n) { _DEBUG(name + "=" + INTTOSTR(n)); }
void _DEBUG(const std::string& name, int64_t a, int64_t b) {
  _DEBUG(name + "=" + INTTOSTR(a) + "," + INTTOSTR(b));
}
void _DEBUG(const std::string& name, const std::string& value) { _DEBUG(name + "=" + value); }

void _WATCH(const std::string& name, const std::string& value) {
  DebugGuard guard(debugLock());
  if (DebugMonitor) DebugMonitor->WATCH(name, value);
}
void _WATCH(const std::string& name, int64_t n) { _WATCH(name, INTTOSTR(n)); }

void _TRACK(const std::string& name, const std::string& state) {
  DebugGuard guard(debugLock());
  if (DebugMonitor) DebugMonitor->TRACK(name, state);
}
void _TRACK(const std::string& name, int64_t n) { _TRACK(name, INTTOSTR(n)); }

int64_t _COUNTER(const std::string& name, int32_t delta) {
  DebugGuard guard(debugLock());
  if (!Counters) Counters = new std::vector<std::pair<std::string, int64_t>>;
  int64_t* count = nullptr;
  for (auto& [n, c] : *Counters)
    if (n == name) count = &c;
  if (!count) count = &Counters->emplace_back(name, 0).second;
  // Wraps like the 64-bit count it is rather than overflowing.
  *count = static_cast<int64_t>(static_cast<uint64_t>(*count) + static_cast<uint64_t>(delta));
  const int64_t result = *count;
  _WATCH(name + "#", result);
  return result;
}

int32_t DEBUGLEVEL(int32_t delta) {
  DebugGuard guard(debugLock());
  const int64_t sum = static_cast<int64_t>(DebugLevelValue) + delta;
  DebugLevelValue = sum < -10 ? 0 : static_cast<int32_t>(sum);
  return DebugLevelValue;
}

std::string _STEP(const std::string& text, int32_t step) {
  (void)text;
  (void)step;
  return std::string();
}

bool ISDEBUG() { return INIDE(); }
