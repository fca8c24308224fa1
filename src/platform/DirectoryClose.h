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

// Closes fd at once, whoever takes over the calling thread's closes.
inline void CloseDescriptorNow(int fd) { ::close(fd); }

// Closes a directory's descriptor through the calling thread's closer, or at
// once when it has none.
inline void CloseDirectoryFd(int fd) {
  if (IDirectoryCloser* closer = tDirectoryCloser) {
    closer->Close(fd);
  } else {
    CloseDescriptorNow(fd);
  }
}

}  // namespace trawler
