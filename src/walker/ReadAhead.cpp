#include "walker/ReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/Futex.h"
#include "platform/ProcessResources.h"

namespace trawler {

namespace {

// Each listing kept ahead holds its directory open until the walk takes it,
// and the walk holds its own path open besides: a quarter of what the process
// may open (the walk raises the soft limit to the hard one when it runs out).
size_t MaxAheadForOpenFiles(size_t wanted) {
  const size_t limit = DescriptorHardLimit();
  if (limit == 0) return wanted;
  return std::min<size_t>(wanted, std::max<size_t>(limit / 4, 64));
}

// Going to sleep and being woken costs more than most listings take, so both
// sides look again for a while (some tens of microseconds) before they sleep.
constexpr unsigned kSpins = 4000;
constexpr unsigned kWorkerSpins = 256;
// Entries of a listing's first piece.
constexpr size_t kFirstPieceEntries = 64;
// A listing that takes longer may have waited for the disk (a warm one of a
// small directory takes some tens of microseconds).
constexpr auto kSlowListing = std::chrono::microseconds(200);
// How often a waiting walk calls the plan's Waiting (the pump throttles itself).
constexpr auto kWaitSlice = std::chrono::milliseconds(2);

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Workers take the mutex spinning a while before they sleep on it: it is
// held briefly, and a worker asleep on it makes whoever lets it go pay for
// the waking, which on a warm walk is mostly the walking thread.
constexpr unsigned kWorkerLockSpins = 2000;

void LockSpinning(std::unique_lock<std::mutex>& lock) {
  for (unsigned i = 0; i < kWorkerLockSpins; ++i) {
    if (lock.try_lock()) return;
    Pause();
  }
  lock.lock();
}

// Looks again for a while before the caller goes to sleep on the listing.
template <typename TListingT>
void SpinWhile(const TListingT& listing, uint32_t seen) {
  for (unsigned i = 0; i < kSpins && listing.Version.load(std::memory_order_acquire) == seen; ++i) Pause();
}

// A scan that reports nothing: the walk stopped before the directory came.
class TStoppedScan final : public IDirScan {
 public:
  bool Next(TSearchRec&) override { return false; }
};

}  // namespace

TReadAheadDirEnumerator::TReadAheadDirEnumerator(IDirEnumerator& direct, unsigned workers, size_t maxAhead,
                                                 size_t budgetBytes, size_t chunkEntries, unsigned diskWorkers)
    : FDirect(direct),
      FMaxAhead(MaxAheadForOpenFiles(maxAhead)),
      FBudget(budgetBytes),
      FChunkEntries(std::max<size_t>(chunkEntries, 1)),
      FShared(workers + (workers == 0 ? 0 : diskWorkers) == 1) {
  if (workers == 0) diskWorkers = 0;
  // The table of descriptors is grown before the workers start. Room for the
  // walk's own path and the files its workers read besides.
  if (workers > 0) ReserveDescriptors(DescriptorsFor(workers, diskWorkers, maxAhead));
  for (unsigned i = 0; i < workers + diskWorkers; ++i)
    FThreads.emplace_back([this, disk = i >= workers] { Work(disk); });
}

size_t TReadAheadDirEnumerator::DescriptorsFor(unsigned workers, unsigned diskWorkers, size_t maxAhead) {
  return MaxAheadForOpenFiles(maxAhead) + 2 * (workers + diskWorkers) + 64;
}

TReadAheadDirEnumerator::~TReadAheadDirEnumerator() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FQuit = true;
    for (auto& [path, listing] : FAhead) DropLocked(*listing);
  }
  FWorkReady.notify_all();
  FDiskReady.notify_all();
  FBudgetFreed.notify_all();
  for (std::thread& thread : FThreads) thread.join();
}

size_t TReadAheadDirEnumerator::PeakBytes() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FPeakBytes;
}

size_t TReadAheadDirEnumerator::HeldBytes() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FBytes;
}

size_t TReadAheadDirEnumerator::TChunkQueue::Bytes() const {
  size_t bytes = 0;
  for (size_t i = FFirst; i < FChunks.size(); ++i) bytes += FChunks[i].Bytes();
  return bytes;
}

