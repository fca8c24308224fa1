#include "index/IndexBuild.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unordered_map>
#include <unordered_set>

#include "platform/FileSystems.h"
#include "walker/DefaultEnumerator.h"
#include "walker/ReadAhead.h"
#include "walker/Trawler.h"

namespace trawler {

namespace {

// Set in a record's CheckMark with the bits its listing gave, before its
// metadata is read (by the entry check or by a listing served from an index).
constexpr uint32_t kListedMark = 0x40000000u;
constexpr int32_t kListedBits = faDirectory | faReparsePoint | faSysFile | faHidden;

int64_t NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

std::atomic<uint64_t> gListingsRead{0};

int64_t Ns(const statx_timestamp& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// A folder as it was when its listing began.
struct TStamp {
  uint64_t Device = 0, Inode = 0;
  int64_t ChangeNs = kUnvouchedTime, ModifyNs = kUnvouchedTime;
  int Error = 0;
};

bool SameTimes(const TStamp& stamp, const TIndexFolder& folder) {
  return stamp.ChangeNs != kUnvouchedTime && folder.ChangeNs != kUnvouchedTime && stamp.Device == folder.Device &&
         stamp.Inode == folder.Inode && stamp.ChangeNs == folder.ChangeNs && stamp.ModifyNs == folder.ModifyNs;
}

std::string ParentOf(const std::string& directory) {
  // directory ends with "/"; the root has none.
  if (directory.size() < 2) return {};
  const size_t slash = directory.rfind('/', directory.size() - 2);
  return slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
}

// A listing served from an index: the entries that folder had, each either
// complete as the index has it or pending on the open folder, so its metadata
// is read again.
class TServedScan final : public IDirScan {
 public:
  TServedScan(const TIndexImage& image, uint32_t folder, TDirRef handle, bool pendingAll,
              const std::unordered_set<std::string>* pendingNames, int32_t attrMask)
      : FImage(image),
        FNext(image.Folders[folder].FirstEntry),
        FEnd(image.Folders[folder].FirstEntry + image.Folders[folder].EntryCount),
        FHandle(std::move(handle)),
        FPendingAll(pendingAll),
        FPendingNames(pendingNames),
        FAttrMask(attrMask) {}

  bool Next(TSearchRec& rec) override {
    while (FNext < FEnd) {
      const TIndexEntry& e = FImage.Entries[FNext];
      const std::string_view name = FImage.EntryName(FNext++);
      rec.Name.assign(name);
      rec.CheckMark = kListedMark | e.ListedAttr;
      const bool pending =
          FHandle != nullptr && (FPendingAll || (FPendingNames != nullptr && FPendingNames->count(rec.Name) != 0));
      if (pending) {
        rec.Attr = e.ListedAttr;
        rec.Size = 0;
        rec.FindData = TWin32FindData{};
        rec.SetDirectory(FHandle, true);
      } else {
        rec.Attr = e.Attr;
        rec.Size = static_cast<int64_t>(e.Size);
        rec.FindData.ftLastWriteTime = FILETIME::FromValue(e.WriteTime);
        rec.FindData.ftLastAccessTime = FILETIME::FromValue(e.AccessTime);
        rec.FindData.ftCreationTime = FILETIME::FromValue(e.CreationTime);
        rec.FindData.Device = e.DeviceIndex < FImage.Devices.size() ? FImage.Devices[e.DeviceIndex] : 0;
        rec.FindData.Inode = e.Inode;
        rec.SetDirectory(FHandle, false);
      }
      if (ExcludedByAttrMask(rec.Attr, FAttrMask)) continue;
      return true;
    }
    return false;
  }
  TDirRef Handle() const override { return FHandle; }

 private:
  const TIndexImage& FImage;
  uint32_t FNext, FEnd;
  TDirRef FHandle;
  bool FPendingAll;
  const std::unordered_set<std::string>* FPendingNames;
  int32_t FAttrMask;
};

// The enumeration a build walks through: the direct one, which also records
// each folder as it was just before it was listed, and which serves a folder
// from the previous index where that may stand for a listing. Called from the
// read-ahead's workers at once.
class TBuildEnumerator final : public IDirEnumerator {
 public:
  enum class TMode { Update, Refresh };

  TBuildEnumerator(TMode mode, const TIndexImage* previous, const TIndexChanges* changes)
      : FMode(mode), FPrevious(previous), FSettleNs(IndexSettleNs()) {
    if (previous != nullptr) {
      // The path of every folder of the previous index, made parent first.
      std::vector<std::string> paths(previous->Folders.size());
      FOldFolders.reserve(paths.size());
      for (uint32_t f = 0; f < previous->Folders.size(); ++f) {
        const TIndexFolder& folder = previous->Folders[f];
        if (f == 0 || folder.Entry == kNoEntry) {
          paths[f] = f == 0 ? previous->Root : std::string();
        } else {
          const TIndexEntry& entry = previous->Entries[folder.Entry];
          if (entry.Folder >= f) continue;  // not parent first: left out, so listed live
          paths[f].append(paths[entry.Folder]).append(previous->EntryName(folder.Entry)).push_back('/');
        }
        if (!paths[f].empty()) FOldFolders.emplace(paths[f], f);
      }
    }
    if (changes != nullptr) {
      auto asFolder = [](std::string path) {
        if (path.empty() || path.back() != '/') path.push_back('/');
        return path;
      };
      auto fileChanged = [this](const std::string& file) {
        const size_t slash = file.rfind('/');
        if (slash == std::string::npos || slash + 1 == file.size()) return;
        FChangedFiles[file.substr(0, slash + 1)].insert(file.substr(slash + 1));
      };
      // A folder listed again has changed, so has its own entry in its parent.
      for (const std::string& folder : changes->Folders) {
        FRelist.insert(asFolder(folder));
        fileChanged(asFolder(folder).substr(0, asFolder(folder).size() - 1));
      }
      for (const std::string& folder : changes->Subtrees) {
        FLiveTrees.insert(asFolder(folder));
        fileChanged(asFolder(folder).substr(0, asFolder(folder).size() - 1));
      }
      for (const std::string& file : changes->Files) fileChanged(file);
    }
  }

  std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) override {
    return OpenAt(nullptr, std::string(), directory, attrMask);
  }
  std::unique_ptr<IDirScan> OpenSub(const TDirRef& parent, const std::string& name, const std::string& directory,
                                    int32_t attrMask) override {
    return OpenAt(parent, name, directory, attrMask);
  }

  // What was recorded of each folder the walk opened or tried to.
  std::unordered_map<std::string, TStamp>& Stamps() { return FStamps; }

 private:
  std::unique_ptr<IDirScan> OpenAt(const TDirRef& parent, const std::string& name, const std::string& directory,
                                   int32_t attrMask) {
    const uint32_t old = OldFolder(directory);
    if (FMode == TMode::Refresh && old != kNoFolder && !RefreshLists(directory, old, parent, name)) {
      // Kept as the previous index has it; a folder holding changed files
      // is opened (not listed) so that their metadata is read again.
      const TIndexFolder& folder = FPrevious->Folders[old];
      TStamp stamp{folder.Device, folder.Inode, folder.ChangeNs, folder.ModifyNs, 0};
      Record(directory, stamp);
      const auto changed = FChangedFiles.find(directory);
      TDirRef handle;
      if (changed != FChangedFiles.end()) {
        std::unique_ptr<IDirScan> scan = Inner(parent, name, directory, attrMask);
        if (scan) handle = scan->Handle();
      }
      return std::make_unique<TServedScan>(*FPrevious, old, handle, false,
                                           changed != FChangedFiles.end() ? &changed->second : nullptr, attrMask);
    }
    errno = 0;
    std::unique_ptr<IDirScan> scan = Inner(parent, name, directory, attrMask);
    if (!scan) {
      TStamp failed;
      failed.Error = errno != 0 ? errno : EIO;
      Record(directory, failed);
      errno = failed.Error;
      return nullptr;
    }
    // Read from the open folder before any of its entries is: the times of
    // the very folder listed, as they were before its listing.
    const TDirRef handle = scan->Handle();
    const TStamp stamp = handle && handle->Fd() >= 0 ? StampAt(handle->Fd(), "", AT_EMPTY_PATH) : TStamp{};
    Record(directory, stamp);
    if (FMode == TMode::Refresh) {
      std::lock_guard<std::mutex> lock(FMutex);
      FListed.insert(directory);
    }
    if (FMode == TMode::Update && old != kNoFolder && handle && FPrevious->Folders[old].Error == 0 &&
        SameTimes(stamp, FPrevious->Folders[old])) {
      return std::make_unique<TServedScan>(*FPrevious, old, handle, true, nullptr, attrMask);
    }
    {
      // The walk may list a folder itself that a worker is still opening:
      // counted once.
      std::lock_guard<std::mutex> lock(FMutex);
      if (FLiveListed.insert(directory).second) gListingsRead.fetch_add(1, std::memory_order_relaxed);
    }
    return scan;
  }

  // For the keeper's step: whether directory is listed again rather than kept.
  bool RefreshLists(const std::string& directory, uint32_t old, const TDirRef& parent, const std::string& name) {
    const TIndexFolder& folder = FPrevious->Folders[old];
    if (folder.Error != 0 || FRelist.count(directory) != 0) return true;
    for (std::string up = directory; !up.empty(); up = ParentOf(up)) {
      if (FLiveTrees.count(up) != 0) return true;
    }
    // Below a folder listed again it may be new or another folder now: then
    // it is walked whole (so is one that changed and was not named).
    bool parentListed;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      parentListed = FListed.count(ParentOf(directory)) != 0;
    }
    if (!parentListed) return false;
    // Inode numbers are used again: a folder made anew in the place of one
    // deleted may carry its number, but not its times.
    if (SameTimes(StampOf(parent, name, directory), folder)) return false;
    std::lock_guard<std::mutex> lock(FMutex);
    FLiveTrees.insert(directory);
    return true;
  }

