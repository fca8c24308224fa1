/*
 * Takes and tests a flock lock that lasts as long as its descriptor: TryLock keeps that in FFd and
 * the destructor closes it, while IsFileLocked probes through a brief descriptor of its own.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace trawler {

TFileLock::~TFileLock() {
  if (FFd >= 0) close(FFd);
}

bool TFileLock::TryLock(const std::string& path) {
  if (FFd >= 0) return true;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close may overwrite errno, which tells the caller why the lock was refused.
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  FFd = fd;
  return true;
}

bool IsFileLocked(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A shared lock is refused exactly while the exclusive one is held.
  const bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return locked;
}

}  // namespace trawler