bool TReadAheadDirEnumerator::WillEnter(const std::string& directory, const TSearchRec& rec) const {
  // Read by workers of this walk only; BeginWalk waits for none to run.
  return FPlan.SubFolders && (rec.Attr & faDirectory) != 0 && !IsDotName(rec.Name) &&
         !ExcludedByAttrMask(rec.Attr, FPlan.AttrMask) &&
         (!FPlan.Enter || FPlan.Enter(directory + rec.Name + '/', rec.Name));
}

void TReadAheadDirEnumerator::BeginWalk(const TWalkPlan& plan) {
  EndWalk();
  // The workers open the directories and the walk is left with closing them.
  if (!FThreads.empty()) FCloses = std::make_unique<TDeferredCloses>();
  std::lock_guard<std::mutex> lock(FMutex);
  FPlan = plan;
  FWalkStopped = false;
  FWalking = true;
  FFromDisk.store(false, std::memory_order_relaxed);
}

void TReadAheadDirEnumerator::EndWalk() {
  std::unique_lock<std::mutex> lock(FMutex);
  CheckInvariantsLocked(false);
  ++FGeneration;
  for (auto& [path, listing] : FAhead) DropLocked(*listing);
  FAhead.clear();
  FQueue.clear();
  FQueued.store(0);
  FNextOpenOrder = UINT32_MAX;
  FBudgetFreed.notify_all();
  // A worker may still be listing for the walk that ended, with its check:
  // wait until none is, so the check can go once EndWalk returns.
  FWorkerSettled.wait(lock, [this] { return FIdle + FBudgetWaiting + FParked >= FThreads.size() || FQuit; });
  CheckInvariantsLocked(true);
  FWalking = false;
  FPlan = TWalkPlan{};
  lock.unlock();
  FCloses.reset();
}

void TReadAheadDirEnumerator::DropLocked(TListing& listing) {
  listing.Claim = TListing::TClaim::Dropped;
  FBytes -= std::min(FBytes, listing.Bytes);
  listing.Bytes = 0;
  listing.Chunks.Clear();
  Changed(listing);
}

std::shared_ptr<TReadAheadDirEnumerator::TListing> TReadAheadDirEnumerator::MakeSubdirectory(
    const TListing& parent, uint32_t index, const std::string& name, const TDirRef& handle) const {
  auto sub = std::make_shared<TListing>();
  sub->Order.reserve(parent.Order.size() + 1);
  sub->Order.assign(parent.Order.begin(), parent.Order.end());
  sub->Order.push_back(index);
  sub->Path.reserve(parent.Path.size() + name.size() + 1);
  sub->Path.append(parent.Path).append(name).push_back('/');
  sub->Name = name;
  sub->Parent = handle;
  sub->Generation = parent.Generation;
  return sub;
}

std::shared_ptr<TReadAheadDirEnumerator::TListing> TReadAheadDirEnumerator::MakeOwnListingLocked(
    const std::string& directory) {
  auto listing = std::make_shared<TListing>();
  listing->Path = directory;
  listing->Order.push_back(FNextOpenOrder--);
  listing->Generation = FGeneration;
  listing->Stage = TListing::TStage::Done;
  listing->Claim = TListing::TClaim::Taken;
  return listing;
}

void TReadAheadDirEnumerator::Enqueue(TListings& subdirectories, uint64_t generation) {
  if (subdirectories.empty()) return;
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock = LockForWalk();
    EnqueueLocked(subdirectories, generation);
    wake = WakeNeededLocked(false);
  }
  subdirectories.clear();
  if (wake) FWorkReady.notify_one();
}

void TReadAheadDirEnumerator::EnqueueLocked(TListings& subdirectories, uint64_t generation) {
  if (generation != FGeneration || !FWalking) return;
  for (std::shared_ptr<TListing>& sub : subdirectories) {
    if (FAhead.size() >= FMaxAhead) {
      // Full: a listing the walk wants sooner than the last one queued takes
      // that one's place.
      if (FQueue.empty() || !TWalkOrder()(sub, *FQueue.rbegin())) break;
      auto last = std::prev(FQueue.end());
      DropLocked(**last);
      FAhead.erase((*last)->Path);
      FQueue.erase(last);
    }
    if (FAhead.emplace(sub->Path, sub).second) FQueue.insert(sub);
  }
  FQueued.store(FQueue.size(), std::memory_order_release);
}

