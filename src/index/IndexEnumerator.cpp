#include "index/IndexEnumerator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/FolderStamp.h"

namespace trawler {

namespace {

// A listing made within this long after the folder's last change may have
// missed a second change made in the same tick of the file system's coarse
// clock, which leaves its times as they were: such a folder is listed live.
constexpr int64_t kRacyNs = 20'000'000;

// A folder served from the index, as the records listed from it see it: the
// folder itself is opened only once one of them needs its metadata or its
// content (or the walk opens a subfolder from it).
class TIndexDirectory final : public IDirectory {
 public:
  TIndexDirectory(std::string path, uint32_t folder) : FPath(std::move(path)), FFolder(folder) {}

  int Fd() const override {
    OpenOnce();
    return FReal ? FReal->Fd() : -1;
  }
  int ReadMetadata(TSearchRec& rec) const override {
    OpenOnce();
    return FReal ? FReal->ReadMetadata(rec) : FOpenError;
  }

  uint32_t Folder() const { return FFolder; }
  // Where the search for the next subfolder the walk opens begins: the walk
  // opens them in listing order. Walking thread only.
  mutable uint32_t NextChild = kNoFolder;

 private:
  void OpenOnce() const {
    std::call_once(FOnce, [this] {
      errno = 0;
      std::unique_ptr<IDirScan> scan = DirectDirEnumerator().Open(FPath, kAllAttrMask);
      if (scan) {
        FReal = scan->Handle();
      } else {
        FOpenError = errno != 0 ? errno : ENOENT;
      }
    });
  }

  std::string FPath;
  uint32_t FFolder;
  mutable std::once_flag FOnce;
  mutable TDirRef FReal;
  mutable int FOpenError = 0;
};

// An entry of a served folder as the walk's entry check left it.
struct TPrepared {
  uint32_t Entry = 0;
  int32_t Attr = 0;
  int64_t Size = 0;
  TWin32FindData FindData;
  uint32_t CheckMark = 0;
  int Error = 0;
  bool Pending = true;
};

struct TPreparedFolder {
  bool Vouched = false;
  // Entries holds the entries the entry check saw and Skip kept; else the
  // walk takes the folder's entries from the image as they are.
  bool Checked = false;
  std::shared_ptr<TIndexDirectory> Handle;
  std::vector<TPrepared> Entries;
};

struct TChunk {
  enum : uint8_t { kWaiting, kPreparing, kReady };
  uint32_t First = 0, End = 0;  // folders [First, End)
  std::atomic<uint8_t> State{kWaiting};
  std::vector<TPreparedFolder> Folders;
};

// A served folder's listing, from what was prepared or from the image.
class TIndexScan final : public IDirScan {
 public:
  TIndexScan(std::shared_ptr<const TIndexImage> image, uint32_t folder, TPreparedFolder&& prepared, int32_t attrMask)
      : FImage(std::move(image)),
        FHandle(std::move(prepared.Handle)),
        FRef(FHandle),
        FChecked(prepared.Checked),
        FEntries(std::move(prepared.Entries)),
        FAttrMask(attrMask) {
    const TIndexFolder& f = FImage->Folders[folder];
    FNext = f.FirstEntry;
    FEnd = f.FirstEntry + f.EntryCount;
  }

  bool Next(TSearchRec& rec) override {
    const TIndexImage& image = *FImage;
    if (FChecked) {
      while (FNextPrepared < FEntries.size()) {
        const TPrepared& p = FEntries[FNextPrepared++];
        if (ExcludedByAttrMask(p.Attr, FAttrMask)) continue;
        rec.Name.assign(image.EntryName(p.Entry));
        rec.Attr = p.Attr;
        rec.Size = p.Size;
        rec.FindData = p.FindData;
        rec.CheckMark = p.CheckMark;
        rec.SetDirectory(FRef, p.Pending);
        if (!p.Pending) rec.SetCompleteError(p.Error);
        return true;
      }
      return false;
    }
    while (FNext < FEnd) {
      const uint32_t entry = FNext++;
      const std::string_view name = image.EntryName(entry);
      const int32_t attr = image.Entries[entry].ListedAttr;
      if (ExcludedByAttrMask(attr, FAttrMask)) continue;
      SetListedRecord(rec, name, attr, FRef);
      return true;
    }
    return false;
  }
  TDirRef Handle() const override { return FRef; }

