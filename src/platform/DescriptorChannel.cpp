/*
 * Moves messages of a length both ends must agree on over a stream socket, with a descriptor
 * attached as SCM_RIGHTS control data when wanted. Receiving repeats three steps until the size is
 * reached: poll until readable or past the deadline, read without blocking, and sort out the
 * descriptors that came along. Bytes taken before a timeout or failure are gone from the socket,
 * so the next receive does not start at a message boundary.
 */
#include "platform/DescriptorChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trawler {

namespace {

// Room for a few descriptors, so that a peer that sends more than one never
// leaves the extra ones open in this process.
constexpr std::size_t kMaxDescriptors = 4;

// Keeps the first descriptor and closes the rest, across several reads too, because *fd stays set
// once filled.
void TakeDescriptors(msghdr& message, int* fd) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts the header as well; what remains is the descriptors, so 8 bytes of 4-byte
    // ints are two.
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received = -1;
      std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      if (fd && *fd < 0)
        *fd = received;
      else
        ::close(received);
    }
  }
}

// Waits for the socket to become readable; false when the deadline passed.
bool WaitReadable(int socket, const std::chrono::steady_clock::time_point* deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      // Rounded up, so that a last fraction of a millisecond is still waited for rather than taken
      // as passed.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // Capped to fit poll's int; when a capped wait runs out, the loop works out the remaining
      // time again.
      timeout = left.count() > 1000000 ? 1000000 : static_cast<int>(left.count());
    }
    pollfd p{socket, POLLIN, 0};
    const int n = ::poll(&p, 1, timeout);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // let the read report the error
  }
}

TReceiveResult Receive(int socket, void* data, std::size_t size, const std::chrono::steady_clock::time_point* deadline,
                       int* fd) {
  if (fd) *fd = -1;
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    if (!WaitReadable(socket, deadline)) return TReceiveResult::TimedOut;
    iovec io{bytes + done, size - done};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_DONTWAIT returns to the deadline check if the socket has nothing after all, and
    // MSG_CMSG_CLOEXEC keeps received descriptors out of programs started meanwhile.
    const ssize_t n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno == ECONNRESET ? TReceiveResult::Closed : TReceiveResult::Failed;
    }
    TakeDescriptors(message, fd);
    if (n == 0) return TReceiveResult::Closed;
    done += static_cast<std::size_t>(n);
  }
  return TReceiveResult::Ok;
}

}  // namespace

bool SendAll(int socket, const void* data, std::size_t size, int fd) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    iovec io{const_cast<char*>(bytes + done), size - done};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    // Attached again after EINTR, as nothing was sent then. The caller's own fd stays open.
    if (fd >= 0) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&message);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    const ssize_t n = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    fd = -1;  // sent with the first bytes
    done += static_cast<std::size_t>(n);
  }
  return true;
}

TReceiveResult ReceiveExactly(int socket, void* data, std::size_t size, std::chrono::steady_clock::time_point deadline,
                              int* fd) {
  return Receive(socket, data, size, &deadline, fd);
}

TReceiveResult ReceiveExactly(int socket, void* data, std::size_t size, int* fd) {
  return Receive(socket, data, size, nullptr, fd);
}

}  // namespace trawler