bool TReadAheadDirEnumerator::WakeNeededLocked(bool byWorker) const {
  // A worker that leaves work queued wakes a sleeping one for it: the walk
  // takes a listing not started yet as its own, which costs it more than
  // reading it from a worker.
  if (byWorker) return FIdle > 0 && !FQueue.empty();
  // The walk wakes a sleeping worker only for what the running ones leave
  // queued: each of them looks at the queue under the mutex before it
  // sleeps, and on a warm cache waking a sleeper for every listing queued
  // costs the walk more than the listing takes. On a cold disk the running
  // workers wait for the disk, the queue grows, and more are woken.
  const size_t running = FThreads.size() - FIdle - FBudgetWaiting - FParked;
  return FIdle > 0 && FQueue.size() > running;
}

std::unique_lock<std::mutex> TReadAheadDirEnumerator::LockForWalk() {
  auto pumpAt = std::chrono::steady_clock::now() + kWaitSlice;
  for (unsigned round = 0;; ++round) {
    for (unsigned i = 0; i < kSpins; ++i) {
      if (FMutex.try_lock()) return std::unique_lock<std::mutex>(FMutex, std::adopt_lock);
      Pause();
    }
    // A yield hands this core only to a thread queued on it: a holder
    // waiting on a busy core may not get one for a long time (a walk was
    // seen spinning for minutes on two busy cores). After a few rounds the
    // walk sleeps a little instead, which leaves the core idle for it.
    if (round < 16) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    // A worker holding the lock may not be running (a busy machine): the
    // windows must not freeze meanwhile. A stop made here is seen later.
    const auto now = std::chrono::steady_clock::now();
    if (now >= pumpAt) {
      if (FPlan.Waiting) FPlan.Waiting();
      pumpAt = now + kWaitSlice;
    }
  }
}

void TReadAheadDirEnumerator::Changed(TListing& listing) {
  listing.Version.fetch_add(1, std::memory_order_seq_cst);
  if (listing.Sleeping.load(std::memory_order_seq_cst)) FutexWakeAll(listing.Version);
}

bool TReadAheadDirEnumerator::AwaitChange(std::unique_lock<std::mutex>& lock, TListing& listing, uint32_t seen) {
  // Waits on the listing's version without the lock: a condition variable
  // would take the lock back on waking, however long a worker holding it is
  // kept from running. The wait is a futex on the version, which Changed
  // wakes, with the pump's interval as its time-out: a sleep of a fixed slice
  // overslept by a timer slack of its own each time. Sleeping is raised
  // before the version is looked at again and Changed raises the version
  // before it looks at Sleeping (both sequentially consistent), so either the
  // walk sees the new version or Changed sees it sleeping and wakes it.
  lock.unlock();
  auto pumpAt = std::chrono::steady_clock::now() + kWaitSlice;
  while (listing.Version.load(std::memory_order_acquire) == seen) {
    auto now = std::chrono::steady_clock::now();
    if (now < pumpAt) {
      listing.Sleeping.store(true, std::memory_order_seq_cst);
      if (listing.Version.load(std::memory_order_seq_cst) == seen) FutexWait(listing.Version, seen, pumpAt - now);
      listing.Sleeping.store(false, std::memory_order_relaxed);
      now = std::chrono::steady_clock::now();
      if (now < pumpAt) continue;
    }
    if (FPlan.Waiting && !FPlan.Waiting()) {
      lock = LockForWalk();
      return false;
    }
    pumpAt = now + kWaitSlice;
  }
  lock = LockForWalk();
  return true;
}

bool TReadAheadDirEnumerator::TakeChunk(TListing& listing, TChunk& chunk, int& error) {
  std::unique_lock<std::mutex> lock = LockForWalk();
  bool spun = false;
  for (;;) {
    if (!listing.Chunks.Empty()) {
      Recycle(std::move(chunk));
      chunk = listing.Chunks.Take();
      const size_t bytes = std::min(chunk.Bytes(), listing.Bytes);
      listing.Bytes -= bytes;
      FBytes -= bytes;
      FBudgetFreed.notify_all();
      return true;
    }
    if (listing.Stage == TListing::TStage::Done) {
      error = listing.ReadError;
      return false;
    }
    // Rather than wait for the worker, the walk lists what comes next itself.
    if (ListQueuedLocked(lock)) continue;
    const uint32_t seen = listing.Version.load(std::memory_order_acquire);
    if (!spun) {
      spun = true;
      lock.unlock();
      SpinWhile(listing, seen);
      lock = LockForWalk();
      continue;
    }
    if (!AwaitChange(lock, listing, seen)) return false;
  }
}

