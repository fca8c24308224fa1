#include "platform/ContentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace trawler {

TContentFile::~TContentFile() { Close(); }

void TContentFile::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

bool TContentFile::Open(const std::string& path) { return OpenAt(AT_FDCWD, path.c_str(), false); }

bool TContentFile::OpenAt(int dirFd, const char* name, bool knownRegular) {
  Close();
  FError = 0;
  FOffset = 0;
  // O_NONBLOCK: a FIFO put where a file was listed must not hang the search.
  constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  FFd = ::openat(dirFd, name, flags | O_NOATIME);
  // Only the owner (or a process allowed to change any file's times) may ask
  // for O_NOATIME; anyone else reads the file as any reader would.
  if (FFd < 0 && errno == EPERM) FFd = ::openat(dirFd, name, flags);
  if (FFd < 0) {
    FError = errno;
    return false;
  }
  if (knownRegular) return true;
  struct stat st {};
  if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
    FError = S_ISREG(st.st_mode) ? errno : ENODEV;
    Close();
    return false;
  }
  return true;
}

ssize_t TContentFile::Read(void* buffer, size_t n, int64_t expectedSize) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n && (expectedSize < 0 || FOffset + static_cast<int64_t>(done) < expectedSize || done == 0)) {
    const ssize_t r = ::read(FFd, out + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      FError = errno;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  FOffset += static_cast<int64_t>(done);
  return static_cast<ssize_t>(done);
}

void TContentFile::AdviseSequential() {
  if (FFd >= 0) ::posix_fadvise(FFd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace trawler
