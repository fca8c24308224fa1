#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/DirectoryClose.h"

namespace trawler {

// While one lives on a thread, the directory descriptors that thread lets go
// (CloseDirectoryFd) are closed on a thread of its own. A close costs the
// closing thread some microseconds, more while other threads of the process
// open files, and a walk whose directories are read ahead would otherwise
// spend that on every directory it leaves. Whatever is still open when it
// goes is closed then.
class TDeferredCloses final : public IDirectoryCloser {
 public:
  TDeferredCloses();
  ~TDeferredCloses() override;
  TDeferredCloses(const TDeferredCloses&) = delete;
  TDeferredCloses& operator=(const TDeferredCloses&) = delete;

  // Closes fd now or soon.
  void Close(int fd) override;

 private:
  void Hand();
  void Run();

  // The owning thread's slot, and what it held before.
  IDirectoryCloser** FSlot;
  IDirectoryCloser* FPrevious;
  // Filled by the owning thread alone, handed over in batches.
  std::vector<int> FBatch;
  std::mutex FMutex;
  std::condition_variable FReady;
  std::vector<int> FPending;
  bool FQuit = false;
  std::thread FThread;
};

}  // namespace trawler
