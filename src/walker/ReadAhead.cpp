#include "walker/ReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace trawler {

namespace {

// Each listing kept ahead holds its directory open until the walk takes it,
// and the walk holds its own path open besides: a quarter of what the process
// may open (the walk raises the soft limit to the hard one when it runs out).
size_t MaxAheadForOpenFiles(size_t wanted) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max == RLIM_INFINITY) return wanted;
  return std::min<size_t>(wanted, std::max<rlim_t>(limit.rlim_max / 4, 64));
}

// The kernel grows a process's table of descriptors by doubling it, and once
// several threads share the table each growth waits for an RCU grace period
// (milliseconds on a busy machine) while every thread that opens a file
// waits with it. The listings kept ahead fill the table up to their limit,
// so it is grown to that size at once, before the workers start.
void ReserveDescriptors(size_t count) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2) return;
  const size_t top = std::min<size_t>(count, limit.rlim_cur == RLIM_INFINITY ? count : limit.rlim_cur - 1);
  const int base = ::open("/", O_PATH | O_CLOEXEC);
  if (base < 0) return;
  // The lowest free descriptor at or above top: the table then holds top.
  const int high = static_cast<int>(top) > base ? ::fcntl(base, F_DUPFD_CLOEXEC, static_cast<int>(top)) : -1;
  if (high >= 0) ::close(high);
  ::close(base);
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

// Hands out a listing read ahead, piece by piece as its worker publishes them,
// with the excluded-attribute rule of its own mask.
class TReadAheadDirEnumerator::TListingScan final : public IDirScan {
 public:
  // Made under the owner's mutex, once the listing's directory is open. A
  // listing read whole by then is taken whole: the scan needs the mutex no more.
  TListingScan(TReadAheadDirEnumerator& owner, std::shared_ptr<TListing> listing, int32_t attrMask)
      : FOwner(owner), FListing(std::move(listing)), FAttrMask(attrMask), FHandle(FListing->Handle) {
    TListing& whole = *FListing;
    if (whole.State != TListing::TState::Done) return;
    FWhole = true;
    FError = whole.ReadError;
    FChunks.Swap(whole.Chunks);
    FOwner.FBytes -= std::min(FOwner.FBytes, whole.Bytes);
    whole.Bytes = 0;
  }

  bool Next(TSearchRec& rec) override {
    for (;;) {
      while (FNext < FChunk.Entries.size()) {
        const TChunk::TEntry& entry = FChunk.Entries[FNext++];
        if (ExcludedByAttrMask(entry.Attr, FAttrMask)) continue;
        rec.Name.assign(FChunk.Names, entry.NameOffset, entry.NameLength);
        rec.Attr = entry.Attr;
        rec.Size = entry.Size;
        rec.FindData = entry.FindData;
        rec.CheckMark = entry.CheckMark;
        rec.SetDirectory(FHandle, entry.Pending);
        if (entry.Error != 0) rec.SetCompleteError(entry.Error);
        return true;
      }
      if (FEnded || !TakeChunk()) {
        FEnded = true;
        return false;
      }
    }
  }
  ~TListingScan() override {
    FOwner.Recycle(std::move(FChunk));
    if (FWhole) return;
    // A walk that leaves the directory early wants no more of it.
    std::unique_lock<std::mutex> lock = FOwner.LockForWalk();
    if (FListing->State != TListing::TState::Done) FOwner.DropLocked(*FListing);
    FOwner.FBudgetFreed.notify_all();
  }

  int Error() const override { return FError; }
  TDirRef Handle() const override { return FHandle; }

