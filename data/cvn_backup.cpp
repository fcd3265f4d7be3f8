#include "data/cvn_backup.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "data/cvn_global.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "foundation/appxmlfile.h"
#include "platform/system/system_files.h"

namespace {

// Making copies and removing them exclude each other: a folder that the
// pruning finds empty is not removed while a copy is being put into it.
std::recursive_mutex& folderLock() {
  static std::recursive_mutex m;
  return m;
}

bool allDigits(const std::string& s, size_t width) {
  if (s.size() != width) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A whole save never writes a file of blanks only.
bool blankFile(const std::string& name) {
  return FILEEXISTS_W(name) && TRIMCR(FILETOSTRING(name)).empty();
}

// The files below an hour folder, depth first (a few levels: the user, his
// sub-folders).
void collectCopies(const std::string& folder, const std::string& part, int64_t hour, int depth,
                   std::vector<TBackupCopy>& out) {
  if (depth < 0) return;
  for (const platform::FolderEntry& e : platform::ListFolder(folder)) {
    const std::string path = folder + "/" + e.Name;
    if (e.IsFolder)
      collectCopies(path, part + "/" + e.Name, hour, depth - 1, out);
    else if (!platform::IsReplacementTemporaryName(e.Name))
      out.push_back({path, part + "/" + e.Name, hour, e.ModifiedSeconds});
  }
}

// The hour folders' names ("YYYY/MM/DD/HH"), in name order.
std::vector<std::string> hourFolders(const std::atomic<bool>* stop) {
  const std::string root = DIRNOSLASH(DIRBACKUP);
  std::vector<std::string> hours{std::string()};
  for (const size_t width : {size_t(4), size_t(2), size_t(2), size_t(2)}) {
    std::vector<std::string> next;
    for (const std::string& name : hours) {
      if (stop && stop->load()) return {};
      for (const platform::FolderEntry& e : platform::ListFolder(root + "/" + name))
        if (e.IsFolder && allDigits(e.Name, width))
          next.push_back(name.empty() ? e.Name : name + "/" + e.Name);
    }
    hours = std::move(next);
  }
  return hours;
}

// Walks the hour folders from the newest to the oldest, listing each level
// only as far as it goes, until visit (with the folder's name and hour)
// answers true; whether it did.
bool walkHoursNewestFirst(const std::function<bool(const std::string&, int64_t)>& visit) {
  if (DIRBACKUP.empty()) return false;
  const std::string root = DIRNOSLASH(DIRBACKUP);
  auto foldersOf = [&root](const std::string& name, size_t width) {
    std::vector<std::string> names;
    for (const platform::FolderEntry& e : platform::ListFolder(root + "/" + name))
      if (e.IsFolder && allDigits(e.Name, width)) names.push_back(e.Name);
    std::sort(names.rbegin(), names.rend());
    return names;
  };
  for (const std::string& y : foldersOf("", 4))
    for (const std::string& m : foldersOf(y, 2))
      for (const std::string& d : foldersOf(y + "/" + m, 2))
        for (const std::string& h : foldersOf(y + "/" + m + "/" + d, 2)) {
          const std::string name = y + "/" + m + "/" + d + "/" + h;
          int64_t hour = 0;
          if (BACKUPHOUROFNAME(name, hour) && visit(name, hour)) return true;
        }
  return false;
}

bool isFile(const std::string& path) {
  const platform::PathInfo info = platform::GetPathInfo(path);
  return info.Exists && !info.IsFolder;
}

// ------------------------------------------------------------ made times

int64_t hourEnd(int64_t hour) { return hour * 3600 + 3599; }

int64_t hourOfSeconds(int64_t seconds) { return seconds >= 0 ? seconds / 3600 : (seconds - 3599) / 3600; }

std::string madeRecordPath() { return DIRSLASH(DIRBACKUP) + kBackupMadeRecord; }

// A copy's path below DIRBACKUP split into its hour folder's hour and its
// part; false for a path that lies in no hour folder.
bool splitCopy(const std::string& rel, int64_t& hour, std::string& part) {
  if (rel.size() < 15 || rel[13] != '/' || !BACKUPHOUROFNAME(rel.substr(0, 13), hour)) return false;
  part = rel.substr(13);
  return true;
}

// The recorded Made times, by the copy's path below DIRBACKUP; a line that
// does not read, or whose time its folder's hour would tell, is left out.
std::map<std::string, int64_t> readMadeTimes() {
  std::map<std::string, int64_t> times;
  if (DIRBACKUP.empty()) return times;
  const std::string path = madeRecordPath();
  if (!isFile(path)) return times;
  const std::string text = FILETOSTRING(path);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos) continue;
    const std::string rel = line.substr(0, tab);
    const int64_t made = STRTOINT64(line.substr(tab + 1), 0);
    int64_t hour = 0;
    std::string part;
    if (splitCopy(rel, hour, part) && made > hourEnd(hour)) times[rel] = made;
  }
  return times;
}

