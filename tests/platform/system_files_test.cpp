#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/system_files.h"
#include "tests/support/file_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using cvntest::FileMode;
using cvntest::NamesIn;
using cvntest::ReadBytes;
using cvntest::TempDirTest;

class ReplacementTest : public TempDirTest {
protected:
  void TearDown() override { platform::FailReplacementsForTests(""); }
};

TEST_F(ReplacementTest, KeepsTheModeAndTheLink) {
  const std::string secret = tmp.Write("secret.txt", "old");
  chmod(secret.c_str(), 0600);
  ASSERT_TRUE(platform::ReplaceFile(secret, "new"));
  EXPECT_EQ(ReadBytes(secret), "new");
  EXPECT_EQ(FileMode(secret), 0600u);

  // A link, relative to its own folder, into another folder: the link stays
  // and its target gets the text.
  const std::string target = tmp.Write("real/target.txt", "old");
  chmod(target.c_str(), 0640);
  const std::string link = tmp.Sub("links") + "link.txt";
  fs::create_symlink("../real/target.txt", link);
  ASSERT_TRUE(platform::ReplaceFile(link, "through the link"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "through the link");
  EXPECT_EQ(FileMode(target), 0640u);
  EXPECT_EQ(NamesIn(tmp.Path() + "links"), std::vector<std::string>{"link.txt"});
  EXPECT_EQ(NamesIn(tmp.Path() + "real"), std::vector<std::string>{"target.txt"});

  // A new file gets the usual mode; an empty text makes an empty file.
  const mode_t mask = umask(0);
  umask(mask);
  const std::string fresh = tmp.Path() + "fresh.txt";
  ASSERT_TRUE(platform::ReplaceFile(fresh, ""));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_EQ(ReadBytes(fresh), "");
  EXPECT_EQ(FileMode(fresh), 0666u & ~mask);

  // A copy takes the mode of its source.
  ASSERT_TRUE(platform::CopyFileReplacing(secret, tmp.Path() + "copy.txt"));
  EXPECT_EQ(ReadBytes(tmp.Path() + "copy.txt"), "new");
  EXPECT_EQ(FileMode(tmp.Path() + "copy.txt"), 0600u);
}

TEST_F(ReplacementTest, RefusedTargets) {
  EXPECT_FALSE(platform::ReplaceFile(tmp.Sub("a-folder"), "x"));
  std::string folder = tmp.Sub("folder2");
  folder.pop_back();  // the name without its "/"
  EXPECT_FALSE(platform::ReplaceFile(folder, "x"));
  EXPECT_FALSE(platform::ReplaceFile(tmp.Path() + "missing/f.txt", "x"));
  // Links that name each other lead nowhere.
  fs::create_symlink(tmp.Path() + "loop2", tmp.Path() + "loop1");
  fs::create_symlink(tmp.Path() + "loop1", tmp.Path() + "loop2");
  EXPECT_FALSE(platform::ReplaceFile(tmp.Path() + "loop1", "x"));
  EXPECT_TRUE(fs::is_symlink(tmp.Path() + "loop1"));
}

// Every way a replacement can fail leaves the old file byte for byte and no
// temporary file.
TEST_F(ReplacementTest, FailuresLeaveTheOldFileAndNoTemporary) {
  const std::string old("old \0 bytes\r\n", 13);
  const std::string file = tmp.Write("data/f.xml", old);
  const std::string folder = tmp.Path() + "data";
  const std::string big(100000, 'n');
  auto untouched = [&](const std::string& how) {
    EXPECT_EQ(ReadBytes(file), old) << how;
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"f.xml"}) << how;
  };
  for (const char* step : {"create", "write", "sync", "rename"}) {
    platform::FailReplacementsForTests(step);
    EXPECT_FALSE(platform::ReplaceFile(file, big)) << step;
    EXPECT_FALSE(platform::CopyFileReplacing(file, file)) << step;
    untouched(step);
  }
  platform::FailReplacementsForTests("");

  // A full disk: writes stop after 4,096 bytes.
  cvntest::WithFileSizeLimit(4096, [&] { EXPECT_FALSE(platform::ReplaceFile(file, big)); });
  untouched("full disk");

  // A folder the writer may not write into.
  EXPECT_EQ(cvntest::InChildWithoutWriteAccess(folder, [&] {
              return platform::ReplaceFile(file, big);
            }),
            0);
  untouched("unwritable folder");

  // A temporary file that was written but not committed goes with its object.
  {
    auto r = platform::FileReplacement::Begin(file);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Write("never committed"));
    EXPECT_EQ(NamesIn(folder).size(), 2u);
  }
  untouched("abandoned");
}