 private:
  // The next piece, waiting for it if need be; false at the end.
  bool TakeChunk() {
    if (FWhole) {
      if (FChunks.Empty()) return false;
      FOwner.Recycle(std::move(FChunk));
      FChunk = FChunks.Take();
      FNext = 0;
      return true;
    }
    TListing& listing = *FListing;
    std::unique_lock<std::mutex> lock = FOwner.LockForWalk();
    bool spun = false;
    for (;;) {
      if (!listing.Chunks.Empty()) {
        FOwner.Recycle(std::move(FChunk));
        FChunk = listing.Chunks.Take();
        const size_t bytes = std::min(FChunk.Bytes(), listing.Bytes);
        listing.Bytes -= bytes;
        FOwner.FBytes -= bytes;
        FNext = 0;
        FOwner.FBudgetFreed.notify_all();
        return true;
      }
      if (listing.State == TListing::TState::Done) {
        FError = listing.ReadError;
        return false;
      }
      const uint32_t seen = listing.Version.load(std::memory_order_acquire);
      if (!spun) {
        spun = true;
        lock.unlock();
        SpinWhile(listing, seen);
        lock = FOwner.LockForWalk();
        continue;
      }
      if (!FOwner.WaitLocked(lock, listing, seen)) return false;
    }
  }

  TReadAheadDirEnumerator& FOwner;
  std::shared_ptr<TListing> FListing;
  int32_t FAttrMask;
  TDirRef FHandle;
  TChunk FChunk;
  size_t FNext = 0;
  bool FEnded = false;
  int FError = 0;
  // Read whole before the scan began: its pieces are all here.
  bool FWhole = false;
  TChunkQueue FChunks;
};

// A directory the workers did not read: enumerated directly, as it is read,
// with each subdirectory it reports queued for the workers right away.
class TReadAheadDirEnumerator::TStreamingScan final : public IDirScan {
 public:
  TStreamingScan(TReadAheadDirEnumerator& owner, std::unique_ptr<IDirScan> scan, std::shared_ptr<TListing> listing)
      : FOwner(owner), FScan(std::move(scan)), FListing(std::move(listing)), FHandle(FScan->Handle()) {}

  bool Next(TSearchRec& rec) override {
    if (!FScan->Next(rec)) return false;
    // Queued at once: on a cold disk the workers' reads should start as early
    // as they can.
    if (FOwner.WillEnter(FListing->Path, rec)) {
      TListings sub{FOwner.MakeSubdirectory(*FListing, FSubdirectories++, rec.Name, FHandle)};
      FOwner.Enqueue(sub, FListing->Generation);
    }
    return true;
  }
  int Error() const override { return FScan->Error(); }
  TDirRef Handle() const override { return FHandle; }

 private:
  TReadAheadDirEnumerator& FOwner;
  std::unique_ptr<IDirScan> FScan;
  std::shared_ptr<TListing> FListing;  // path, walk position and generation only
  TDirRef FHandle;
  uint32_t FSubdirectories = 0;
};

TReadAheadDirEnumerator::TReadAheadDirEnumerator(IDirEnumerator& direct, unsigned workers, size_t maxAhead,
                                                 size_t budgetBytes, size_t chunkEntries, unsigned diskWorkers)
    : FDirect(direct),
      FMaxAhead(MaxAheadForOpenFiles(maxAhead)),
      FBudget(budgetBytes),
      FChunkEntries(std::max<size_t>(chunkEntries, 1)) {
  if (workers == 0) diskWorkers = 0;
  // Room for the walk's own path and the files its workers read besides.
  if (workers > 0) ReserveDescriptors(FMaxAhead + 2 * (workers + diskWorkers) + 64);
  for (unsigned i = 0; i < workers + diskWorkers; ++i)
    FThreads.emplace_back([this, disk = i >= workers] { Work(disk); });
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
  FWalking = true;
  FFromDisk.store(false, std::memory_order_relaxed);
}

void TReadAheadDirEnumerator::EndWalk() {
  std::unique_lock<std::mutex> lock(FMutex);
  ++FGeneration;
  for (auto& [path, listing] : FAhead) DropLocked(*listing);
  FAhead.clear();
  FQueue.clear();
  FQueued.store(0);
  FNextOpenOrder = UINT32_MAX;
  FBudgetFreed.notify_all();
  // A worker may still be listing for the walk that ended, with its check:
  // wait until none is, so the check can go once EndWalk returns.
  FListingChanged.wait(lock, [this] { return FIdle + FWaiting + FParked >= FThreads.size() || FQuit; });
  FWalking = false;
  FPlan = TWalkPlan{};
  lock.unlock();
  FCloses.reset();
}