void TReadAheadDirEnumerator::LeaveListing(TListing& listing) {
  // A walk that leaves the directory early wants no more of it, and what its
  // worker had listed beyond what the walk took no longer counts: also when
  // the worker has finished (a walk stopped in a folder read to its end).
  std::unique_lock<std::mutex> lock = LockForWalk();
  DropLocked(listing);
  FBudgetFreed.notify_all();
}

bool TReadAheadDirEnumerator::Publish(TListing& listing, TChunk& chunk, TListings& subdirectories, bool last,
                                      bool byWalk) {
  std::unique_lock<std::mutex> lock = Lock(byWalk);
  // The walk learns that the directory is open with its first piece.
  listing.Stage = last ? TListing::TStage::Done : TListing::TStage::Listing;
  Changed(listing);
  if (listing.Claim == TListing::TClaim::Dropped) return false;
  if (!chunk.Entries.empty()) {
    const size_t bytes = chunk.Bytes();
    listing.Chunks.Push(std::move(chunk));
    listing.Bytes += bytes;
    FBytes += bytes;
    FPeakBytes = std::max(FPeakBytes, FBytes);
  }
  EnqueueLocked(subdirectories, listing.Generation);
  subdirectories.clear();
  // Woken after the mutex is let go: a worker woken under it would only
  // sleep again on the mutex, and its waking cost the walk the unlock's.
  if (WakeNeededLocked(true)) {
    lock.unlock();
    FWorkReady.notify_one();
    if (last) return true;
    if (byWalk) {
      lock = LockForWalk();
    } else {
      LockSpinning(lock);
    }
  }
  if (last) return true;
  chunk = SpareChunk();
  if (byWalk) {
    // The walk never waits for the budget: past it, it lets go of what it
    // lists ahead.
    if (FBytes > FBudget) return false;
    lock.unlock();
    return PumpWhileListing();
  }
  // Over the budget a worker waits for the walk to take what is listed. The
  // listing the walk is reading always gets one piece more, so the walk never
  // waits on a budget spent by listings it has not reached.
  const auto mayGoOn = [&] {
    return FBytes <= FBudget || listing.Claim == TListing::TClaim::Dropped || FQuit ||
           (listing.Claim == TListing::TClaim::Taken && listing.Bytes == 0);
  };
  if (!mayGoOn()) {
    ++FBudgetWaiting;
    FWorkerSettled.notify_all();
    FBudgetFreed.wait(lock, mayGoOn);
    --FBudgetWaiting;
  }
  return listing.Claim != TListing::TClaim::Dropped;
}

