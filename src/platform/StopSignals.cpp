/*
 * Turns two stop signals and changes of the mount table into descriptors that a loop can wait on
 * together. WaitReadable polls them and sets a flag for each. A ready signal descriptor is then
 * emptied with Take, while the mount table is only watched and not read here.
 */
#include "platform/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace trawler {

TStopSignals::TStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Blocked signals stay pending for signalfd to report; unblocked, their default action would end
  // the process first.
  pthread_sigmask(SIG_BLOCK, &set, &FOldMask);
  FFd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

TStopSignals::~TStopSignals() {
  if (FFd >= 0) close(FFd);
  // A signal still pending here is delivered once the old mask lets it through.
  pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
}

int TStopSignals::Take() {
  signalfd_siginfo info{};
  // The descriptor does not block, so with no signal pending the read fails and the result is 0.
  if (FFd < 0 || read(FFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
  return static_cast<int>(info.ssi_signo);
}

bool WaitReadable(std::span<const TWaited> fds, int timeoutMs, std::span<bool> ready) {
  std::vector<pollfd> polled;
  for (const TWaited& waited : fds)
    polled.push_back({waited.Fd, static_cast<short>(waited.Priority ? POLLPRI : POLLIN), 0});
  const int n = poll(polled.data(), polled.size(), timeoutMs);
  for (size_t i = 0; i < ready.size() && i < polled.size(); ++i) {
    // A file of /proc is always readable: for it only the condition counts.
    const short wanted = fds[i].Priority ? (POLLPRI | POLLERR) : (POLLIN | POLLERR | POLLHUP);
    ready[i] = n > 0 && (polled[i].revents & wanted) != 0;
  }
  return n >= 0 || errno == EINTR;
}

TMountChanges::TMountChanges() : FFd(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

TMountChanges::~TMountChanges() {
  if (FFd >= 0) close(FFd);
}

}  // namespace trawler
