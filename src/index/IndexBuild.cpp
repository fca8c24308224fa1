#include "index/IndexBuild.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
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

// A folder's identity and times (dirFd and path as statx takes them). A
// change in the last settleNs before they were read (the file system's clock
// may not have moved on since) leaves the times unable to vouch for a listing
// made after.
TStamp ReadStamp(int dirFd, const char* path, int flags, int64_t settleNs) {
  TStamp stamp;
  const int64_t now = NowNs();
  struct statx stx {};
  if (::statx(dirFd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_CTIME | STATX_MTIME, &stx) != 0) {
    return stamp;
  }
  stamp.Device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  stamp.Inode = stx.stx_ino;
  if ((stx.stx_mask & (STATX_CTIME | STATX_MTIME)) == (STATX_CTIME | STATX_MTIME) &&
      Ns(stx.stx_ctime) <= now - settleNs) {
    stamp.ChangeNs = Ns(stx.stx_ctime);
    stamp.ModifyNs = Ns(stx.stx_mtime);
  }
  return stamp;
}

// What an entry of the index holds of a record whose metadata was read (its
// name and device are the caller's to place).
void FillEntry(TIndexEntry& e, const TSearchRec& rec, uint32_t listed) {
  e.Size = static_cast<uint64_t>(rec.Size);
  e.WriteTime = rec.FindData.ftLastWriteTime.Value();
  e.AccessTime = rec.FindData.ftLastAccessTime.Value();
  e.CreationTime = rec.FindData.ftCreationTime.Value();
  e.Inode = rec.FindData.Inode;
  e.NameLength = static_cast<uint16_t>(rec.Name.size());
  e.Attr = static_cast<uint16_t>(rec.Attr);
  e.ListedAttr = static_cast<uint16_t>(listed);
}

// The index of device in devices, added when new (last: the one found last,
// tried first); 0xffff when there is no room for another.
uint16_t DeviceSlot(std::vector<uint64_t>& devices, uint64_t device, uint16_t& last) {
  if (last < devices.size() && devices[last] == device) return last;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i] == device) return last = static_cast<uint16_t>(i);
  }
  if (devices.size() >= 0xffff) return 0xffff;
  devices.push_back(device);
  return last = static_cast<uint16_t>(devices.size() - 1);
}

// The path of every folder of image (ending with "/"), made parent first:
// empty for a folder whose entry does not lie in a folder before it with a
// path of its own (the tables are not in walk order there).
std::vector<std::string> FolderPathsParentFirst(const TIndexImage& image) {
  std::vector<std::string> paths(image.Folders.size());
  for (uint32_t f = 0; f < paths.size(); ++f) {
    if (f == 0) {
      paths[f] = image.Root;
      continue;
    }
    const uint32_t entry = image.Folders[f].Entry;
    if (entry >= image.Entries.size()) continue;
    const uint32_t parent = image.Entries[entry].Folder;
    if (parent >= f || paths[parent].empty()) continue;
    paths[f].append(paths[parent]).append(image.EntryName(entry)).push_back('/');
  }
  return paths;
}

// A listing served from an index: the entries that folder had, with the
// metadata the index holds of them. A folder whose times vouch for its
// listing says nothing of its files' sizes, times or modes, but no answer
// takes those from the index: each hit's metadata is read from the file
// system when it is shown or tested, so reading them all again here would
// cost as much as a walk and change no answer.
class TServedScan final : public IDirScan {
 public:
  TServedScan(const TIndexImage& image, uint32_t folder, TDirRef handle, int32_t attrMask)
      : FImage(image),
        FNext(image.Folders[folder].FirstEntry),
        FEnd(image.Folders[folder].FirstEntry + image.Folders[folder].EntryCount),
        FHandle(std::move(handle)),
        FAttrMask(attrMask) {}

