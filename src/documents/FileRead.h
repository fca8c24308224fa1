#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace trawler::documents {

// Reads of a document by offset: the descriptor's own offset is never moved,
// since the caller keeps the descriptor and may share it.

// Up to `size` bytes at `offset` in one read (fewer only at the end or when
// the kernel gives fewer); -1 with errno on an error. Retries on EINTR.
ssize_t ReadSomeAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);

// Exactly `size` bytes at `offset`; false on an error or before they all came.
bool ReadAllAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);

}  // namespace trawler::documents
