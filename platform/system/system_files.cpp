#include "platform/system/system_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/system/system_folders.h"

namespace platform {

namespace {

// The folder part of a path with its trailing "/"; empty without one.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's file-creation mask, read without changing it (umask(2) can
// only be read by setting it, which would race with other threads).
mode_t creationMask() {
  static const mode_t mask = [] {
    mode_t m = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
      char line[256];
      while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "Umask:", 6) == 0) {
          m = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
          break;
        }
      }
      std::fclose(f);
    }
    return m;
  }();
  return mask;
}

std::mutex& hookLock() {
  static std::mutex m;
  return m;
}
std::string& failingStep() {
  static std::string s;
  return s;
}
int& failingError() {
  static int e = EIO;
  return e;
}
std::string& failingUnder() {
  static std::string s;
  return s;
}
std::atomic<bool> failureArmed{false};

// The test hook's record of the files replacements put in place.
std::atomic<bool> recording{false};
std::vector<std::string>& recorded() {
  static std::vector<std::string> files;
  return files;
}
void record(const std::string& target) {
  if (!recording.load()) return;
  std::lock_guard<std::mutex> g(hookLock());
  recorded().push_back(target);
}

// The system's error number of this thread's last failed replacement step,
// and that step.
thread_local int tLastError = 0;
thread_local FileStep tLastStep = FileStep::Other;

// Notes the error of a failing step; false, for the caller to answer.
bool failWith(int error, FileStep step = FileStep::Other) {
  tLastError = error != 0 ? error : EIO;
  tLastStep = step;
  return false;
}

// Whether the test hook makes this step fail (its error noted).
bool injectedFailure(const char* step, FileStep kind, const std::string& target) {
  if (!failureArmed.load()) return false;
  std::lock_guard<std::mutex> g(hookLock());
  if (failingStep() != step) return false;
  if (target.rfind(failingUnder(), 0) != 0) return false;
  tLastError = failingError();
  tLastStep = kind;
  return true;
}

void syncFolder(const std::string& folder) {
  const std::string name = folder.empty() ? std::string(".") : folder;
  FileHandle dir(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) dir.Sync();
}

}  // namespace

