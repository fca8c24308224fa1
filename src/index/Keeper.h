#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "index/IndexStore.h"
#include "index/KeeperState.h"
#include "platform/ChangeWatch.h"
#include "platform/FileSystems.h"

namespace trawler {

class TStopSignals;

// Which index file of a root there is: its Generation and WrittenUnixNs.
struct TKeptFile {
  uint64_t Generation = 0;
  int64_t WrittenUnixNs = 0;
};

// What the keeper asks of the index store (a seam: the tests count it).
class IKeeperStore {
 public:
  virtual ~IKeeperStore() = default;
  // The indexed folders (ending with "/").
  virtual std::vector<std::string> IndexedRoots() = 0;
  // RefreshIndex.
  virtual bool Refresh(const std::string& root, const TIndexChanges& changes, std::string& error) = 0;
  // UpdateIndex: folder times first, so unchanged folders cost a look only.
  virtual bool Update(const std::string& root, std::string& error) = 0;
  // Which index file of root is there now; Generation 0 when it has none.
  virtual TKeptFile File(const std::string& root) = 0;
};
// The store of the index folder (IndexStore.h).
IKeeperStore& IndexKeeperStore();

// The watches the keeper may take: half of those the user has left under the
// limit at start, rounded down, so it never takes the last one; 0 when the
// limit is unknown.
uint64_t WatchBudget(uint64_t limit, uint64_t inUse);

struct TKeeperSettings {
  // File-system marks instead of per-folder watches, when the kernel grants
  // them (the keeper runs privileged).
  bool FileSystemMarks = true;
  uint64_t WatchBudget = 0;
  // How long changes are gathered before they are applied together.
  int64_t GatherNs = 150'000'000;
  // How often what no watch covers is looked at again (folders over the
  // budget, network and FUSE file systems, and the indexed folders themselves
  // when not even the index folder could be watched).
  int64_t RescanIntervalNs = 60'000'000'000;
  // Whether the folder at path is on a file system no watch reports fully
  // (asked of each root and each mount point below it).
  std::function<bool(const std::string& path)> Remote = IsRemoteFileSystem;
};
// The budget from the system's limit and the watches this user holds now;
// TRAWLER_KEEPER_WATCH=folders asks for per-folder watches even when marks
// are available (tests use it to hold the keeper to the unprivileged path).
TKeeperSettings SystemKeeperSettings();

// Keeps every indexed folder's index current. Single-threaded: one loop
// that blocks on the watch descriptors and the stop signals, with a timeout
// only while gathered changes or a rescan are due. The steps of the loop are
// public so that the tests can drive them with events of their own.
//
// Per indexed folder ("root") the keeper holds its watches, the changes
// gathered since the last refresh, and what it vouches for (TKeeperRoot).
// A root is vouched for only from a write of its index that read the tree
// whole after every watch was in place, and stops being vouched for at once
// when changes may have been lost (queue overflow, an unmount, the root
// itself moved or deleted): it is then read whole again.
class TKeeper {
 public:
  TKeeper(IKeeperStore& store, const TKeeperSettings& settings, std::FILE* messages);
  ~TKeeper();

  // Keeps the indexes until SIGINT or SIGTERM (true), or until waiting fails
  // (false).
  bool Run(TStopSignals& stop);

  // The steps of Run. Times are CLOCK_REALTIME nanoseconds (the indexes'
  // clock). Start watches the index folder and takes up every indexed root.
  void Start(int64_t nowNs);
  // Takes the indexed roots up again: new ones are watched and read, gone
  // ones let go.
  void SyncRoots(int64_t nowNs);
  // Gathers what the events say changed.
  void Take(const std::vector<TChangeEvent>& events, int64_t nowNs);
  // Applies what is due: gathered changes, rescans, new roots.
  void RunDue(int64_t nowNs);
  // When something is due next; -1 when nothing is.
  int64_t NextDueNs() const;
  // A file system was mounted or unmounted somewhere: the roots it changed
  // are watched and read whole again.
  void MountsChanged(int64_t nowNs);
  // Writes the state file when what is vouched for changed.
  void PublishState();
  // Takes every change the kernel has queued (events, and mounts when
  // mountsChanged says there was a change of mounts), then answers: what it
  // vouches for of each root now. Asked for each question, so that the
  // answer holds for every change made before it was asked.
  TKeeperAnswer Answer(bool mountsChanged, int64_t nowNs);
  // A root with more folders pending than this is not vouched for in an
  // answer (a search would look at nearly every folder anyway).
  static constexpr size_t kAnswerPending = 2000;

