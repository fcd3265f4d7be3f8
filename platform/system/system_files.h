// Files at descriptor level on Linux: opening, reading, writing, flushing to
// the disk, renaming, linking, removing, folder listings, and the one safe
// way the program replaces a file.
//
// A replacement writes the new bytes to a temporary file of its own in the
// same folder (a unique name, so two writers never share one), flushes it
// to the disk, gives it the old file's mode and renames it over the file in
// one step; then the folder is flushed too. A file that is a symbolic link
// keeps the link: its target is replaced. Until the rename, and whenever a
// step fails, the old file is untouched and the temporary file is removed.
//
// Nothing here throws; failures are results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An open file descriptor, closed when the handle goes.
class FileHandle {
public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool Valid() const { return fd_ >= 0; }
  // Up to count bytes; fewer at the end of the file or after a failure.
  int64_t Read(void* buffer, int64_t count);
  // All count bytes, unless the system refused some; answers how many went.
  int64_t Write(const void* buffer, int64_t count);
  enum Origin { FromStart, FromCurrent, FromEnd };
  // The new position; -1 when it failed.
  int64_t Seek(int64_t offset, Origin origin);
  // The file's size; -1 when unknown.
  int64_t Size() const;
  bool Truncate(int64_t size);
  // The file's data on the disk.
  bool Sync();
  // Sets the permission bits.
  bool ChangeMode(uint32_t mode);
  // Closes now; false when the system reported a failure (a late write
  // error of the file system shows here).
  bool Close();

private:
  int fd_ = -1;
};

enum class OpenMode { Read, Write, ReadWrite, Create };
// Create: read and write, created when missing, emptied when present. A
// folder is never opened as a file. An invalid handle on failure.
FileHandle OpenFile(const std::string& path, OpenMode mode);

struct PathInfo {
  bool Exists = false;
  bool IsFolder = false;
  bool IsLink = false;  // only when links are not followed
  int64_t Size = 0;
  int64_t ModifiedSeconds = 0;  // seconds since 1970
  uint32_t Mode = 0;            // the permission bits
  // Which file it is and when it last changed, finer than the seconds: a
  // file replaced or written again since differs in one of them.
  uint64_t Device = 0, Inode = 0;
  int64_t ModifiedNanoseconds = 0;  // of that second
};
// followLinks false: a symbolic link answers for itself.
PathInfo GetPathInfo(const std::string& path, bool followLinks = true);

// Removes a file or a symbolic link (never a folder); true when nothing is
// left at path.
bool RemoveFile(const std::string& path);
// Removes an empty folder.
bool RemoveFolder(const std::string& path);
// The system rename, one step.
bool RenamePath(const std::string& from, const std::string& to);
// A second name for the file at from (its link target when from is a
// symbolic link).
bool LinkPath(const std::string& from, const std::string& to);
// The path that path finally names once symbolic links on its last part are
// followed (relative links resolved against their folder); path itself when
// it is no link. Empty after too many links.
std::string FollowLinks(const std::string& path);

// Room on a disk kept aside: path becomes a file of at least bytes whose
// room is taken on the disk (not a sparse file), so that freeing it later
// gives that room to other files. False, and no new file, when the disk
// has not that much room (LastFileError says why).
bool ReserveFileRoom(const std::string& path, int64_t bytes);

struct FolderEntry {
  std::string Name;
  bool IsFolder = false;  // links followed
  int64_t Size = 0;
  int64_t ModifiedSeconds = 0;
};
// The entries of a folder (without "." and ".."), in name order; empty when
// it cannot be listed.
std::vector<FolderEntry> ListFolder(const std::string& folder);

// Writing a new content for a file, safely (see above).
class FileReplacement {
public:
  // A temporary file beside the file that path finally names; nullptr when
  // it cannot be made (a missing or unwritable folder, a folder at path).
  static std::unique_ptr<FileReplacement> Begin(const std::string& path);
  ~FileReplacement();  // without a successful Commit: the temporary goes
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The temporary file, open for reading and writing. After Commit it is
  // the replaced file.
  FileHandle& File() { return file_; }
  bool Write(std::string_view bytes);
  // Use this mode (permission bits) rather than the old file's.
  void SetMode(uint32_t mode) { mode_ = mode; }
  // Flushes the temporary file, gives it its mode, renames it over the
  // target and flushes the folder. False when the file was not replaced:
  // the old file is unchanged; the temporary stays for another Commit until
  // Abandon or the end of the object.
  bool Commit();
  // Removes the temporary file now (nothing after a successful Commit).
  void Abandon();
  bool Committed() const { return committed_; }
  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temp_; }