  std::unique_ptr<IDirScan> Inner(const TDirRef& parent, const std::string& name, const std::string& directory,
                                  int32_t attrMask) {
    IDirEnumerator& direct = DirectDirEnumerator();
    if (parent && !name.empty()) return direct.OpenSub(parent, name, directory, attrMask);
    return direct.Open(directory, attrMask);
  }

  // A folder's identity and times (dirFd and path as statx takes them). A
  // change in the last moments before they were read (the file system's
  // clock may not have moved on since) leaves the times unable to vouch for
  // a listing made after.
  TStamp StampAt(int dirFd, const char* path, int flags) const {
    TStamp stamp;
    const int64_t now = NowNs();
    struct statx stx {};
    if (::statx(dirFd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_CTIME | STATX_MTIME, &stx) != 0) {
      return stamp;
    }
    stamp.Device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    stamp.Inode = stx.stx_ino;
    if ((stx.stx_mask & (STATX_CTIME | STATX_MTIME)) == (STATX_CTIME | STATX_MTIME) &&
        Ns(stx.stx_ctime) <= now - FSettleNs) {
      stamp.ChangeNs = Ns(stx.stx_ctime);
      stamp.ModifyNs = Ns(stx.stx_mtime);
    }
    return stamp;
  }
  // The same for the folder directory, by its name in parent.
  TStamp StampOf(const TDirRef& parent, const std::string& name, const std::string& directory) const {
    const bool relative = parent && parent->Fd() >= 0 && !name.empty();
    return StampAt(relative ? parent->Fd() : AT_FDCWD, relative ? name.c_str() : directory.c_str(), 0);
  }

