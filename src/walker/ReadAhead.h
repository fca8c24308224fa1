#pragma once

#include <atomic>
#include <chrono>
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
//
// THREADS. The walk is the one thread that calls BeginWalk, Open, OpenSub, the
// scans' Next and EndWalk. The workers are `workers` threads that list ahead
// and `diskWorkers` more that stay parked until a walk is seen reading the
// disk. A lone worker (one, and no disk workers) shares the listing with the
// walk: a walk that would wait for it lists the front of the queue ahead
// itself, as a worker would, and then looks again (on two cores the worker
// and the walk then both list, and neither waits on the other). During a walk
// the walking thread's directory closes go to a closing thread of their own
// (TDeferredCloses, made by BeginWalk, gone by the end of EndWalk).
//
// A LISTING (TListing) is one directory read ahead, shared by the queue, the
// map of what is ahead, the worker that lists it and the walk's scan. Its
// stage only moves forward:
//   Queued   in FQueue, waiting for a worker; holds its parent's directory.
//            The walk takes a listing it reaches in this stage as its own: it
//            lists the directory itself, and no worker ever starts it.
//   Opening  a worker (or the walk listing ahead) took it from the queue and
//            opens the directory, then lists the first piece. Started turns true once the directory is
//            open: the one field a worker sets without the mutex.
//   Listing  the first piece is published, so the directory is open (Handle
//            is set); the worker lists the rest, piece by piece.
//   Done     every piece is published, or the open failed (OpenError), or the
//            worker left it because nobody wanted it any more.
// Who holds it (TClaim) is Ahead (in FAhead, for the walk to take), Taken (a
// scan of the walk reads it) or Dropped (no one will: its worker stops at its
// next piece, and what it had listed is let go).
//
// LOCKS. FMutex guards the enumeration's state and each listing's stage,
// claim, errors, pieces and bytes. A listing's Path, Name, Order and
// Generation are set before it is shared and never change; Parent and Handle
// belong to its lister while the listing is Opening (the walk reads Handle
// only once it has seen the stage Listing or Done under the mutex).
// FSpareMutex guards the spare pieces alone and is taken inside FMutex or on
// its own, never the other way round. Read without the mutex: FQueued (a copy
// of FQueue.size() for idle workers looking for work), FFromDisk (written
// under the mutex) and a listing's Started, Version and Sleeping.
//
// WAKING. A listing's Version is raised under the mutex at every change the
// walk may wait for (a piece, a stage, a drop). A walk that waits for a
// listing sleeps on a futex of its Version with Sleeping raised, so that the
// change wakes it, and wakes by itself at the pump's interval. The futex only
// wakes: after waking the walk takes the mutex, and everything it reads of the
// listing it reads under the mutex. Workers sleep on condition variables,
// each counted while it sleeps:
//   FWorkReady    idle (FIdle): for a listing queued, or the end;
//   FBudgetFreed  over the budget (FBudgetWaiting): for bytes taken, its own
//                 listing taken and emptied by the walk or dropped, or the end;
//   FDiskReady    parked disk workers (FParked): until a walk reads the disk.
// FWorkerSettled, which only EndWalk waits on, is notified whenever a worker
// enters one of those three waits.
//
// BUDGET. FBytes is the sum of the listings' Bytes, and a listing's Bytes the
// sum of Bytes() of the pieces in its queue: listed and not yet taken by the
// walk, whoever holds the listing. A piece leaves the count when the walk
// takes it (or takes the listing whole) and when its listing is dropped. A
// worker that has published a piece while FBytes is past the budget waits
// before it lists the next, unless the walk reads that listing and has taken
// all of it: so the walk never waits for a budget spent by listings it has not
// reached, and the walk itself never waits for the budget: a listing it lists
// ahead (lone worker) is let go once the budget is spent, and listed again
// when the walk gets there. A first and a last piece are always published.
//
// WHAT ENDS A WALK. EndWalk raises the generation (nothing of the old walk is
// queued again), drops every listing still ahead (the walk's scans are all
// closed by then, so nothing is Taken any more), empties the queue and waits
// until every worker sleeps: FIdle + FBudgetWaiting + FParked equals the
// number of workers. A worker still running gets there: its listing is
// dropped, so it stops at its next piece (at most chunkEntries entries and
// their checks away) or once its open returns, and then finds the queue
// empty; one over the budget holds a dropped listing and only returns from
// it. Once EndWalk returns no worker runs the walk's check or enter test. In
// the developers' and sanitizer builds CheckInvariantsLocked checks all of
// this at the end of every walk.
//
// EVERY WAIT, AND WHAT ENDS IT.
//   The walk, for a listing being opened: only when its worker has opened the
//     directory (a worker that has not, after a short look, is not waited for:
//     the walk lists the directory itself); ended by the first piece.
//   The walk, for a listing's next piece: by that listing's worker, which no
//     budget holds back. Both end early when the plan's Waiting says stop.
//   The walk, for the mutex: held only for bookkeeping; spins and pumps.
//   The walk listing ahead (lone worker): waits for nothing but the file
//     system, calls the plan's Waiting every few milliseconds (looking every
//     eight entries), lists no further once that said stop, and lists nothing
//     while the budget is spent.
//   A worker: as above, on its condition variable; or for the mutex.
//   EndWalk: by every running worker's current piece, then by the closing
//     thread closing what it was handed.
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
  // The descriptors such an enumeration holds open at most, which it makes
  // room for in the process's table before its workers start.
  static size_t DescriptorsFor(unsigned workers, unsigned diskWorkers, size_t maxAhead = kDefaultMaxAhead);

  std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) override;
  std::unique_ptr<IDirScan> OpenSub(const TDirRef& parent, const std::string& name, const std::string& directory,
                                    int32_t attrMask) override;
  void BeginWalk(const TWalkPlan& plan) override;
  void EndWalk() override;

  // The most bytes held ahead at once since the enumeration was made.
  size_t PeakBytes() const;
  // The bytes held ahead now (0 once a walk has ended).
  size_t HeldBytes() const;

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
    // The sum of the pieces' Bytes().
    size_t Bytes() const;

   private:
    std::vector<TChunk> FChunks;
    size_t FFirst = 0;
  };
  struct TListing {
    enum class TStage { Queued, Opening, Listing, Done };
    enum class TClaim { Ahead, Taken, Dropped };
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
    TStage Stage = TStage::Queued;
    TClaim Claim = TClaim::Ahead;
    int OpenError = 0;
    int ReadError = 0;
    // Pieces listed and not yet taken by the walk, and their size.
    TChunkQueue Chunks;
    size_t Bytes = 0;
    // Raised whenever the listing changes (Changed), for a walk spinning or
    // waiting on it; Sleeping while the walk sleeps on it.
    std::atomic<uint32_t> Version{0};
    std::atomic<bool> Sleeping{false};
    // Its worker has opened the directory (while Opening).
    std::atomic<bool> Started{false};

    // Whether the walk can read it: the directory is open and a piece, or
    // the end, has been published.
    bool Opened() const { return Stage == TStage::Listing || (Stage == TStage::Done && OpenError == 0); }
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
  // Lists a listing taken from the queue and ends it; byWalk: on the walking
  // thread, which never waits for the budget. Takes the lock at the end.
  void ListAhead(std::unique_lock<std::mutex>& lock, const std::shared_ptr<TListing>& listing, const IEntryCheck* check,
                 bool byWalk);
  // False when it stopped before the end: its listing was dropped, or (by the
  // walk) the walk stopped or the budget was spent.
  bool List(const std::shared_ptr<TListing>& listing, const IEntryCheck* check, bool byWalk);
  // With a lone worker: the walk, about to wait, lists the front of the queue
  // ahead as a worker would. Lets go of the lock meanwhile; false when nothing
  // was queued (or the budget is spent). Under the mutex.
  bool ListQueuedLocked(std::unique_lock<std::mutex>& lock);
  // Between the pieces the walk lists ahead: the plan's Waiting every few
  // milliseconds; false once it said stop. On the walking thread.
  bool PumpWhileListing();
  // The mutex, as the walk (LockForWalk) or a worker takes it.
  std::unique_lock<std::mutex> Lock(bool byWalk);
  // After a listing that took long: whether this thread had to read the disk
  // for it, and if so lets the disk workers in.
  void NoteSlowListing();
  // Hands over a piece and the subdirectories found with it; waits while the
  // budget is spent. False when the listing is no longer wanted.
  // The last piece also ends the listing.
  bool Publish(TListing& listing, TChunk& chunk, TListings& subdirectories, bool last, bool byWalk);
  // Queues subdirectories in walk order, unless their walk is over. Under the mutex.
  void EnqueueLocked(TListings& subdirectories, uint64_t generation);
  void Enqueue(TListings& subdirectories, uint64_t generation);
  // Whether a sleeping worker is wanted for what is queued. Under the mutex.
  bool WakeNeededLocked(bool byWorker) const;
  // Whether the walk will enter an entry listed in a directory.
  bool WillEnter(const std::string& directory, const TSearchRec& rec) const;
  std::shared_ptr<TListing> MakeSubdirectory(const TListing& parent, uint32_t index, const std::string& name,
                                             const TDirRef& handle) const;
  // A listing for a directory the walk opens itself, placed before every one
  // read ahead so far. Under the mutex.
  std::shared_ptr<TListing> MakeOwnListingLocked(const std::string& directory);
  void DropLocked(TListing& listing);
  // Raises the listing's version and wakes the walk if it sleeps on it.
  static void Changed(TListing& listing);
  // Lets go of the lock, sleeps until the listing's version is no longer
  // seen, calling the plan's Waiting every few milliseconds, and takes the
  // lock again; false when the walk stopped meanwhile.
  bool AwaitChange(std::unique_lock<std::mutex>& lock, TListing& listing, uint32_t seen);
  // Takes the mutex on the walking thread: spinning, and calling the plan's
  // Waiting every few milliseconds while a worker keeps it.
  std::unique_lock<std::mutex> LockForWalk();
  std::unique_ptr<IDirScan> OpenListed(const TDirRef& parent, const std::string& name, const std::string& directory,
                                       int32_t attrMask);

  // For the scans, on the walking thread. The scan of a listing the walk has
  // taken; a listing Done by then is taken whole (its pieces move into the
  // scan). Under the mutex.
  std::unique_ptr<IDirScan> MakeListingScanLocked(std::shared_ptr<TListing> listing, int32_t attrMask);
  // The scan of a directory the walk lists itself.
  std::unique_ptr<IDirScan> MakeStreamingScan(std::unique_ptr<IDirScan> scan, std::shared_ptr<TListing> listing);
  // The next piece of a listing the walk has taken, waiting for it if need
  // be: false at its end (error: its read error) or when the walk stopped.
  bool TakeChunk(TListing& listing, TChunk& chunk, int& error);
  // The walk is done with a listing it took.
  void LeaveListing(TListing& listing);

  // The contract above, at the end of a walk: aborts with what is wrong.
  // afterWait: once EndWalk has dropped everything and the workers sleep.
  // Compiled in only where TRAWLER_WALK_CHECKS is set. Under the mutex.
  void CheckInvariantsLocked(bool afterWait) const;

  IDirEnumerator& FDirect;
  const size_t FMaxAhead;
  const size_t FBudget;
  const size_t FChunkEntries;
  // A lone worker: the walk shares the listing with it (see THREADS).
  const bool FShared;
  // For the walk listing ahead (the walking thread's alone): when it next
  // calls the plan's Waiting, and whether that said stop.
  std::chrono::steady_clock::time_point FPumpAt;
  bool FWalkStopped = false;
  mutable std::mutex FMutex;
  std::condition_variable FWorkReady;
  std::condition_variable FWorkerSettled;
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
  unsigned FBudgetWaiting = 0;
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
