#include "platform/FileOps.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace trawler {

bool FileExists(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return unlink(path.c_str()) == 0;
}

bool ShellOpen(const std::string& path) { return ShellExecute(path, std::string(), std::string()); }

bool ShellExecute(const std::string& path, const std::string& params, const std::string& dir) {
  if (path.empty()) return false;
  // The opener takes one argument; extra parameters go after it unchanged,
  // each word its own argument, and no shell ever sees them.
  std::vector<std::string> args{"xdg-open", path};
  size_t start = 0;
  while (start < params.size()) {
    size_t end = params.find(' ', start);
    if (end == std::string::npos) end = params.size();
    if (end > start) args.push_back(params.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;

  // Desktop openers report a failure at once, but without a desktop session
  // some run the opened program in the foreground until it ends. An opener
  // still running after a short while has started something: count that as
  // success and reap it in the background instead of freezing the caller.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::thread([pid] {
    int ignored = 0;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace trawler