  uint32_t OldFolder(const std::string& directory) const {
    if (FPrevious == nullptr) return kNoFolder;
    const auto it = FOldFolders.find(directory);
    return it == FOldFolders.end() ? kNoFolder : it->second;
  }

  void Record(const std::string& directory, const TStamp& stamp) {
    std::lock_guard<std::mutex> lock(FMutex);
    FStamps[directory] = stamp;
  }

  TMode FMode;
  const TIndexImage* FPrevious;
  int64_t FSettleNs;
  std::unordered_map<std::string, uint32_t> FOldFolders;
  std::unordered_set<std::string> FRelist;
  std::unordered_map<std::string, std::unordered_set<std::string>> FChangedFiles;
  std::mutex FMutex;
  std::unordered_set<std::string> FLiveTrees;
  std::unordered_set<std::string> FListed;
  std::unordered_set<std::string> FLiveListed;
  std::unordered_map<std::string, TStamp> FStamps;
};

// Reads every entry's metadata on the workers that list ahead, keeping the
// bits the listing gave.
class TMetadataCheck final : public IEntryCheck {
 public:
  void Check(const std::string&, TSearchRec& rec) const override {
    if (rec.CheckMark == 0) rec.CheckMark = kListedMark | static_cast<uint32_t>(rec.Attr & kListedBits);
    rec.Complete();
  }
};

// Collects the walk's entries in walk order and makes the tables from them.
class TIndexCollector {
 public:
  TIndexCollector(TIndexData& data, const TIndexProgress& progress) : FData(data), FProgress(progress) {}