  bool Next(TSearchRec& rec) override {
    while (FNext < FEnd) {
      const TIndexEntry& e = FImage.Entries[FNext];
      rec.Name.assign(FImage.EntryName(FNext++));
      rec.CheckMark = kListedMark | e.ListedAttr;
      if (ExcludedByAttrMask(e.ListedAttr, FAttrMask)) continue;
      rec.Attr = e.Attr;
      rec.Size = static_cast<int64_t>(e.Size);
      rec.FindData.ftCreationTime = FILETIME::FromValue(e.CreationTime);
      rec.FindData.ftLastAccessTime = FILETIME::FromValue(e.AccessTime);
      rec.FindData.ftLastWriteTime = FILETIME::FromValue(e.WriteTime);
      rec.FindData.Device = e.DeviceIndex < FImage.Devices.size() ? FImage.Devices[e.DeviceIndex] : 0;
      rec.FindData.Inode = e.Inode;
      rec.SetDirectory(FHandle, false);
      return true;
    }
    return false;
  }
  TDirRef Handle() const override { return FHandle; }

 private:
  const TIndexImage& FImage;
  uint32_t FNext, FEnd;
  TDirRef FHandle;
  int32_t FAttrMask;
};

// The enumeration a build walks through: the direct one, which also records
// each folder as it was just before it was listed, and which serves a folder
// from the previous index where that may stand for a listing. Called from the
// read-ahead's workers at once.
class TBuildEnumerator final : public IDirEnumerator {
 public:
  explicit TBuildEnumerator(const TIndexImage* previous) : FPrevious(previous), FSettleNs(IndexSettleNs()) {
    if (previous != nullptr) {
      // A folder without a path is left out, so listed live.
      std::vector<std::string> paths = FolderPathsParentFirst(*previous);
      FOldFolders.reserve(paths.size());
      for (uint32_t f = 0; f < paths.size(); ++f) {
        if (!paths[f].empty()) FOldFolders.emplace(std::move(paths[f]), f);
      }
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
    if (old != kNoFolder && handle && FPrevious->Folders[old].Error == 0 && SameTimes(stamp, FPrevious->Folders[old])) {
      return std::make_unique<TServedScan>(*FPrevious, old, handle, attrMask);
    }
    {
      // The walk may list a folder itself that a worker is still opening:
      // counted once.
      std::lock_guard<std::mutex> lock(FMutex);
      if (FLiveListed.insert(directory).second) gListingsRead.fetch_add(1, std::memory_order_relaxed);
    }
    return scan;
  }

  std::unique_ptr<IDirScan> Inner(const TDirRef& parent, const std::string& name, const std::string& directory,
                                  int32_t attrMask) {
    IDirEnumerator& direct = DirectDirEnumerator();
    if (parent && !name.empty()) return direct.OpenSub(parent, name, directory, attrMask);
    return direct.Open(directory, attrMask);
  }

  TStamp StampAt(int dirFd, const char* path, int flags) const { return ReadStamp(dirFd, path, flags, FSettleNs); }

  uint32_t OldFolder(const std::string& directory) const {
    if (FPrevious == nullptr) return kNoFolder;
    const auto it = FOldFolders.find(directory);
    return it == FOldFolders.end() ? kNoFolder : it->second;
  }

  void Record(const std::string& directory, const TStamp& stamp) {
    std::lock_guard<std::mutex> lock(FMutex);
    FStamps[directory] = stamp;
  }

  const TIndexImage* FPrevious;
  int64_t FSettleNs;
  std::unordered_map<std::string, uint32_t> FOldFolders;
  std::mutex FMutex;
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
    FillEntry(e, rec, listed);
    e.NameOffset = static_cast<uint32_t>(FData.Names.size());
    e.DeviceIndex = DeviceSlot(FData.Devices, rec.FindData.Device, FLastDevice);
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

// The keeper's step: the previous index's tables copied folder by folder,
// with the named folders listed again (a subfolder of theirs that is new,
// replaced or changed walked whole), the named subtrees walked whole and the
// named files' metadata read again. Nothing else is looked at.
class TIndexSplice {
 public:
  TIndexSplice(const TIndexImage& previous, const TIndexChanges& changes, TIndexData& data)
      : FOld(previous), FData(data), FBounds(previous.Root, false), FSettleNs(IndexSettleNs()) {
    auto asFolder = [](std::string path) {
      if (path.empty() || path.back() != '/') path.push_back('/');
      return path;
    };
    // A named path the previous index lacks stands for the nearest folder
    // above it that it has: that one is listed again.
    auto nearest = [this](std::string path) {
      for (; !path.empty(); path = ParentOf(path)) {
        const uint32_t folder = FOld.FindFolder(path);
        if (folder != kNoFolder) return folder;
      }
      return kNoFolder;
    };
    auto fileChanged = [&](const std::string& file) {
      const size_t slash = file.rfind('/', file.size() - 1);
      if (slash == std::string::npos || slash + 1 == file.size()) return;
      const uint32_t folder = FOld.FindFolder(file.substr(0, slash + 1));
      if (folder != kNoFolder) FFiles[folder].insert(file.substr(slash + 1));
    };
    for (const std::string& named : changes.Folders) {
      const std::string folder = asFolder(named);
      const uint32_t old = FOld.FindFolder(folder);
      FRelist.insert(old != kNoFolder ? old : nearest(ParentOf(folder)));
      // Its own entry in its parent has changed with it.
      fileChanged(folder.substr(0, folder.size() - 1));
    }
    for (const std::string& named : changes.Subtrees) {
      const std::string folder = asFolder(named);
      const uint32_t old = FOld.FindFolder(folder);
      if (old != kNoFolder) {
        FLive.insert(old);
      } else {
        FRelist.insert(nearest(ParentOf(folder)));
      }
      fileChanged(folder.substr(0, folder.size() - 1));
    }
    for (const std::string& file : changes.Files) fileChanged(file);
    FRelist.erase(kNoFolder);
  }

  // The successor of previous after a look at every folder: relist holds
  // the previous index's folders that are not as it recorded them.
  TIndexSplice(const TIndexImage& previous, std::unordered_set<uint32_t> relist, const TIndexProgress& progress,
               TIndexData& data)
      : FOld(previous),
        FData(data),
        FBounds(previous.Root, false),
        FSettleNs(IndexSettleNs()),
        FRelist(std::move(relist)),
        FProgress(&progress) {}

  bool Run(std::string& error) {
    FData.Root = FOld.Root;
    FData.BuiltUnixNs = NowNs();
    if (FOld.Folders.empty()) {
      error = FOld.Root + ": the index holds no folder";
      return false;
    }
    Visit(0, kNoEntry, FOld.Root);
    if (FTooLarge) {
      error = FOld.Root + ": the folder holds too many entries for one index";
      return false;
    }
    if (FStopped) {
      error = FOld.Root + ": the index was not made (stopped)";
      return false;
    }
    return true;
  }

 private:
  // The previous index's folder old, whose own entry is self in the new tables.
  void Visit(uint32_t old, uint32_t self, const std::string& path) {
    if (FStopped || !Report(path)) return;
    if (FLive.count(old) != 0) {
      List(path, self, kNoFolder);
    } else if (FRelist.count(old) != 0 || FOld.Folders[old].Error != 0) {
      List(path, self, old);
    } else {
      Keep(old, self, path);
    }
  }

  // Copies the folder old as the previous index has it, reading again the
  // metadata of the entries named as changed.
  void Keep(uint32_t old, uint32_t self, const std::string& path) {
    const TIndexFolder& from = FOld.Folders[old];
    const uint32_t f = static_cast<uint32_t>(FData.Folders.size());
    TIndexFolder folder = from;
    folder.Entry = self;
    folder.FirstEntry = static_cast<uint32_t>(FData.Entries.size());
    const auto changed = FFiles.find(old);
    std::unique_ptr<IDirScan> opened;  // the folder, opened (not listed) for the changed entries
    std::vector<uint32_t> placed(from.EntryCount, kNoEntry);
    for (uint32_t i = 0; i < from.EntryCount; ++i) {
      const uint32_t j = from.FirstEntry + i;
      const std::string_view name = FOld.EntryName(j);
      TIndexEntry e = FOld.Entries[j];
      uint64_t device = e.DeviceIndex < FOld.Devices.size() ? FOld.Devices[e.DeviceIndex] : 0;
      if (changed != FFiles.end() && changed->second.count(std::string(name)) != 0) {
        if (!opened) opened = DirectDirEnumerator().Open(path, kAllAttrMask);
        if (opened && opened->Handle()) {
          TSearchRec rec;
          rec.Name.assign(name);
          rec.Attr = e.ListedAttr;
          rec.SetDirectory(opened->Handle(), true);
          const int readError = rec.Complete();
          if (readError == ENOENT) continue;  // gone
          if (readError == 0) {
            FillEntry(e, rec, e.ListedAttr);
            device = rec.FindData.Device;
          }
        }
      }
      if (!Room(name.size(), device)) return;
      e.NameOffset = static_cast<uint32_t>(FData.Names.size());
      e.Folder = f;
      e.DeviceIndex = DeviceSlot(FData.Devices, device, FLastDevice);
      FData.Names.append(name);
      placed[i] = static_cast<uint32_t>(FData.Entries.size());
      FData.Entries.push_back(e);
    }
    folder.EntryCount = static_cast<uint32_t>(FData.Entries.size()) - folder.FirstEntry;
    FData.Folders.push_back(folder);
    opened.reset();
    for (uint32_t child = old + 1; child < from.SubtreeEnd && child < FOld.Folders.size();
         child = FOld.Folders[child].SubtreeEnd) {
      const uint32_t entry = FOld.Folders[child].Entry;
      if (entry < from.FirstEntry || entry >= from.FirstEntry + from.EntryCount) break;  // not this folder's
      const uint32_t self = placed[entry - from.FirstEntry];
      if (self == kNoEntry) continue;  // its entry is gone
      std::string sub = path;
      sub.append(FOld.EntryName(entry)).push_back('/');
      // A file system mounted there since, that the walk does not enter.
      if (!FBounds.Active() || FBounds.MayEnter(sub)) Visit(child, self, sub);
      if (FOld.Folders[child].SubtreeEnd <= child) break;
    }
    FData.Folders[f].SubtreeEnd = static_cast<uint32_t>(FData.Folders.size());
  }

  // Lists the folder at path live. old: what the previous index has there,
  // so that an unchanged subfolder is kept; kNoFolder: everything below is
  // walked.
  void List(const std::string& path, uint32_t self, uint32_t old) {
    const uint32_t f = static_cast<uint32_t>(FData.Folders.size());
    {
      TIndexFolder& folder = FData.Folders.emplace_back();
      folder.Entry = self;
      folder.FirstEntry = static_cast<uint32_t>(FData.Entries.size());
      folder.ChangeNs = folder.ModifyNs = kUnvouchedTime;
    }
    errno = 0;
    gListingsRead.fetch_add(1, std::memory_order_relaxed);
    std::unique_ptr<IDirScan> scan = DirectDirEnumerator().Open(path, kAllAttrMask);
    if (!scan) {
      FData.Folders[f].Error = errno != 0 ? errno : EIO;
      FData.Folders[f].SubtreeEnd = f + 1;
      return;
    }
    const TDirRef handle = scan->Handle();
    const TStamp stamp = handle && handle->Fd() >= 0 ? ReadStamp(handle->Fd(), "", AT_EMPTY_PATH, FSettleNs) : TStamp{};
    TSearchRec rec;
    while (scan->Next(rec)) {
      if (IsDotName(rec.Name)) continue;
      const uint32_t listed = static_cast<uint32_t>(rec.Attr & kListedBits);
      if (rec.Complete() == ENOENT) continue;
      if (!Room(rec.Name.size(), rec.FindData.Device)) return;
      TIndexEntry& e = FData.Entries.emplace_back();
      FillEntry(e, rec, listed);
      e.NameOffset = static_cast<uint32_t>(FData.Names.size());
      e.Folder = f;
      e.DeviceIndex = DeviceSlot(FData.Devices, rec.FindData.Device, FLastDevice);
      FData.Names.append(rec.Name);
    }
    TIndexFolder& folder = FData.Folders[f];
    folder.Device = stamp.Device;
    folder.Inode = stamp.Inode;
    folder.Error = scan->Error();
    if (folder.Error == 0) {
      folder.ChangeNs = stamp.ChangeNs;
      folder.ModifyNs = stamp.ModifyNs;
    }
    folder.EntryCount = static_cast<uint32_t>(FData.Entries.size()) - folder.FirstEntry;
    scan.reset();
    const uint32_t first = folder.FirstEntry, end = first + folder.EntryCount;
    // The previous index's subfolders of old, by name.
    std::unordered_map<std::string_view, uint32_t> before;
    if (old != kNoFolder) {
      for (uint32_t child = old + 1; child < FOld.Folders[old].SubtreeEnd && child < FOld.Folders.size();
           child = FOld.Folders[child].SubtreeEnd) {
        if (FOld.Folders[child].Entry < FOld.Entries.size())
          before.emplace(FOld.EntryName(FOld.Folders[child].Entry), child);
        if (FOld.Folders[child].SubtreeEnd <= child) break;
      }
    }
    for (uint32_t j = first; j < end && !FTooLarge; ++j) {
      if ((FData.Entries[j].Attr & faDirectory) == 0) continue;
      const std::string_view name(FData.Names.data() + FData.Entries[j].NameOffset, FData.Entries[j].NameLength);
      std::string sub = path;
      sub.append(name).push_back('/');
      if (FBounds.Active() && !FBounds.MayEnter(sub)) continue;
      // A subfolder the previous index has is visited as the changes say if
      // they name it, and kept if it is the very folder, as it was; any
      // other is walked whole.
      if (const auto known = before.find(name); known != before.end()) {
        const uint32_t child = known->second;
        if (FRelist.count(child) != 0 || FLive.count(child) != 0 ||
            SameTimes(ReadStamp(AT_FDCWD, sub.c_str(), 0, FSettleNs), FOld.Folders[child])) {
          Visit(child, j, sub);
          continue;
        }
      }
      List(sub, j, kNoFolder);
    }
    FData.Folders[f].SubtreeEnd = static_cast<uint32_t>(FData.Folders.size());
  }

  // Tells the progress of the folder begun; false (and the splice stops)
  // when it asks to stop.
  bool Report(const std::string& path) {
    if (FProgress == nullptr || !FProgress->OnProgress) return true;
    if (FData.Entries.size() < FReportAt) return true;
    FReportAt = FData.Entries.size() + 4096;
    if (!FProgress->OnProgress(FData.Entries.size(), path)) FStopped = true;
    return !FStopped;
  }

  // Whether the tables have room for one more entry of that name and device.
  bool Room(size_t nameLength, uint64_t device) {
    if (FData.Entries.size() >= kNoEntry - 1 || FData.Names.size() + nameLength > 0xffffffffu ||
        (FData.Devices.size() >= 0xffff && device != FData.Devices.back())) {
      FTooLarge = true;
    }
    return !FTooLarge;
  }

  const TIndexImage& FOld;
  TIndexData& FData;
  const TFileSystemBounds FBounds;
  const int64_t FSettleNs;
  std::unordered_set<uint32_t> FRelist, FLive;
  std::unordered_map<uint32_t, std::unordered_set<std::string>> FFiles;
  uint16_t FLastDevice = 0xffff;
  bool FTooLarge = false;
  const TIndexProgress* FProgress = nullptr;
  size_t FReportAt = 0;
  bool FStopped = false;
};

// The previous index's folders that are not as it recorded them (another
// folder there, changed, gone, unreadable when indexed, or changed too
// recently for its times to vouch): one statx of each, on a few threads.
std::unordered_set<uint32_t> FoldersToList(const TIndexImage& previous) {
  const uint32_t count = static_cast<uint32_t>(previous.Folders.size());
  const std::vector<std::string> paths = FolderPathsParentFirst(previous);
  // A folder without a path is listed again rather than trusted.
  std::vector<uint8_t> stale(count, 0);
  for (uint32_t f = 0; f < count; ++f) stale[f] = paths[f].empty() ? 1 : 0;
  const int64_t settleNs = IndexSettleNs();
  std::atomic<uint32_t> next{0};
  constexpr uint32_t kChunk = 256;
  auto look = [&] {
    for (;;) {
      const uint32_t first = next.fetch_add(kChunk, std::memory_order_relaxed);
      if (first >= count) return;
      for (uint32_t f = first; f < std::min(count, first + kChunk); ++f) {
        if (stale[f] != 0) continue;
        const TIndexFolder& folder = previous.Folders[f];
        if (folder.Error != 0 || !SameTimes(ReadStamp(AT_FDCWD, paths[f].c_str(), 0, settleNs), folder)) stale[f] = 1;
      }
    }
  };
  // The looks are short system calls that scale with the cores up to a few;
  // one core looks alone.
  const unsigned cores = UsableCores();
  const unsigned helpers = std::min(cores > 1 ? cores - 1 : 0u, std::min(7u, count / (4 * kChunk)));
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) threads.emplace_back(look);
  look();
  for (std::thread& thread : threads) thread.join();
  std::unordered_set<uint32_t> relist;
  for (uint32_t f = 0; f < count; ++f) {
    if (stale[f] != 0) relist.insert(f);
  }
  return relist;
}

bool Walk(TBuildEnumerator& stamping, const std::string& root, const TIndexProgress& progress, TIndexData& data,
          std::string& error) {
  data.Root = root;
  data.BuiltUnixNs = NowNs();
  TIndexCollector collector(data, progress);
  std::unique_ptr<TReadAheadDirEnumerator> ahead;
  const unsigned cores = UsableCores();
  // A build reads every entry's metadata, and the walking thread mostly
  // waits for it: on two cores a worker pays for its hand-over, as it does
  // for a search that reads the files.
  const unsigned workers = cores >= 2 ? std::max(DefaultReadAheadWorkers(cores), 1u) : 0;
  if (workers > 0) {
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
  walker.SetEntryCheck(&check);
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
  if (previous != nullptr && previous->Root == root && !previous->Folders.empty()) {
    // Each folder looked at, and only those not as the index has them
    // listed again: the rest is copied as it stands.
    std::unordered_set<uint32_t> relist = FoldersToList(*previous);
    // The root itself gone, replaced or changed: a walk, which says what
    // is wrong with it when it cannot be read.
    if (relist.count(0) == 0 || ReadStamp(AT_FDCWD, root.c_str(), 0, 0).Inode != 0) {
      TIndexSplice splice(*previous, std::move(relist), progress, data);
      if (!splice.Run(error)) return false;
      if (data.Folders.empty() || data.Folders[0].Error == 0) return true;
      error = root + ": " + std::strerror(data.Folders[0].Error);
      return false;
    }
  }
  TBuildEnumerator stamping(previous);
  return Walk(stamping, root, progress, data, error);
}

bool RefreshIndexData(const TIndexImage& previous, const TIndexChanges& changes, TIndexData& data, std::string& error) {
  const TIndexProgress none;
  // The whole tree walked again (a keeper's first look, a lost queue): a
  // build from nothing, with the workers.
  for (std::string subtree : changes.Subtrees) {
    if (subtree.empty() || subtree.back() != '/') subtree.push_back('/');
    if (subtree == previous.Root) return BuildIndex(previous.Root, nullptr, none, data, error);
  }
  TIndexSplice splice(previous, changes, data);
  return splice.Run(error);
}

}  // namespace trawler
