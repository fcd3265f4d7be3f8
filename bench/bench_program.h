// Starting the built program as an installed copy, in a process of its
// own, for the benchmarks that measure the real program: its own data and
// configuration folders under a root, its bundled files beside it, and its
// debug log watched for what it tells.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace cvnbench {

namespace fs = std::filesystem;

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TProgram {
public:
  TProgram(const std::string& program, const std::string& root) : root_(root) {
    fs::create_directories(root + "/inst/bin");
    fs::create_directories(root + "/inst/share");
    exe_ = root + "/inst/bin/cvn3";
    if (::link(program.c_str(), exe_.c_str()) != 0) fs::copy_file(program, exe_);
    // The bundled files of the build's portable layout, beside the program
    // as an installation has them (so its data folder is the user's).
    const fs::path share = fs::path(program).parent_path().parent_path() / "share" / "corvalen3";
    fs::create_symlink(fs::absolute(share), root + "/inst/share/corvalen3");
    fs::create_directories(root + "/data");
    fs::create_directories(root + "/config");
    data_ = root + "/data/Corvalen 3/";
    log_ = data_ + "logs/debug_logs.txt";
  }
  ~TProgram() { Stop(); }

  // Starts it; the log of the start before is removed first, so that what
  // is looked for is this start's.
  bool Start() {
    std::error_code gone;
    fs::remove(log_, gone);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("XDG_DATA_HOME=" + root_ + "/data");
    env.push_back("XDG_CONFIG_HOME=" + root_ + "/config");
    if (!std::getenv("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {exe_.data(), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      const int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    return pid_ > 0;
  }
  // Waits until the log tells that the home page is shown (at most ms).
  bool WaitForHome(int ms) { return WaitForLine(kHomeLine, ms, 50); }
  // Waits until the log holds line (at most ms, looking every pollMs).
  bool WaitForLine(const std::string& line, int ms, int pollMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (readAll(log_).find(line) != std::string::npos) return true;
      if (waitpid(pid_, nullptr, WNOHANG) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return false;
  }
  // Ends it as the window's close box does (SIGTERM); true when it ended.
  bool Stop() {
    if (pid_ <= 0) return true;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
  }
  pid_t Pid() const { return pid_; }
  const std::string& Log() const { return log_; }
  const std::string& DataFolder() const { return data_; }

  // The line logged once the start restored the user's tabs (the home page
  // shown).
  static constexpr const char* kHomeLine = "LoadUserTabs end";

private:
  std::string root_, exe_, data_, log_;
  pid_t pid_ = -1;
};

}  // namespace cvnbench
