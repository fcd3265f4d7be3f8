/*
 * Writes dated record lines, named values and activity times into a series of XML files and merges
 * such files back into memory. Writers share one path: OPENFILE, change the nodes, save or raise
 * Modified, then CLOSEFILE, with the open file's Tag counting its nested users. LOAD goes the
 * other way: it closes the file, passes the listed files through mergeFile, and so fills
 * HistoryLines, Values and merged_. Activity of the newest file stays out of merged_ during LOAD,
 * because EXPORTACTIVITYXML adds the open file's own activity to it and would otherwise count it
 * twice.
 */
#include "data/apphistory.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/appdebug.h"
#include "foundation/apputils.h"

namespace {

std::function<std::string()>& historyDirHook() {
  // Being local to the function, the hook is built on first use, so it can be installed even while
  // other static objects are still being set up.
  static std::function<std::string()> hook;
  return hook;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Folds ASCII letters only and compares the bytes as unsigned, so the bytes of UTF-8 characters
// above ASCII sort after all ASCII ones. When one text begins with the other, the shorter comes
// first.
int32_t compareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(lowerAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(lowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}


std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// Whole seconds from the 14-digit stamp to now, at most a day; a missing or
// unreadable stamp counts the full day.
int64_t secondsSince(const std::string& stamp, TDateTime now) {
  constexpr int64_t day = 86400;
  // The fallback -1e9 is a day number far from any real date, so getting it back means that the
  // stamp could not be read.
  const TDateTime then = XMLTIMESTAMP2DATETIME(stamp, -1e9);
  if (then == -1e9) return day;
  // Date-times count days, so the difference is scaled to milliseconds and rounded before the
  // whole seconds are taken. A minute that floating point holds as 59.9999999 s becomes 60000 ms
  // and so 60, not 59. Only the upper end is limited: a stamp later than now gives zero or a
  // negative number.
  const int64_t ms = std::llround((now - then) * 86400000.0);
  return std::min<int64_t>(ms / 1000, day);
}

bool beginsWith(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

// The closing write of a period on a day: the day's value is cut before the
// period's first line (or gets a line feed), then ends in the period's line.
void writePeriod(TXMLNode* day, const std::string& startTime, int64_t length) {
  // Works on a copy, so a length of zero or less leaves the day as it was. With
  // "090000=30\n101500=60", start 101500 and length 90, the text is cut before 101500 and ends as
  // "090000=30\n101500=90". Lengths have at most five digits (86400), so the six-digit start
  // cannot match inside one. Whatever follows the match is dropped, so the running period has to
  // be the day's last line.
  std::string text = day->GETS_VALUE();
  const size_t at = text.find(startTime);
  if (at != std::string::npos)
    text.resize(at);
  else if (!text.empty())
    text += '\n';
  if (length > 0) day->SETS_VALUE(text + startTime + "=" + std::to_string(length));
}

}  // namespace

void SETUSERHISTORYDIRHOOK(std::function<std::string()> hook) {
  historyDirHook() = std::move(hook);
}

// ============================================================ free routines

std::string HISTORYACTIVITYNAME(const std::string& key) {
  return key.empty() || key == "default" ? "activity" : "activity_" + key;
}

namespace {

// Turns "D20243E" into "D20240314": the year is copied, then "3" and "E" become 03 and 14. The
// text must have seven characters, which HISTORYCOMPAREDAYS checks before calling.
std::string longDayName(std::string_view compact) {
  auto twoDigits = [](char c) { return INTTOSTR(std::max(STAMPCHARINDEX(c), 0), 2); };
  return "D" + std::string(compact.substr(1, 4)) + twoDigits(compact[5]) + twoDigits(compact[6]);
}

}  // namespace

// Compared as plain text, the compact "D20241A" (10 January) would sort after "D20241231", because
// "A" follows "2"; written out as "D20240110" it comes first. The two spellings of one day compare
// as equal.
int32_t HISTORYCOMPAREDAYS(std::string_view a, std::string_view b) {
  if (a.size() == 7 && b.size() > 7) return TAsciiStrings::DOCOMPARETEXT(longDayName(a), b);
  if (b.size() == 7 && a.size() > 7) return TAsciiStrings::DOCOMPARETEXT(a, longDayName(b));
  return TAsciiStrings::DOCOMPARETEXT(a, b);
}

void HISTORYSORTDAYS(TXMLNode* node) {
  if (!node || node->Count() < 2) return;
  // Only this list of pointers is reordered at first; the node itself is not changed until
  // SORTBYTAG.
  std::vector<TXMLNode*> days = node->Children();
  // Insertion sort: stable, quick on the nearly sorted lists it meets, and
  // sound whatever the names.
  bool moved = false;
  for (size_t i = 1; i < days.size(); ++i) {
    TXMLNode* day = days[i];
    size_t j = i;
    // The strict comparison stops at an equal name, which keeps equal days in their old order.
    while (j > 0 && HISTORYCOMPAREDAYS(day->Name, days[j - 1]->Name) < 0) {
      days[j] = days[j - 1];
      --j;
    }
    if (j != i) moved = true;
    days[j] = day;
  }
  // A list already in order returns here, with the Tag of each child untouched.
  if (!moved) return;
  // Each child's Tag is overwritten with its new position, so a Tag on these nodes cannot hold
  // anything that must outlast a sort.
  for (size_t i = 0; i < days.size(); ++i) days[i]->Tag = static_cast<int64_t>(i);
  node->SORTBYTAG();
}

// For "D20243EABC=P12Q7", code P gives "12" and code Q gives "7".
std::string HISTORYGETCODEVALUE(std::string_view line, char code, int32_t start) {
  size_t from = start <= 0 ? 0 : static_cast<size_t>(start) - 1;
  const size_t eq = line.find('=');
  // The part before "=" may itself contain capitals of the stamp alphabet, which would be taken
  // for codes, so the search jumps over it.
  if (eq != std::string_view::npos && from < eq) from = eq + 1;
  if (from >= line.size()) return std::string();
  const size_t at = line.find(code, from);
  if (at == std::string_view::npos) return std::string();
  std::string_view rest = line.substr(at + 1);
  size_t cut = 0;
  while (cut < rest.size() && !(rest[cut] >= 'A' && rest[cut] <= 'Z')) ++cut;
  return std::string(rest.substr(0, cut));
}

// Looks after the last "=", whereas HISTORYGETCODEVALUE starts after the first. In "K=A1=B" code A
// is therefore not found here, although its value there is "1=".
bool HISTORYHASCODE(std::string_view line, char code) {
  const size_t eq = line.rfind('=');
  const std::string_view part = eq == std::string_view::npos ? line : line.substr(eq + 1);
  return part.find(code) != std::string_view::npos;
}

// "D20243EABC=text" gives "20243EABC", the day and time as one stamp.
std::string HISTORYGETTIMESTAMP(std::string_view line) {
  const size_t eq = line.find('=');
  // "=" at the 1-based position 4 or later.
  if (eq == std::string_view::npos || eq < 3) return std::string();
  std::string_view stamp = line.substr(0, eq);
  if (!stamp.empty() && stamp[0] == 'D') stamp.remove_prefix(1);
  return std::string(stamp);
}

TDateTime HISTORYGETDATE(std::string_view line) {
  return YMD2DATETIME(HISTORYGETTIMESTAMP(line), 0);
}

// ============================================================ THistoryLines

int32_t THistoryLines::compare(std::string_view a, std::string_view b) const {
  // The one order used by Add, AddMany and IndexOf. Changing CaseSensitive on a filled sorted list
  // would leave it in the old order and mislead the binary search in Add.
  return CaseSensitive ? TAsciiStrings::DOCOMPARETEXT(a, b) : compareNoCase(a, b);
}

// The result is a reference into the list, or to a shared empty text, so it must not be kept
// across a change of the list.
const std::string& THistoryLines::Strings(int32_t index) const {
  static const std::string none;
  return index >= 0 && index < Count() ? strings_[static_cast<size_t>(index)] : none;
}

void THistoryLines::SetString(int32_t index, const std::string& text) {
  // The entry is replaced where it stands; nothing is sorted again or checked for equals, so on a
  // sorted list the caller has to preserve the order.
  if (index >= 0 && index < Count()) strings_[static_cast<size_t>(index)] = text;
}

TObject* THistoryLines::Objects(int32_t index) const {
  return index >= 0 && index < Count() ? objects_[static_cast<size_t>(index)].get() : nullptr;
}

int32_t THistoryLines::Add(const std::string& text, std::unique_ptr<TObject> object) {
  if (!Sorted) {
    strings_.push_back(text);
    objects_.push_back(std::move(object));
    return Count() - 1;
  }
  // The binary search relies on the entries being in compare's order already.
  const auto it = std::lower_bound(
      strings_.begin(), strings_.end(), text,
      [this](const std::string& entry, const std::string& key) { return compare(entry, key) < 0; });
  const size_t index = static_cast<size_t>(it - strings_.begin());
  // On an equal entry the passed object is not stored and is freed when this call returns.
  if (it != strings_.end() && compare(*it, text) == 0) return static_cast<int32_t>(index);
  strings_.insert(it, text);
  // Texts and objects are parallel lists: each insertion has to happen at the same index in both.
  objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
  return static_cast<int32_t>(index);
}

void THistoryLines::AddMany(std::vector<std::string> texts) {
  if (!Sorted) {
    for (std::string& t : texts) {
      strings_.push_back(std::move(t));
      objects_.push_back(nullptr);
    }
    return;
  }
  const auto less = [this](const std::string& a, const std::string& b) { return compare(a, b) < 0; };
  // Stability matters because unique keeps the first of a run of equals, which must be the one
  // that came first in the batch.
  std::stable_sort(texts.begin(), texts.end(), less);
  // The first of equal texts stays, as with Add.
  texts.erase(std::unique(texts.begin(), texts.end(),
                          [this](const std::string& a, const std::string& b) { return compare(a, b) == 0; }),
              texts.end());
  std::vector<std::string> strings;
  std::vector<std::unique_ptr<TObject>> objects;
  strings.reserve(strings_.size() + texts.size());
  objects.reserve(strings_.size() + texts.size());
  size_t i = 0, j = 0;
  while (i < strings_.size() || j < texts.size()) {
    // Once one side is used up, the fixed 1 or -1 takes from the other without reading past the
    // end. Merging "b" and "c" into "a" and "c" takes the old "a", the new "b", then the old "c"
    // while skipping the new one.
    const int32_t order = i == strings_.size() ? 1 : j == texts.size() ? -1 : compare(strings_[i], texts[j]);
    if (order <= 0) {
      if (order == 0) ++j;  // the entry already there wins
      strings.push_back(std::move(strings_[i]));
      objects.push_back(std::move(objects_[i]));
      ++i;
    } else {
      strings.push_back(std::move(texts[j++]));
      objects.push_back(nullptr);
    }
  }
  strings_ = std::move(strings);
  objects_ = std::move(objects);
}

// Searches from the front rather than by halves, so it also works on the unsorted list that LOAD
// can leave behind.
int32_t THistoryLines::IndexOf(std::string_view text) const {
  for (size_t i = 0; i < strings_.size(); ++i)
    if (compare(strings_[i], text) == 0) return static_cast<int32_t>(i);
  return -1;
}

void THistoryLines::Clear() {
  strings_.clear();
  objects_.clear();
}

std::string THistoryLines::Text() const {
  std::string out;
  for (const std::string& s : strings_) {
    out += s;
    out += '\n';
  }
  return out;
}

// ============================================================ TValueStore

TValueStore::TValueStore(TAppHistory* history)
    : TComponent(history), history_(history), data_(TXMLNode::CREATE("data")) {}

std::string TValueStore::GETSTR(const std::string& key) {
  TXMLNode* node = data_->FINDNODE(key, false);
  return node ? node->GETS_VALUE() : std::string();
}

int64_t TValueStore::GETINT(const std::string& key) { return STRTOINT64(GETSTR(key), 0); }

void TValueStore::SETSTR(const std::string& key, const std::string& value) {
  if (key.empty()) return;
  TXMLNode* node = data_->FINDNODE(key, false);
  // An unchanged value keeps its old time, so "tm" tells when the value last changed, not when it
  // was last set.
  if (node && node->GETS_VALUE() == value) return;
  // Clearing a name that does not exist creates nothing, while an existing value is overwritten by
  // the empty text and gets a new "tm".
  if (!node && value.empty()) return;
  if (!node) node = data_->FINDNODE(key, true);
  // Taken once, so that the copy in memory and the one in the file carry the same time.
  const std::string stamp = XMLTIMESTAMPNOW();
  node->SETS_VALUE(value);
  node->SETTIMESTAMP(stamp);
  if (!history_) return;
  TSyncFile* file = history_->OPENFILE();
  // Without a folder the value still holds in memory for this run.
  if (!file) return;
  TXMLNode* stored = file->FOCN("values")->FINDNODE(key, true);
  stored->SETS_VALUE(value);
  stored->SETTIMESTAMP(stamp);
  // Has to come after OPENFILE, which resets Modified when it really opens a file; CLOSEFILE then
  // sees it and saves.
  history_->Modified = true;
  history_->CLOSEFILE(false);
}

void TValueStore::SETINT(const std::string& key, int64_t value) {
  SETSTR(key, std::to_string(value));
}

void TValueStore::LOADVALUE(TXMLNode* node) {
  if (!node || node->Name.empty()) return;
  TXMLNode* stored = data_->FINDNODE(node->Name, true);
  // At equal times the file's value is taken, so between two files with the same "tm" the one read
  // later wins.
  if (TAsciiStrings::DOCOMPARETEXT(stored->GETTIMESTAMP(), node->GETTIMESTAMP()) > 0) return;
  stored->SETS_VALUE(node->GETS_VALUE());
  stored->SETTIMESTAMP(node->GETTIMESTAMP());
}

void TValueStore::CLEAR() { data_->CLEARDATA(false); }

// ============================================================ TAppHistory

std::string TAppHistory::CLEANPREFIX(const std::string& prefix) {
  std::string clean = prefix;
  for (char& c : clean)
    if (!ISFILENAMECHAR(c)) c = '_';
  const bool letter = !clean.empty() && ((clean[0] >= 'A' && clean[0] <= 'Z') ||
                                         (clean[0] >= 'a' && clean[0] <= 'z'));
  // The test looks at the cleaned text: ".a" first becomes "_a" and then "C_a".
  return letter ? clean : "C" + clean;
}

TAppHistory::TAppHistory(TComponent* owner, const std::string& name, const std::string& prefix,
                         TTimeResolution resolution)
    : TComponent(owner),
      HistoryName(name),
      Prefix(CLEANPREFIX(prefix)),
      Resolution(resolution),
      Values(new TValueStore(this)),
      merged_(TXMLNode::CREATE("merged")) {}

TAppHistory::~TAppHistory() {
  // Empties only what is in memory. Unsaved changes live in the open file's nodes and are still
  // written by the forced close below. Values is used here too, which works because the component
  // base that owns it is destroyed later.
  CLEAR();
  HistoryLines.Clear();
  CLOSEFILE(true);
  merged_.reset();
  data_.reset();
  ONDESTROY();
}

std::string TAppHistory::DIR() {
  const std::function<std::string()>& hook = historyDirHook();
  const std::string base = hook ? hook() : std::string();
  if (base.empty()) {
    if (!noFolderLogged_) _ERROR("History without a folder: " + HistoryName);
    // Keeps a history without a folder from logging the same error on each call.
    noFolderLogged_ = true;
    return std::string();
  }
  std::string folder = DIRSLASH(base);
  // The search starts at the second character, so a leading "_" does not count. "kxv_profile"
  // gives "kxv/kxv_profile/" below the base folder.
  const size_t bar = HistoryName.find('_', 1);
  if (bar != std::string::npos) folder += HistoryName.substr(0, bar) + "/";
  folder += HistoryName + "/";
  if (!DIREXISTS_W(folder)) FORCEDIRECTORIES_W(folder);
  return folder;
}

TSyncFile* TAppHistory::OPENFILE() {
  // While a file is open, further calls return that same file and only raise its count, so each
  // successful call needs its own CLOSEFILE.
  if (!file_) {
    const std::string folder = DIR();
    if (folder.empty()) return nullptr;
    // Only names of this prefix and extension.
    const std::string head = Prefix + "_";
    std::vector<std::string> names;
    for (const std::string& path : MAKEFILELIST(folder, "", "*" + FileExt, 0, 0)) {
      const std::string name = EXTRACTFILENAME_W(path);
      if (beginsWith(name, head) && name.size() >= FileExt.size() &&
          name.compare(name.size() - FileExt.size(), FileExt.size(), FileExt) == 0)
        names.push_back(path);
    }
    // The paths differ only after the shared head, in a stamp of fixed width, so text order is
    // creation order and the last one is the newest.
    std::sort(names.begin(), names.end());
    if (!names.empty()) {
      file_ = TXmlFile::CREATEFROMFILE<TSyncFile>(names.back(), true);
      if (GETFILESIZE_W(names.back()) > MaxFileSize) {
        // The full file stops being the newest, so its activity must move to merged_ before it is
        // released; otherwise EXPORTACTIVITYXML would miss it until the next LOAD.
        mergeActivity(file_.get());
        tidyMergedActivity();
        file_.reset();
      } else if (file_->LoadFailed) {
        // An unreadable file is left as it is; the series goes on in a new one.
        _ERROR("History file unreadable, a new one is started: " + names.back());
        file_.reset();
      }
    }
    if (!file_) {
      // A file left behind in the second it began (full or unreadable) keeps
      // its name: the new one takes the next free second.
      TDateTime stamp = NOW();
      std::string path = folder + head + YYYYMMDDHHMMSS("", stamp) + FileExt;
      for (int step = 0; FILEEXISTS_W(path) && step < 3600; ++step) {
        // One second as a fraction of a day. If the name for 101500 is taken, 101501 is tried
        // next.
        stamp += 1.0 / 86400.0;
        path = folder + head + YYYYMMDDHHMMSS("", stamp) + FileExt;
      }
      file_ = TXmlFile::CREATEFROMFILE<TSyncFile>(path, false);
      file_->Name = HistoryName + "_" + Prefix;
      file_->SAVE("\t");
    }
    Modified = false;
    // Tag serves as the number of users; it starts at zero and is raised just below, for a new
    // opening and a repeated one alike.
    file_->Tag = 0;
  }
  ++file_->Tag;
  return file_.get();
}

// Does nothing when no file is open, so callers may close even after OPENFILE returned none. With
// force the other users are not waited for, and the pointers they got from OPENFILE are no longer
// valid.
void TAppHistory::CLOSEFILE(bool force) {
  if (!file_) return;
  --file_->Tag;
  if (file_->Tag > 0 && !force) return;
  if (Modified) SAVEFILE();
  file_.reset();
}

void TAppHistory::SAVEFILE() {
  if (file_) file_->SAVE("\t");
  Modified = false;
}

std::vector<std::string> TAppHistory::GETFROMDAY(TXMLNode* day) {
  if (!day) return {};
  return SPLITLINES(day->GETS_VALUE(), true);
}

void TAppHistory::ADDTODAY(const std::string& line, TXMLNode* day) {
  if (!day) return;
  const std::string& value = day->GETS_VALUE();
  day->SETS_VALUE(value.empty() ? line : value + "\n" + line);
}

bool TAppHistory::ADD(const std::string& text, bool reload, bool save) {
  if (text.empty()) return false;
  const std::string stamp = YYYYABABC("", NOW());
  // The last three characters are the time and the rest is the day: "20243EABC" gives the day
  // "D20243E" and the line "ABC=" plus the text.
  const std::string line = stamp.substr(stamp.size() - 3) + "=" + text;
  const std::string dayName = "D" + stamp.substr(0, stamp.size() - 3);
  TSyncFile* file = OPENFILE();
  if (!file) return false;
  TXMLNode* history = file->HISTORY(true);
  TXMLNode* day = history->FINDNODE(dayName, true);
  // A day just created may not stand in its place yet. Sorting reorders the nodes without
  // replacing them, so the day pointer stays usable.
  HISTORYSORTDAYS(history);
  ADDTODAY(line, day);
  // Day name plus line is the same form that mergeFile builds, so the list matches what a later
  // LOAD reads.
  HistoryLines.Add(dayName + line);
  if (OnAddLine) OnAddLine(dayName + line);
  // Without save the line waits in the open file until its last user closes it.
  if (save)
    SAVEFILE();
  else
    Modified = true;
  CLOSEFILE(false);
  if (reload) ONLOAD();
  // The line is already recorded at this point, so a failing handler changes neither the file nor
  // the result.
  if (OnAdded) {
    try {
      OnAdded(this);
    } catch (...) {
      _WARNING("History: the handler of a new line failed: " + HistoryName);
    }
  }
  return true;
}

// With an interval above 1, calls that follow each other closely enough grow one period. For
// interval 60 and calls at 10:00:00, 10:00:40 and 10:01:20, the first only sets "start", the
// second writes "100000=40" and the third replaces it with "100000=80". A call at 10:05:00 comes
// 220 seconds later and begins a new period, leaving that line as it is. An interval of 1 or less
// records single events instead.
bool TAppHistory::ACTIVITY(const std::string& key, int32_t interval, bool save) {
  TSyncFile* file = OPENFILE();
  if (!file) return false;
  const TDateTime nowTime = NOW();
  const std::string now = YYYYMMDDHHMMSS("", nowTime);
  const std::string today = now.substr(0, 8);
  const std::string time = now.substr(8);

  TXMLNode* activity = file->FINDNODE(HISTORYACTIVITYNAME(key), true);
  TXMLNode* day = activity->FINDNODE("D" + today, true);
  const std::string start = activity->GETATTRIBUTE("start");
  const std::string startTime = start.size() == 14 ? start.substr(8) : std::string();
  // Both spans must be measured before "tm" and "start" are overwritten below. A first call has no
  // "tm", so its gap is a full day.
  const int64_t gap = secondsSince(activity->GETATTRIBUTE("tm"), nowTime);
  const int64_t length = secondsSince(start, nowTime);
  // Puts today's node behind the earlier days, which the step to the node before it relies on
  // further down.
  HISTORYSORTDAYS(activity);

  if (interval > 1) {
    // With an interval of a day or more, a missing "tm" does not pass this test; the last branch
    // then sets "start" all the same.
    if (gap > interval) {
      activity->SETATTRIBUTE("start", now);
    } else if (!startTime.empty() && beginsWith("D" + start, day->Name)) {
      writePeriod(day, startTime, length);
    } else {
      // The period began on an earlier day: it closes there, and a new one
      // begins today.
      const int32_t index = day->MYINDEX();
      // The node before today's is the latest earlier day, where the period began. A start at
      // 23:59:30 and a call at 00:00:20 write "235930=50" there, and the new period starts at
      // 000020.
      if (index > 0 && !startTime.empty())
        writePeriod(activity->GETNODE(index - 1), startTime, length);
      activity->SETATTRIBUTE("start", now);
    }
  } else {
    ADDTODAY(time + "=1", day);
  }
  // Set for single events as well, so the next call measures its gap from this one.
  activity->SETATTRIBUTE("tm", now);
  Modified = true;
  if (save) SAVEFILE();
  CLOSEFILE(false);
  return true;
}

// Appends lines without sorting them or removing blanks, so a run of calls has to be followed by
// tidyMergedActivity.
void TAppHistory::mergeActivity(TXMLNode* root) {
  for (TXMLNode* activity : root->Children()) {
    if (!beginsWith(activity->Name, "activity")) continue;
    TXMLNode* target = nullptr;
    for (TXMLNode* day : activity->Children()) {
      // A call that only begins a period leaves a day without a value; such days are not copied.
      if (day->GETS_VALUE().empty()) continue;
      if (!target) target = merged_->FINDNODE(activity->Name, true);
      TXMLNode* into = target->FINDNODE(day->Name, true);
      const std::string& value = into->GETS_VALUE();
      into->SETS_VALUE(value.empty() ? day->GETS_VALUE() : value + "\n" + day->GETS_VALUE());
    }
  }
}

void TAppHistory::tidyMergedActivity() {
  for (TXMLNode* activity : merged_->Children()) {
    if (!beginsWith(activity->Name, "activity")) continue;
    for (TXMLNode* day : activity->Children()) {
      std::vector<std::string> lines;
      for (std::string& line : SPLITLINES(day->GETS_VALUE(), true))
        if (!TRIMCR(line).empty()) lines.push_back(std::move(line));
      // Each line begins with its six-digit time, so text order is time order: "090000=30" comes
      // before "101500=60".
      std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return compareNoCase(a, b) < 0;
      });
      day->SETS_VALUE(CLEANLINEBREAKSA(joinLines(lines), "\n"));
    }
    activity->SORTBYNAME(false, false, false);
  }
}

void TAppHistory::removeRepeatMarks() {
  for (int32_t i = 0; i < HistoryLines.Count(); ++i) {
    const std::string& entry = HistoryLines.Strings(i);
    const size_t eq = entry.find('=');
    const size_t mark = entry.find('~');
    // A "~" after the "=" belongs to the record text and stays. Only a mark in the key is cut out:
    // "D20243EABC~000=x" becomes "D20243EABC=x".
    if (eq == std::string::npos || mark == std::string::npos || mark > eq) continue;
    HistoryLines.SetString(i, entry.substr(0, mark) + entry.substr(eq));
  }
}

void TAppHistory::mergeFile(TSyncFile* file, bool withActivity) {
  std::vector<std::string> lines;
  if (TXMLNode* history = file->HISTORY(false)) {
    for (TXMLNode* day : history->Children()) {
      if (day->Name.size() <= 4 || day->Name[0] != 'D') continue;
      std::string lastKey;
      bool haveKey = false;
      int32_t sequence = 0;
      for (const std::string& raw : GETFROMDAY(day)) {
        std::string line = TRIMCR(raw);
        if (line.size() < 10) continue;
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
          const std::string key = line.substr(0, eq);
          // Only neighbouring lines are compared. Three lines with the key ABC become "ABC=",
          // "ABC~000=" and "ABC~001=", which sort in that order because "=" comes before "~" in
          // byte order. The count restarts with each new key, so a second file with the same lines
          // gets the same marks and its copies still collapse into one.
          if (haveKey && key == lastKey) {
            // A repeated key would make the sorted list drop an equal line;
            // the mark keeps it, in file order, until LOAD removes it.
            line.insert(eq, "~" + INTTOSTR(sequence++, 3));
            ++DuplicateCount;
          } else {
            lastKey = key;
            haveKey = true;
            sequence = 0;
          }
        } else {
          haveKey = false;
        }
        // The day in front makes lines of different days sort by date in the one list.
        if (!beginsWith(line, day->Name)) line = day->Name + line;
        lines.push_back(std::move(line));
      }
    }
  }
  HistoryLines.AddMany(std::move(lines));