 private:
  std::shared_ptr<const TIndexImage> FImage;
  std::shared_ptr<TIndexDirectory> FHandle;
  TDirRef FRef;
  bool FChecked;
  std::vector<TPrepared> FEntries;
  size_t FNextPrepared = 0;
  uint32_t FNext = 0, FEnd = 0;
  int32_t FAttrMask;
};

// What a walk that has stopped while waiting gets: nothing further.
class TEmptyScan final : public IDirScan {
 public:
  bool Next(TSearchRec&) override { return false; }
};

// The folders of root's subtree in walk order, cut into chunks of whole
// folders of about kChunkEntries entries each: [first, end) of each.
std::vector<std::pair<uint32_t, uint32_t>> ChunkBounds(const TIndexImage& image, uint32_t root) {
  const uint32_t end = std::min<uint32_t>(image.Folders[root].SubtreeEnd, image.Folders.size());
  std::vector<std::pair<uint32_t, uint32_t>> bounds;
  uint32_t first = root;
  uint64_t entries = 0;
  for (uint32_t f = root; f < end; ++f) {
    entries += image.Folders[f].EntryCount + 1;
    if (entries >= TIndexEnumerator::kChunkEntries || f + 1 == end) {
      bounds.emplace_back(first, f + 1);
      first = f + 1;
      entries = 0;
    }
  }
  // Nothing below the root: the root alone.
  if (bounds.empty()) bounds.emplace_back(root, root + 1);
  return bounds;
}

}  // namespace

bool IndexVouchesFor(const TIndexImage& image, const TIndexFolder& folder, const std::string& path) {
  // A listing that failed is listed again, so the walk meets the failure as a live walk does.
  if (folder.Error != 0) return false;
  TFolderStamp now;
  if (ReadFolderStamp(path, now) != 0) return false;
  const TFolderStamp recorded{folder.Device, folder.Inode, folder.ChangeNs, folder.ModifyNs};
  if (!(now == recorded)) return false;
  // The change time alone tells: the modification time may be set to anything.
  return folder.ChangeNs < image.BuiltUnixNs - kRacyNs;
}

std::vector<uint8_t> KeeperVouchedFolders(const TIndexImage& image, const std::string& root, const TKeeperWord& word) {
  // Why a folder so marked needs no look of its own. The keeper, once asked,
  // read every change event the kernel had queued before it answered, and a
  // change any program made before this search began was queued inside the
  // call that made it, so it is among them. The keeper vouches only while it
  // has watched the whole tree without a gap since it last read it whole,
  // with nothing lost (no overflow, no mount or unmount below it), so every
  // such change is either in the index file it wrote last (this very file: the
  // same generation, written at the same time) or in a folder it names as
  // pending. A folder F of the index, at path P, is then listed in the index
  // as it is now when
  // - F is not pending: nothing was made, deleted or renamed in it since;
  // - F's parent is not pending: its listing still names F itself, not a
  //   folder renamed or made in F's place (a pending parent's subfolder gets
  //   its statx, which tells a swapped folder by its inode);
  // - no pending subtree holds P: a folder moved or made there since brings a
  //   tree of its own, which the index knows nothing of;
  // - the folders above it are the index's too: the walk's root gets its
  //   statx, nothing from the indexed root down to it is pending, and below it
  //   the walk reaches F only through listings that are served or read live
  //   (the scan of names gives up where a live listing's subfolders differ).
  // The word tells nothing of a file's metadata, which the answers never take
  // from the index. A listing that failed is listed again, so that the walk
  // meets the failure as a live walk does.
  std::vector<uint8_t> vouched;
  if (image.Folders.empty() || word.Root != image.Root || word.Generation != image.Generation ||
      word.WrittenUnixNs != image.WrittenUnixNs)
    return vouched;
  const uint32_t top = image.FindFolder(root);
  if (top == kNoFolder) return vouched;
  for (const std::string& folder : word.Folders)
    if (folder != root && root.starts_with(folder)) return vouched;
  for (const std::string& subtree : word.Subtrees)
    if (root.starts_with(subtree)) return vouched;
  const uint32_t count = static_cast<uint32_t>(image.Folders.size());
  const uint32_t end = std::min(image.Folders[top].SubtreeEnd, count);
  vouched.assign(count, 0);
  for (uint32_t f = top + 1; f < end; ++f) vouched[f] = image.Folders[f].Error == 0;
  const auto below = [&](const std::string& path) {
    const uint32_t f = image.FindFolder(path);
    return f >= top && f < end ? f : kNoFolder;
  };
  for (const std::string& folder : word.Folders) {
    const uint32_t f = below(folder);
    if (f == kNoFolder) continue;
    vouched[f] = 0;
    const uint32_t childrenEnd = std::min(image.Folders[f].SubtreeEnd, end);
    for (uint32_t child = f + 1; child < childrenEnd; child = image.Folders[child].SubtreeEnd) {
      vouched[child] = 0;
      if (image.Folders[child].SubtreeEnd <= child) break;
    }
  }
  for (const std::string& subtree : word.Subtrees) {
    const uint32_t f = below(subtree);
    if (f == kNoFolder) continue;
    std::fill(vouched.begin() + f, vouched.begin() + std::min(image.Folders[f].SubtreeEnd, end), 0);
  }
  return vouched;
}

unsigned DefaultIndexWorkers(unsigned cores) {
  // The checks are short system calls: on two cores one worker keeps ahead
  // of the walking thread, which builds the rows meanwhile.
  if (cores <= 1) return 0;
  return std::min(cores - 1, 8u);
}

// One walk's chunks and the workers preparing them.
class TIndexEnumerator::TWalk {
 public:
  TWalk(TIndexEnumerator& owner, const TWalkPlan& plan)
      : FOwner(owner), FImage(*owner.FImage), FPlan(plan), FVouched(owner.Vouched.get()) {
    if (FVouched && FVouched->size() != FImage.Folders.size()) FVouched = nullptr;
    const std::vector<std::pair<uint32_t, uint32_t>> bounds = ChunkBounds(FImage, owner.FRootFolder);
    FChunks = std::vector<TChunk>(bounds.size());
    for (size_t i = 0; i < bounds.size(); ++i) {
      FChunks[i].First = bounds[i].first;
      FChunks[i].End = bounds[i].second;
    }
    const unsigned workers = FPlan.SubFolders ? owner.FWorkers : std::min(owner.FWorkers, 1u);
    for (unsigned i = 0; i < workers && i < FChunks.size(); ++i) FThreads.emplace_back([this] { Work(); });
  }

