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

// A descriptor to wait on: for something to read, or (Priority) for an
// exceptional condition only, as the mount table reports its changes.
struct TWaited {
  int Fd = -1;
  bool Priority = false;
};

// Waits until one of fds is ready, for at most timeoutMs (-1: no limit);
// ready[i] says whether fds[i] is. False when the wait failed (an interrupt
// counts as a wake with nothing ready).
bool WaitReadable(std::span<const TWaited> fds, int timeoutMs, std::span<bool> ready);

// The mount table of this process as a descriptor that a Priority wait wakes
// on once for each mount or unmount anywhere in it.
class TMountChanges {
 public:
  TMountChanges();
  ~TMountChanges();
  TMountChanges(const TMountChanges&) = delete;
  TMountChanges& operator=(const TMountChanges&) = delete;
  int Fd() const { return FFd; }

 private:
  int FFd = -1;
};

}  // namespace trawler
