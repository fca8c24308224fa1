#include "platform/AtomicWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/PathName.h"

namespace trawler {

namespace {

constexpr int kMaxLinks = 40;

std::string TemporaryPrefix(const std::string& name) { return "." + name + ".tmp."; }

// ".<name>.tmp.<pid>.XXXXXX" of a process that is gone. A name of our own
// pid is stale too: this process writes one file at a time and removes its
// temporary when a write fails, so such a file was left by an earlier
// process that had the same number.
bool IsStaleTemporary(std::string_view entry, const std::string& prefix) {
  if (entry.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = entry.substr(prefix.size());
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9 || rest.size() != digits + 7 || rest[digits] != '.') return false;
  const pid_t pid = static_cast<pid_t>(std::atol(std::string(rest.substr(0, digits)).c_str()));
  if (pid == ::getpid()) return true;
  return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

void RemoveStaleTemporaries(const std::string& dir, const std::string& name) {
  const int saved = errno;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = TemporaryPrefix(name);
  while (const dirent* e = ::readdir(d)) {
    if (!IsStaleTemporary(e->d_name, prefix)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
  errno = saved;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ResolveFileLinks(const std::string& path, std::string& target) {
  target = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[4096];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
    if (n < 0) return false;
    if (static_cast<size_t>(n) == sizeof link) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string_view to(link, static_cast<size_t>(n));
    target = !to.empty() && to[0] == '/' ? std::string(to) : DirectoryOf(target) + "/" + std::string(to);
  }
  errno = ELOOP;
  return false;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  std::string target;
  if (!ResolveFileLinks(path, target)) return false;
  struct stat old {};
  mode_t mode;
  if (::stat(target.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) {
      errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
      return false;
    }
    // Read-only is the owner's missing write bit, as the attribute word
    // reads it, also for root, whom access() would let write anything.
    if ((old.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0) {
      errno = EACCES;
      return false;
    }
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  const std::string dir = DirectoryOf(target);
  const std::string name = FileNameOf(target);
  RemoveStaleTemporaries(dir, name);
  std::string temp = dir + "/" + TemporaryPrefix(name) + std::to_string(::getpid()) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = error;
    return false;
  }
  // The rename itself reaches the disk with the folder.
  if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace trawler
