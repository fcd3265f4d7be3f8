#include "platform/gui/gui_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_controls.h"

namespace platform {

namespace {

constexpr const char* kRequest = "raise\n";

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

struct Server {
  int Fd = -1;
  std::string Path;
  QSocketNotifier* Notifier = nullptr;
  int Answered = 0;
};
Server server;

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

void answer() {
  const int client = ::accept4(server.Fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  char request[16] = {};
  ssize_t n = 0;
  if (waitFor(client, POLLIN, 500)) n = ::read(client, request, sizeof request - 1);
  if (n > 0 && std::strncmp(request, kRequest, std::strlen(kRequest)) == 0) {
    bringForward();
    ++server.Answered;
    const char reply[] = "forward\n";
    (void)!::write(client, reply, sizeof reply - 1);
  }
  ::close(client);
}

}  // namespace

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
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return false;
  }
  server.Fd = fd;
  server.Path = path;
  if (QCoreApplication::instance()) {
    server.Notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(server.Notifier, &QSocketNotifier::activated, [] { answer(); });
  }
  return true;
}

void StopRaiseRequests() {
  delete server.Notifier;
  server.Notifier = nullptr;
  if (server.Fd >= 0) {
    ::close(server.Fd);
    ::unlink(server.Path.c_str());
  }
  server.Fd = -1;
  server.Path.clear();
}

bool AskToRaiseRunningCopy(const std::string& dataFolder, int timeoutMs) {
  sockaddr_un address;
  if (!addressOf(socketPath(dataFolder), address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::write(fd, kRequest, std::strlen(kRequest)) == ssize_t(std::strlen(kRequest)) &&
      waitFor(fd, POLLIN, timeoutMs)) {
    char reply[16] = {};
    answered = ::read(fd, reply, sizeof reply - 1) > 0 && std::strncmp(reply, "forward", 7) == 0;
  }
  ::close(fd);
  return answered;
}

int RaiseRequestsAnswered() { return server.Answered; }

}  // namespace platform
