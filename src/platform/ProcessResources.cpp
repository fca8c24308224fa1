#include "platform/ProcessResources.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace trawler {

size_t DescriptorHardLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max == RLIM_INFINITY) return 0;
  return static_cast<size_t>(limit.rlim_max);
}

void ReserveDescriptors(size_t count) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2) return;
  const size_t top = std::min<size_t>(count, limit.rlim_cur == RLIM_INFINITY ? count : limit.rlim_cur - 1);
  const int base = ::open("/", O_PATH | O_CLOEXEC);
  if (base < 0) return;
  // The lowest free descriptor at or above top: the table then holds top.
  const int high = static_cast<int>(top) > base ? ::fcntl(base, F_DUPFD_CLOEXEC, static_cast<int>(top)) : -1;
  if (high >= 0) ::close(high);
  ::close(base);
}

void ReturnFreeMemory() { ::malloc_trim(0); }

void PreferHugePages(void* data, size_t bytes) {
  // The size the kernel maps a huge page of anonymous memory with (0: none).
  static const uintptr_t hugePage = [] {
    uintptr_t size = 0;
    const int fd = open("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return size;
    char text[32] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got > 0) size = std::strtoull(text, nullptr, 10);
    // Only a power of two can align an address.
    return (size & (size - 1)) == 0 ? size : 0;
  }();
  if (hugePage == 0) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(hugePage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

long ThreadBlocksRead() {
  struct rusage usage {};
  if (::getrusage(RUSAGE_THREAD, &usage) != 0) return -1;
  return usage.ru_inblock;
}

}  // namespace trawler
