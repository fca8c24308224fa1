#pragma once

#include <signal.h>

#include <span>

namespace trawler {

// SIGINT and SIGTERM delivered to a descriptor instead of a handler, so a
// loop that blocks waiting on descriptors wakes for them too. Blocks the two
// signals for the calling thread and the threads it starts afterwards: make
// it before starting any thread. The old signal mask comes back with the
// object's end.
class TStopSignals {
 public:
  TStopSignals();
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  int Fd() const { return FFd; }
  // Takes what is waiting on the descriptor: the signal's number, or 0.
  int Take();

 private:
  int FFd = -1;
  sigset_t FOldMask{};
};

// Waits until one of fds can be read, for at most timeoutMs (-1: no limit);
// ready[i] says whether fds[i] can. False when the wait failed (an interrupt
// counts as a wake with nothing ready).
bool WaitReadable(std::span<const int> fds, int timeoutMs, std::span<bool> ready);

}  // namespace trawler
