#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/FindFile.h"
#include "walker/DeferredClose.h"
#include "walker/WalkPlan.h"

namespace trawler {

// An enumeration that lists, on worker threads, the directories a depth-first
// walk will open next, in the order the walk will want them, from its root on.
// Each worker runs the walk's entry check on what it lists, so the metadata
// the walk needs is read ahead and no other. A directory is handed over in
// pieces as it is read, so the walk never waits for a whole folder, and while
// it waits it keeps calling the plan's Waiting. What is listed ahead and not
// yet taken stays within one budget in bytes, whatever the size of a single
// directory.
//
// Behaves as the enumeration it wraps: the same entries in the same order
// under each Open's own mask; records come complete where the check completed
// them and pending otherwise. A directory is listed ahead only once its parent
// has been read (it is opened relative to the parent's descriptor), and a
// walk's EndWalk forgets everything listed or being listed for it.
class TReadAheadDirEnumerator final : public IDirEnumerator {
 public:
  static constexpr size_t kDefaultBudgetBytes = 16u << 20;
  static constexpr size_t kDefaultMaxAhead = 2048;
  static constexpr size_t kDefaultChunkEntries = 1024;
  // At most maxAhead directories are kept ahead of the walk (fewer where the
  // limit on open files is low: each one read ahead holds its directory
  // open); chunkEntries entries make one piece. diskWorkers more workers join
  // the first ones once a walk is seen waiting for the disk (a listing that
  // had to read it), until the next walk begins: on a warm cache they would
  // only contend with the others, on a cold disk they keep more reads under way.
  TReadAheadDirEnumerator(IDirEnumerator& direct, unsigned workers, size_t maxAhead = kDefaultMaxAhead,
                          size_t budgetBytes = kDefaultBudgetBytes, size_t chunkEntries = kDefaultChunkEntries,
                          unsigned diskWorkers = 0);
  ~TReadAheadDirEnumerator() override;

  std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) override;
  std::unique_ptr<IDirScan> OpenSub(const TDirRef& parent, const std::string& name, const std::string& directory,
                                    int32_t attrMask) override;
  void BeginWalk(const TWalkPlan& plan) override;
  void EndWalk() override;

  // The most bytes held ahead at once since the enumeration was made.
  size_t PeakBytes() const;

 private:
  // Entries listed ahead, packed: their names in one buffer, so a piece costs
  // two allocations whatever its size and the walk frees nothing per entry.
  struct TChunk {
    struct TEntry {
      uint32_t NameOffset;
      uint32_t NameLength;
      int32_t Attr;
      uint32_t CheckMark;
      int64_t Size;
      TWin32FindData FindData;
      int Error;
      bool Pending;
    };
    std::string Names;
    std::vector<TEntry> Entries;
    size_t Bytes() const { return Names.capacity() + Entries.capacity() * sizeof(TEntry); }
  };
  // Pieces in the order they were listed, taken from the front. A vector read
  // from the front: most listings have one piece, and a deque costs two
  // allocations before it holds any.
  class TChunkQueue {
   public:
    bool Empty() const { return FFirst == FChunks.size(); }
    void Push(TChunk&& chunk) { FChunks.push_back(std::move(chunk)); }
    TChunk Take() {
      TChunk chunk = std::move(FChunks[FFirst++]);
      if (Empty()) Clear();
      return chunk;
    }
    void Clear() {
      FChunks.clear();
      FFirst = 0;
    }
    void Swap(TChunkQueue& other) {
      FChunks.swap(other.FChunks);
      std::swap(FFirst, other.FFirst);
    }

   private:
    std::vector<TChunk> FChunks;
    size_t FFirst = 0;
  };
  struct TListing {
    enum class TState { Queued, Working, Done };
    std::string Path;
    std::string Name;
    // The parent's open directory, until this one is opened from it.
    TDirRef Parent;
    // This one's, once it is open.
    TDirRef Handle;
    // Position in the walk: the parent's position and the entry's index among
    // its parent's subdirectories, so that lexicographic order is walk order.
    std::vector<uint32_t> Order;
    uint64_t Generation = 0;
    // The rest is guarded by the mutex.
    TState State = TState::Queued;
    // A scan of the walk reads it.
    bool Taken = false;
    // No walk will take it: its worker stops listing it.
    bool Dropped = false;
    bool Opened = false;
    int OpenError = 0;
    int ReadError = 0;
    // Pieces listed and not yet taken by the walk, and their size.
    TChunkQueue Chunks;
    size_t Bytes = 0;
    // Raised whenever the listing changes (Changed), for a walk spinning or
    // waiting on it; Sleeping while the walk sleeps on it.
    std::atomic<uint32_t> Version{0};
    std::atomic<bool> Sleeping{false};
    // Its worker has opened the directory.
    std::atomic<bool> Started{false};
  };
  class TListingScan;
  class TStreamingScan;
  struct TWalkOrder {
    bool operator()(const std::shared_ptr<TListing>& a, const std::shared_ptr<TListing>& b) const {
      return a->Order < b->Order;
    }
  };
  using TListings = std::vector<std::shared_ptr<TListing>>;