  ~TWalk() {
    {
      std::lock_guard lock(FMutex);
      FStopping = true;
    }
    FWork.notify_all();
    for (std::thread& thread : FThreads) thread.join();
  }

  bool Contains(uint32_t folder) const { return folder >= FChunks.front().First && folder < FChunks.back().End; }

  // The prepared folder, once its chunk is ready; null when the walk stopped
  // while waiting for it.
  TPreparedFolder* Take(uint32_t folder) {
    const auto it = std::upper_bound(FChunks.begin(), FChunks.end(), folder,
                                     [](uint32_t f, const TChunk& chunk) { return f < chunk.First; });
    const size_t index = static_cast<size_t>(it - FChunks.begin()) - 1;
    TChunk& chunk = FChunks[index];
    if (chunk.State.load(std::memory_order_acquire) != TChunk::kReady) {
      {
        std::lock_guard lock(FMutex);
        if (index > FWalkChunk || !FReached) {
          FWalkChunk = index;
          FReached = true;
          // Workers go on from here: what lies between is the walk's to prepare if it comes back to it.
          FNextChunk = std::max(FNextChunk, index);
        }
      }
      FWork.notify_all();
      uint8_t waiting = TChunk::kWaiting;
      if (chunk.State.compare_exchange_strong(waiting, TChunk::kPreparing)) {
        Prepare(chunk);
        chunk.State.store(TChunk::kReady, std::memory_order_release);
      } else if (!WaitFor(chunk)) {
        return nullptr;
      }
    } else if (index > FWalkChunk) {
      {
        std::lock_guard lock(FMutex);
        FWalkChunk = index;
        FReached = true;
      }
      FWork.notify_all();
    }
    return &chunk.Folders[folder - chunk.First];
  }

