#include "platform/FindFileReadAhead.h"

#include <algorithm>

namespace trawler {

namespace {

constexpr int32_t kExcludable = faHidden | faSysFile | faVolumeID | faDirectory;
// How far ahead of the walk the workers may get, in entries.
constexpr size_t kMaxAheadEntries = 256 * 1024;
// Going to sleep and being woken costs more than most listings take, so both
// sides look again for a while (some tens of microseconds) before they sleep.
constexpr unsigned kSpins = 4000;
// Entries a walk reads before it is judged on how many it completes.
constexpr uint64_t kLearnEntries = 64;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

// Hands out a finished listing, with the excluded-attribute rule of its own mask.
class TReadAheadDirEnumerator::TListingScan final : public IDirScan {
 public:
  TListingScan(std::shared_ptr<TListing> listing, int32_t attrMask)
      : FListing(std::move(listing)), FAttrMask(attrMask) {}

  bool Next(TSearchRec& rec) override {
    const std::vector<TSearchRec>& entries = FListing->Entries;
    while (FNext < entries.size()) {
      const TSearchRec& entry = entries[FNext++];
      if ((entry.Attr & kExcludable & ~FAttrMask) != 0) continue;
      rec.Name.assign(entry.Name);
      rec.Attr = entry.Attr;
      rec.Size = entry.Size;
      rec.FindData = entry.FindData;
      rec.SetPending(nullptr);
      return true;
    }
    return false;
  }
  void Complete(TSearchRec&) override {}

 private:
  std::shared_ptr<TListing> FListing;
  int32_t FAttrMask;
  size_t FNext = 0;
};

// A directory the workers did not read: enumerated directly, as it is read.
// Once the walk is seen to complete its records, each subdirectory it reports
// is queued for the workers right away.
class TReadAheadDirEnumerator::TStreamingScan final : public IDirScan {
 public:
  TStreamingScan(TReadAheadDirEnumerator& owner, std::unique_ptr<IDirScan> scan, std::shared_ptr<TListing> listing)
      : FOwner(owner), FScan(std::move(scan)), FListing(std::move(listing)) {}

  bool Next(TSearchRec& rec) override {
    if (!FScan->Next(rec)) return false;
    if (!rec.IsComplete()) {
      FOwner.FStreamedEntries.fetch_add(1, std::memory_order_relaxed);
      rec.SetPending(this);
    }
    if ((rec.Attr & faDirectory) != 0 && rec.Name[0] != '.') {
      const uint32_t index = FSubdirectories++;
      if (FOwner.FReadingAhead.load(std::memory_order_relaxed)) {
        std::vector<std::shared_ptr<TListing>> sub{FOwner.MakeSubdirectory(*FListing, index, rec.Name)};
        FOwner.Enqueue(sub, FListing->Generation);
      }
    }
    return true;
  }
  void Complete(TSearchRec& rec) override {
    FOwner.NoteComplete();
    FScan->Complete(rec);
  }

 private:
  TReadAheadDirEnumerator& FOwner;
  std::unique_ptr<IDirScan> FScan;
  std::shared_ptr<TListing> FListing;  // path, walk position and generation only
  uint32_t FSubdirectories = 0;
};

TReadAheadDirEnumerator::TReadAheadDirEnumerator(IDirEnumerator& direct, unsigned workers, size_t maxAhead)
    : FDirect(direct), FMaxAhead(maxAhead) {
  for (unsigned i = 0; i < workers; ++i) FThreads.emplace_back([this] { Work(); });
}

TReadAheadDirEnumerator::~TReadAheadDirEnumerator() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FQuit = true;
  }
  FWorkReady.notify_all();
  for (std::thread& thread : FThreads) thread.join();
}

void TReadAheadDirEnumerator::List(TListing& listing) {
  std::unique_ptr<IDirScan> scan = FDirect.Open(listing.Path, 63);
  listing.Opened = scan != nullptr;
  if (!scan) return;
  TSearchRec rec;
  while (scan->Next(rec)) {
    rec.Complete();
    listing.Entries.push_back(rec);
  }
}

std::unique_ptr<IDirScan> TReadAheadDirEnumerator::Open(const std::string& directory, int32_t attrMask) {
  std::shared_ptr<TListing> listing;
  bool listHere = false;
  {
    std::unique_lock<std::mutex> lock(FMutex);
    auto it = FAhead.find(directory);
    if (it != FAhead.end()) {
      listing = std::move(it->second);
      FAhead.erase(it);
      if (listing->Counted) FAheadEntries -= listing->Entries.size();
      if (listing->State == TListing::TState::Queued) {
        // Not started yet: quicker to list it here than to wait for a worker.
        FQueue.erase(listing);
        FQueued.store(FQueue.size(), std::memory_order_release);
        listing->State = TListing::TState::Working;
        listHere = true;
      } else if (listing->State == TListing::TState::Working) {
        lock.unlock();
        for (unsigned i = 0; i < kSpins && listing->State.load(std::memory_order_acquire) != TListing::TState::Done;
             ++i) {
          Pause();
        }
        lock.lock();
        ++FWaiting;
        FListingDone.wait(lock, [&] { return listing->State == TListing::TState::Done; });
        --FWaiting;
      }
    }
  }
  if (!listing) {
    listing = std::make_shared<TListing>();
    listing->Path = directory;
    std::lock_guard<std::mutex> lock(FMutex);
    listing->Order.push_back(FNextOpenOrder--);
    listing->Generation = FGeneration;
    listHere = true;
  }
  FAttrMask.store(attrMask, std::memory_order_relaxed);
  if (listHere) {
    std::unique_ptr<IDirScan> scan = FDirect.Open(directory, attrMask);
    if (!scan) return nullptr;
    if (FThreads.empty()) return scan;
    return std::make_unique<TStreamingScan>(*this, std::move(scan), std::move(listing));
  }
  if (!listing->Opened) return nullptr;
  return std::make_unique<TListingScan>(std::move(listing), attrMask);
}