bool TReadAheadDirEnumerator::List(const std::shared_ptr<TListing>& listing, const IEntryCheck* check, bool byWalk) {
  std::unique_ptr<IDirScan> scan = FDirect.OpenSub(listing->Parent, listing->Name, listing->Path, FPlan.AttrMask);
  if (!scan) {
    const int openError = errno != 0 ? errno : EIO;
    std::unique_lock<std::mutex> lock = Lock(byWalk);
    listing->Parent.reset();
    listing->OpenError = openError;
    listing->Stage = TListing::TStage::Done;
    Changed(*listing);
    return true;
  }
  listing->Started.store(true, std::memory_order_release);
  // Only this worker touches these until the first piece is published.
  listing->Parent.reset();
  const TDirRef handle = scan->Handle();
  listing->Handle = handle;
  // Grown as needed: most directories are far smaller than a piece.
  TChunk chunk = SpareChunk();
  // The first piece is a small one, so that a walk waiting for a large folder
  // (whose metadata the worker reads entry by entry) can start on it soon.
  size_t pieceEntries = std::min(FChunkEntries, kFirstPieceEntries);
  TListings subdirectories;
  uint32_t index = 0;
  TSearchRec rec;
  uint32_t sincePump = 0;
  while (scan->Next(rec)) {
    // The walk listing ahead keeps its windows alive within a piece too: on a
    // cold disk each entry's check may wait for a read.
    if (byWalk && (++sincePump & 7) == 0 && !PumpWhileListing()) return false;
    if (check) {
      check->Check(listing->Path, rec);
      if (rec.CompleteError() == ENOENT) continue;  // gone since it was listed
    }
    if (WillEnter(listing->Path, rec)) subdirectories.push_back(MakeSubdirectory(*listing, index++, rec.Name, handle));
    chunk.Entries.push_back(TChunk::TEntry{static_cast<uint32_t>(chunk.Names.size()),
                                           static_cast<uint32_t>(rec.Name.size()), rec.Attr, rec.CheckMark, rec.Size,
                                           rec.FindData, rec.CompleteError(), !rec.IsComplete()});
    chunk.Names.append(rec.Name);
    if (chunk.Entries.size() >= pieceEntries) {
      if (!Publish(*listing, chunk, subdirectories, false, byWalk)) return false;
      pieceEntries = FChunkEntries;
    }
  }
  listing->ReadError = scan->Error();
  Publish(*listing, chunk, subdirectories, true, byWalk);
  return true;
}
namespace {
// Pieces larger than this are freed rather than kept: a spare counts against
// the budget by what it can hold, and most folders are small.
constexpr size_t kSpareEntries = 64;
constexpr size_t kSpareNameBytes = 2048;
constexpr size_t kMaxSpares = 256;
}  // namespace

void TReadAheadDirEnumerator::Recycle(TChunk&& chunk) {
  if (chunk.Entries.capacity() == 0 || chunk.Entries.capacity() > kSpareEntries ||
      chunk.Names.capacity() > kSpareNameBytes) {
    return;
  }
  chunk.Entries.clear();
  chunk.Names.clear();
  std::lock_guard<std::mutex> lock(FSpareMutex);
  if (FSpareChunks.size() < kMaxSpares) FSpareChunks.push_back(std::move(chunk));
}

TReadAheadDirEnumerator::TChunk TReadAheadDirEnumerator::SpareChunk() {
  std::lock_guard<std::mutex> lock(FSpareMutex);
  if (FSpareChunks.empty()) return TChunk{};
  TChunk chunk = std::move(FSpareChunks.back());
  FSpareChunks.pop_back();
  return chunk;
}

void TReadAheadDirEnumerator::NoteSlowListing() {
  // Blocks this thread read from the disk, as of its last look.
  thread_local long tBlocksRead = -1;
  const long blocks = ThreadBlocksRead();
  if (blocks < 0) return;
  const long before = tBlocksRead;
  tBlocksRead = blocks;
  if (before < 0 || blocks == before || FFromDisk.load(std::memory_order_relaxed)) return;
  {
    std::unique_lock<std::mutex> lock(FMutex, std::defer_lock);
    LockSpinning(lock);
    FFromDisk.store(true, std::memory_order_relaxed);
  }
  FDiskReady.notify_all();
}

void TReadAheadDirEnumerator::Work(bool disk) {
  // Counts from here on.
  NoteSlowListing();
  std::unique_lock<std::mutex> lock(FMutex, std::defer_lock);
  LockSpinning(lock);
  for (;;) {
    if (disk && !FQuit && !FFromDisk.load(std::memory_order_relaxed)) {
      ++FParked;
      FWorkerSettled.notify_all();
      FDiskReady.wait(lock, [this] { return FQuit || FFromDisk.load(std::memory_order_relaxed); });
      --FParked;
      continue;
    }
    if (FQueue.empty() && !FQuit) {
      lock.unlock();
      // Briefly only: idle workers spinning take the cores the walk and the
      // busy workers need.
      for (unsigned i = 0; i < kWorkerSpins && FQueued.load(std::memory_order_acquire) == 0; ++i) Pause();
      LockSpinning(lock);
      ++FIdle;
      FWorkerSettled.notify_all();
      FWorkReady.wait(lock, [this] { return FQuit || !FQueue.empty(); });
      --FIdle;
    }
    if (FQuit) return;
    std::shared_ptr<TListing> listing = *FQueue.begin();
    FQueue.erase(FQueue.begin());
    FQueued.store(FQueue.size(), std::memory_order_release);
    if (listing->Stage != TListing::TStage::Queued || listing->Claim == TListing::TClaim::Dropped) continue;
    listing->Stage = TListing::TStage::Opening;
    const IEntryCheck* check = FPlan.Check;
    const bool wake = WakeNeededLocked(true);
    lock.unlock();
    // Wakes the next worker here rather than leaving it to the walk.
    if (wake) FWorkReady.notify_one();
    ListAhead(lock, listing, check, false);
  }
}