 private:
  bool WaitFor(TChunk& chunk) {
    for (;;) {
      {
        std::unique_lock lock(FMutex);
        if (FReady.wait_for(lock, std::chrono::milliseconds(4),
                            [&] { return chunk.State.load(std::memory_order_acquire) == TChunk::kReady; })) {
          return true;
        }
      }
      if (FPlan.Waiting && !FPlan.Waiting()) return false;
    }
  }

  void Work() {
    for (;;) {
      size_t index = 0;
      {
        std::unique_lock lock(FMutex);
        FWork.wait(
            lock, [&] { return FStopping || (FNextChunk < FChunks.size() && FNextChunk <= FWalkChunk + kLeadChunks); });
        if (FStopping) return;
        index = FNextChunk++;
      }
      TChunk& chunk = FChunks[index];
      uint8_t waiting = TChunk::kWaiting;
      if (!chunk.State.compare_exchange_strong(waiting, TChunk::kPreparing)) continue;
      Prepare(chunk);
      {
        std::lock_guard lock(FMutex);
        chunk.State.store(TChunk::kReady, std::memory_order_release);
      }
      FReady.notify_all();
    }
  }

  void Prepare(TChunk& chunk) const {
    chunk.Folders.resize(chunk.End - chunk.First);
    const uint32_t root = FOwner.FRootFolder;
    uint32_t skipTo = chunk.First;
    TSearchRec rec;
    for (uint32_t f = chunk.First; f < chunk.End; ++f) {
      if (f < skipTo) continue;
      const TIndexFolder& folder = FImage.Folders[f];
      // The root's path is the walk's own; the others follow from it.
      std::string path = f == root ? FOwner.FRoot : FImage.FolderPath(f);
      if (f != root && FPlan.Enter && folder.Entry < FImage.Entries.size()) {
        // A folder the walk will not enter costs nothing, nor does its subtree.
        const std::string_view name = FImage.EntryName(folder.Entry);
        if (!FPlan.Enter(path, std::string(name))) {
          skipTo = folder.SubtreeEnd;
          continue;
        }
      }
      TPreparedFolder& prepared = chunk.Folders[f - chunk.First];
      prepared.Vouched = (FVouched && (*FVouched)[f]) || IndexVouchesFor(FImage, folder, path);
      if (!prepared.Vouched) continue;
      prepared.Handle = std::make_shared<TIndexDirectory>(path, f);
      if (FPlan.Check == nullptr) continue;
      prepared.Checked = true;
      const TDirRef handle = prepared.Handle;
      prepared.Entries.reserve(folder.EntryCount);
      for (uint32_t e = folder.FirstEntry; e < folder.FirstEntry + folder.EntryCount; ++e) {
        const std::string_view name = FImage.EntryName(e);
        SetListedRecord(rec, name, FImage.Entries[e].ListedAttr, handle);
        if (!ExcludedByAttrMask(rec.Attr, FPlan.AttrMask)) FPlan.Check->Check(path, rec);
        const bool folderEntry = (rec.Attr & faDirectory) != 0;
        if (!folderEntry && FOwner.Skip && FOwner.Skip(rec)) continue;
        TPrepared& p = prepared.Entries.emplace_back();
        p.Entry = e;
        p.Attr = rec.Attr;
        p.Size = rec.Size;
        p.FindData = rec.FindData;
        p.CheckMark = rec.CheckMark;
        p.Pending = !rec.IsComplete();
        p.Error = rec.CompleteError();
      }
    }
  }