void TReadAheadDirEnumerator::DropLocked(TListing& listing) {
  listing.Dropped = true;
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
  const size_t running = FThreads.size() - FIdle - FWaiting - FParked;
  return FIdle > 0 && FQueue.size() > running;
}

std::unique_lock<std::mutex> TReadAheadDirEnumerator::LockForWalk() {
  auto pumpAt = std::chrono::steady_clock::now() + kWaitSlice;
  for (;;) {
    for (unsigned i = 0; i < kSpins; ++i) {
      if (FMutex.try_lock()) return std::unique_lock<std::mutex>(FMutex, std::adopt_lock);
      Pause();
    }
    std::this_thread::yield();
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
  if (listing.Sleeping.load(std::memory_order_seq_cst)) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&listing.Version), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
              0);
  }
}

bool TReadAheadDirEnumerator::WaitLocked(std::unique_lock<std::mutex>& lock, TListing& listing, uint32_t seen) {
  // Waits on the listing's version without the lock: a condition variable
  // would take the lock back on waking, however long a worker holding it is
  // kept from running. The wait is a futex on the version, which Changed
  // wakes, with the pump's interval as its time-out: a sleep of a fixed slice
  // overslept by a timer slack of its own each time.
  lock.unlock();
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  auto pumpAt = std::chrono::steady_clock::now() + kWaitSlice;
  while (listing.Version.load(std::memory_order_acquire) == seen) {
    auto now = std::chrono::steady_clock::now();
    if (now < pumpAt) {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(pumpAt - now).count();
      struct timespec timeout {
        static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)
      };
      listing.Sleeping.store(true, std::memory_order_seq_cst);
      if (listing.Version.load(std::memory_order_seq_cst) == seen) {
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&listing.Version), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr,
                  0);
      }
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

bool TReadAheadDirEnumerator::Publish(TListing& listing, TChunk& chunk, TListings& subdirectories, bool last) {
  std::unique_lock<std::mutex> lock(FMutex, std::defer_lock);
  LockSpinning(lock);
  // The walk learns that the directory is open with its first piece.
  listing.Opened = true;
  if (last) listing.State = TListing::TState::Done;
  Changed(listing);
  if (FWaiting > 0) FListingChanged.notify_all();
  if (listing.Dropped) return false;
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
    LockSpinning(lock);
  }
  if (last) return true;
  chunk = SpareChunk();
  // Over the budget a worker waits for the walk to take what is listed. The
  // listing the walk is reading always gets one piece more, so the walk never
  // waits on a budget spent by listings it has not reached.
  const auto mayGoOn = [&] {
    return FBytes <= FBudget || listing.Dropped || FQuit || (listing.Taken && listing.Bytes == 0);
  };
  if (!mayGoOn()) {
    ++FWaiting;
    // EndWalk waits for every worker to be idle or waiting.
    FListingChanged.notify_all();
    FBudgetFreed.wait(lock, mayGoOn);
    --FWaiting;
  }
  return !listing.Dropped;
}