void TReadAheadDirEnumerator::ListAhead(std::unique_lock<std::mutex>& lock, const std::shared_ptr<TListing>& listing,
                                        const IEntryCheck* check, bool byWalk) {
  const auto start = std::chrono::steady_clock::now();
  const bool whole = List(listing, check, byWalk);
  if (std::chrono::steady_clock::now() - start > kSlowListing) NoteSlowListing();
  if (byWalk && whole) PumpWhileListing();
  lock = Lock(byWalk);
  if (!whole && byWalk && listing->Claim == TListing::TClaim::Ahead) {
    // The walk stopped, or its listing went past the budget: it is let go,
    // and the walk lists the directory again when it gets there.
    FAhead.erase(listing->Path);
    DropLocked(*listing);
  }
  if (listing->Stage != TListing::TStage::Done) {
    // Left early: no walk wants the rest.
    listing->Stage = TListing::TStage::Done;
    Changed(*listing);
  }
}

bool TReadAheadDirEnumerator::PumpWhileListing() {
  // The windows stay as responsive as while the walk waits, and a stop made
  // there ends the listing.
  const auto now = std::chrono::steady_clock::now();
  if (now < FPumpAt) return !FWalkStopped;
  FPumpAt = now + kWaitSlice;
  if (FPlan.Waiting && !FPlan.Waiting()) FWalkStopped = true;
  return !FWalkStopped;
}

bool TReadAheadDirEnumerator::ListQueuedLocked(std::unique_lock<std::mutex>& lock) {
  if (!FShared || FWalkStopped || FQueue.empty() || FBytes > FBudget) return false;
  std::shared_ptr<TListing> listing = *FQueue.begin();
  FQueue.erase(FQueue.begin());
  FQueued.store(FQueue.size(), std::memory_order_release);
  if (listing->Stage != TListing::TStage::Queued || listing->Claim == TListing::TClaim::Dropped) return true;
  listing->Stage = TListing::TStage::Opening;
  const IEntryCheck* check = FPlan.Check;
  lock.unlock();
  ListAhead(lock, listing, check, true);
  return true;
}

std::unique_lock<std::mutex> TReadAheadDirEnumerator::Lock(bool byWalk) {
  if (byWalk) return LockForWalk();
  std::unique_lock<std::mutex> lock(FMutex, std::defer_lock);
  LockSpinning(lock);
  return lock;
}

std::unique_ptr<IDirScan> TReadAheadDirEnumerator::Open(const std::string& directory, int32_t attrMask) {
  return OpenListed(nullptr, std::string(), directory, attrMask);
}

std::unique_ptr<IDirScan> TReadAheadDirEnumerator::OpenSub(const TDirRef& parent, const std::string& name,
                                                           const std::string& directory, int32_t attrMask) {
  return OpenListed(parent, name, directory, attrMask);
}

