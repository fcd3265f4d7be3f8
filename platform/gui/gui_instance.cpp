#include "platform/gui/gui_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"

namespace platform {

namespace {

constexpr const char* kRequest = "raise\n";
// How long a second start looks for a socket that is not there.
constexpr int kNotListeningMs = 1000;

// The socket's path: the runtime folder (else /tmp) and a name made from
// the data folder's real path, short enough for a socket address.
std::string socketPath(const std::string& dataFolder) {
  std::string folder = dataFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  char real[PATH_MAX];
  if (::realpath(folder.c_str(), real)) folder = real;
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : folder) {
    h ^= c;
    h *= 1099511628211ull;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && *runtime ? runtime : "/tmp";
  struct stat st {};
  if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) base = "/tmp";
  char name[64];
  std::snprintf(name, sizeof name, "/corvalen3-%016llx.sock", static_cast<unsigned long long>(h));
  return base + name;
}

bool addressOf(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

// Waits until fd is ready for events, at most ms milliseconds.
bool waitFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, ms);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & events);
}

// Writes all of bytes to a socket whose peer may have gone: no SIGPIPE,
// false when they did not all go.
bool sendAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct Server {
  int Fd = -1;
  int Wake[2] = {-1, -1};  // a byte on it ends the answering thread
  std::string Path;
  std::thread Thread;
  // A process that ends without StopRaiseRequests ends the thread too.
  ~Server() {
    if (!Thread.joinable()) return;
    const char byte = 1;
    (void)!::write(Wake[1], &byte, 1);
    Thread.join();
  }
};
Server server;
std::atomic<int> answered{0};

std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}
std::function<void(bool)>& hook() {
  static std::function<void(bool)> h;
  return h;
}

void bringForward() {
  TForm* form = Application().MainForm();
  QWidget* w = form ? form->Widget() : nullptr;
  if (!w) return;
  if (w->isMinimized())
    w->showNormal();
  else
    w->show();
  w->raise();
  w->activateWindow();
  QApplication::alert(w);
}

// On the main thread, once it is free.
void carryOut(bool delivered) {
  if (delivered) bringForward();
  std::function<void(bool)> h;
  {
    std::lock_guard<std::mutex> g(hookMutex());
    h = hook();
  }
  if (h) h(delivered);
}

// One request, on the answering thread: the answer first, so that the
// asker knows at once that this copy runs; the window after it, when the
// main thread gets to it, and only while the asker still waited.
void answer(int listener, int wake) {
  const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  char request[16] = {};
  ssize_t n = 0;
  // The request comes with the connection; the end of the thread does not
  // wait for one that does not.
  pollfd p[2] = {{client, POLLIN, 0}, {wake, POLLIN, 0}};
  int r;
  do {
    r = ::poll(p, 2, 1000);
  } while (r < 0 && errno == EINTR);
  if (r > 0 && (p[0].revents & POLLIN) && !(p[1].revents & POLLIN)) {
    do {
      n = ::recv(client, request, sizeof request - 1, 0);
    } while (n < 0 && errno == EINTR);
  }
  if (n > 0 && std::strncmp(request, kRequest, std::strlen(kRequest)) == 0 && Application().Ending()) {
    // This copy is on its way out: the asker waits for the folder.
    const char reply[] = "ending\n";
    (void)sendAll(client, reply, sizeof reply - 1);
  } else if (n > 0 && std::strncmp(request, kRequest, std::strlen(kRequest)) == 0) {
    const char reply[] = "forward\n";
    const bool delivered = sendAll(client, reply, sizeof reply - 1);
    if (delivered) ++answered;
    Application().QueueCall([delivered] { carryOut(delivered); });
  }
  ::close(client);
}

void serve(int listener, int wake) {
  for (;;) {
    pollfd p[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
    const int r = ::poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (p[1].revents & (POLLIN | POLLHUP | POLLERR))) return;
    if (p[0].revents & POLLIN) answer(listener, wake);
  }
}

}  // namespace

void SetRaiseRequestHook(std::function<void(bool answered)> h) {
  std::lock_guard<std::mutex> g(hookMutex());
  hook() = std::move(h);
}

bool ListenForRaiseRequests(const std::string& dataFolder) {
  StopRaiseRequests();
  const std::string path = socketPath(dataFolder);
  sockaddr_un address;
  if (!addressOf(path, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A socket left by a copy that ended: it holds the folder no longer.
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  if (::pipe2(server.Wake, O_CLOEXEC) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  server.Fd = fd;
  server.Path = path;
  server.Thread = std::thread(serve, fd, server.Wake[0]);
  return true;
}

void StopRaiseRequests() {
  if (server.Thread.joinable()) {
    const char byte = 1;
    (void)!::write(server.Wake[1], &byte, 1);
    server.Thread.join();
  }
  for (int& end : server.Wake) {
    if (end >= 0) ::close(end);
    end = -1;
  }
  if (server.Fd >= 0) {
    ::close(server.Fd);
    ::unlink(server.Path.c_str());
  }
  server.Fd = -1;
  server.Path.clear();
}

TRaiseAnswer AskRunningCopyToRaise(const std::string& dataFolder, int timeoutMs, int64_t* pid) {
  if (pid) *pid = 0;
  sockaddr_un address;
  if (!addressOf(socketPath(dataFolder), address)) return TRaiseAnswer::NotListening;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  auto left = [&deadline] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
  };
  bool reached = false;  // a socket of a running copy took a request (or was full)
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return reached ? TRaiseAnswer::NoAnswer : TRaiseAnswer::NotListening;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      reached = true;
      ucred peer{};
      socklen_t size = sizeof peer;
      if (pid && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0)
        *pid = peer.pid;
      if (sendAll(fd, kRequest, std::strlen(kRequest)) && waitFor(fd, POLLIN, std::max(0, left()))) {
        char reply[16] = {};
        ssize_t n;
        do {
          n = ::recv(fd, reply, sizeof reply - 1, 0);
        } while (n < 0 && errno == EINTR);
        if (n > 0 && std::strncmp(reply, "forward", 7) == 0) {
          ::close(fd);
          return TRaiseAnswer::Forward;
        }
        if (n > 0 && std::strncmp(reply, "ending", 6) == 0) {
          ::close(fd);
          return TRaiseAnswer::Ending;
        }
        // Closed without an answer: asked again.
      }
    } else if (errno == EAGAIN) {
      reached = true;  // its queue of requests is full
    } else if (reached) {
      // It took a request before and takes none now: its copy stopped
      // listening, as it does last before it frees the folder.
      ::close(fd);
      return TRaiseAnswer::NotListening;
    }
    ::close(fd);
    const int rest = left();
    if (rest <= 0) break;
    // No socket at all: a copy that has just taken the folder makes its own
    // at once; one that has none by now has none to make (it runs on
    // another computer, or could not make it).
    if (!reached && timeoutMs - rest >= kNotListeningMs) break;
    ::usleep(static_cast<useconds_t>(std::min(rest, 100)) * 1000);
  }
  return reached ? TRaiseAnswer::NoAnswer : TRaiseAnswer::NotListening;
}

bool AskToRaiseRunningCopy(const std::string& dataFolder, int timeoutMs) {
  return AskRunningCopyToRaise(dataFolder, timeoutMs) == TRaiseAnswer::Forward;
}

int RaiseRequestsAnswered() { return answered.load(); }

}  // namespace platform
