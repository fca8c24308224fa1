#pragma once

#include <string>

namespace trawler {

// An exclusive lock on a file (flock), held while the object lives and let go
// by the kernel when the process ends however it ends, so a crash never
// leaves a stale lock behind.
class TFileLock {
 public:
  TFileLock() = default;
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Takes the lock on the file at path (created, mode 0600, when missing)
  // without waiting: false with errno EWOULDBLOCK when another holds it, or
  // the errno of a failed open.
  bool TryLock(const std::string& path);
  bool Held() const { return FFd >= 0; }

 private:
  int FFd = -1;
};

// Whether some process holds the lock of TFileLock on the file at path now
// (false when there is no such file).
bool IsFileLocked(const std::string& path);

}  // namespace trawler