  // False stops the walk.
  bool Add(const std::string& directory, TSearchRec& rec) {
    if (IsDotName(rec.Name)) return true;
    const uint32_t listed =
        (rec.CheckMark & kListedMark) != 0 ? rec.CheckMark & 0xffffu : static_cast<uint32_t>(rec.Attr & kListedBits);
    // Gone since it was listed: not there.
    if (rec.Complete() == ENOENT) return true;
    // The tables' offsets and counts are 32 bits wide, the device numbers 16.
    if (FData.Entries.size() >= kNoEntry - 1 || FData.Names.size() + rec.Name.size() > 0xffffffffu ||
        (FData.Devices.size() >= 0xffff && rec.FindData.Device != FData.Devices.back())) {
      FTooLarge = true;
      return false;
    }
    if (directory != FDirectory) {
      FDirectory = directory;
      FRanges[directory] = {static_cast<uint32_t>(FData.Entries.size()), 0};
      FRange = &FRanges[directory];
    }
    TIndexEntry& e = FData.Entries.emplace_back();
    e.Size = static_cast<uint64_t>(rec.Size);
    e.WriteTime = rec.FindData.ftLastWriteTime.Value();
    e.AccessTime = rec.FindData.ftLastAccessTime.Value();
    e.CreationTime = rec.FindData.ftCreationTime.Value();
    e.Inode = rec.FindData.Inode;
    e.NameOffset = static_cast<uint32_t>(FData.Names.size());
    e.NameLength = static_cast<uint16_t>(rec.Name.size());
    e.Attr = static_cast<uint16_t>(rec.Attr);
    e.ListedAttr = static_cast<uint16_t>(listed);
    e.DeviceIndex = DeviceIndex(rec.FindData.Device);
    FData.Names.append(rec.Name);
    ++FRange->second;
    if (FProgress.OnProgress && FData.Entries.size() % 4096 == 0) {
      return FProgress.OnProgress(FData.Entries.size(), directory);
    }
    return true;
  }

  // Whether Add stopped the walk because the tables cannot hold more.
  bool TooLarge() const { return FTooLarge; }

  void WalkError(const std::string& path, int error) {
    if (!path.empty() && path.back() == '/') FErrors[path] = error;
  }

  // The folder table, from the listings and the stamps: folders in the order
  // the walk entered them, each followed by its subtree.
  void Finish(const std::unordered_map<std::string, TStamp>& stamps) {
    struct TFrame {
      uint32_t Folder;
      uint32_t Next, End;
      std::string Path;
    };
    std::vector<TFrame> stack;
    auto begin = [&](const std::string& path, uint32_t self) {
      const uint32_t f = static_cast<uint32_t>(FData.Folders.size());
      TIndexFolder& folder = FData.Folders.emplace_back();
      folder.Entry = self;
      const auto range = FRanges.find(path);
      folder.FirstEntry = range != FRanges.end() ? range->second.first : FAssigned;
      folder.EntryCount = range != FRanges.end() ? range->second.second : 0;
      FAssigned = folder.FirstEntry + folder.EntryCount;
      if (const auto stamp = stamps.find(path); stamp != stamps.end()) {
        folder.Device = stamp->second.Device;
        folder.Inode = stamp->second.Inode;
        folder.ChangeNs = stamp->second.ChangeNs;
        folder.ModifyNs = stamp->second.ModifyNs;
        folder.Error = stamp->second.Error;
      } else {
        folder.ChangeNs = folder.ModifyNs = kUnvouchedTime;
      }
      if (const auto error = FErrors.find(path); error != FErrors.end()) folder.Error = error->second;
      // A failed listing vouches for nothing.
      if (folder.Error != 0) folder.ChangeNs = folder.ModifyNs = kUnvouchedTime;
      for (uint32_t j = folder.FirstEntry; j < FAssigned; ++j) FData.Entries[j].Folder = f;
      stack.push_back({f, folder.FirstEntry, FAssigned, path});
    };
    begin(FData.Root, kNoEntry);
    while (!stack.empty()) {
      TFrame& top = stack.back();
      bool descended = false;
      while (top.Next < top.End) {
        const uint32_t j = top.Next++;
        const TIndexEntry& e = FData.Entries[j];
        if ((e.Attr & faDirectory) == 0) continue;
        std::string child = top.Path;
        child.append(FData.Names, e.NameOffset, e.NameLength).push_back('/');
        if (stamps.count(child) == 0 && FRanges.count(child) == 0) continue;  // not entered
        begin(child, j);
        descended = true;
        break;
      }
      if (!descended) {
        FData.Folders[stack.back().Folder].SubtreeEnd = static_cast<uint32_t>(FData.Folders.size());
        stack.pop_back();
      }
    }
  }

