#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace trawler {

// While one lives on a thread, the directory descriptors that thread lets go
// (CloseDirectoryFd) are closed on a thread of its own. A close costs the
// closing thread some microseconds, more while other threads of the process
// open files, and a walk whose directories are read ahead would otherwise
// spend that on every directory it leaves. Whatever is still open when it
// goes is closed then.
class TDeferredCloses {
 public:
  TDeferredCloses();
  ~TDeferredCloses();
  TDeferredCloses(const TDeferredCloses&) = delete;
  TDeferredCloses& operator=(const TDeferredCloses&) = delete;

  // Closes fd now or soon.
  void Close(int fd);

 private:
  void Hand();
  void Run();

  // The owning thread's slot, and what it held before.
  TDeferredCloses** FSlot;
  TDeferredCloses* FPrevious;
  // Filled by the owning thread alone, handed over in batches.
  std::vector<int> FBatch;
  std::mutex FMutex;
  std::condition_variable FReady;
  std::vector<int> FPending;
  bool FQuit = false;
  std::thread FThread;
};

// Closes a directory's descriptor through the calling thread's
// TDeferredCloses, or at once when it has none.
void CloseDirectoryFd(int fd);

}  // namespace trawler