// Room kept aside takes its blocks on the disk; a disk without that room
// keeps no part of it.
TEST_F(ReplacementTest, RoomKeptAsideTakesItsBlocksOrNothing) {
  const std::string file = tmp.Path() + "reserve";
  constexpr int64_t bytes = 1 << 20;
  ASSERT_TRUE(platform::ReserveFileRoom(file, bytes));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, bytes);
  EXPECT_GE(int64_t(st.st_blocks) * 512, bytes) << "a sparse file keeps no room";
  EXPECT_TRUE(platform::ReserveFileRoom(file, bytes)) << "kept already";
  // A disk that takes 4,096 bytes more: no file at all.
  const std::string other = tmp.Path() + "other";
  cvntest::WithFileSizeLimit(4096, [&] { EXPECT_FALSE(platform::ReserveFileRoom(other, bytes)); });
  EXPECT_NE(platform::LastFileError(), 0);
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(ReplacementTest, CommittedFileStaysOpenForReading) {
  const std::string file = tmp.Write("f.bin", "old");
  auto r = platform::FileReplacement::Begin(file);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->Write("0123456789"));
  ASSERT_TRUE(r->Commit());
  EXPECT_TRUE(r->Commit());  // once is enough
  EXPECT_EQ(ReadBytes(file), "0123456789");
  char buffer[4] = {};
  EXPECT_EQ(r->File().Seek(3, platform::FileHandle::FromStart), 3);
  EXPECT_EQ(r->File().Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  r.reset();
  EXPECT_EQ(ReadBytes(file), "0123456789");  // committed: nothing removed
}

TEST_F(ReplacementTest, AppendAndList) {
  const std::string log = tmp.Path() + "log.txt";
  EXPECT_TRUE(platform::AppendToFile(log, "a\n"));
  EXPECT_TRUE(platform::AppendToFile(log, "b\n"));
  EXPECT_EQ(ReadBytes(log), "a\nb\n");
  EXPECT_FALSE(platform::AppendToFile(tmp.Path() + "missing/log.txt", "x"));

  tmp.Sub("sub");
  fs::create_symlink(tmp.Path() + "gone", tmp.Path() + "dangling");
  const std::vector<platform::FolderEntry> entries = platform::ListFolder(tmp.Path());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Name, "dangling");
  EXPECT_FALSE(entries[0].IsFolder);
  EXPECT_EQ(entries[1].Name, "log.txt");
  EXPECT_EQ(entries[1].Size, 4);
  EXPECT_EQ(entries[2].Name, "sub");
  EXPECT_TRUE(entries[2].IsFolder);
  EXPECT_TRUE(platform::ListFolder(tmp.Path() + "missing/").empty());

  EXPECT_TRUE(platform::LinkPath(log, tmp.Path() + "second.txt"));
  EXPECT_EQ(ReadBytes(tmp.Path() + "second.txt"), "a\nb\n");
  EXPECT_TRUE(platform::RemoveFile(tmp.Path() + "dangling"));
  EXPECT_TRUE(platform::RemoveFile(tmp.Path() + "never-there"));
  EXPECT_FALSE(platform::RemoveFile(tmp.Path() + "sub"));
  EXPECT_TRUE(platform::RemoveFolder(tmp.Path() + "sub/"));
  EXPECT_FALSE(fs::exists(tmp.Path() + "sub"));
}