  if (TXMLNode* milestones = file->FINDNODE("milestones", false);
      milestones && milestones->GETS_VALUE().size() > 4) {
    TXMLNode* target = merged_->FINDNODE("milestones", true);
    // Held as a list rather than a map, so the names keep the order in which they were first met.
    std::vector<std::pair<std::string, std::string>> known;
    for (const std::string& raw : SPLITLINES(target->GETS_VALUE(), true)) {
      const std::string line = TRIMCR(raw);
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      known.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    bool changed = false;
    for (const std::string& raw : SPLITLINES(milestones->GETS_VALUE(), true)) {
      const std::string line = TRIMCR(raw);
      const size_t eq = line.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      const std::string name = line.substr(0, eq);
      const std::string stamp = TRIMCR(line.substr(eq + 1));
      if (stamp.size() < 10) continue;
      auto it = std::find_if(known.begin(), known.end(),
                             [&](const auto& entry) { return entry.first == name; });
      if (it == known.end()) {
        known.emplace_back(name, stamp);
        changed = true;
      } else if (it->second.empty() || TAsciiStrings::DOCOMPARETEXT(stamp, it->second) < 0) {
        it->second = stamp;
        changed = true;
      }
    }
    if (changed) {
      std::vector<std::string> lines;
      for (const auto& [name, stamp] : known) lines.push_back(name + "=" + stamp);
      target->SETS_VALUE(joinLines(lines));
    }
  }

  if (TXMLNode* counters = file->FINDNODE("counters", false)) {
    for (TXMLNode* counter : counters->Children()) {
      const int64_t value = counter->GETI64VALUE();
      if (value == 0) continue;
      TXMLNode* sum = merged_->FINDNODE("counters", true)->FINDNODE(counter->Name, true);
      // Added as unsigned numbers because overflow of signed ones is undefined; a sum that is too
      // large wraps round instead. Each file adds its counters again, so merged_ has to be empty
      // before a series is read.
      sum->SETI64VALUE(static_cast<int64_t>(static_cast<uint64_t>(sum->GETI64VALUE()) +
                                            static_cast<uint64_t>(value)));
    }
  }

  if (TXMLNode* values = file->FINDNODE("values", false))
    for (TXMLNode* value : values->Children()) Values->LOADVALUE(value);

  if (withActivity) mergeActivity(file);
}

void TAppHistory::LOAD(const std::string& folder) {
  CLEAR();
  LoadFolder = folder;
  const std::string dir = DIR();
  if (dir.empty()) {
    // Subclasses hear of the load even when there is nothing to read.
    ONLOAD();
    return;
  }
  std::string newest;
  // OPENFILE also starts a file when the series has none yet, so with a folder there is a newest
  // name to compare with.
  if (TSyncFile* file = OPENFILE()) newest = file->FileName;
  // The forced close writes pending changes first, so the reading below finds them. Any pointer to
  // the open file taken before LOAD is invalid afterwards.
  CLOSEFILE(true);
  // A roll-over in OPENFILE has just put the full file's activity into
  // "merged"; the files below bring it again.
  merged_->CLEARDATA(false);

  TXmlFilePtr<TXmlFileList> list = GETFILELISTXML(dir, "", "*.sync", 10, 0x80000);
  for (TXMLNode* entry : list->Children()) {
    const std::string path = entry->VAL("path");
    if (path.empty()) continue;
    TXmlFilePtr<TSyncFile> file = TXmlFile::CREATEFROMFILE<TSyncFile>(path, true);
    // The newest file's activity is left out here, since the export reads it from the open file.
    mergeFile(file.get(), FIXPATH(path) != newest);
  }

  if (DuplicateCount > 0) {
    // Without the marks, repeated keys can be equal entries, which a sorted list does not hold.
    // From here on Add appends, and CLEAR restores both settings.
    HistoryLines.Sorted = false;
    HistoryLines.CaseSensitive = false;
    removeRepeatMarks();
  }
  tidyMergedActivity();
  ONLOAD();
}

std::unique_ptr<TXMLNode> TAppHistory::EXPORTACTIVITYXML(const std::string& key) {
  const std::string name = HISTORYACTIVITYNAME(key);
  std::unique_ptr<TXMLNode> result = TXMLNode::CREATE(name);
  TSyncFile* file = OPENFILE();
  // OPENFILE has run by now, so the activity of a file it just rolled over is already in merged_.
  // Without a folder the second pointer is null and is skipped.
  for (TXMLNode* root : {static_cast<TXMLNode*>(merged_.get()), static_cast<TXMLNode*>(file)}) {
    TXMLNode* activity = root ? root->FINDNODE(name, false) : nullptr;
    if (!activity) continue;
    for (TXMLNode* day : activity->Children()) {
      // Takes the long form only, since the month and day are cut from fixed positions below.
      if (day->Name.size() < 9 || day->Name[0] != 'D') continue;
      int64_t total = 0;
      for (const std::string& line : SPLITLINES(day->GETS_VALUE(), true)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq < 3) continue;
        total += STRTOINT64(TRIMCR(line.substr(eq + 1, 10)), 0);
      }
      TXMLNode* month = result->FINDNODE("M" + day->Name.substr(1, 6), true);
      // Sums are added rather than set, because one day can occur in both sources when a new file
      // was begun during it. For "D20240314" with 80 seconds, "M202403" and its child "D14" each
      // grow by 80.
      month->INCREMENTATTRIBUTE("sec", total);
      month->FINDNODE("D" + day->Name.substr(7, 2), true)->INCREMENTATTRIBUTE("sec", total);
    }
  }
  CLOSEFILE(false);
  result->SORTBYNAME(false, false, false);
  return result;
}

void TAppHistory::DUMPSTRINGS(const std::string& fileName) {
  STRINGTOFILE(HistoryLines.Text(), fileName);
}

TXMLNode* TAppHistory::GETDATA() {
  if (!data_) data_ = TXMLNode::CREATE("data");
  return data_.get();
}

void TAppHistory::CLEAR() {
  HistoryLines.Clear();
  if (merged_) merged_->CLEARDATA(false);
  if (Values) Values->CLEAR();
  // The settings are restored only after the list is emptied, as entries in another order would
  // break the sorted insertion. The open file and Modified are left alone.
  HistoryLines.Sorted = true;
  HistoryLines.CaseSensitive = true;
  DuplicateCount = 0;
}
