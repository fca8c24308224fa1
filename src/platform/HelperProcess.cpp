/*
 * Spawns a helper program joined to this process by a socket pair, and ends it. Start() records
 * the pid and the socket only once the spawn has succeeded, so a failed start leaves the object as
 * Stop() left it. Stop() does nothing when no helper runs, which lets Start() and the destructor
 * call it unconditionally.
 */
#include "platform/HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace trawler {

namespace {

constexpr int kHelperSocket = 3;

}  // namespace

THelperProcess::~THelperProcess() { Stop(); }

bool THelperProcess::Start(const std::string& path, const std::vector<std::string>& args) {
  Stop();
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  // dup2 onto descriptor 3 clears close-on-exec, except when the end already
  // is descriptor 3: then move it out of the way first.
  int child = pair[1];
  // Descriptors 0 to 2 must be avoided too, since the opens of /dev/null below replace them before
  // the dup2 runs.
  if (child <= kHelperSocket) {
    child = ::fcntl(pair[1], F_DUPFD_CLOEXEC, kHelperSocket + 1);
    ::close(pair[1]);
    if (child < 0) {
      ::close(pair[0]);
      return false;
    }
  }

  std::vector<std::string> argStrings{path};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argStrings, which must not change until the spawn returns.
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, child, kHelperSocket);
  // The helper gets the default signal dispositions and an empty mask, whatever
  // the calling thread blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(child);
  // posix_spawn returns the error number itself. The child's end is closed by now either way; if
  // it stayed open here, a read on our end would not see end of file when the helper goes.
  if (spawned != 0) {
    ::close(pair[0]);
    return false;
  }
  FPid = pid;
  FSocket = pair[0];
  return true;
}

void THelperProcess::Stop() {
  if (FSocket >= 0) {
    ::close(FSocket);
    FSocket = -1;
  }
  if (FPid > 0) {
    ::kill(FPid, SIGKILL);
    int status = 0;
    // Until it is reaped the pid cannot be reused, so FPid is cleared only afterwards; a signal
    // merely restarts the wait.
    while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
  }
}

}  // namespace trawler