private:
  FileReplacement() = default;
  std::string target_;
  std::string temp_;
  FileHandle file_;
  uint32_t mode_ = 0;
  bool committed_ = false;
  bool failed_ = false;  // a write failed: Commit refuses
};

// Whether name is the name of a replacement's temporary file: "." + the
// file's name + ".tmp-" + six letters or digits (what Begin makes).
bool IsReplacementTemporaryName(const std::string& name);
// Removes the temporaries that replacements cut short (a kill, a crash)
// left in folder and its sub-folders down to depth levels: files of that
// name form, not links, last changed before olderThanSeconds (seconds since
// the epoch), and none of a replacement under way in this process (it may
// run beside them, on another thread). Links to folders are not followed.
// The number removed.
int RemoveLeftoverReplacements(const std::string& folder, int64_t olderThanSeconds, int depth);


// The whole file replaced by bytes (an empty text makes an empty file).
bool ReplaceFile(const std::string& path, std::string_view bytes);
// A copy of the file at from replaces the file at to, with from's mode.
bool CopyFileReplacing(const std::string& from, const std::string& to);
// Adds bytes at the end of the file (created when missing, with the mode
// 0666 less the umask); no flush to the disk.
bool AppendToFile(const std::string& path, std::string_view bytes);

// Test hook: every replacement fails at the named step ("create",
// "write", "sync", "rename") with the system error number error (ENOSPC:
// as on a full disk, EROFS or EACCES: as in a folder that may not be
// written) until this is called with an empty text; with under, only for
// the files whose path begins with it.
void FailReplacementsForTests(const std::string& step, int error = 5 /* EIO */,
                              const std::string& under = std::string());

// Test hook: from now on (on) the files that replacements put in place,
// in order, one entry per replacement; off stops it. Both forget the
// record so far.
void RecordReplacementsForTests(bool on);
std::vector<std::string> ReplacementsForTests();

// The system error number (errno) of the last failure of a replacement,
// a copy or a whole-file write on this thread; 0 before any.
int LastFileError();
// The step of a replacement that failed with it: making the temporary file
// in the folder, writing it (to the disk), or putting it in the file's
// place (the rename, after the folder took the temporary file).
enum class FileStep { Other, Create, Write, Rename };
FileStep LastFileErrorStep();
void SetLastFileError(int error);
// The system's text of an error number ("No space left on device").
std::string FileErrorText(int error);

// One running copy per data folder, by two locks in the folder, both held
// by this process until ReleaseFolderLock or its end:
// - the system's advisory lock (flock) on a lock file (its bytes are never
//   written), which the system releases when the process dies, however it
//   ends;
// - an owner file beside it, made with O_EXCL, holding the process id, its
//   start, the computer's start and the computer: the lock of file systems
//   that refuse the system's (NFS without its lock service), and the mark
//   that tells a copy on such a file system that another runs. An owner
//   file whose process is gone (on this computer: no process of that id
//   and start since the computer's last start) is taken over; one of
//   another computer is not (nothing here can tell whether it still runs).
// The descriptors are not inherited by programs the process starts; a
// forked child holds nothing of its parent's lock.
enum class TFolderLock {
  Held,         // this process holds it (also when it held it already)
  HeldByOther,  // another copy holds it
  Unavailable,  // neither lock could be taken (LastFileError says why)
};
// Takes the lock of folder (with or without its "/") on its file name,
// created when missing. Held with either lock (the system's refused: the
// owner file alone; the owner file not to be made, in a folder that may
// not be written: the system's alone). One folder per process: taking
// another one releases the first.
TFolderLock LockFolder(const std::string& folder, const std::string& name);
// The owner file's name beside the lock file name.
std::string FolderOwnerFileName(const std::string& name);
// What the owner file of folder says of the copy that holds it; Known
// false when there is none, or its copy is gone.
struct TFolderOwner {
  bool Known = false;
  int64_t Pid = 0;
  std::string Host;           // the name of its computer
  bool ThisComputer = false;  // it runs on this computer
  std::string LockFile;       // the owner file's path
};
TFolderOwner FolderLockOwner(const std::string& folder, const std::string& name);
enum class TFolderLockKind { None, System, OwnerFile };
// How this process holds its folder: with the system's lock (and, where it
// could be made, the owner file), or with the owner file alone.
TFolderLockKind HeldFolderLockKind();
// Why the system's lock of the held folder was not had (errno); 0 when it
// is held.
int RefusedSystemLockError();
// Whether this process holds the lock of folder.
bool HoldsFolderLock(const std::string& folder);
void ReleaseFolderLock();
// Test hook: the system's lock answers error (ENOLCK, as on NFS without its
// lock service) until this is called with 0. Forked children inherit it.
void RefuseSystemLocksForTests(int error);

}  // namespace platform
