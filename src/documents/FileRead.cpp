/*
 * Positioned reads on pread, the exact read looping over the partial one.
 */
#include "documents/FileRead.h"

#include <cerrno>
#include <unistd.h>

namespace trawler::documents {

ssize_t ReadSomeAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  ssize_t n;
  do {
    n = pread(fd, buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

bool ReadAllAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (size) {
    const ssize_t n = ReadSomeAt(fd, p, size, offset);
    // Zero is the end of the file, so a short file fails like an error, with the buffer perhaps
    // partly filled.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace trawler::documents
