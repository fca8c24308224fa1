#pragma once

#include <unistd.h>

namespace trawler {

// Takes over the closing of the directory descriptors a thread lets go.
class IDirectoryCloser {
 public:
  virtual ~IDirectoryCloser() = default;
  virtual void Close(int fd) = 0;
};

// The calling thread's closer; null: descriptors are closed at once.
inline thread_local IDirectoryCloser* tDirectoryCloser = nullptr;

// Closes a directory's descriptor through the calling thread's closer, or at
// once when it has none.
inline void CloseDirectoryFd(int fd) {
  if (IDirectoryCloser* closer = tDirectoryCloser) {
    closer->Close(fd);
  } else {
    ::close(fd);
  }
}

}  // namespace trawler