  bool UsingMarks() const { return FMarks != nullptr; }
  size_t Watches() const { return FPathOfWatch.size() + (FIndexWatch >= 0 ? 1 : 0); }
  const TKeeperState& State() const { return FState; }
  // Reads the events waiting on the watch descriptors (never waits); false
  // when a read failed.
  bool ReadEvents(std::vector<TChangeEvent>& events);
  int FolderWatchFd() const { return FFolders.Fd(); }
  int MarksFd() const { return FMarks ? FMarks->Fd() : -1; }

 private:
  struct TKept {
    std::string Root;
    bool Whole = false;
    int64_t WatchedSinceNs = 0;
    uint64_t CurrentFrom = 0;
    // The tree is to be read whole (changes may have been lost).
    bool ReadWhole = false;
    int64_t RescanAtNs = 0;  // 0: none due
    // Gathered, not yet applied; FlushAtNs is when they are (0: nothing gathered).
    std::set<std::string> Folders, Subtrees, Files;
    int64_t FlushAtNs = 0;
    // When the last refresh ended and what it took: the next one waits at
    // least half as long, so a tree that never stops changing costs the
    // keeper two thirds of a core at most, and a change waits at most half a
    // refresh longer than on a quiet tree.
    int64_t RefreshedAtNs = 0, RefreshCostNs = 0;
    std::string LastProblem;
    // The index file the keeper last wrote (or found, after a whole read):
    // what Folders, Subtrees and Files are pending against.
    TKeptFile File;
    // The root's device and the mount points below it when it was last
    // watched: a mount or unmount that changes them leaves a part of the
    // tree unwatched, or watched on a file system no longer there.
    uint64_t Device = 0;
    std::unordered_set<std::string> Mounts;
  };

  void AddRoot(const std::string& root, int64_t nowNs);
  void DropRoot(size_t index);
  // Watches the folders of the tree under folder (ending with "/") that the
  // index holds; false when some could not be watched (budget, a network
  // file system): the root is then not watched whole.
  bool WatchTree(const std::string& folder);
  void Unwatch(const std::string& prefix);
  // Records that folder (ending with "/") saw the change of mask to name.
  void Note(const std::string& folder, uint32_t mask, const std::string& name, int64_t nowNs);
  void LoseChanges(TKept& kept, int64_t nowNs);
  static void RecordMounts(TKept& kept);
  void Flush(TKept& kept, int64_t nowNs);
  void Rescan(TKept& kept, int64_t nowNs);
  void Report(TKept& kept, const std::string& problem);
  bool IsKeptFolder(const std::string& folder) const;
  // Whether every kept root that holds folder is watched by marks (a root
  // whose file system refused them has a watch on each folder instead, and
  // its new folders need theirs).
  bool AllMarked(const std::string& folder) const;

  IKeeperStore& FStore;
  TKeeperSettings FSettings;
  std::FILE* FMessages;
  TFolderWatches FFolders;
  std::unique_ptr<TFileSystemMarks> FMarks;
  int FIndexWatch = -1;
  std::string FIndexDirectory;
  std::vector<TKept> FRoots;
  std::map<std::string, int> FWatchOfPath;
  std::unordered_map<int, std::string> FPathOfWatch;
  // The roots whose file systems are marked.
  std::set<std::string> FMarkedRoots;
  bool FRootsChanged = false;
  int64_t FRootsDueNs = 0;
  TKeeperState FState;
  bool FStateChanged = true;
  uint64_t FMountNamespace = 0;
};

// `trawler-find --keep-index`: takes the user's keeper lock (a second keeper
// exits at once with a message: false), then keeps the indexes until
// stopped. The exit status's meaning: true for a clean stop.
bool RunKeeper(std::FILE* messages);

}  // namespace trawler
