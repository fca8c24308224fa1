#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace trawler {

// Sleeping on a 32-bit word of this process until another thread changes it.
// A futex only wakes: it carries no data and orders nothing beyond the word,
// so a woken thread reads whatever the word stands for under its own lock.

// Sleeps while word holds expected, for at most timeout. Returns when woken,
// at once when the word holds another value, at the timeout, or for no
// reason at all (a signal): the caller looks at the word again.
void FutexWait(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout);

// Wakes every thread sleeping on word; call it after changing the word.
void FutexWakeAll(std::atomic<uint32_t>& word);

}  // namespace trawler