// Writes the record (removes it when nothing is left in it).
void writeMadeTimes(const std::map<std::string, int64_t>& times) {
  const std::string path = madeRecordPath();
  if (times.empty()) {
    if (isFile(path)) platform::RemoveFile(path);
    return;
  }
  std::string text;
  for (const auto& [rel, made] : times) text += rel + "\t" + std::to_string(made) + "\n";
  if (!platform::ReplaceFile(path, text))
    _ERROR("Backup: the order of the copies could not be recorded in " + path + ": " +
           platform::FileErrorText(platform::LastFileError()));
}

// The own time of a copy of part just made at rel (below DIRBACKUP) in the
// folder of hour: the clock's, or, where the clock stands before the own
// time of another copy of part (a copy made under a later hour, before the
// clock was set back), just after the latest of them.
int64_t madeTimeOf(const std::string& rel, int64_t hour, const std::string& part,
                   const std::map<std::string, int64_t>& times) {
  const std::string root = DIRNOSLASH(DIRBACKUP);
  const int64_t clock = std::clamp(DATETIMETOUNIX(NOW()), hour * 3600, hourEnd(hour));
  bool any = false;
  int64_t latest = 0;
  for (const auto& [other, made] : times)
    if (other != rel && other.compare(13, std::string::npos, part) == 0 && (!any || made > latest) &&
        isFile(root + "/" + other)) {
      latest = made;
      any = true;
    }
  // The other copies without a recorded time: the one in the latest hour
  // folder, found from the newest folder down, as far as it can matter.
  const std::string folder = rel.substr(0, 13);
  walkHoursNewestFirst([&](const std::string& name, int64_t h) {
    if (any && hourEnd(h) <= latest) return true;
    if (name == folder || !isFile(root + "/" + name + part) || times.count(name + part)) return false;
    latest = hourEnd(h);
    any = true;
    return true;
  });
  return any ? std::max(clock, latest + 1) : clock;
}

// Notes the own time of the copy just made at target; the caller holds
// the folder lock.
void recordMade(const std::string& target) {
  const std::string root = DIRNOSLASH(DIRBACKUP);
  if (target.size() <= root.size() + 1 || target.compare(0, root.size() + 1, root + "/") != 0) return;
  const std::string rel = target.substr(root.size() + 1);
  int64_t hour = 0;
  std::string part;
  if (!splitCopy(rel, hour, part)) return;
  std::map<std::string, int64_t> times = readMadeTimes();
  const int64_t made = madeTimeOf(rel, hour, part, times);
  if (made > hourEnd(hour)) {
    const auto it = times.find(rel);
    if (it != times.end() && it->second == made) return;
    times[rel] = made;
    _DEBUG("Backup: " + rel + " is filed under the clock's hour, made after the copies before it");
  } else if (times.erase(rel) == 0) {
    return;
  }
  writeMadeTimes(times);
}

// The recorded copies of part not dated after now that are there, the one
// made last first, each with its own time.
std::vector<std::pair<int64_t, std::string>> recordedPastCopies(const std::map<std::string, int64_t>& times,
                                                                const std::string& part, int64_t now) {
  const std::string root = DIRNOSLASH(DIRBACKUP);
  std::vector<std::pair<int64_t, std::string>> copies;
  for (const auto& [rel, made] : times) {
    int64_t hour = 0;
    std::string of;
    if (splitCopy(rel, hour, of) && of == part && hour <= now && isFile(root + "/" + rel))
      copies.emplace_back(made, root + "/" + rel);
  }
  std::sort(copies.rbegin(), copies.rend());
  return copies;
}


