#pragma once

#include <cstddef>
#include <new>

namespace trawler {

// Memory for large arrays that grow while they are filled (the result rows
// of a search: some 100 bytes per row, tens of megabytes for a large tree).
// A block of at least kLargeBlockBytes is mapped on its own and asks for huge
// pages, so that filling it costs one page fault per 2 MiB rather than one
// per 4 KiB; smaller blocks come from the ordinary heap. Where the kernel
// gives no huge pages the block is ordinary memory.
inline constexpr size_t kLargeBlockBytes = size_t{2} << 20;
void* AllocateLargeBlock(size_t bytes);
// `bytes` as it was asked for.
void FreeLargeBlock(void* block, size_t bytes) noexcept;

// A standard allocator over those blocks.
template <typename T>
struct TLargeBlockAllocator {
  using value_type = T;
  TLargeBlockAllocator() = default;
  template <typename U>
  TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept {}
  T* allocate(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLargeBlock(count * sizeof(T)));
  }
  void deallocate(T* block, size_t count) noexcept { FreeLargeBlock(block, count * sizeof(T)); }
  template <typename U>
  friend bool operator==(const TLargeBlockAllocator&, const TLargeBlockAllocator<U>&) noexcept {
    return true;
  }
};

}  // namespace trawler
