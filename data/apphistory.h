// AppHistory: a module's day-by-day record of training, kept in a series of
// synchronised files in the user's history folder.
//
// Files of a series: prefix + "_" + the 14-digit creation stamp + ".sync",
// in DIR; the root is named by the history's name, "_" and the prefix. Its
// "history" holds one child per day, "D" + year + month and day as one
// character each of the stamp alphabet ("D20243E" is 14 March 2024); a day's
// value is its lines, each the time as three such characters (hour, minute,
// second), "=" and the record text. Beside it: "values" (named values with
// "tm"), "counters" (integers, summed over the series), "milestones" (lines
// of a name, "=" and a stamp; the earliest stamp wins) and "activity" /
// "activity_" + key (attributes "start" and "tm", one child per day "D" +
// eight digits with lines hhnnss "=" seconds, or "=1" for a single event).
//
// New lines always go to the newest file of the history's own prefix; a file
// that grew past MaxFileSize bytes is never written again. LOAD reads every
// ".sync" file below DIR, other prefixes included, so installations that
// write their own series still read each other's records once synchronised.
//
// All times come from NOW. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/appsyncdata.h"
#include "foundation/apptypes.h"
#include "platform/gui/gui_component.h"

class TAppHistory;

// Stored by the history and not used by it; every creator passes 3.
using TTimeResolution = int32_t;

// The user's history folder (ending in "/"), answered by the central
// administrator, which installs the hook at start-up. Without a hook, or
// when it answers an empty text, histories have no folder: nothing is read
// or written and an error is logged.
void SETUSERHISTORYDIRHOOK(std::function<std::string()> hook);

// A string list for the history lines: sorted lists keep byte order (or ASCII
// order without regard to case) and ignore duplicates; an entry may carry an
// object, owned by the list.
class THistoryLines {
public:
  bool Sorted = true;
  bool CaseSensitive = true;

  int32_t Count() const { return static_cast<int32_t>(strings_.size()); }
  // Out of range: an empty text, no object, nothing set.
  const std::string& Strings(int32_t index) const;
  void SetString(int32_t index, const std::string& text);
  TObject* Objects(int32_t index) const;
  // Sorted: inserted in order, or the index of the equal entry (the object
  // is then freed); unsorted: appended.
  int32_t Add(const std::string& text, std::unique_ptr<TObject> object = nullptr);
  // Adds many texts without objects, as Add one after the other would (an
  // entry already there, or earlier in the batch, wins over an equal one), in
  // one sort and merge instead of one insertion each.
  void AddMany(std::vector<std::string> texts);
  int32_t IndexOf(std::string_view text) const;
  // Frees the objects and empties the list.
  void Clear();
  std::string Text() const;  // every entry followed by a line feed

private:
  int32_t compare(std::string_view a, std::string_view b) const;
  std::vector<std::string> strings_;
  std::vector<std::unique_ptr<TObject>> objects_;
};

// The named values of a history: a plain node "data" whose children are the
// values, each with its value and "tm".
class TValueStore : public TComponent {
public:
  explicit TValueStore(TAppHistory* history);

  TAppHistory* H() const { return history_; }
  TXMLNode* Data() const { return data_.get(); }

  // The value of the child of that name; "" and 0 when missing.
  std::string GETSTR(const std::string& key);
  int64_t GETINT(const std::string& key);
  // A changed value is stored with "tm" set to now and written with the same
  // "tm" under the open file's "values"; the file is saved when no other
  // user holds it open.
  void SETSTR(const std::string& key, const std::string& value);
  void SETINT(const std::string& key, int64_t value);
  // A value read from a file: taken, with its "tm", unless the stored one
  // has a "tm" that sorts after the file's.
  void LOADVALUE(TXMLNode* node);
  void CLEAR();

private:
  TAppHistory* history_;
  std::unique_ptr<TXMLNode> data_;
};

class TAppHistory : public TComponent {
public:
  // Create histories through CREATE, which calls ONCREATE once the object
  // is whole.
  TAppHistory(TComponent* owner, const std::string& name, const std::string& prefix,
              TTimeResolution resolution);
  // CLEAR, the open file closed for good (saved when modified), "merged" and
  // "data" freed. ONDESTROY runs here and so reaches only this class's own
  // (empty) one; subclasses tidy in their destructors.
  ~TAppHistory() override;

  template <class T = TAppHistory>
  static T* CREATE(TComponent* owner, const std::string& name, const std::string& prefix,
                   TTimeResolution resolution) {
    T* history = new T(owner, name, prefix, resolution);
    history->ONCREATE();
    return history;
  }

  // The prefix as the history uses it: every character outside A-Z, a-z,
  // 0-9, "_" and "-" becomes "_", then "C" goes in front when the result is
  // empty or does not begin with an ASCII letter ("0" -> "C0").
  static std::string CLEANPREFIX(const std::string& prefix);