// The copy of part not dated after now that was made last; empty when
// none.
std::string newestPastCopy(const std::string& part, int64_t now) {
  if (part.empty()) return std::string();
  const std::string root = DIRNOSLASH(DIRBACKUP);
  const std::map<std::string, int64_t> times = readMadeTimes();
  std::string found;
  int64_t foundTime = 0;
  walkHoursNewestFirst([&](const std::string& name, int64_t hour) {
    if (hour > now || times.count(name + part) || !isFile(root + "/" + name + part)) return false;
    found = root + "/" + name + part;
    foundTime = hourEnd(hour);
    return true;
  });
  const auto recorded = recordedPastCopies(times, part, now);
  if (!recorded.empty() && (found.empty() || recorded.front().first > foundTime)) return recorded.front().second;
  return found;
}

// Removes the folders from folder up to (not including) DIRBACKUP while
// they are empty.
void removeEmptyFolders(std::string folder) {
  const std::string root = DIRNOSLASH(DIRBACKUP);
  while (folder.size() > root.size() && folder.rfind(root + "/", 0) == 0) {
    if (!platform::RemoveFolder(folder)) return;
    folder = DIRNOSLASH(EXTRACTFILEPATH_W(folder));
  }
}

constexpr size_t kBlock = size_t(1) << 20;

uint32_t addToChecksum(uint32_t crc, const char* bytes, size_t size) {
  uLong c = crc;
  while (size > 0) {
    const uInt n = static_cast<uInt>(std::min<size_t>(size, size_t(1) << 30));
    c = ::crc32(c, reinterpret_cast<const Bytef*>(bytes), n);
    bytes += n;
    size -= n;
  }
  return static_cast<uint32_t>(c);
}

// The size and checksum of a file, read in blocks under the file lock (as
// every whole-file read of the program); false when it cannot be read.
bool checksumOf(const std::string& path, int64_t& size, uint32_t& crc) {
  std::lock_guard<std::recursive_mutex> files(APPFILELOCK());
  platform::FileHandle f = platform::OpenFile(path, platform::OpenMode::Read);
  if (!f.Valid()) return false;
  const int64_t expected = f.Size();
  std::vector<char> block(kBlock);
  crc = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
  size = 0;
  for (int64_t n; (n = f.Read(block.data(), static_cast<int64_t>(block.size()))) > 0; size += n)
    crc = addToChecksum(crc, block.data(), static_cast<size_t>(n));
  return size == expected;
}

// Copies from to to (replacing it safely, with mode) and takes the size
// and checksum of what it copied; false when the copy was not made.
bool copyWithChecksum(const std::string& from, const std::string& to, uint32_t mode, int64_t& size,
                      uint32_t& crc) {
  std::lock_guard<std::recursive_mutex> files(APPFILELOCK());
  platform::FileHandle in = platform::OpenFile(from, platform::OpenMode::Read);
  if (!in.Valid()) {
    platform::SetLastFileError(errno);
    return false;
  }
  const int64_t expected = in.Size();
  std::unique_ptr<platform::FileReplacement> out = platform::FileReplacement::Begin(to);
  if (!out) return false;
  out->SetMode(mode);
  std::vector<char> block(kBlock);
  crc = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
  size = 0;
  for (int64_t n; (n = in.Read(block.data(), static_cast<int64_t>(block.size()))) > 0; size += n) {
    crc = addToChecksum(crc, block.data(), static_cast<size_t>(n));
    if (!out->Write(std::string_view(block.data(), static_cast<size_t>(n)))) return false;
  }
  return size == expected && out->Commit();
}

// What KEEPHOURLYCOPY knows of a file's newest copy.
struct NewestCopy {
  std::string Copy;  // its path
  int64_t Size = 0;
  uint32_t Crc = 0;
  // The file as it was on disk when it was last found equal to the copy;
  // trusted only for a file changed well before that moment, since a file
  // written again within the file system's stamp granularity may keep its
  // stamp (and a new file may take the old one's number).
  uint64_t Device = 0, Inode = 0;
  int64_t Seconds = 0, Nanoseconds = 0;
  bool Trusted = false;
};
std::map<std::string, NewestCopy>& newestCopies() {
  static std::map<std::string, NewestCopy> copies;
  return copies;
}

bool sameOnDisk(const platform::PathInfo& info, const NewestCopy& c) {
  return c.Trusted && info.Size == c.Size && info.Device == c.Device && info.Inode == c.Inode &&
         info.ModifiedSeconds == c.Seconds && info.ModifiedNanoseconds == c.Nanoseconds;
}

