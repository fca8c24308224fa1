#include "platform/LocalSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trawler {

namespace {

bool AddressOf(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Whether the process at the other end of socket runs as this user (for a
// connection made to a listener: as whoever began listening); pid, when
// given, gets that process.
bool PeerIsThisUser(int socket, pid_t* pid = nullptr) {
  ucred peer{};
  socklen_t size = sizeof peer;
  const bool same =
      getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer && peer.uid == geteuid();
  if (pid) *pid = same ? peer.pid : 0;
  return same;
}

}  // namespace

TLocalListener::~TLocalListener() { Close(); }

bool TLocalListener::Listen(const std::string& path) {
  Close();
  sockaddr_un address;
  if (!AddressOf(path, address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Only a socket is replaced: one left by a listener that ended.
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
  // Mode 0600 from the start would need the process's umask, which other
  // threads share; the file is made in a folder of this user's alone anyway.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, 64) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  FFd = fd;
  FPath = path;
  return true;
}

void TLocalListener::Close() {
  if (FFd < 0) return;
  close(FFd);
  FFd = -1;
  unlink(FPath.c_str());
}

int TLocalListener::Accept() {
  while (FFd >= 0) {
    const int fd = accept4(FFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return -1;
    }
    if (PeerIsThisUser(fd)) return fd;
    close(fd);
  }
  return -1;
}

int ConnectLocal(const std::string& path, pid_t* peer) {
  if (peer) *peer = 0;
  sockaddr_un address;
  if (!AddressOf(path, address)) return -1;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A local connection is made at once or not at all (EAGAIN: the listener's
  // queue is full, it is not taking connections).
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !PeerIsThisUser(fd, peer)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendNow(int socket, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = send(socket, text.data() + done, text.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveUntilClosed(int socket, std::string& text, std::size_t limit,
                        std::chrono::steady_clock::time_point deadline) {
  text.clear();
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n > 0) {
      if (text.size() + static_cast<size_t>(n) > limit) return false;
      text.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{socket, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
}

}  // namespace trawler
