#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace trawler {

// A helper program that this process talks to over a socket pair: the
// helper's descriptor 3 is its end, its standard input, output and error are
// /dev/null, and it inherits no other descriptor of ours that is close-on-exec.
// The helper ends when its end of the socket closes; Stop() does not wait for
// that but kills it, so a helper that hangs never holds the caller.
class THelperProcess {
 public:
  THelperProcess() = default;
  ~THelperProcess();
  THelperProcess(const THelperProcess&) = delete;
  THelperProcess& operator=(const THelperProcess&) = delete;

  // Starts `path` with `args` (argv[1]...); false when it cannot be started.
  // A helper still running is stopped first.
  bool Start(const std::string& path, const std::vector<std::string>& args);
  bool Running() const { return FPid > 0; }
  // This process's end of the socket pair (-1 while no helper runs).
  int Socket() const { return FSocket; }
  // Kills the helper (SIGKILL), reaps it and closes the socket.
  void Stop();

 private:
  pid_t FPid = -1;
  int FSocket = -1;
};

}  // namespace trawler
