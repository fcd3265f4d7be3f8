// AppDebug: the debug log and the watches, the program's one diagnostic
// channel.
//
// The log is a text file of lines "HH:MM:SS:mmm text" ended by CR LF, kept
// near 200,000 bytes by dropping its oldest lines. A line is appended (no
// flush to the disk per line); once the log is LogTrimMargin bytes past its
// limit, the next line trims it and writes it whole. The watches file holds the
// current watch list, one "name=value" line each, ended by a line feed.
// Nothing is written until INITDEBUG made the monitor, and nothing after it
// is freed; counters count all the same.
//
// Every routine may be called from any thread. One recursive lock serialises
// each whole operation (the append, or the read, trim and write of the log, a watch
// with its handler and file, a trace step with its clean-up, a counter). It is
// always taken before the file lock of the whole-file routines, never after.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/gui_component.h"

class TDebugMonitor;

// Called with the monitor, the watch's name and its new value, on the
// calling thread while the monitor's lock is held.
using TOnWatch = std::function<void(TDebugMonitor* sender, const std::string& name,
                                    const std::string& value)>;

// Name and value pairs in the order in which each name was first stored.
using TNameValueList = std::vector<std::pair<std::string, std::string>>;

// The one monitor of the process. The constructor makes it DebugMonitor;
// the destructor clears DebugMonitor first.
class TDebugMonitor : public TComponent {
public:
  explicit TDebugMonitor(TComponent* owner);
  ~TDebugMonitor() override;

  // Appends one line to the log (nothing when LogFile is empty); a failure
  // drops the line.
  void LOG(const std::string& text);
  // One step of a traced operation: a start word opens a new trace id, a step
  // word logs under the current one, an end word removes the trace's lines.
  void TRACK(const std::string& name, const std::string& state);
  // Sets a watch, calls OnWatch and rewrites the watches file.
  void WATCH(const std::string& name, const std::string& value);

  int64_t TrackCount = 0;      // trace ids issued so far
  TNameValueList TrackIds;     // operation name, its current trace id
  TNameValueList WatchValues;  // watch name, value
  TOnWatch OnWatch;            // may be unset
  std::string WatchFile;       // empty: watches stay in memory
  std::string LogFile;         // empty: nothing is logged
  int32_t MaxLogSize = 200000;
};

// How far past MaxLogSize the log may grow before it is trimmed: lines are
// appended until then, and the trim (the oldest lines cut at a line start,
// keeping at least MaxLogSize bytes) runs once for this many bytes.
inline constexpr int64_t LogTrimMargin = 20000;

// The monitor, or nullptr before INITDEBUG and after it is freed. Made and
// freed on the main thread; the routines below read it under their lock.
extern TDebugMonitor* DebugMonitor;

// Makes the monitor (owned by owner) unless one exists, then stores the two
// paths and the handler; an empty path stands for "logs.txt" or
// "watches.txt" in the executable's folder. showViewer has no effect.
void INITDEBUG(TComponent* owner, const std::string& logPath, const std::string& watchPath,
               TOnWatch handler, bool showViewer = false);

// One log line. A text that begins with "<html>" is logged as its flattened
// body text.
void _LOG(const std::string& text);
void _LOG(const std::string& name, int64_t n);                // name=n
void _LOG(const std::string& name, int64_t a, int64_t b);     // name=a,b
void _LOG(const std::string& name, const std::string& value);  // name=value

// "ERROR: ", "EXCEPTION: " ... "[/EX]" and "WARNING: " lines; showViewer has
// no effect.
void _ERROR(const std::string& text, bool showViewer = false);
void _EXCEPT(const std::string& text, bool showViewer = false);
void _WARNING(const std::string& text, bool showViewer = false);

// As _LOG with "(dbg)" in front, in a development build only.
void _DEBUG(const std::string& text);
void _DEBUG(const std::string& name, int64_t n);
void _DEBUG(const std::string& name, int64_t a, int64_t b);
void _DEBUG(const std::string& name, const std::string& value);

// Watches and traces; nothing without a monitor.
void _WATCH(const std::string& name, const std::string& value);
void _WATCH(const std::string& name, int64_t n);
void _TRACK(const std::string& name, const std::string& state);
void _TRACK(const std::string& name, int64_t n);

// Adds delta to the named count, shows it as the watch name + "#" and
// answers the new count; counts also without a monitor.
int64_t _COUNTER(const std::string& name, int32_t delta);

// Adds delta to the debug level (0 at start; a sum below -10 becomes 0) and
// answers it; DEBUGLEVEL(0) reads it. Nothing depends on it.
int32_t DEBUGLEVEL(int32_t delta);

// Marks a step of a long routine; answers an empty text.
std::string _STEP(const std::string& text, int32_t step);

// Whether this is a development build.
bool ISDEBUG();