// ------------------------------------------------------------ FileHandle

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int64_t FileHandle::Read(void* buffer, int64_t count) {
  if (fd_ < 0) return 0;
  int64_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t FileHandle::Write(const void* buffer, int64_t count) {
  if (fd_ < 0) return 0;
  int64_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t FileHandle::Seek(int64_t offset, Origin origin) {
  if (fd_ < 0) return -1;
  const int whence = origin == FromStart ? SEEK_SET : (origin == FromCurrent ? SEEK_CUR : SEEK_END);
  const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t FileHandle::Size() const {
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool FileHandle::Truncate(int64_t size) {
  return fd_ >= 0 && size >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool FileHandle::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool FileHandle::ChangeMode(uint32_t mode) {
  return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode & 07777)) == 0;
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

// ------------------------------------------------------------ paths

FileHandle OpenFile(const std::string& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::Write: flags |= O_WRONLY; break;
    case OpenMode::ReadWrite: flags |= O_RDWR; break;
    case OpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  if (path.empty()) return FileHandle();
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return FileHandle();
  FileHandle file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return FileHandle();
  return file;
}

PathInfo GetPathInfo(const std::string& path, bool followLinks) {
  PathInfo info;
  struct stat st {};
  if (path.empty()) return info;
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return info;
  info.Exists = true;
  info.IsFolder = S_ISDIR(st.st_mode);
  info.IsLink = S_ISLNK(st.st_mode);
  info.Size = static_cast<int64_t>(st.st_size);
  info.ModifiedSeconds = static_cast<int64_t>(st.st_mtime);
  info.Mode = static_cast<uint32_t>(st.st_mode & 07777);
  info.Device = static_cast<uint64_t>(st.st_dev);
  info.Inode = static_cast<uint64_t>(st.st_ino);
  info.ModifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return info;
}

bool RemoveFile(const std::string& path) {
  const PathInfo info = GetPathInfo(path, false);
  if (!info.Exists) return true;
  if (info.IsFolder) return false;
  ::unlink(path.c_str());
  return !GetPathInfo(path, false).Exists;
}

bool RemoveFolder(const std::string& path) {
  std::string p = path;
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return !p.empty() && ::rmdir(p.c_str()) == 0;
}

bool RenamePath(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

bool LinkPath(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() &&
         ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::string FollowLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (p.empty() || ::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    const std::string link(buffer, static_cast<size_t>(n));
    p = link.front() == '/' ? link : folderOf(p) + link;
  }
  return std::string();
}

std::vector<FolderEntry> ListFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  if (folder.empty()) return entries;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return entries;
  // Each entry is looked up in the open folder, not along its whole path
  // again: a folder of 10,000 drills is listed in a fraction of the time.
  const int at = ::dirfd(d);
  while (dirent* de = ::readdir(d)) {
    FolderEntry e;
    e.Name = de->d_name;
    if (e.Name == "." || e.Name == "..") continue;
    struct stat st {};
    if (::fstatat(at, de->d_name, &st, 0) == 0) {
      e.IsFolder = S_ISDIR(st.st_mode);
      e.Size = static_cast<int64_t>(st.st_size);
      e.ModifiedSeconds = static_cast<int64_t>(st.st_mtime);
    } else if (::fstatat(at, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {  // a dangling link
      e.ModifiedSeconds = static_cast<int64_t>(st.st_mtime);
    }
    entries.push_back(std::move(e));
  }
  ::closedir(d);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
  return entries;
}

// ------------------------------------------------------------ replacement

namespace {

// The temporary files of the replacements under way in this process: the
// removal of leftovers (which may run beside them, on another thread)
// leaves them alone whatever their stamps say.
std::mutex& liveLock() {
  static std::mutex m;
  return m;
}
std::set<std::string>& liveTemporaries() {
  static std::set<std::string> live;
  return live;
}
void markLive(const std::string& temp, bool live) {
  std::lock_guard<std::mutex> g(liveLock());
  if (live)
    liveTemporaries().insert(temp);
  else
    liveTemporaries().erase(temp);
}
bool isLive(const std::string& temp) {
  std::lock_guard<std::mutex> g(liveLock());
  return liveTemporaries().count(temp) > 0;
}

}  // namespace

std::unique_ptr<FileReplacement> FileReplacement::Begin(const std::string& path) {
  if (path.empty() || path.back() == '/') {
    failWith(EINVAL);
    return nullptr;
  }
  const std::string target = FollowLinks(path);
  if (target.empty()) {
    failWith(ELOOP);
    return nullptr;
  }
  const PathInfo old = GetPathInfo(target);
  if (old.IsFolder) {
    failWith(EISDIR);
    return nullptr;
  }
  if (injectedFailure("create", FileStep::Create, target)) return nullptr;

  // Hidden from listings, unique to this writer; the name is cut so that
  // the temporary name stays within the system's limit.
  std::string name = nameOf(target);
  if (name.size() > 200) name.resize(200);
  std::string templ = folderOf(target) + "." + name + ".tmp-XXXXXX";
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    failWith(errno, FileStep::Create);
    return nullptr;
  }

  std::unique_ptr<FileReplacement> r(new FileReplacement());
  r->target_ = target;
  r->temp_ = templ;
  r->file_ = FileHandle(fd);
  r->mode_ = old.Exists ? old.Mode : (0666 & ~creationMask());
  markLive(templ, true);
  return r;
}

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Write(std::string_view bytes) {
  if (failed_ || committed_) return false;
  if (injectedFailure("write", FileStep::Write, target_)) {
    failed_ = true;
    return false;
  }
  const int64_t want = static_cast<int64_t>(bytes.size());
  errno = 0;
  if (file_.Write(bytes.data(), want) != want) {
    failed_ = true;
    failWith(errno, FileStep::Write);
  }
  return !failed_;
}

bool FileReplacement::Commit() {
  if (committed_) return true;
  if (failed_) return false;  // its write noted the error
  if (!file_.Valid()) return failWith(EBADF);
  if (injectedFailure("sync", FileStep::Write, target_)) return false;
  if (!file_.Sync()) return failWith(errno, FileStep::Write);
  // The mode goes on by the descriptor: the name is still the writer's own.
  if (!file_.ChangeMode(mode_)) return failWith(errno);
  if (injectedFailure("rename", FileStep::Rename, target_)) return false;
  if (!RenamePath(temp_, target_)) return failWith(errno, FileStep::Rename);
  committed_ = true;
  markLive(temp_, false);
  temp_.clear();
  record(target_);
  // The rename itself made durable.
  syncFolder(folderOf(target_));
  return true;
}

void FileReplacement::Abandon() {
  if (committed_ || temp_.empty()) return;
  file_.Close();
  ::unlink(temp_.c_str());
  markLive(temp_, false);
  temp_.clear();
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  std::unique_ptr<FileReplacement> r = FileReplacement::Begin(path);
  return r && r->Write(bytes) && r->Commit();
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  FileHandle in = OpenFile(from, OpenMode::Read);
  if (!in.Valid()) return failWith(errno);
  const int64_t size = in.Size();
  if (size < 0) return failWith(errno);
  std::unique_ptr<FileReplacement> r = FileReplacement::Begin(to);
  if (!r) return false;
  r->SetMode(GetPathInfo(from).Mode);
  char block[65536];
  int64_t copied = 0;
  for (int64_t n; (n = in.Read(block, sizeof block)) > 0; copied += n)
    if (!r->Write(std::string_view(block, static_cast<size_t>(n)))) return false;
  return copied == size && r->Commit();
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  FileHandle f(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!f.Valid()) return false;
  const int64_t want = static_cast<int64_t>(bytes.size());
  const bool written = f.Write(bytes.data(), want) == want;
  return f.Close() && written;
}

void FailReplacementsForTests(const std::string& step, int error, const std::string& under) {
  std::lock_guard<std::mutex> g(hookLock());
  failingStep() = step;
  failingError() = error;
  failingUnder() = under;
  failureArmed.store(!step.empty());
}

bool ReserveFileRoom(const std::string& path, int64_t bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= bytes &&
      int64_t(st.st_blocks) * 512 >= bytes)
    return true;
  const bool existed = ::lstat(path.c_str(), &st) == 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastFileError(errno);
    return false;
  }
  // Every block taken (written, where the file system cannot allocate).
  const int error = ::posix_fallocate(fd, 0, off_t(bytes));
  ::close(fd);
  if (error == 0) return true;
  if (!existed) ::unlink(path.c_str());
  SetLastFileError(error);
  return false;
}

int LastFileError() { return tLastError; }

FileStep LastFileErrorStep() { return tLastStep; }

void SetLastFileError(int error) {
  tLastError = error;
  tLastStep = FileStep::Other;
}

void RecordReplacementsForTests(bool on) {
  std::lock_guard<std::mutex> g(hookLock());
  recorded().clear();
  recording.store(on);
}

std::vector<std::string> ReplacementsForTests() {
  std::lock_guard<std::mutex> g(hookLock());
  return recorded();
}

std::string FileErrorText(int error) {
  char buffer[256];
  // The GNU form answers its text, which may or may not be the buffer.
  return std::string(::strerror_r(error, buffer, sizeof buffer));
}

bool IsReplacementTemporaryName(const std::string& name) {
  constexpr std::string_view mark = ".tmp-";
  constexpr size_t unique = 6;  // mkostemp's XXXXXX
  if (name.size() < 1 + 1 + mark.size() + unique || name[0] != '.') return false;
  const size_t at = name.size() - unique - mark.size();
  if (name.compare(at, mark.size(), mark) != 0) return false;
  for (size_t i = name.size() - unique; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

int RemoveLeftoverReplacements(const std::string& folder, int64_t olderThanSeconds, int depth) {
  if (folder.empty() || depth < 0) return 0;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return 0;
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  std::vector<std::string> folders;
  int removed = 0;
  while (dirent* de = ::readdir(d)) {
    const std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = base + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(full);
    } else if (S_ISREG(st.st_mode) && IsReplacementTemporaryName(name) &&
               static_cast<int64_t>(st.st_mtime) < olderThanSeconds && !isLive(full)) {
      if (::unlink(full.c_str()) == 0) ++removed;
    }
  }
  ::closedir(d);
  for (const std::string& sub : folders)
    removed += RemoveLeftoverReplacements(sub, olderThanSeconds, depth - 1);
  return removed;
}

// ------------------------------------------------------------ folder lock

namespace {

std::mutex& folderLockMutex() {
  static std::mutex m;
  return m;
}
// This process's hold of a folder: the system lock's descriptor (-1 when
// the file system refused it) and the owner file it made (empty when none).
int folderLockFd = -1;
std::string folderLockName;   // the folder, without its "/"
std::string folderOwnerFile;  // the owner file this process made
std::string folderOwnerText;  // what it wrote there
pid_t folderLockPid = 0;      // the process that took it (a forked child does not hold it)
int folderSystemError = 0;    // why the system's lock was not had (0: it is held)

std::atomic<int> refusedLockError{0};

std::string withoutSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string readSmallFile(const std::string& path, size_t limit = 4096) {
  FileHandle f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!f.Valid()) return std::string();
  std::string text(limit, '\0');
  const int64_t n = f.Read(text.data(), static_cast<int64_t>(limit));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::string firstLine(std::string text) {
  const size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

// The start of a process in clock ticks after the computer's start (field
// 22 of its stat line); 0 when there is no such process.
uint64_t processStart(int64_t pid) {
  if (pid <= 0) return 0;
  const std::string stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
  // The name (field 2) is in parentheses and may hold anything.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  size_t at = close + 1;
  // Fields 3 to 21, then the start.
  for (int field = 3; field <= 22; ++field) {
    while (at < stat.size() && stat[at] == ' ') ++at;
    const size_t end = stat.find(' ', at);
    if (field == 22)
      return std::strtoull(stat.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str(),
                           nullptr, 10);
    if (end == std::string::npos) return 0;
    at = end;
  }
  return 0;
}

std::string bootId() { return firstLine(readSmallFile("/proc/sys/kernel/random/boot_id")); }

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

// This computer, as owner files name it: the program's own form of the
// machine id, else the host name.
std::string computerId() {
  static const std::string id = [] {
    const std::string machine = MachineAppSpecificId();
    return machine.empty() ? "host:" + hostName() : machine;
  }();
  return id;
}

// An owner file's lines "key=value".
std::string ownerValue(const std::string& text, const std::string& key) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
      return line.substr(key.size() + 1);
    at = end + 1;
  }
  return std::string();
}

std::string ownerRecord() {
  const pid_t pid = ::getpid();
  return "pid=" + std::to_string(pid) + "\nstart=" + std::to_string(processStart(pid)) +
         "\nboot=" + bootId() + "\ncomputer=" + computerId() + "\nhost=" + hostName() + "\n";
}

TFolderOwner ownerOf(const std::string& text, const std::string& path) {
  TFolderOwner owner;
  owner.LockFile = path;
  owner.Pid = std::strtoll(ownerValue(text, "pid").c_str(), nullptr, 10);
  owner.Host = ownerValue(text, "host");
  const std::string computer = ownerValue(text, "computer");
  owner.Known = owner.Pid > 0 && !computer.empty();
  owner.ThisComputer = owner.Known && computer == computerId();
  return owner;
}

// Whether the copy an owner file names still runs: on this computer, a
// process of that id started at that moment since its last start; a copy
// on another computer counts as running (nothing here can tell).
bool ownerRuns(const std::string& text) {
  const TFolderOwner owner = ownerOf(text, std::string());
  if (!owner.Known) return false;
  if (!owner.ThisComputer) return true;
  if (ownerValue(text, "boot") != bootId()) return false;  // the computer started again since
  const uint64_t start = std::strtoull(ownerValue(text, "start").c_str(), nullptr, 10);
  return start != 0 && processStart(owner.Pid) == start;
}

enum class OwnerFile { Taken, Other, Unavailable };

// Makes the owner file (O_EXCL, so that of two starts one makes it, also
// on file systems without locks), taking over one whose copy is gone.
OwnerFile takeOwnerFile(const std::string& path, TFolderOwner& other) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      FileHandle f(fd);
      const std::string record = ownerRecord();
      const bool written = f.Write(record.data(), static_cast<int64_t>(record.size())) ==
                               static_cast<int64_t>(record.size()) &&
                           f.Sync() && f.Close();
      if (!written) {
        const int error = errno;
        ::unlink(path.c_str());
        failWith(error);
        return OwnerFile::Unavailable;
      }
      folderOwnerText = record;
      return OwnerFile::Taken;
    }
    if (errno != EEXIST) {
      failWith(errno);
      return OwnerFile::Unavailable;
    }
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0) continue;  // gone meanwhile: try again
    // A folder or a link in its place is no copy's: nothing to take over.
    if (!S_ISREG(seen.st_mode)) {
      failWith(EEXIST);
      return OwnerFile::Unavailable;
    }
    std::string text = readSmallFile(path);
    if (!ownerOf(text, path).Known) {
      // A start that made the file may still be writing it.
      ::usleep(200 * 1000);
      if (::lstat(path.c_str(), &seen) != 0) continue;
      text = readSmallFile(path);
    }
    if (ownerRuns(text)) {
      other = ownerOf(text, path);
      return OwnerFile::Other;
    }
    // Its copy is gone: the file goes, but only the one that was judged
    // (another start may have taken over meanwhile).
    const std::string aside = path + ".gone-" + std::to_string(::getpid());
    if (::rename(path.c_str(), aside.c_str()) != 0) continue;
    struct stat moved {};
    if (::lstat(aside.c_str(), &moved) == 0 && moved.st_ino == seen.st_ino && moved.st_dev == seen.st_dev) {
      ::unlink(aside.c_str());
    } else {
      // Another start's new file: it goes back.
      (void)::link(aside.c_str(), path.c_str());
      ::unlink(aside.c_str());
    }
  }
  // Starts that keep taking it in turn: one of them holds it.
  other = ownerOf(readSmallFile(path), path);
  return OwnerFile::Other;
}

