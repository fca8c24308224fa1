#include "platform/LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>

// Whether a leak checker looks at the process when it ends.
#if defined(__SANITIZE_ADDRESS__)
#define TRAWLER_LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TRAWLER_LEAKS_CHECKED 1
#endif
#endif
#if defined(TRAWLER_LEAKS_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace trawler {

namespace {

size_t Rounded(size_t bytes) { return (bytes + kLargeBlockBytes - 1) & ~(kLargeBlockBytes - 1); }

// The leak checker looks for pointers in the heap and in the program's own
// memory, not in mapped blocks: what a block points to (the texts of rows
// held until the process ends) would be reported as leaked.
void WatchedByLeakChecker(void* block, size_t size, bool watched) {
#if defined(TRAWLER_LEAKS_CHECKED)
  if (watched) {
    __lsan_register_root_region(block, size);
  } else {
    __lsan_unregister_root_region(block, size);
  }
#else
  (void)block;
  (void)size;
  (void)watched;
#endif
}

}  // namespace

void* AllocateLargeBlock(size_t bytes) {
  if (bytes < kLargeBlockBytes) return ::operator new(bytes);
  const size_t size = Rounded(bytes);
  if (size < bytes || size + kLargeBlockBytes < size) throw std::bad_alloc();
  // Huge pages need a block aligned to their size: map one page more and
  // give back what lies before and after the aligned part.
  void* mapped = mmap(nullptr, size + kLargeBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kLargeBlockBytes - 1) & ~(uintptr_t{kLargeBlockBytes} - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = start + size + kLargeBlockBytes;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* block = reinterpret_cast<void*>(aligned);
  // Advice only: without it the block is ordinary pages.
  madvise(block, size, MADV_HUGEPAGE);
  WatchedByLeakChecker(block, size, true);
  return block;
}

void FreeLargeBlock(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < kLargeBlockBytes) {
    ::operator delete(block);
    return;
  }
  WatchedByLeakChecker(block, Rounded(bytes), false);
  munmap(block, Rounded(bytes));
}

}  // namespace trawler
