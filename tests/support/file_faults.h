// Real file-system failures for tests of the writers: a file-size limit that
// makes writes fail as on a full disk, and a folder the writer may not write.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cvntest {

// Runs f while no file may grow past bytes (writes beyond fail as on a full
// disk; the signal that would end the process is ignored meanwhile).
void WithFileSizeLimit(long bytes, const std::function<void()>& f);

// Runs f in a child process for which folder is read-only (its mode made
// 0555, and a root child without the capabilities that override it): 1
// when f answered true, 0 when false, -1 when the child could not run.
int InChildWithoutWriteAccess(const std::string& folder, const std::function<bool()>& f);

// A child process that holds the lock of folder (platform::LockFolder on
// the lock file name) until EndChild: its pid, or -1 when it did not get
// the lock.
int HoldFolderLockInChild(const std::string& folder, const std::string& name);
// Ends the child and waits for it.
void EndChild(int pid);

// The permission bits of a file (links followed); 0 when it is missing.
unsigned FileMode(const std::string& path);

// The names in a folder, in name order.
std::vector<std::string> NamesIn(const std::string& folder);

}  // namespace cvntest