void releaseLocked() {
  // A forked child holds nothing of its parent's: it leaves the owner file.
  if (!folderOwnerFile.empty() && folderLockPid == ::getpid() &&
      readSmallFile(folderOwnerFile) == folderOwnerText)
    ::unlink(folderOwnerFile.c_str());
  if (folderLockFd >= 0) ::close(folderLockFd);  // the system lock goes with it
  folderLockFd = -1;
  folderLockName.clear();
  folderOwnerFile.clear();
  folderOwnerText.clear();
  folderLockPid = 0;
  folderSystemError = 0;
}

}  // namespace

std::string FolderOwnerFileName(const std::string& name) { return name + ".owner"; }

TFolderLock LockFolder(const std::string& folder, const std::string& name) {
  std::lock_guard<std::mutex> g(folderLockMutex());
  const std::string key = withoutSlash(folder);
  if (key.empty() || name.empty()) return TFolderLock::Unavailable;
  if (folderLockName == key && folderLockPid == ::getpid()) return TFolderLock::Held;
  releaseLocked();
  const std::string path = key + "/" + name;
  // 1. The system's lock on the lock file, which goes with the process
  // however it ends.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // A lock file that exists but may not be written still takes a lock.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  int systemError = fd < 0 ? errno : 0;
  if (fd >= 0) {
    int r;
    const int refused = refusedLockError.load();
    if (refused != 0) {
      r = -1;
      errno = refused;
    } else {
      do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
      } while (r != 0 && errno == EINTR);
    }
    if (r != 0) {
      systemError = errno;
      ::close(fd);
      fd = -1;
      if (systemError == EWOULDBLOCK) {
        failWith(systemError);
        return TFolderLock::HeldByOther;
      }
    }
  }
  // 2. The owner file: the lock of file systems that refuse the system's
  // (NFS without its lock service), and a mark that such a copy sees.
  TFolderOwner other;
  const std::string ownerPath = key + "/" + FolderOwnerFileName(name);
  const OwnerFile owner = takeOwnerFile(ownerPath, other);
  if (owner == OwnerFile::Other) {
    if (fd >= 0) ::close(fd);
    failWith(EWOULDBLOCK);
    return TFolderLock::HeldByOther;
  }
  if (owner == OwnerFile::Unavailable && fd < 0) {
    failWith(systemError != 0 ? systemError : LastFileError());
    return TFolderLock::Unavailable;
  }
  folderLockFd = fd;
  folderLockName = key;
  folderLockPid = ::getpid();
  if (owner == OwnerFile::Taken) folderOwnerFile = ownerPath;
  folderSystemError = fd >= 0 ? 0 : systemError;
  return TFolderLock::Held;
}