  // disk: one of the workers that join only for a walk that reads the disk.
  void Work(bool disk);
  void List(const std::shared_ptr<TListing>& listing, const IEntryCheck* check);
  // After a listing that took long: whether this thread had to read the disk
  // for it, and if so lets the disk workers in.
  void NoteSlowListing();
  // Hands over a piece and the subdirectories found with it; waits while the
  // budget is spent. False when the listing is no longer wanted.
  // The last piece also ends the listing.
  bool Publish(TListing& listing, TChunk& chunk, TListings& subdirectories, bool last);
  // Queues subdirectories in walk order, unless their walk is over. Under the mutex.
  void EnqueueLocked(TListings& subdirectories, uint64_t generation);
  void Enqueue(TListings& subdirectories, uint64_t generation);
  // Whether a sleeping worker is wanted for what is queued. Under the mutex.
  bool WakeNeededLocked(bool byWorker) const;
  // Whether the walk will enter an entry listed in a directory.
  bool WillEnter(const std::string& directory, const TSearchRec& rec) const;
  std::shared_ptr<TListing> MakeSubdirectory(const TListing& parent, uint32_t index, const std::string& name,
                                             const TDirRef& handle) const;
  void DropLocked(TListing& listing);
  // Raises the listing's version and wakes the walk if it sleeps on it.
  static void Changed(TListing& listing);
  // Waits for the listing to change, calling the plan's Waiting every few
  // milliseconds; false when the walk stopped meanwhile. Under the mutex.
  bool WaitLocked(std::unique_lock<std::mutex>& lock, TListing& listing, uint32_t seen);
  // Takes the mutex on the walking thread: spinning, and calling the plan's
  // Waiting every few milliseconds while a worker keeps it.
  std::unique_lock<std::mutex> LockForWalk();
  std::unique_ptr<IDirScan> OpenListed(const TDirRef& parent, const std::string& name, const std::string& directory,
                                       int32_t attrMask);

  IDirEnumerator& FDirect;
  const size_t FMaxAhead;
  const size_t FBudget;
  const size_t FChunkEntries;
  mutable std::mutex FMutex;
  std::condition_variable FWorkReady;
  std::condition_variable FListingChanged;
  std::condition_variable FBudgetFreed;
  // Listings read ahead or being read and not taken yet, by path; the queue
  // holds the ones not started yet in the order the walk will want them.
  std::unordered_map<std::string, std::shared_ptr<TListing>> FAhead;
  std::set<std::shared_ptr<TListing>, TWalkOrder> FQueue;
  // Directories the walk opens without having them read ahead come before
  // everything read ahead earlier.
  uint32_t FNextOpenOrder = UINT32_MAX;
  uint64_t FGeneration = 0;
  // The plan of the walk running now (its check and wait are read by the
  // walking thread and, under the mutex, by workers starting a listing).
  TWalkPlan FPlan;
  bool FWalking = false;
  size_t FBytes = 0;
  size_t FPeakBytes = 0;
  unsigned FIdle = 0;
  unsigned FWaiting = 0;
  // Disk workers kept out (no walk has read the disk since the last began).
  unsigned FParked = 0;
  std::atomic<bool> FFromDisk{false};
  std::condition_variable FDiskReady;
  // FQueue.size(), for idle workers looking for work without the mutex.
  std::atomic<size_t> FQueued{0};
  bool FQuit = false;
  std::vector<std::thread> FThreads;
  // Small pieces the walk is done with, for the workers to fill again: the
  // walk would otherwise free, one by one, what the workers allocated (slow
  // across threads) and the workers allocate it again.
  void Recycle(TChunk&& chunk);
  TChunk SpareChunk();
  std::mutex FSpareMutex;
  std::vector<TChunk> FSpareChunks;
  // The walking thread's closes, during a walk (made there by BeginWalk).
  std::unique_ptr<TDeferredCloses> FCloses;
};

}  // namespace trawler
