#include "platform/FileOps.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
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

std::optional<std::string> ReadFileStartKeepingAccessTime(const std::string& path, size_t limit) {
  if (path.empty()) return std::nullopt;
  // Without O_NOATIME the read would set the access time; a reader that may
  // not ask for it reads nothing rather than change it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> data;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const size_t want = std::min(limit, static_cast<size_t>(std::max<off_t>(st.st_size, 0)));
    data.emplace(want, '\0');
    size_t got = 0;
    while (got < want) {
      const ssize_t n = ::read(fd, data->data() + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        data.reset();
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (data) data->resize(got);
  }
  ::close(fd);
  return data;
}

TListedFileDeleter::~TListedFileDeleter() { CloseFrom(0); }

void TListedFileDeleter::CloseFrom(size_t depth) {
  while (FFds.size() > depth) {
    ::close(FFds.back());
    FFds.pop_back();
  }
  FEnds.resize(FFds.empty() ? 0 : FFds.size() - 1);
}

int TListedFileDeleter::OpenFolder(const std::string& folder) {
  const bool absolute = !folder.empty() && folder[0] == '/';
  if (FHaveFolder && folder == FFolder) return FFolderErrno == 0 ? FFds.back() : -1;
  // Keep the descriptors of the leading components this folder shares with
  // the last one (when both start from the same place).
  size_t keep = 0;
  if (FHaveFolder && !FFds.empty() && absolute == (!FFolder.empty() && FFolder[0] == '/')) {
    keep = 1;
    while (keep - 1 < FEnds.size()) {
      const size_t end = FEnds[keep - 1];
      if (end > folder.size() || folder.compare(0, end, FFolder, 0, end) != 0 ||
          (end < folder.size() && folder[end] != '/')) {
        break;
      }
      ++keep;
    }
  }
  CloseFrom(keep);
  FFolder = folder;
  FHaveFolder = true;
  FFolderErrno = 0;
  if (FFds.empty()) {
    const int fd = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      FFolderErrno = errno;
      return -1;
    }
    FFds.push_back(fd);
  }
  size_t start = FEnds.empty() ? 0 : FEnds.back();
  while (start < folder.size()) {
    while (start < folder.size() && folder[start] == '/') ++start;
    if (start == folder.size()) break;
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    const std::string component = folder.substr(start, end - start);
    const int fd = ::openat(FFds.back(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      FFolderErrno = errno;
      return -1;
    }
    FFds.push_back(fd);
    FEnds.push_back(end);
    start = end;
  }
  return FFds.back();
}

TDeleteOutcome TListedFileDeleter::Delete(const std::string& path, TFileIdentity identity) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return TDeleteOutcome::Kept;
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  const int dir = OpenFolder(folder);
  if (dir < 0) {
    // A folder that has vanished took the file with it; a link or a file in
    // its place leads somewhere else.
    return FFolderErrno == ENOENT ? TDeleteOutcome::Gone : TDeleteOutcome::Kept;
  }
  if (identity.Known()) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? TDeleteOutcome::Gone : TDeleteOutcome::Kept;
    }
    if (S_ISDIR(st.st_mode)) return TDeleteOutcome::Gone;
    if (st.st_dev != identity.Device || st.st_ino != identity.Inode) return TDeleteOutcome::Kept;
  }
  // unlink never removes a directory: it fails with EISDIR.
  if (::unlinkat(dir, name.c_str(), 0) == 0) return TDeleteOutcome::Deleted;
  return errno == ENOENT || errno == EISDIR ? TDeleteOutcome::Gone : TDeleteOutcome::Kept;
}

int RenameNoReplace(const std::string& folder, const std::string& name, const std::string& newName) {
  if (name.empty() || newName.empty()) return EINVAL;
  const int dir = ::open(folder.empty() ? "/" : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  int error = 0;
  if (::renameat2(dir, name.c_str(), dir, newName.c_str(), RENAME_NOREPLACE) != 0) {
    error = errno;
    // File systems without the flag answer EINVAL; old kernels ENOSYS. A new
    // link fails when the name is taken, so the fallback never replaces
    // either; the old name goes only once the new one is in place.
    if (error == EINVAL || error == ENOSYS) {
      if (::linkat(dir, name.c_str(), dir, newName.c_str(), 0) != 0) {
        error = errno;
      } else if (::unlinkat(dir, name.c_str(), 0) != 0) {
        error = errno;
        ::unlinkat(dir, newName.c_str(), 0);
      } else {
        error = 0;
      }
    }
  }
  ::close(dir);
  return error;
}

std::string RealFolderPath(const std::string& path) {
  if (path.empty()) return std::string();
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::string();
  std::string result(resolved);
  std::free(resolved);
  struct stat st;
  if (::stat(result.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  return result;
}

bool ShellOpen(const std::string& path) { return ShellExecute(path, std::string(), std::string()); }

bool ShellExecute(const std::string& path, const std::string& params, const std::string& dir,
                  std::chrono::milliseconds patience) {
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
  const auto deadline = std::chrono::steady_clock::now() + patience;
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