void noteOnDisk(NewestCopy& c, const platform::PathInfo& info) {
  c.Device = info.Device;
  c.Inode = info.Inode;
  c.Seconds = info.ModifiedSeconds;
  c.Nanoseconds = info.ModifiedNanoseconds;
  c.Trusted = info.ModifiedSeconds + 2 < static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

void BACKUP(TXmlFile* file) {
  if (!file) return;
  const std::string name = file->FILENAME();
  const size_t users = name.rfind("/users/");
  if (users == std::string::npos) return;
  // Without the data folders the copy would land in the working folder.
  if (DIRBACKUP.empty()) return;
  // A file that could not be read is no copy to come back to: it would
  // take the place of the last one that reads (the damaged file itself is
  // kept aside where it is found).
  if (file->LoadFailed) {
    _LOG("Backup left out: " + name + " could not be read");
    return;
  }
  const std::string target = DIRSLASH(DIRBACKUP) + YYYYMMDDHH("/", NOW()) + name.substr(users + 6);
  std::lock_guard<std::recursive_mutex> g(folderLock());
  FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(target));
  // SAVE clears the pending deadline, which belongs to the file's own save.
  const uint64_t deadline = file->SaveDeadline;
  file->SAVEAS(target, false);
  file->SaveDeadline = deadline;
  if (file->LastSaveOK()) recordMade(target);
}

int64_t BACKUPCOPYTIME(const TBackupCopy& copy) { return copy.Made > 0 ? copy.Made : hourEnd(copy.Hour); }

std::string BACKUPPART(const std::string& fileName) {
  const size_t users = fileName.rfind("/users/");
  if (users != std::string::npos) return fileName.substr(users + 6);
  if (!DIRDATA.empty() && fileName == DIRDATA + "config.xml") return "/config.xml";
  return std::string();
}

bool BACKUPHOUROFNAME(const std::string& name, int64_t& hour) {
  if (name.size() != 13 || name[4] != '/' || name[7] != '/' || name[10] != '/') return false;
  if (!allDigits(name.substr(0, 4), 4) || !allDigits(name.substr(5, 2), 2) ||
      !allDigits(name.substr(8, 2), 2) || !allDigits(name.substr(11, 2), 2))
    return false;
  const int64_t y = std::stoll(name.substr(0, 4)), m = std::stoll(name.substr(5, 2)),
                d = std::stoll(name.substr(8, 2)), h = std::stoll(name.substr(11, 2));
  if (m < 1 || m > 12 || d < 1 || d > 31 || h > 23) return false;
  hour = DAYSFROMCIVIL(y, m, d) * 24 + h;
  return true;
}

int64_t BACKUPHOURNOW() {
  int64_t hour = 0;
  BACKUPHOUROFNAME(YYYYMMDDHH("/", NOW()), hour);
  return hour;
}

std::vector<TBackupCopy> LISTBACKUPCOPIES(const std::atomic<bool>* stop) {
  std::vector<TBackupCopy> copies;
  if (DIRBACKUP.empty()) return copies;
  const std::string root = DIRNOSLASH(DIRBACKUP);
  for (const std::string& name : hourFolders(stop)) {
    if (stop && stop->load()) break;
    int64_t hour = 0;
    if (BACKUPHOUROFNAME(name, hour)) collectCopies(root + "/" + name, std::string(), hour, 6, copies);
  }
  const std::map<std::string, int64_t> times = readMadeTimes();
  if (!times.empty())
    for (TBackupCopy& c : copies) {
      const auto it = times.find(c.Path.substr(root.size() + 1));
      if (it != times.end()) c.Made = it->second;
    }
  return copies;
}

void ORDERBACKUPCOPIES(std::vector<TBackupCopy>& copies, int64_t now) {
  std::sort(copies.begin(), copies.end(), [now](const TBackupCopy& a, const TBackupCopy& b) {
    const bool fa = a.Hour > now, fb = b.Hour > now;
    if (fa != fb) return !fa;
    if (fa && a.Hour != b.Hour) return a.Hour < b.Hour;
    // The past: the copy made last first, whatever hour the clock gave it.
    if (!fa && BACKUPCOPYTIME(a) != BACKUPCOPYTIME(b)) return BACKUPCOPYTIME(a) > BACKUPCOPYTIME(b);
    return a.Modified > b.Modified;
  });
}

bool BACKUPREADSWHOLE(const std::string& path) {
  if (blankFile(path)) return false;
  auto probe = TXmlFile::CREATEFROMFILE<TXmlFile>(path, false);
  return !probe->LoadFailed && probe->Count() > 0;
}

