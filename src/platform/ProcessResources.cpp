/*
 * Puts questions and requests to the kernel and the allocator; the functions share no state, and a
 * failed query comes back as 0, -1 or false.
 */
#include "platform/ProcessResources.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace trawler {

size_t DescriptorHardLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max == RLIM_INFINITY) return 0;
  return static_cast<size_t>(limit.rlim_max);
}

void ReserveDescriptors(size_t count) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2) return;
  // Descriptors count from 0, so the highest one allowed is the soft limit less one: a count of
  // 5000 under a limit of 1024 gives 1023. Asking fcntl for more would fail and grow nothing.
  const size_t top = std::min<size_t>(count, limit.rlim_cur == RLIM_INFINITY ? count : limit.rlim_cur - 1);
  const int base = ::open("/", O_PATH | O_CLOEXEC);
  if (base < 0) return;
  // The lowest free descriptor at or above top: the table then holds top.
  const int high = static_cast<int>(top) > base ? ::fcntl(base, F_DUPFD_CLOEXEC, static_cast<int>(top)) : -1;
  if (high >= 0) ::close(high);
  ::close(base);
}

void ReturnFreeMemory() { ::malloc_trim(0); }

long ThreadBlocksRead() {
  struct rusage usage {};
  if (::getrusage(RUSAGE_THREAD, &usage) != 0) return -1;
  return usage.ru_inblock;
}

bool ProcessStopped(pid_t pid) {
  if (pid <= 0) return false;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  // "pid (name) state ...": the name may hold anything, parentheses too.
  const std::string_view line(text, static_cast<size_t>(n));
  // Searching from the end skips any parenthesis inside the name: in "7 (a) b) T 1" the last one
  // is followed by a space and then the state.
  const size_t close = line.rfind(')');
  if (close == std::string_view::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state == 'T' || state == 't';
}

}  // namespace trawler
