#pragma once

#include <chrono>
#include <cstddef>

namespace trawler {

// Messages over a connected stream socket (one end of a socket pair), with an
// open descriptor passed alongside when asked. These calls never raise
// SIGPIPE: a peer that is gone is a failed send. Uses only POSIX, so that a
// helper program can link it without the rest of the platform layer.

// Sends all `size` bytes (at least one); with `fd` >= 0, the descriptor travels with the
// first byte (the receiver gets its own copy of it).
bool SendAll(int socket, const void* data, std::size_t size, int fd = -1);

enum class TReceiveResult { Ok, Closed, TimedOut, Failed };

// Receives exactly `size` bytes, waiting at most until `deadline`. Closed: the
// peer closed its end (or died) before all bytes came. A descriptor that
// arrives with the bytes goes to `*fd` when `fd` is given (-1 when none came)
// and is closed otherwise.
TReceiveResult ReceiveExactly(int socket, void* data, std::size_t size, std::chrono::steady_clock::time_point deadline,
                              int* fd = nullptr);
// The same without a deadline.
TReceiveResult ReceiveExactly(int socket, void* data, std::size_t size, int* fd = nullptr);

}  // namespace trawler