std::string NEWESTREADABLEBACKUP(const std::string& part) {
  if (part.empty() || DIRBACKUP.empty()) return std::string();
  // The order of ORDERBACKUPCOPIES, walked only as far as the first copy
  // that reads: those of the past from the one made last (a copy with a
  // recorded time goes before those of the hours it was made after), then
  // those dated ahead from the nearest.
  const int64_t now = BACKUPHOURNOW();
  const std::string root = DIRNOSLASH(DIRBACKUP);
  const std::map<std::string, int64_t> times = readMadeTimes();
  const auto recorded = recordedPastCopies(times, part, now);
  size_t next = 0;
  std::string found;
  // The recorded copies made after time, as far as the first that reads.
  auto recordedAfter = [&](int64_t time) {
    for (; next < recorded.size() && recorded[next].first > time; ++next)
      if (BACKUPREADSWHOLE(recorded[next].second)) {
        found = recorded[next].second;
        return true;
      }
    return false;
  };
  std::vector<std::string> ahead;
  walkHoursNewestFirst([&](const std::string& name, int64_t hour) {
    const std::string path = root + "/" + name + part;
    if (!isFile(path)) return false;
    if (hour > now) {
      ahead.push_back(path);
      return false;
    }
    if (times.count(name + part)) return false;
    if (recordedAfter(hourEnd(hour))) return true;
    if (!BACKUPREADSWHOLE(path)) return false;
    found = path;
    return true;
  });
  if (found.empty()) recordedAfter(INT64_MIN);
  for (auto it = ahead.rbegin(); found.empty() && it != ahead.rend(); ++it)
    if (BACKUPREADSWHOLE(*it)) found = *it;
  return found;
}

std::vector<bool> BACKUPRULEKEEPS(const std::vector<TBackupCopy>& copies, int64_t now) {
  std::vector<bool> keep(copies.size(), false);
  std::vector<size_t> past, future;
  for (size_t i = 0; i < copies.size(); ++i) (copies[i].Hour > now ? future : past).push_back(i);
  // One group, from the hour "from" on: the copy made last first, each copy
  // older than the one before by their hours (a copy with a recorded time
  // by the hour it was made), a pause counting at most a day.
  auto judge = [&](std::vector<size_t> group, int64_t from) {
    std::stable_sort(group.begin(), group.end(), [&](size_t a, size_t b) {
      const int64_t ta = BACKUPCOPYTIME(copies[a]), tb = BACKUPCOPYTIME(copies[b]);
      if (ta != tb) return ta > tb;
      return copies[a].Modified > copies[b].Modified;
    });
    int64_t age = 0, previous = from;
    std::set<int64_t> days;
    for (size_t k = 0; k < group.size(); ++k) {
      const TBackupCopy& c = copies[group[k]];
      const int64_t hour =
          c.Made > 0 ? std::clamp(hourOfSeconds(c.Made), c.Hour, std::max(from, c.Hour)) : c.Hour;
      age += std::min(std::max<int64_t>(previous - hour, 0), kBackupLongestPause);
      previous = hour;
      const int64_t day = hour >= 0 ? hour / 24 : (hour - 23) / 24;
      if (age < kBackupEveryHour) {
        keep[group[k]] = true;
        continue;
      }
      // One a day, the day's last, for a month; one of the newest kept
      // beyond two days is its day's copy.
      if (k < kBackupKeepNewest) {
        keep[group[k]] = true;
        days.insert(day);
        continue;
      }
      if (age < kBackupEveryDay && days.insert(day).second) keep[group[k]] = true;
    }
  };
  judge(past, now);
  if (!future.empty()) {
    int64_t newest = copies[future.front()].Hour;
    for (size_t i : future) newest = std::max(newest, copies[i].Hour);
    judge(future, newest);
  }
  return keep;
}

