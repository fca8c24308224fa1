/*
 * Puts threads to sleep on an atomic word and wakes them through the raw futex system call, using
 * the private operations, which work only between threads of one process.
 */
#include "platform/Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace trawler {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

void FutexWait(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout) {
  if (timeout.count() <= 0) return;
  const auto left = timeout.count();
  // FUTEX_WAIT takes a relative timeout, with the nanoseconds below one second: 1.5 s becomes 1
  // and 500000000.
  struct timespec relative {
    static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)
  };
  ::syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &relative, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace trawler