// The walk enters the subdirectories it is handed, except dot-named ones, in
// the order they were listed, each right after its parent's entries. Queued
// as soon as their parent is listed and taken in walk order, they keep the
// workers ahead of the walk on exactly the directories it wants next.
void TReadAheadDirEnumerator::ScheduleSubdirectories(const TListing& listing) {
  if (FThreads.empty() || !listing.Opened) return;
  const int32_t attrMask = FAttrMask.load(std::memory_order_relaxed);
  std::vector<std::shared_ptr<TListing>> next;
  for (const TSearchRec& entry : listing.Entries) {
    if ((entry.Attr & faDirectory) == 0 || entry.Name[0] == '.') continue;
    if ((entry.Attr & kExcludable & ~attrMask) != 0) continue;
    next.push_back(MakeSubdirectory(listing, static_cast<uint32_t>(next.size()), entry.Name));
  }
  Enqueue(next, listing.Generation);
}

// Reading ahead pays when the walk wants the metadata of most entries; a walk
// that reads names only goes fastest on its own thread, and so does one that
// completes few, while the workers would take cores for statx it never needs.
void TReadAheadDirEnumerator::NoteComplete() {
  const uint64_t completed = FStreamedCompletes.fetch_add(1, std::memory_order_relaxed) + 1;
  if (FReadingAhead.load(std::memory_order_relaxed)) return;
  const uint64_t streamed = FStreamedEntries.load(std::memory_order_relaxed);
  if (streamed >= kLearnEntries && completed * 4 >= streamed) FReadingAhead.store(true, std::memory_order_relaxed);
}

std::shared_ptr<TReadAheadDirEnumerator::TListing> TReadAheadDirEnumerator::MakeSubdirectory(const TListing& parent,
                                                                                           uint32_t index,
                                                                                           const std::string& name) {
  auto sub = std::make_shared<TListing>();
  sub->Order.reserve(parent.Order.size() + 1);
  sub->Order.assign(parent.Order.begin(), parent.Order.end());
  sub->Order.push_back(index);
  sub->Path.reserve(parent.Path.size() + name.size() + 1);
  sub->Path.append(parent.Path).append(name).push_back('/');
  return sub;
}

void TReadAheadDirEnumerator::Enqueue(std::vector<std::shared_ptr<TListing>>& subdirectories, uint64_t generation) {
  if (subdirectories.empty()) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (generation != FGeneration) return;
    for (std::shared_ptr<TListing>& sub : subdirectories) {
      sub->Generation = FGeneration;
      if (FAhead.size() >= FMaxAhead || FAheadEntries >= kMaxAheadEntries) {
        // Full: a listing the walk wants sooner than the last one queued
        // takes that one's place.
        if (FQueue.empty() || !TWalkOrder()(sub, *FQueue.rbegin())) break;
        auto last = std::prev(FQueue.end());
        FAhead.erase((*last)->Path);
        FQueue.erase(last);
      }
      if (FAhead.emplace(sub->Path, sub).second) FQueue.insert(sub);
    }
    FQueued.store(FQueue.size(), std::memory_order_release);
    wake = FIdle > 0;
  }
  if (wake) FWorkReady.notify_all();
}

void TReadAheadDirEnumerator::Work() {
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    if (FQueue.empty() && !FQuit) {
      lock.unlock();
      for (unsigned i = 0; i < kSpins && FQueued.load(std::memory_order_acquire) == 0; ++i) Pause();
      lock.lock();
      ++FIdle;
      FWorkReady.wait(lock, [this] { return FQuit || !FQueue.empty(); });
      --FIdle;
    }
    if (FQuit) return;
    std::shared_ptr<TListing> listing = *FQueue.begin();
    FQueue.erase(FQueue.begin());
    FQueued.store(FQueue.size(), std::memory_order_release);
    if (listing->State != TListing::TState::Queued) continue;
    listing->State = TListing::TState::Working;
    lock.unlock();
    List(*listing);
    ScheduleSubdirectories(*listing);
    lock.lock();
    // Counted only while the walk may still take it.
    auto it = FAhead.find(listing->Path);
    if (it != FAhead.end() && it->second == listing) {
      FAheadEntries += listing->Entries.size();
      listing->Counted = true;
    }
    listing->State.store(TListing::TState::Done, std::memory_order_release);
    if (FWaiting > 0) FListingDone.notify_all();
  }
}

void TReadAheadDirEnumerator::DropReadAhead() {
  std::lock_guard<std::mutex> lock(FMutex);
  ++FGeneration;
  FAhead.clear();
  FQueue.clear();
  FQueued.store(0);
  FAheadEntries = 0;
  FNextOpenOrder = UINT32_MAX;
  FReadingAhead.store(false, std::memory_order_relaxed);
  FStreamedEntries.store(0, std::memory_order_relaxed);
  FStreamedCompletes.store(0, std::memory_order_relaxed);
}

}  // namespace trawler
