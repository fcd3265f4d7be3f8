/*
 * Provokes real file-system failures by changing process limits, folder modes and locks, and
 * offers small helpers to inspect the result. Whatever must not affect the test process itself
 * runs in a forked child, which reports back through its exit status or a pipe. The limit and the
 * folder mode are put back once the callback or child has ended.
 */
#include "tests/support/file_faults.h"

#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/system/system_files.h"

namespace cvntest {

// SIGXFSZ is ignored before the limit is set, so that an oversized write returns an error instead
// of ending the process. Only the soft limit is lowered, which lets it be raised again without
// privileges. The limit holds for the whole process, and f must return normally for the restore to
// run.
void WithFileSizeLimit(long bytes, const std::function<void()>& f) {
  rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limited = old;
  limited.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limited);
  f();
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);
}

namespace {

// Drops the capabilities that let root write where the mode forbids it.
bool dropFileCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    // Each capability is one bit in an array of 32-bit words: CAP_DAC_OVERRIDE, number 1, is bit 1
    // of word 0.
    data[cap / 32].effective &= ~(1u << (cap % 32));
    data[cap / 32].permitted &= ~(1u << (cap % 32));
  }
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

int InChildWithoutWriteAccess(const std::string& folder, const std::function<bool()>& f) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return -1;
  chmod(folder.c_str(), 0555);
  const pid_t child = fork();
  if (child == 0) {
    // Exit status 2 means the test could not be set up, apart from f's own 0 for true and 1 for
    // false. _exit skips the exit handlers and stdio buffers inherited from the parent.
    if (geteuid() == 0 && !dropFileCapabilities()) _exit(2);
    _exit(f() ? 0 : 1);
  }
  int status = 0;
  const bool ran = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                   WEXITSTATUS(status) < 2;
  chmod(folder.c_str(), st.st_mode & 07777);
  if (!ran) return -1;
  return WEXITSTATUS(status) == 0 ? 1 : 0;
}

int HoldFolderLockInChild(const std::string& folder, const std::string& name) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    const char got = platform::LockFolder(folder, name) == platform::TFolderLock::Held ? '1' : '0';
    (void)!write(ready[1], &got, 1);
    for (;;) pause();
  }
  // The parent must close its write end, or the read below would wait forever if the child died
  // without answering.
  close(ready[1]);
  char got = '0';
  const bool answered = child > 0 && read(ready[0], &got, 1) == 1;
  close(ready[0]);
  if (answered && got == '1') return child;
  // A child that failed to get the lock still sits in pause, so it has to be killed here.
  if (child > 0) EndChild(child);
  return -1;
}

void EndChild(int pid) {
  // kill treats 0 and negative numbers as process groups or all processes, so those must not reach
  // it.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

unsigned FileMode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cvntest