void TReadAheadDirEnumerator::List(const std::shared_ptr<TListing>& listing, const IEntryCheck* check) {
  std::unique_ptr<IDirScan> scan = FDirect.OpenSub(listing->Parent, listing->Name, listing->Path, FPlan.AttrMask);
  if (!scan) {
    const int openError = errno != 0 ? errno : EIO;
    std::unique_lock<std::mutex> lock(FMutex, std::defer_lock);
    LockSpinning(lock);
    listing->Parent.reset();
    listing->OpenError = openError;
    listing->State = TListing::TState::Done;
    Changed(*listing);
    if (FWaiting > 0) FListingChanged.notify_all();
    return;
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
  while (scan->Next(rec)) {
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
      if (!Publish(*listing, chunk, subdirectories, false)) return;
      pieceEntries = FChunkEntries;
    }
  }
  listing->ReadError = scan->Error();
  Publish(*listing, chunk, subdirectories, true);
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
  struct rusage usage {};
  if (::getrusage(RUSAGE_THREAD, &usage) != 0) return;
  const long before = tBlocksRead;
  tBlocksRead = usage.ru_inblock;
  if (before < 0 || usage.ru_inblock == before || FFromDisk.load(std::memory_order_relaxed)) return;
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
      // EndWalk waits for every worker to be idle or kept out.
      FListingChanged.notify_all();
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
      // EndWalk waits for every worker to be idle.
      FListingChanged.notify_all();
      FWorkReady.wait(lock, [this] { return FQuit || !FQueue.empty(); });
      --FIdle;
    }
    if (FQuit) return;
    std::shared_ptr<TListing> listing = *FQueue.begin();
    FQueue.erase(FQueue.begin());
    FQueued.store(FQueue.size(), std::memory_order_release);
    if (listing->State != TListing::TState::Queued || listing->Dropped) continue;
    listing->State = TListing::TState::Working;
    const IEntryCheck* check = FPlan.Check;
    const bool wake = WakeNeededLocked(true);
    lock.unlock();
    // Wakes the next worker here rather than leaving it to the walk.
    if (wake) FWorkReady.notify_one();
    const auto start = std::chrono::steady_clock::now();
    List(listing, check);
    if (std::chrono::steady_clock::now() - start > kSlowListing) NoteSlowListing();
    LockSpinning(lock);
    if (listing->State != TListing::TState::Done) {
      // Left early: no walk wants the rest.
      listing->State = TListing::TState::Done;
      Changed(*listing);
    }
    if (FWaiting > 0) FListingChanged.notify_all();
  }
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
    if (it != FAhead.end()) {
      listing = std::move(it->second);
      FAhead.erase(it);
      if (listing->State == TListing::TState::Queued) {
        // Not started yet: quicker to list it here than to wait for a worker.
        FQueue.erase(listing);
        FQueued.store(FQueue.size(), std::memory_order_release);
        listing->State = TListing::TState::Done;
        listing->Parent.reset();
      } else {
        // A worker that has not opened it after a short look is not waited
        // for (on a busy machine it may not even be running): the directory
        // is listed here and the worker's copy dropped.
        if (!listing->Opened && listing->State != TListing::TState::Done) {
          const uint32_t seen = listing->Version.load(std::memory_order_acquire);
          lock.unlock();
          SpinWhile(*listing, seen);
          lock = LockForWalk();
        }
        // One its worker has opened is waited for: the worker is reading it,
        // and may have read the metadata the walk wants.
        while (!listing->Opened && listing->State != TListing::TState::Done &&
               listing->Started.load(std::memory_order_acquire)) {
          if (!WaitLocked(lock, *listing, listing->Version.load(std::memory_order_acquire))) {
            DropLocked(*listing);
            return std::make_unique<TStoppedScan>();
          }
        }
        if (!listing->Opened && listing->State != TListing::TState::Done) {
          DropLocked(*listing);
          listing = std::make_shared<TListing>();
          listing->Path = directory;
          listing->Order.push_back(FNextOpenOrder--);
          listing->Generation = FGeneration;
        } else {
          listing->Taken = true;
          FBudgetFreed.notify_all();
          if (!listing->Opened) {
            errno = listing->OpenError != 0 ? listing->OpenError : ENOENT;
            return nullptr;
          }
          return std::make_unique<TListingScan>(*this, listing, attrMask);
        }
      }
    } else {
      listing = std::make_shared<TListing>();
      listing->Path = directory;
      listing->Order.push_back(FNextOpenOrder--);
      listing->Generation = FGeneration;
    }
  }
  std::unique_ptr<IDirScan> scan = FDirect.OpenSub(parent, name, directory, attrMask);
  if (!scan) return nullptr;
  if (FThreads.empty()) return scan;
  return std::make_unique<TStreamingScan>(*this, std::move(scan), std::move(listing));
}

}  // namespace trawler
