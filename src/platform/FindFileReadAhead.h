#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/FindFile.h"

namespace trawler {

// An enumeration that lists and completes, on worker threads, the
// subdirectories a depth-first walk is about to open, so that the walking
// thread mostly takes finished listings. It does so only for a walk that
// completes most of its records; others run as the direct enumeration. Behaves as the enumeration it wraps:
// the same entries in the same order, every record complete. A directory is
// read ahead only after its parent was listed, and DropReadAhead() forgets
// everything listed or being listed before it, so no walk sees another's listings.
class TReadAheadDirEnumerator final : public IDirEnumerator {
 public:
  // At most maxAhead listings are kept ahead of the walk.
  TReadAheadDirEnumerator(IDirEnumerator& direct, unsigned workers, size_t maxAhead = 512);
  ~TReadAheadDirEnumerator() override;

  std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) override;
  void DropReadAhead() override;

 private:
  struct TListing {
    enum class TState { Queued, Working, Done };
    std::string Path;
    // Position in the walk: the parent's position and the entry's index among
    // its parent's subdirectories, so that lexicographic order is walk order.
    std::vector<uint32_t> Order;
    // Written under the mutex; read without it by a walk waiting for the listing.
    std::atomic<TState> State{TState::Queued};
    bool Opened = false;
    // Its entries are in FAheadEntries.
    bool Counted = false;
    // The DropReadAhead() count when it was made.
    uint64_t Generation = 0;
    std::vector<TSearchRec> Entries;
  };
  class TListingScan;
  class TStreamingScan;
  struct TWalkOrder {
    bool operator()(const std::shared_ptr<TListing>& a, const std::shared_ptr<TListing>& b) const {
      return a->Order < b->Order;
    }
  };

  void List(TListing& listing);
  void ScheduleSubdirectories(const TListing& listing);
  void NoteComplete();
  static std::shared_ptr<TListing> MakeSubdirectory(const TListing& parent, uint32_t index, const std::string& name);
  // Queues subdirectories in walk order, unless a DropReadAhead() came since
  // their parent was made.
  void Enqueue(std::vector<std::shared_ptr<TListing>>& subdirectories, uint64_t generation);
  void Work();

  IDirEnumerator& FDirect;
  const size_t FMaxAhead;
  std::mutex FMutex;
  std::condition_variable FWorkReady;
  std::condition_variable FListingDone;
  // Listings read ahead or being read, by path; the queue holds the ones not
  // started yet in the order the walk will want them.
  std::unordered_map<std::string, std::shared_ptr<TListing>> FAhead;
  std::set<std::shared_ptr<TListing>, TWalkOrder> FQueue;
  // Directories the walk opens without having them read ahead (its root)
  // come before everything read ahead earlier.
  uint32_t FNextOpenOrder = UINT32_MAX;
  uint64_t FGeneration = 0;
  size_t FAheadEntries = 0;
  unsigned FIdle = 0;
  unsigned FWaiting = 0;
  // FQueue.size(), for idle workers looking for work without the mutex.
  std::atomic<size_t> FQueued{0};
  // The excluded-attribute mask of the walk, which decides what it will enter.
  std::atomic<int32_t> FAttrMask{63};
  // Whether this walk reads ahead, judged from the entries it took directly.
  std::atomic<bool> FReadingAhead{false};
  std::atomic<uint64_t> FStreamedEntries{0};
  std::atomic<uint64_t> FStreamedCompletes{0};
  bool FQuit = false;
  std::vector<std::thread> FThreads;
};

}  // namespace trawler