// ------------------------------------------------------------ folder lock

class FolderLockTest : public TempDirTest {
protected:
  void TearDown() override {
    platform::RefuseSystemLocksForTests(0);
    platform::ReleaseFolderLock();
  }
  std::string OwnerFile() const { return tmp.Path() + platform::FolderOwnerFileName("cvn3.lock"); }
};

TEST_F(FolderLockTest, TheOwnerFileNamesThisProcessWhileItHoldsTheFolder) {
  ASSERT_EQ(platform::LockFolder(tmp.Path(), "cvn3.lock"), platform::TFolderLock::Held);
  EXPECT_EQ(platform::HeldFolderLockKind(), platform::TFolderLockKind::System);
  const std::string owner = ReadBytes(OwnerFile());
  EXPECT_NE(owner.find("pid=" + std::to_string(getpid()) + "\n"), std::string::npos) << owner;
  EXPECT_NE(owner.find("\nstart="), std::string::npos) << owner;
  EXPECT_TRUE(platform::HoldsFolderLock(tmp.Path()));
  platform::ReleaseFolderLock();
  EXPECT_FALSE(fs::exists(OwnerFile()));
  EXPECT_FALSE(platform::HoldsFolderLock(tmp.Path()));
}

// Where the file system refuses the system's lock (as NFS without its lock
// service does), the owner file alone keeps one copy per folder.
TEST_F(FolderLockTest, ARefusedSystemLockLeavesTheOwnerFile) {
  platform::RefuseSystemLocksForTests(ENOLCK);
  const int other = cvntest::HoldFolderLockInChild(tmp.Path(), "cvn3.lock");
  ASSERT_GT(other, 0);
  EXPECT_EQ(platform::LockFolder(tmp.Path(), "cvn3.lock"), platform::TFolderLock::HeldByOther);
  EXPECT_FALSE(platform::HoldsFolderLock(tmp.Path()));
  const platform::TFolderOwner owner = platform::FolderLockOwner(tmp.Path(), "cvn3.lock");
  EXPECT_TRUE(owner.Known);
  EXPECT_TRUE(owner.ThisComputer);
  EXPECT_EQ(owner.Pid, other);
  EXPECT_EQ(owner.LockFile, OwnerFile());

  // That copy killed: its owner file stays, and is taken over.
  cvntest::EndChild(other);
  ASSERT_TRUE(fs::exists(OwnerFile()));
  EXPECT_FALSE(platform::FolderLockOwner(tmp.Path(), "cvn3.lock").Known);
  EXPECT_EQ(platform::LockFolder(tmp.Path(), "cvn3.lock"), platform::TFolderLock::Held);
  EXPECT_EQ(platform::HeldFolderLockKind(), platform::TFolderLockKind::OwnerFile);
  EXPECT_EQ(platform::RefusedSystemLockError(), ENOLCK);
  EXPECT_NE(ReadBytes(OwnerFile()).find("pid=" + std::to_string(getpid()) + "\n"), std::string::npos);
  // A later start is kept out by it.
  EXPECT_EQ(cvntest::HoldFolderLockInChild(tmp.Path(), "cvn3.lock"), -1);
}

struct StaleOwnerCase {
  const char* name;
  const char* text;  // "%pid%", "%boot%", "%computer%" are put in
  bool takenOver;
};

void PrintTo(const StaleOwnerCase& c, std::ostream* os) { *os << c.name; }

class FolderLockOwners : public FolderLockTest, public ::testing::WithParamInterface<StaleOwnerCase> {};