int PRUNEBACKUPCOPIES(int64_t now, const std::atomic<bool>* stop) {
  if (DIRBACKUP.empty()) return 0;
  std::vector<TBackupCopy> all = LISTBACKUPCOPIES(stop);
  // A listing cut short would take the copies it missed for gone.
  if (stop && stop->load()) return 0;
  std::map<std::string, std::vector<TBackupCopy>> byPart;
  for (TBackupCopy& c : all) byPart[c.Part].push_back(std::move(c));
  all.clear();
  int removed = 0;
  for (auto& [part, copies] : byPart) {
    if (stop && stop->load()) break;
    ORDERBACKUPCOPIES(copies, now);
    const std::vector<bool> keep = BACKUPRULEKEEPS(copies, now);
    if (std::all_of(keep.begin(), keep.end(), [](bool k) { return k; })) continue;
    // The file's best copy that reads stays, however old.
    size_t best = copies.size();
    for (size_t i = 0; i < copies.size() && best == copies.size(); ++i)
      if (copies[i].Hour <= now && BACKUPREADSWHOLE(copies[i].Path)) best = i;
    for (size_t i = 0; i < copies.size(); ++i) {
      if (keep[i] || i == best) continue;
      if (stop && stop->load()) break;
      std::lock_guard<std::recursive_mutex> g(folderLock());
      if (platform::RemoveFile(copies[i].Path)) {
        ++removed;
        removeEmptyFolders(DIRNOSLASH(EXTRACTFILEPATH_W(copies[i].Path)));
      }
    }
  }
  if (!(stop && stop->load())) {
    // The recorded times of copies that are gone go too.
    std::lock_guard<std::recursive_mutex> g(folderLock());
    std::map<std::string, int64_t> times = readMadeTimes();
    const size_t before = times.size();
    const std::string root = DIRNOSLASH(DIRBACKUP);
    std::erase_if(times, [&root](const auto& t) { return !isFile(root + "/" + t.first); });
    if (times.size() != before || (before == 0 && isFile(madeRecordPath()))) writeMadeTimes(times);
  }
  if (removed > 0) _LOG("Backups: " + std::to_string(removed) + " older copies removed");
  return removed;
}

THourlyCopy KEEPHOURLYCOPY(const std::string& fileName, bool* newHour) {
  if (newHour) *newHour = false;
  const std::string part = BACKUPPART(fileName);
  if (part.empty() || DIRBACKUP.empty()) return THourlyCopy::NoPlace;
  const platform::PathInfo info = platform::GetPathInfo(fileName);
  if (!info.Exists || info.IsFolder) return THourlyCopy::NoPlace;
  auto& known = newestCopies();
  auto it = known.find(fileName);
  // What was known holds while that copy is still there as it was made.
  if (it != known.end()) {
    const platform::PathInfo copy = platform::GetPathInfo(it->second.Copy);
    if (!copy.Exists || copy.Size != it->second.Size) {
      known.erase(it);
      it = known.end();
    }
  }
  // Unchanged on disk since it was found equal to its copy.
  if (it != known.end() && sameOnDisk(info, it->second)) return THourlyCopy::Unchanged;
  int64_t size = 0;
  uint32_t crc = 0;
  if (!checksumOf(fileName, size, crc)) {
    _ERROR("Backup failed: " + fileName + " could not be read");
    return THourlyCopy::Failed;
  }
  // Written again with the same content.
  if (it != known.end() && it->second.Size == size && it->second.Crc == crc) {
    noteOnDisk(it->second, info);
    return THourlyCopy::Unchanged;
  }
  // The first save of this run: the newest copy on disk may hold it.
  if (it == known.end()) {
    const std::string newest = newestPastCopy(part, BACKUPHOURNOW());
    int64_t heldSize = 0;
    uint32_t heldCrc = 0;
    if (!newest.empty() && platform::GetPathInfo(newest).Size == size && checksumOf(newest, heldSize, heldCrc) &&
        heldSize == size && heldCrc == crc) {
      NewestCopy c;
      c.Copy = newest;
      c.Size = size;
      c.Crc = crc;
      noteOnDisk(c, info);
      known[fileName] = c;
      return THourlyCopy::Unchanged;
    }
  }
  const std::string hour = DIRSLASH(DIRBACKUP) + YYYYMMDDHH("/", NOW());
  const std::string target = hour + part;
  bool fresh = false, written = false;
  {
    std::lock_guard<std::recursive_mutex> g(folderLock());
    fresh = !DIREXISTS_W(hour);
    FORCEDIRECTORIES_W(EXTRACTFILEPATH_W(target));
    // What is copied is what is recorded (the file might have been written
    // again since its checksum was taken).
    written = copyWithChecksum(fileName, target, info.Mode, size, crc);
    if (written) recordMade(target);
  }
  if (!written) {
    _ERROR("Backup failed: " + target + ": " + platform::FileErrorText(platform::LastFileError()));
    known.erase(fileName);
    return THourlyCopy::Failed;
  }
  NewestCopy c;
  c.Copy = target;
  c.Size = size;
  c.Crc = crc;
  noteOnDisk(c, info);
  known[fileName] = c;
  if (newHour) *newHour = fresh;
  return THourlyCopy::Copied;
}

void FORGETHOURLYCOPIES() { newestCopies().clear(); }