std::unique_ptr<IDirScan> TReadAheadDirEnumerator::OpenListed(const TDirRef& parent, const std::string& name,
                                                              const std::string& directory, int32_t attrMask) {
  std::shared_ptr<TListing> listing;
  {
    std::unique_lock<std::mutex> lock = LockForWalk();
    auto it = FAhead.find(directory);
    if (it == FAhead.end()) {
      listing = MakeOwnListingLocked(directory);
    } else {
      listing = std::move(it->second);
      FAhead.erase(it);
      if (listing->Stage == TListing::TStage::Queued) {
        // Not started yet: quicker to list it here than to wait for a worker.
        FQueue.erase(listing);
        FQueued.store(FQueue.size(), std::memory_order_release);
        listing->Stage = TListing::TStage::Done;
        listing->Claim = TListing::TClaim::Taken;
        listing->Parent.reset();
      } else {
        // A worker that has not opened it after a short look is not waited
        // for (on a busy machine it may not even be running): the directory
        // is listed here and the worker's copy dropped.
        // With a lone worker the walk first lists what comes next itself.
        if (listing->Stage == TListing::TStage::Opening && !ListQueuedLocked(lock)) {
          const uint32_t seen = listing->Version.load(std::memory_order_acquire);
          lock.unlock();
          SpinWhile(*listing, seen);
          lock = LockForWalk();
        }
        // One its worker has opened is waited for: the worker is reading it,
        // and may have read the metadata the walk wants.
        while (listing->Stage == TListing::TStage::Opening && listing->Started.load(std::memory_order_acquire)) {
          if (ListQueuedLocked(lock)) continue;
          if (!AwaitChange(lock, *listing, listing->Version.load(std::memory_order_acquire))) {
            DropLocked(*listing);
            return std::make_unique<TStoppedScan>();
          }
        }
        if (listing->Stage == TListing::TStage::Opening) {
          DropLocked(*listing);
          listing = MakeOwnListingLocked(directory);
        } else {
          listing->Claim = TListing::TClaim::Taken;
          FBudgetFreed.notify_all();
          if (!listing->Opened()) {
            errno = listing->OpenError != 0 ? listing->OpenError : ENOENT;
            return nullptr;
          }
          return MakeListingScanLocked(std::move(listing), attrMask);
        }
      }
    }
  }
  std::unique_ptr<IDirScan> scan = FDirect.OpenSub(parent, name, directory, attrMask);
  if (!scan) return nullptr;
  if (FThreads.empty()) return scan;
  return MakeStreamingScan(std::move(scan), std::move(listing));
}

#if TRAWLER_WALK_CHECKS
namespace {
[[noreturn]] void ContractBroken(const char* what, const std::string& path) {
  std::fprintf(stderr, "read-ahead contract broken at the end of a walk: %s%s%s\n", what, path.empty() ? "" : ": ",
               path.c_str());
  std::abort();
}
}  // namespace

void TReadAheadDirEnumerator::CheckInvariantsLocked(bool afterWait) const {
  using TStage = TListing::TStage;
  using TClaim = TListing::TClaim;
  if (FQueued.load() != FQueue.size()) ContractBroken("the queue's count is not its size", "");
  if (FIdle + FBudgetWaiting + FParked > FThreads.size()) ContractBroken("more workers asleep than there are", "");
  if (FAhead.size() > FMaxAhead) ContractBroken("more listings ahead than allowed", "");
  size_t bytes = 0;
  for (const auto& [path, listing] : FAhead) {
    if (path != listing->Path) ContractBroken("a listing ahead under another path", path);
    if (listing->Claim != TClaim::Ahead) ContractBroken("a listing ahead is taken or dropped", path);
    if (listing->Generation != FGeneration) ContractBroken("a listing ahead from another walk", path);
    const auto queued = FQueue.find(listing);
    if ((listing->Stage == TStage::Queued) != (queued != FQueue.end() && *queued == listing)) {
      ContractBroken("a listing queued without the stage Queued, or the other way round", path);
    }
    if (listing->Stage == TStage::Queued && (listing->Bytes != 0 || !listing->Chunks.Empty())) {
      ContractBroken("a queued listing holds pieces", path);
    }
    if (listing->Bytes != listing->Chunks.Bytes()) ContractBroken("a listing's bytes are not its pieces'", path);
    bytes += listing->Bytes;
  }
  for (const std::shared_ptr<TListing>& queued : FQueue) {
    const auto it = FAhead.find(queued->Path);
    if (it == FAhead.end() || it->second != queued) ContractBroken("a queued listing is not ahead", queued->Path);
  }
  // No scan is open at the end of a walk, so only the listings ahead hold
  // pieces that count.
  if (FBytes != bytes) ContractBroken("the bytes counted are not the bytes the listings ahead hold", "");
  if (!afterWait) return;
  if (!FAhead.empty() || !FQueue.empty() || FBytes != 0) ContractBroken("a listing outlived its walk", "");
  if (!FQuit && FIdle + FBudgetWaiting + FParked != FThreads.size()) ContractBroken("a worker still runs", "");
}
#else
void TReadAheadDirEnumerator::CheckInvariantsLocked(bool) const {}
#endif

}  // namespace trawler
