#include "walker/DeferredClose.h"

#include <chrono>

namespace trawler {

namespace {

// Handed over this many at a time.
constexpr size_t kBatch = 64;
// How often the closing thread looks for descriptors handed over.
constexpr auto kLookEvery = std::chrono::milliseconds(1);
// Open descriptors count against the process's limit until they are closed:
// past this many waiting, the owning thread closes its batch itself.
constexpr size_t kMaxPending = 2048;

void CloseAll(const std::vector<int>& fds) {
  for (int fd : fds) CloseDescriptorNow(fd);
}

}  // namespace

TDeferredCloses::TDeferredCloses() : FSlot(&tDirectoryCloser), FPrevious(tDirectoryCloser) {
  FBatch.reserve(kBatch);
  FThread = std::thread([this] { Run(); });
  tDirectoryCloser = this;
}

TDeferredCloses::~TDeferredCloses() {
  // Also when another thread ends it: the one that made it closes at once again.
  if (*FSlot == this) *FSlot = FPrevious;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FPending.insert(FPending.end(), FBatch.begin(), FBatch.end());
    FQuit = true;
  }
  FBatch.clear();
  FReady.notify_one();
  FThread.join();
}

void TDeferredCloses::Close(int fd) {
  FBatch.push_back(fd);
  if (FBatch.size() >= kBatch) Hand();
}

void TDeferredCloses::Hand() {
  bool handed = false;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FPending.size() < kMaxPending) {
      FPending.insert(FPending.end(), FBatch.begin(), FBatch.end());
      handed = true;
    }
  }
  if (!handed) CloseAll(FBatch);
  FBatch.clear();
}

void TDeferredCloses::Run() {
  // Looks for work every millisecond rather than being woken for it: waking
  // a sleeping thread costs the waker (here the walk) more than the closes.
  std::vector<int> closing;
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    closing.swap(FPending);
    const bool quit = FQuit;
    lock.unlock();
    CloseAll(closing);
    closing.clear();
    lock.lock();
    if (quit && FPending.empty()) return;
    if (FPending.empty()) FReady.wait_for(lock, kLookEvery, [this] { return FQuit; });
  }
}

}  // namespace trawler
