#include "platform/Futex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace trawler {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How long a wait on word (holding expected or not) takes, up to timeout.
milliseconds Waited(const std::atomic<uint32_t>& word, uint32_t expected, milliseconds timeout) {
  const auto start = steady_clock::now();
  FutexWait(word, expected, timeout);
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

TEST(FutexTest, AWaitEndsAtItsTimeOutAtOnceOnAnotherValueAndWhenWoken) {
  std::atomic<uint32_t> word{7};
  EXPECT_GE(Waited(word, 7, milliseconds(30)).count(), 25);
  EXPECT_LT(Waited(word, 8, milliseconds(5000)).count(), 1000);
  EXPECT_LT(Waited(word, 7, milliseconds(0)).count(), 1000);

  // Changed and woken from another thread long before the time-out.
  std::thread waker([&] {
    std::this_thread::sleep_for(milliseconds(20));
    word.store(8);
    FutexWakeAll(word);
  });
  milliseconds waited{0};
  while (word.load() == 7) waited += Waited(word, 7, milliseconds(20000));
  waker.join();
  EXPECT_LT(waited.count(), 10000);
}

}  // namespace
}  // namespace trawler