// An owner file that no copy wrote for this folder: taken over when its
// process is gone on this computer, never when it names another computer.
TEST_P(FolderLockOwners, AreTakenOverOnlyWhenTheirCopyIsGone) {
  // This computer's own record, from this process's hold.
  ASSERT_EQ(platform::LockFolder(tmp.Path(), "cvn3.lock"), platform::TFolderLock::Held);
  const std::string mine = ReadBytes(OwnerFile());
  platform::ReleaseFolderLock();
  auto value = [&mine](const std::string& key) {
    const size_t at = mine.find(key + "=");
    return mine.substr(at + key.size() + 1, mine.find('\n', at) - at - key.size() - 1);
  };
  std::string text = GetParam().text;
  for (const char* key : {"pid", "boot", "computer", "start"}) {
    const std::string mark = std::string("%") + key + "%";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
      text.replace(at, mark.size(), value(key));
  }
  tmp.Write(platform::FolderOwnerFileName("cvn3.lock"), text);
  // Also where the system's lock is had: a copy on a file system that
  // refused it to that copy may hold the folder by the owner file alone.
  const platform::TFolderLock got = platform::LockFolder(tmp.Path(), "cvn3.lock");
  EXPECT_EQ(got, GetParam().takenOver ? platform::TFolderLock::Held : platform::TFolderLock::HeldByOther);
  if (GetParam().takenOver)
    EXPECT_NE(ReadBytes(OwnerFile()).find("pid=" + std::to_string(getpid()) + "\n"), std::string::npos);
  else
    EXPECT_EQ(ReadBytes(OwnerFile()), text);
  EXPECT_EQ(NamesIn(tmp.Path()).size(), 2u);  // the lock file and the owner file, nothing aside
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderLockOwners,
    ::testing::Values(
        StaleOwnerCase{"gone", "pid=999999999\nstart=1\nboot=%boot%\ncomputer=%computer%\nhost=h\n", true},
        // Its id taken by another process since (this one, started later).
        StaleOwnerCase{"another start", "pid=%pid%\nstart=1\nboot=%boot%\ncomputer=%computer%\nhost=h\n", true},
        StaleOwnerCase{"before a restart",
                       "pid=%pid%\nstart=%start%\nboot=0000\ncomputer=%computer%\nhost=h\n", true},
        StaleOwnerCase{"unreadable", "\x01\x02garbage", true},
        StaleOwnerCase{"empty", "", true},
        StaleOwnerCase{"running here",
                       "pid=%pid%\nstart=%start%\nboot=%boot%\ncomputer=%computer%\nhost=h\n", false},
        StaleOwnerCase{"another computer", "pid=1\nstart=1\nboot=b\ncomputer=FFFF\nhost=studio\n", false}));

// A forked child holds nothing of its parent's lock, and leaves its owner
// file alone when it lets go.
TEST_F(FolderLockTest, AForkedChildLeavesItsParentsOwnerFile) {
  ASSERT_EQ(platform::LockFolder(tmp.Path(), "cvn3.lock"), platform::TFolderLock::Held);
  const std::string owner = ReadBytes(OwnerFile());
  const pid_t child = fork();
  if (child == 0) {
    const bool held = platform::HoldsFolderLock(tmp.Path());
    platform::ReleaseFolderLock();
    const bool other = platform::LockFolder(tmp.Path(), "cvn3.lock") == platform::TFolderLock::HeldByOther;
    _exit(!held && other ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadBytes(OwnerFile()), owner);
  EXPECT_TRUE(platform::HoldsFolderLock(tmp.Path()));
}

// Neither lock: a file system that refuses the system's lock, in a folder
// where the owner file cannot be made.
TEST_F(FolderLockTest, NeitherLockIsUnavailable) {
  platform::RefuseSystemLocksForTests(ENOLCK);
  fs::create_directories(OwnerFile());
  EXPECT_EQ(platform::LockFolder(tmp.Path(), "cvn3.lock"), platform::TFolderLock::Unavailable);
  EXPECT_FALSE(platform::HoldsFolderLock(tmp.Path()));
  EXPECT_TRUE(fs::is_directory(OwnerFile()));
}

}  // namespace
