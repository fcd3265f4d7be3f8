// CvnBackup: copies of the user's files in the data folder's backup
// folder, one folder per hour (DIRBACKUP + year/month/day/hour of the local
// time), each copy at the file's path below its last "users" folder (or
// "/config.xml" for the data folder's settings).
//
// - BACKUP: the copy the translation editor keeps before it saves over a
//   translation file; a later copy within the same hour replaces the
//   earlier one.
// - KEEPHOURLYCOPY: the copy of a user file after a whole save, made only
//   when the file differs from its newest copy.
// - PRUNEBACKUPCOPIES: the copies the backup rule no longer keeps go.
//
// BACKUP and KEEPHOURLYCOPY run on the main thread; the listing, the rule
// and the pruning may run on a worker (the removals and the making of
// copies exclude each other, so that a copy never lands in a folder that is
// being removed).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class TXmlFile;

// Saves the tree's markup text as the backup copy of its file; the tree
// stays bound to its own file and a save it has pending stays pending. A
// tree whose load failed (LoadFailed) gets no copy: the copies of its file
// stay those that read.
// Nothing happens for a file outside a "users" folder, for no file, and
// before the data folders are set.
void BACKUP(TXmlFile* file);

// Where the copies of a file lie below an hour folder: its path below its
// last "users" folder (from that folder's "/"), "/config.xml" for the
// data folder's "config.xml"; empty: the file has no copies.
std::string BACKUPPART(const std::string& fileName);

// The hour of an hour folder's name "YYYY/MM/DD/HH" as hours since 1970
// (of the local clock that named it); false for any other name.
bool BACKUPHOUROFNAME(const std::string& name, int64_t& hour);
// The hour the clock shows now, counted as the hour folders are.
int64_t BACKUPHOURNOW();

// One copy in the hourly backup folders.
struct TBackupCopy {
  std::string Path;
  std::string Part;  // its path below the hour folder, from its "/"
  int64_t Hour = 0;  // the hour of its folder
  int64_t Modified = 0;
  // When it was made, where its folder's hour does not tell: a copy made
  // while the clock stood behind the time of a copy before it (a clock set
  // back, a run on a computer whose clock was wrong) is filed under the
  // clock's hour but counts as made after that copy. Local seconds since
  // 1970, as the hour folders count; 0: made within its folder's hour.
  int64_t Made = 0;
};
// A copy's own time, by which the copies of the past are ranked: its Made
// time where one is recorded, else the end of its folder's hour.
int64_t BACKUPCOPYTIME(const TBackupCopy& copy);
// The file below DIRBACKUP that records the Made times: one line per such
// copy, its path below DIRBACKUP, a tab and the time.
inline constexpr const char* kBackupMadeRecord = "made.txt";
// Every copy of the hourly backup folders (leftover temporary files of
// saves aside). Stops early, with what it found, once stop is set.
std::vector<TBackupCopy> LISTBACKUPCOPIES(const std::atomic<bool>* stop = nullptr);
// The copies of one part, best first: those not dated after the hour now,
// the one made last first (by BACKUPCOPYTIME, so a copy that a clock set
// back filed under an earlier hour still comes first); copies from the
// future (a clock that was set ahead) only after them, nearest first.
void ORDERBACKUPCOPIES(std::vector<TBackupCopy>& copies, int64_t now);
// Whether a copy reads whole and holds a tree.
bool BACKUPREADSWHOLE(const std::string& path);
// The best copy of part that reads whole; empty when none.
std::string NEWESTREADABLEBACKUP(const std::string& part);

// The backup rule, for each file's copies. A file's copies age by the time
// between them, a pause (the program not used, or one start with a clock
// set far ahead) counting at most kBackupLongestPause hours, from the hour
// now (its newest copy is thus at most that old, whatever the clock says);
// they are taken in the order they were made (BACKUPCOPYTIME), a copy with
// a Made time aging from the hour it was made:
// - its newest kBackupKeepNewest copies are kept, whatever their dates;
// - a copy of every hour is kept for kBackupEveryHour hours,
// - then the last copy of each day until kBackupEveryDay hours,
// - then none but the file's best copy that reads.
// Copies dated after the hour now are never preferred and never count
// among the past ones: they are judged by the same rule among themselves,
// from the newest of them.
inline constexpr size_t kBackupKeepNewest = 10;
inline constexpr int64_t kBackupEveryHour = 48;
inline constexpr int64_t kBackupEveryDay = 31 * 24;
inline constexpr int64_t kBackupLongestPause = 24;
// The rule's verdict for the copies of one file, in their order: true for
// a copy it keeps (the best copy that reads aside, which PRUNEBACKUPCOPIES
// keeps too).
std::vector<bool> BACKUPRULEKEEPS(const std::vector<TBackupCopy>& copies, int64_t now);
// Removes the copies the rule no longer keeps, and the folders left empty,
// judged at the hour now; stops early once stop is set. The number removed.
int PRUNEBACKUPCOPIES(int64_t now, const std::atomic<bool>* stop = nullptr);

enum class THourlyCopy {
  Copied,     // a copy was written (newHour: into a folder this hour's first)
  Unchanged,  // the file is as its newest copy: nothing written
  Failed,     // the copy could not be written (logged)
  NoPlace,    // the file has no copies (outside "users", no backup folder)
};
// After a save that wrote the whole file: copies it into this hour's folder
// (replacing an earlier copy of this hour), unless it is as its newest
// copy. A copy made while the clock stands before the time of another copy
// of the file gets a Made time after it (BACKUP too). What each file's newest copy holds is kept (its size and checksum,
// and the file's identity on disk when it was copied), so that a file
// left as it is since is recognised without reading it, and one saved
// again with the same content by one read of it; its newest copy is read
// only at its first save of a run, and only when the two are of one size.
// Main thread only.
THourlyCopy KEEPHOURLYCOPY(const std::string& fileName, bool* newHour = nullptr);
// Forgets what KEEPHOURLYCOPY knew of the copies (tests: a new start).
void FORGETHOURLYCOPIES();