  TIndexEnumerator& FOwner;
  const TIndexImage& FImage;
  TWalkPlan FPlan;
  const std::vector<uint8_t>* FVouched;
  std::vector<TChunk> FChunks;
  std::vector<std::thread> FThreads;
  std::mutex FMutex;
  std::condition_variable FWork;   // a chunk may be taken, or the walk ends
  std::condition_variable FReady;  // a chunk is ready
  // Under FMutex: the next chunk for the workers, the last the walk reached.
  size_t FNextChunk = 0;
  size_t FWalkChunk = 0;
  bool FReached = false;
  bool FStopping = false;
};

TIndexEnumerator::TIndexEnumerator(std::shared_ptr<const TIndexImage> image, std::string root, IDirEnumerator& live,
                                   unsigned workers)
    : FImage(std::move(image)), FRoot(std::move(root)), FLive(live), FWorkers(workers) {
  if (FImage && !FImage->Folders.empty()) FRootFolder = FImage->FindFolder(FRoot);
}

TIndexEnumerator::~TIndexEnumerator() = default;

void TIndexEnumerator::BeginWalk(const TWalkPlan& plan) {
  FWalk.reset();
  FServed = 0;
  FLiveCount = 0;
  if (FRootFolder != kNoFolder) FWalk = std::make_unique<TWalk>(*this, plan);
}

void TIndexEnumerator::EndWalk() { FWalk.reset(); }

std::unique_ptr<IDirScan> TIndexEnumerator::Serve(uint32_t folder, const TDirRef& parent, const std::string& name,
                                                  const std::string& directory, int32_t attrMask) {
  TPreparedFolder* prepared = FWalk->Take(folder);
  if (prepared == nullptr) return std::make_unique<TEmptyScan>();
  if (!prepared->Vouched) {
    ++FLiveCount;
    return parent ? FLive.OpenSub(parent, name, directory, attrMask) : FLive.Open(directory, attrMask);
  }
  ++FServed;
  return std::make_unique<TIndexScan>(FImage, folder, std::move(*prepared), attrMask);
}

std::unique_ptr<IDirScan> TIndexEnumerator::Open(const std::string& directory, int32_t attrMask) {
  if (FWalk && directory == FRoot) return Serve(FRootFolder, nullptr, std::string(), directory, attrMask);
  ++FLiveCount;
  return FLive.Open(directory, attrMask);
}

std::unique_ptr<IDirScan> TIndexEnumerator::OpenSub(const TDirRef& parent, const std::string& name,
                                                    const std::string& directory, int32_t attrMask) {
  uint32_t folder = kNoFolder;
  if (FWalk) {
    if (const auto* served = dynamic_cast<const TIndexDirectory*>(parent.get())) {
      // The subfolders come in listing order: look from after the last one.
      const TIndexImage& image = *FImage;
      const uint32_t parentFolder = served->Folder();
      const uint32_t end = image.Folders[parentFolder].SubtreeEnd;
      uint32_t child = served->NextChild == kNoFolder ? parentFolder + 1 : served->NextChild;
      for (int pass = 0; pass < 2 && folder == kNoFolder; ++pass) {
        for (; child < end; child = image.Folders[child].SubtreeEnd) {
          if (image.EntryName(image.Folders[child].Entry) == name) {
            folder = child;
            break;
          }
          if (image.Folders[child].SubtreeEnd <= child) break;
        }
        child = parentFolder + 1;
      }
      if (folder != kNoFolder) served->NextChild = image.Folders[folder].SubtreeEnd;
    } else {
      folder = FImage->FindFolder(directory);
    }
  }
  if (folder != kNoFolder && FWalk->Contains(folder)) return Serve(folder, parent, name, directory, attrMask);
  ++FLiveCount;
  return FLive.OpenSub(parent, name, directory, attrMask);
}

namespace {

// The folder after the subtrees of first's ancestors below root that the walk
// would not enter (first itself when it would enter them all).
uint32_t PastSkippedAncestors(const TIndexImage& image, uint32_t root, uint32_t first,
                              const TIndexNameScan::TEnterTest& enter) {
  if (!enter || first == root) return first;
  std::vector<uint32_t> chain;
  for (uint32_t f = first; f != root && f < image.Folders.size();) {
    chain.push_back(f);
    const uint32_t entry = image.Folders[f].Entry;
    if (entry >= image.Entries.size()) break;
    f = image.Entries[entry].Folder;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (*it == first) break;
    const TIndexFolder& folder = image.Folders[*it];
    if (!enter(image.FolderPath(*it), std::string(image.EntryName(folder.Entry)))) return folder.SubtreeEnd;
  }
  return first;
}

// Lists a folder the index cannot vouch for live, handing each entry to hit
// in listing order: true when its subfolders are still those the index has,
// in the same order, so that the index's subtrees below it stay in walk order.
template <typename F>
bool ListLive(const TIndexImage& image, uint32_t folder, const std::string& path, F&& hit) {
  std::unique_ptr<IDirScan> scan = DirectDirEnumerator().Open(path, kAllAttrMask);
  if (!scan) return false;
  const uint32_t end = image.Folders[folder].SubtreeEnd;
  uint32_t child = folder + 1;
  TSearchRec rec;
  while (scan->Next(rec)) {
    if (rec.Name == "." || rec.Name == "..") continue;
    if ((rec.Attr & faDirectory) != 0 && !IsDotName(rec.Name)) {
      if (child >= end || image.EntryName(image.Folders[child].Entry) != rec.Name) return false;
      child = image.Folders[child].SubtreeEnd;
    }
    hit(rec.Name, static_cast<uint16_t>(rec.Attr));
  }
  return scan->Error() == 0 && child >= end;
}

}  // namespace

bool TIndexNameScan::Run(const TIndexImage& image, const std::string& root, const TNameTest& test,
                         const TEnterTest& enter, unsigned workers, const std::vector<uint8_t>* vouched,
                         const TChunkSink* sink) {
  FChunks.clear();
  FCount = 0;
  if (vouched && vouched->size() != image.Folders.size()) vouched = nullptr;
  const uint32_t rootFolder = image.Folders.empty() ? kNoFolder : image.FindFolder(root);
  if (rootFolder == kNoFolder) return false;
  const std::vector<std::pair<uint32_t, uint32_t>> bounds = ChunkBounds(image, rootFolder);
  FChunks.resize(bounds.size());
  if (sink && sink->Begin) sink->Begin(bounds.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<size_t> total{0};
  // Each chunk's state, for the thread that takes the chunks in order: only
  // forward, from waiting (or being scanned) to scanned or to never (the scan
  // failed, or the taker needs no more).
  enum : uint8_t { kWaiting, kScanned, kNever };
  std::vector<std::atomic<uint8_t>> state(bounds.size());
  std::atomic<bool> ended{false};
  const auto endAll = [&] {
    for (std::atomic<uint8_t>& chunk : state) {
      uint8_t waiting = kWaiting;
      if (chunk.compare_exchange_strong(waiting, kNever)) chunk.notify_all();
    }
  };
  // One thread's scanning of chunk c: false when the scan failed there.
  const auto scanner = [&] {
    // The path of each folder as TIndexImage::FolderPath spells it, made
    // from its parent's: chain holds the folders whose paths are prefixes of
    // built, each with its path's length (walk order visits a folder's
    // subfolders right after it).
    return [&, name = std::string(), built = std::string(),
            chain = std::vector<std::pair<uint32_t, size_t>>()](size_t c) mutable {
      const auto pathOf = [&](uint32_t f) -> const std::string& {
        const uint32_t entry = image.Folders[f].Entry;
        if (f != 0 && entry < image.Entries.size()) {
          const uint32_t parent = image.Entries[entry].Folder;
          while (!chain.empty() && chain.back().first != parent) chain.pop_back();
          if (!chain.empty()) {
            built.resize(chain.back().second);
            built.append(image.EntryName(entry)).push_back('/');
            chain.emplace_back(f, built.size());
            return built;
          }
        }
        built = image.FolderPath(f);
        chain.assign(1, {f, built.size()});
        return built;
      };
      TChunk& out = FChunks[c];
      uint32_t skipTo = PastSkippedAncestors(image, rootFolder, bounds[c].first, enter);
      for (uint32_t f = bounds[c].first; f < bounds[c].second; ++f) {
        if (f < skipTo) continue;
        const TIndexFolder& folder = image.Folders[f];
        const std::string& spelled = pathOf(f);
        // The root's path is the walk's own; the others follow from the index's root.
        const std::string& path = f == rootFolder ? root : spelled;
        if (f != rootFolder && enter && !enter(path, name.assign(image.EntryName(folder.Entry)))) {
          skipTo = folder.SubtreeEnd;
          continue;
        }
        bool listed = false;
        const auto hit = [&](std::string_view entryName, uint16_t attr) {
          if (IsDotName(entryName) || !test(entryName, (attr & faDirectory) != 0)) return;
          const auto hitIndex = static_cast<uint32_t>(out.Hits.size());
          if (!listed) {
            out.Folders.push_back(
                {static_cast<uint32_t>(out.Text.size()), static_cast<uint32_t>(path.size()), hitIndex, hitIndex});
            out.Text.append(path);
            listed = true;
          }
          out.Hits.push_back({static_cast<uint32_t>(out.Text.size()), static_cast<uint16_t>(entryName.size()), attr});
          out.Text.append(entryName);
          out.Folders.back().EndHit = hitIndex + 1;
        };
        if ((vouched && (*vouched)[f]) || IndexVouchesFor(image, folder, path)) {
          for (uint32_t e = folder.FirstEntry; e < folder.FirstEntry + folder.EntryCount; ++e) {
            hit(image.EntryName(e), image.Entries[e].ListedAttr);
          }
        } else if (!ListLive(image, f, path, hit)) {
          failed = true;
          endAll();
          return false;
        }
      }
      total += out.Hits.size();
      if (sink && sink->Done) sink->Done(c, out);
      uint8_t waiting = kWaiting;
      if (state[c].compare_exchange_strong(waiting, kScanned)) state[c].notify_all();
      return true;
    };
  };
  const auto work = [&] {
    auto scan = scanner();
    for (size_t c = next++;
         c < bounds.size() && !failed.load(std::memory_order_relaxed) && !ended.load(std::memory_order_relaxed);
         c = next++) {
      if (!scan(c)) return;
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < workers && i + 1 < bounds.size(); ++i) threads.emplace_back(work);
  try {
    if (sink && sink->InOrder && !threads.empty()) {
      // The calling thread takes the chunks in walk order as they are scanned,
      // and scans one itself whenever the next to take is not ready yet.
      auto scan = scanner();
      for (size_t taken = 0; taken < bounds.size() && !failed.load(std::memory_order_relaxed);) {
        const uint8_t now = state[taken].load(std::memory_order_acquire);
        if (now == kScanned) {
          if (!sink->InOrder(taken, FChunks[taken], total.load())) {
            ended = true;
            endAll();
            break;
          }
          ++taken;
        } else if (now == kNever) {
          break;
        } else if (const size_t c = next++; c < bounds.size()) {
          if (!scan(c)) break;
        } else {
          state[taken].wait(kWaiting, std::memory_order_acquire);
        }
      }
    } else {
      work();
    }
  } catch (...) {
    // What the calling thread met ends the workers before it goes on.
    ended = true;
    endAll();
    for (std::thread& thread : threads) thread.join();
    throw;
  }
  for (std::thread& thread : threads) thread.join();
  if (sink && sink->InOrder && threads.empty() && !failed) {
    // Scanned on this thread alone: taken in walk order now.
    for (size_t c = 0; c < bounds.size(); ++c) {
      if (!sink->InOrder(c, FChunks[c], total.load())) break;
    }
  }
  FCount = total;
  if (failed) FChunks.clear();
  return !failed;
}

}  // namespace trawler