 private:
  uint16_t DeviceIndex(uint64_t device) {
    if (FLastDevice < FData.Devices.size() && FData.Devices[FLastDevice] == device) return FLastDevice;
    for (size_t i = 0; i < FData.Devices.size(); ++i) {
      if (FData.Devices[i] == device) return FLastDevice = static_cast<uint16_t>(i);
    }
    if (FData.Devices.size() >= 0xffff) return 0;  // refused by Add
    FData.Devices.push_back(device);
    return FLastDevice = static_cast<uint16_t>(FData.Devices.size() - 1);
  }

  TIndexData& FData;
  const TIndexProgress& FProgress;
  bool FTooLarge = false;
  std::string FDirectory;
  std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> FRanges;
  std::pair<uint32_t, uint32_t>* FRange = nullptr;
  std::unordered_map<std::string, int> FErrors;
  uint32_t FAssigned = 0;
  uint16_t FLastDevice = 0xffff;
};

bool Walk(TBuildEnumerator& stamping, bool readAhead, const std::string& root, const TIndexProgress& progress,
          TIndexData& data, std::string& error) {
  data.Root = root;
  data.BuiltUnixNs = NowNs();
  TIndexCollector collector(data, progress);
  std::unique_ptr<TReadAheadDirEnumerator> ahead;
  const unsigned cores = UsableCores();
  // A build reads every entry's metadata, and the walking thread mostly
  // waits for it: on two cores a worker pays for its hand-over, as it does
  // for a search that reads the files.
  const unsigned workers = cores >= 2 ? std::max(DefaultReadAheadWorkers(cores), 1u) : 0;
  if (readAhead && workers > 0) {
    ahead = std::make_unique<TReadAheadDirEnumerator>(
        stamping, workers, TReadAheadDirEnumerator::kDefaultMaxAhead, TReadAheadDirEnumerator::kDefaultBudgetBytes,
        TReadAheadDirEnumerator::kDefaultChunkEntries, DiskReadAheadWorkers(cores));
  }
  TTrawler walker(ahead ? static_cast<IDirEnumerator&>(*ahead) : stamping);
  walker.SetRoot(root);
  walker.SetFileAttr(kAllAttrMask);
  walker.SetSubFolders(true);
  walker.SetProcessMessages(false);
  const TFileSystemBounds bounds(root, false);
  if (bounds.Active()) {
    walker.OnEnterFolder = [&bounds](const std::string& path, const std::string&) { return bounds.MayEnter(path); };
  }
  const TMetadataCheck check;
  if (readAhead) walker.SetEntryCheck(&check);
  bool stopped = false;
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
    if (!collector.Add(directory, rec)) stop = stopped = true;
  };
  walker.OnWalkError = [&](TTrawler&, const std::string& path, int walkError) { collector.WalkError(path, walkError); };
  walker.Execute();
  if (collector.TooLarge()) {
    error = root + ": the folder holds too many entries for one index";
    return false;
  }
  if (stopped) {
    error = root + ": the index was not made (stopped)";
    return false;
  }
  const auto rootStamp = stamping.Stamps().find(root);
  if (rootStamp == stamping.Stamps().end() || rootStamp->second.Error != 0) {
    const int rootError = rootStamp == stamping.Stamps().end() ? EIO : rootStamp->second.Error;
    error = root + ": " + std::strerror(rootError);
    return false;
  }
  collector.Finish(stamping.Stamps());
  return true;
}

}  // namespace

uint64_t IndexListingsRead() { return gListingsRead.load(); }

int64_t IndexSettleNs() {
  if (const char* text = std::getenv("TRAWLER_INDEX_SETTLE_MS"); text != nullptr && *text != '\0') {
    return int64_t{std::atoi(text)} * 1000000;
  }
  return int64_t{2} * 1000000000;
}

bool BuildIndex(const std::string& root, const TIndexImage* previous, const TIndexProgress& progress, TIndexData& data,
                std::string& error) {
  TBuildEnumerator stamping(TBuildEnumerator::TMode::Update, previous, nullptr);
  return Walk(stamping, true, root, progress, data, error);
}

bool RefreshIndexData(const TIndexImage& previous, const TIndexChanges& changes, TIndexData& data, std::string& error) {
  const TIndexProgress none;
  // The whole tree walked again (a keeper's first look, a lost queue): a
  // build from nothing, with the workers.
  for (std::string subtree : changes.Subtrees) {
    if (subtree.empty() || subtree.back() != '/') subtree.push_back('/');
    if (subtree == previous.Root) return BuildIndex(previous.Root, nullptr, none, data, error);
  }
  TBuildEnumerator stamping(TBuildEnumerator::TMode::Refresh, &previous, &changes);
  return Walk(stamping, false, previous.Root, none, data, error);
}

}  // namespace trawler