  const std::string HistoryName;  // the history's kind, such as "kxv_profile"
  const std::string Prefix;       // cleaned, see CLEANPREFIX
  const TTimeResolution Resolution;
  const std::string FileExt = ".sync";
  int64_t MaxFileSize = 500000;  // the roll-over size in bytes

  TValueStore* Values;  // owned (as a component)
  THistoryLines HistoryLines;
  std::string LoadFolder;      // the argument of the last LOAD; DIR decides
  int32_t DuplicateCount = 0;  // repeated line keys found by the last LOAD
  bool Modified = false;

  // Told each line that ADD records: day name + line.
  std::function<void(const std::string& line)> OnAddLine;
  // After each ADD; what it throws is swallowed.
  std::function<void(TObject* sender)> OnAdded;

  // ---- virtual operations
  // The newest file of the series (or a new one), with one more user; none
  // when the history has no folder.
  virtual TSyncFile* OPENFILE();
  virtual void ONLOAD() {}
  virtual void ONCREATE() {}
  virtual void ONDESTROY() {}
  // The day's value split into lines.
  virtual std::vector<std::string> GETFROMDAY(TXMLNode* day);
  // Appends the line after a line feed, or sets it when the value is empty.
  virtual void ADDTODAY(const std::string& line, TXMLNode* day);
  // Records the text as a line of today; false, with nothing done, for an
  // empty text or when the history has no folder.
  virtual bool ADD(const std::string& text, bool reload, bool save);
  // Records activity time under the key (see the source); interval in seconds.
  virtual bool ACTIVITY(const std::string& key, int32_t interval, bool save);
  virtual void ONLOADHV(TObject* list, int32_t index) {}
  // Writes HistoryLines to a text file, one entry a line.
  virtual void DUMPSTRINGS(const std::string& fileName);
  virtual void PAINT(TObject* sender, const std::string& text) {}
  // The folder of the series: the user's history folder, then the part of
  // the name before its first "_" (when there is one after the first
  // character) and "/", then the name and "/"; created when missing. Empty
  // without a history folder.
  virtual std::string DIR();

  // One user less; at zero users, or with force, the file is saved when
  // modified and closed.
  void CLOSEFILE(bool force);
  void SAVEFILE();
  // Reads the whole series into memory; folder is stored only.
  void LOAD(const std::string& folder);
  // Monthly and daily sums of an activity: children "M" + yyyymm with an
  // attribute "sec", each with children "D" + dd with "sec".
  std::unique_ptr<TXMLNode> EXPORTACTIVITYXML(const std::string& key);
  int32_t COUNT() const { return HistoryLines.Count(); }
  // The scratch node "data" of subclasses, made on first use.
  TXMLNode* GETDATA();
  // Empties HistoryLines (sorted, case-sensitive again), "merged" and the
  // value store; zeroes the duplicate count.
  void CLEAR();

  // Counters, milestones and the activity of every file but the newest.
  TXMLNode* Merged() const { return merged_.get(); }
  TSyncFile* OpenFile() const { return file_.get(); }

private:
  void mergeFile(TSyncFile* file, bool withActivity);
  void mergeActivity(TXMLNode* root);
  void tidyMergedActivity();
  void removeRepeatMarks();

  std::unique_ptr<TXMLNode> merged_;
  std::unique_ptr<TXMLNode> data_;
  TXmlFilePtr<TSyncFile> file_;
  bool noFolderLogged_ = false;
};

// The activity node's name of a key: "activity" for "" and "default", else
// "activity_" + key.
std::string HISTORYACTIVITYNAME(const std::string& key);

// The day order: two day names compare as text, except that a compact name
// (7 characters) compared with a longer one is first written in the long
// form, "D" + year + month and day as two digits (a character outside the
// stamp alphabet counts 0). Negative when a comes first.
int32_t HISTORYCOMPAREDAYS(std::string_view a, std::string_view b);
// Sorts the children of node in the day order (stable).
void HISTORYSORTDAYS(TXMLNode* node);

// The value after a one-letter code in the part of a line after its first
// "=": the search starts at the 1-based start (1 for 0), or just after the
// first "=" when start lies before it; the rest after the code, cut before
// the first capital A-Z; empty when the code does not occur.
std::string HISTORYGETCODEVALUE(std::string_view line, char code, int32_t start = 0);
// Whether the code occurs after the last "=" (anywhere when there is none).
bool HISTORYHASCODE(std::string_view line, char code);
// The text before the first "=" without a leading "D"; empty when "=" is
// missing or stands at a 1-based position below 4.
std::string HISTORYGETTIMESTAMP(std::string_view line);
// The date-time of HISTORYGETTIMESTAMP (digit or compact form); 0 for a
// stamp that names no date.
TDateTime HISTORYGETDATE(std::string_view line);