TFolderOwner FolderLockOwner(const std::string& folder, const std::string& name) {
  const std::string path = withoutSlash(folder) + "/" + FolderOwnerFileName(name);
  const std::string text = readSmallFile(path);
  TFolderOwner owner = ownerOf(text, path);
  if (owner.Known && !ownerRuns(text)) owner = TFolderOwner{};
  owner.LockFile = path;
  return owner;
}

TFolderLockKind HeldFolderLockKind() {
  std::lock_guard<std::mutex> g(folderLockMutex());
  if (folderLockName.empty() || folderLockPid != ::getpid()) return TFolderLockKind::None;
  return folderLockFd >= 0 ? TFolderLockKind::System : TFolderLockKind::OwnerFile;
}

int RefusedSystemLockError() {
  std::lock_guard<std::mutex> g(folderLockMutex());
  return folderSystemError;
}

bool HoldsFolderLock(const std::string& folder) {
  std::lock_guard<std::mutex> g(folderLockMutex());
  return !folderLockName.empty() && folderLockPid == ::getpid() && folderLockName == withoutSlash(folder);
}

void ReleaseFolderLock() {
  std::lock_guard<std::mutex> g(folderLockMutex());
  releaseLocked();
}

void RefuseSystemLocksForTests(int error) { refusedLockError.store(error); }

}  // namespace platform
