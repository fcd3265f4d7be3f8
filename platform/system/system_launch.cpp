/*
 * Starts programs without a shell and without waiting for them to end. Launch() takes the
 * replacement set by SetLauncher(), or SpawnDetached() when there is none. The replacement is
 * shared by all threads and guarded by launcherLock().
 */
#include "platform/system/system_launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

extern char** environ;

namespace platform {

namespace {
std::mutex& launcherLock() {
  static std::mutex m;
  return m;
}
TLauncher& launcher() {
  static TLauncher l;
  return l;
}
}  // namespace

bool SpawnDetached(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return false;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // The pointers refer to the strings in args, which outlive the spawn call; the cast only meets
  // the C signature.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with the default signal mask and its own process group,
  // so that the program's signals do not reach it.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags posix_spawnp ignores the mask and the group set in attr.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose number is the child's own pid.
  posix_spawnattr_setpgroup(&attr, 0);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // Someone must wait for the child, or it stays a zombie after it ends. A detached thread does
  // so, repeating the wait when a signal interrupts it.
  std::thread([pid]() {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

void SetLauncher(TLauncher l) {
  std::lock_guard<std::mutex> g(launcherLock());
  launcher() = std::move(l);
}

bool Launch(const std::vector<std::string>& args) {
  TLauncher l;
  {
    std::lock_guard<std::mutex> g(launcherLock());
    // Copied and then called without the lock, so a launcher may itself call SetLauncher() without
    // a deadlock.
    l = launcher();
  }
  return l ? l(args) : SpawnDetached(args);
}

}  // namespace platform
