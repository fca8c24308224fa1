#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace trawler {

// A named local (Unix) stream socket between the processes of one user. Both
// ends hold the other to the same user: the listener closes a connection
// whose peer is another user, and a connecting process refuses a socket file
// that is not a socket of its own user, or whose listener is another user.
// Nothing here ever blocks: a peer that is slow or stopped costs at most the
// caller's deadline.

class TLocalListener {
 public:
  TLocalListener() = default;
  ~TLocalListener();
  TLocalListener(const TLocalListener&) = delete;
  TLocalListener& operator=(const TLocalListener&) = delete;

  // Listens at path (mode 0600), replacing whatever socket file a listener
  // that ended left there; false with errno (ENAMETOOLONG: longer than a
  // socket's address holds).
  bool Listen(const std::string& path);
  // Stops listening and removes the socket file.
  void Close();
  // The descriptor to wait on; -1 when not listening.
  int Fd() const { return FFd; }
  // A waiting connection of this user (non-blocking, closed by the caller);
  // -1 when none is waiting. Connections of other users are closed unread.
  int Accept();

 private:
  int FFd = -1;
  std::string FPath;
};

// Connects to the listener at path without waiting: the connection
// (non-blocking, closed by the caller), or -1 when there is none, or the file
// or its listener belongs to another user. peer, when given, gets the
// listening process (0 when it cannot be told).
int ConnectLocal(const std::string& path, pid_t* peer = nullptr);

// Sends all of text at once without waiting (and never raising SIGPIPE):
// false when the peer is gone or its buffer has no room for all of it.
bool SendNow(int socket, const std::string& text);

// Reads until the peer closes its end, at most limit bytes, waiting no longer
// than deadline: false when the deadline passed, the read failed or more
// came than limit.
bool ReceiveUntilClosed(int socket, std::string& text, std::size_t limit,
                        std::chrono::steady_clock::time_point deadline);

}  // namespace trawler
