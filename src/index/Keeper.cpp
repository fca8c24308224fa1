#include "index/Keeper.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <span>
#include <unordered_set>

#include "index/IndexFile.h"
#include "platform/FileLock.h"
#include "platform/FileSystems.h"
#include "platform/FindFile.h"
#include "platform/LocalSocket.h"
#include "platform/ProcessResources.h"
#include "platform/StopSignals.h"

namespace trawler {

namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Whether path, below root, passes through a name the index leaves out.
bool UnderDotName(const std::string& path, const std::string& root) {
  for (size_t at = root.size(); at < path.size(); ++at)
    if ((at == root.size() || path[at - 1] == '/') && path[at] == '.') return true;
  return false;
}

// The folder's own path without its final "/": how its entry in its parent is named.
std::string EntryPath(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

class TIndexKeeperStore final : public IKeeperStore {
 public:
  std::vector<std::string> IndexedRoots() override {
    std::vector<std::string> roots;
    for (const TIndexedFolder& folder : ListIndexedFolders()) roots.push_back(folder.Root);
    return roots;
  }
  bool Refresh(const std::string& root, const TIndexChanges& changes, std::string& error) override {
    return RefreshIndex(root, changes, error);
  }
  bool Update(const std::string& root, std::string& error) override { return UpdateIndex(root, {}, error); }
  TKeptFile File(const std::string& root) override {
    TIndexFileSummary summary;
    if (!ReadIndexFileSummary(IndexFilePath(root), summary) || summary.Root != root) return {};
    return {summary.Generation, summary.WrittenUnixNs};
  }
};

}  // namespace

IKeeperStore& IndexKeeperStore() {
  static TIndexKeeperStore store;
  return store;
}

uint64_t WatchBudget(uint64_t limit, uint64_t inUse) { return limit > inUse ? (limit - inUse) / 2 : 0; }

TKeeperSettings SystemKeeperSettings() {
  TKeeperSettings settings;
  const char* watch = std::getenv("TRAWLER_KEEPER_WATCH");
  settings.FileSystemMarks = !(watch && std::strcmp(watch, "folders") == 0);
  // A process of this user whose descriptors cannot be read (one that made
  // itself undumpable) is counted as holding a hundredth of the limit, more
  // than any but an indexer or an editor with a large project takes.
  const uint64_t limit = MaxUserWatches();
  settings.WatchBudget = WatchBudget(limit, WatchesInUse(getuid(), limit / 100));
  return settings;
}

TKeeper::TKeeper(IKeeperStore& store, const TKeeperSettings& settings, std::FILE* messages)
    : FStore(store), FSettings(settings), FMessages(messages), FIndexDirectory(IndexDirectory()) {
  if (FSettings.FileSystemMarks) {
    FMarks = std::make_unique<TFileSystemMarks>();
    if (FMarks->Fd() < 0) FMarks.reset();  // not privileged: per-folder watches
  }
  FState.Pid = getpid();
  FMountNamespace = MountNamespace();
}

TKeeper::~TKeeper() = default;

void TKeeper::Start(int64_t nowNs) {
  FState.StartedUnixNs = nowNs;
  MakeIndexDirectory();
  if (FSettings.WatchBudget > 0) FIndexWatch = FFolders.Add(FIndexDirectory);
  SyncRoots(nowNs);
}

void TKeeper::SyncRoots(int64_t nowNs) {
  FRootsChanged = false;
  FRootsDueNs = FIndexWatch < 0 ? nowNs + FSettings.RescanIntervalNs : 0;
  std::vector<std::string> roots = FStore.IndexedRoots();
  std::sort(roots.begin(), roots.end());
  for (size_t i = FRoots.size(); i-- > 0;)
    if (!std::binary_search(roots.begin(), roots.end(), FRoots[i].Root)) DropRoot(i);
  for (const std::string& root : roots) {
    const bool kept = std::any_of(FRoots.begin(), FRoots.end(), [&](const TKept& k) { return k.Root == root; });
    if (!kept) AddRoot(root, nowNs);
  }
}

void TKeeper::AddRoot(const std::string& root, int64_t nowNs) {
  TKept kept;
  kept.Root = root;
  kept.WatchedSinceNs = nowNs;
  RecordMounts(kept);
  kept.Whole = WatchTree(root);
  // What changed while nothing watched is found by reading the tree whole,
  // now that every change from here on is seen.
  kept.ReadWhole = true;
  kept.RescanAtNs = nowNs;
  FRoots.push_back(std::move(kept));
  FStateChanged = true;
}

void TKeeper::DropRoot(size_t index) {
  const std::string root = FRoots[index].Root;
  FRoots.erase(FRoots.begin() + static_cast<std::ptrdiff_t>(index));
  FMarkedRoots.erase(root);
  // The watches under root that no other kept root needs.
  std::vector<std::string> drop;
  for (auto it = FWatchOfPath.lower_bound(root); it != FWatchOfPath.end() && StartsWith(it->first, root); ++it)
    if (!IsKeptFolder(it->first)) drop.push_back(it->first);
  for (const std::string& path : drop) {
    FFolders.Remove(FWatchOfPath[path]);
    FPathOfWatch.erase(FWatchOfPath[path]);
    FWatchOfPath.erase(path);
  }
  FStateChanged = true;
}

bool TKeeper::AllMarked(const std::string& folder) const {
  return std::all_of(FRoots.begin(), FRoots.end(),
                     [&](const TKept& k) { return !StartsWith(folder, k.Root) || FMarkedRoots.count(k.Root) != 0; });
}

bool TKeeper::IsKeptFolder(const std::string& folder) const {
  return std::any_of(FRoots.begin(), FRoots.end(),
                     [&](const TKept& k) { return StartsWith(folder, k.Root) && !UnderDotName(folder, k.Root); });
}

bool TKeeper::WatchTree(const std::string& top) {
  if (FSettings.Remote(top)) return false;
  std::unordered_set<std::string> mounts;
  MountPointsUnder(top, mounts);
  const bool topPseudo = IsPseudoFileSystem(top);
  bool whole = true;
  // A mount point below top: entered and watched (true), or not (false; a
  // network or FUSE one leaves top not watched whole).
  auto enter = [&](const std::string& folder) {
    if (topPseudo || !IsPseudoFileSystem(folder)) {
      if (!FSettings.Remote(folder)) return true;
      whole = false;
    }
    return false;
  };

  // Marks report folders by their real paths: a root reached through a link
  // would never see its changes as its own.
  if (FMarks && !IsRealPath(top)) return false;
  FMarkedRoots.erase(top);
  if (FMarks && FMarks->Mark(top)) {
    FMarkedRoots.insert(top);
    for (const std::string& point : mounts) {
      if (UnderDotName(point, top) || !enter(point + "/")) continue;
      if (!FMarks->Mark(point + "/")) whole = false;
    }
    return whole;
  }

  std::vector<std::string> stack{top};
  IDirEnumerator& enumeration = DirectDirEnumerator();
  while (!stack.empty()) {
    const std::string folder = std::move(stack.back());
    stack.pop_back();
    // Watched again even when its path is known: a volume mounted on it since
    // is another folder (the kernel gives a folder watched already its watch).
    const auto known = FWatchOfPath.find(folder);
    if (known == FWatchOfPath.end() && Watches() >= FSettings.WatchBudget) return false;
    const int watch = FFolders.Add(folder);
    if (watch < 0) {
      if (errno == ENOSPC) return false;
      // Gone, or no folder any more: its parent's listing tells. Unreadable:
      // the index holds no listing of it either (searches list it again).
      // Anything else leaves a folder unwatched.
      if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) whole = false;
      continue;
    }
    if (known != FWatchOfPath.end() && known->second != watch) {
      FFolders.Remove(known->second);  // the folder the volume hides
      FPathOfWatch.erase(known->second);
    }
    // A watch given again under another path is the same folder reached
    // another way (a bind mount, a folder moved meanwhile): the newest path is
    // the one kept.
    if (auto old = FPathOfWatch.find(watch); old != FPathOfWatch.end() && old->second != folder)
      FWatchOfPath.erase(old->second);
    FWatchOfPath[folder] = watch;
    FPathOfWatch[watch] = folder;
    std::unique_ptr<IDirScan> scan = enumeration.Open(folder, kAllAttrMask);
    if (!scan) continue;
    TSearchRec rec;
    const size_t first = stack.size();
    while (scan->Next(rec)) {
      if (!(rec.Attr & faDirectory) || IsDotName(rec.Name)) continue;
      std::string path = folder + rec.Name;
      if (mounts.count(path) && !enter(path + "/")) continue;
      stack.push_back(path + "/");
    }
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  }
  return whole;
}

void TKeeper::Unwatch(const std::string& prefix) {
  for (auto it = FWatchOfPath.lower_bound(prefix); it != FWatchOfPath.end() && StartsWith(it->first, prefix);) {
    FFolders.Remove(it->second);
    FPathOfWatch.erase(it->second);
    it = FWatchOfPath.erase(it);
  }
}

bool TKeeper::ReadEvents(std::vector<TChangeEvent>& events) {
  bool read = true;
  if (FFolders.Fd() >= 0) read = FFolders.Read(events);
  if (FMarks) read = FMarks->Read(events) && read;
  return read;
}

void TKeeper::Take(const std::vector<TChangeEvent>& events, int64_t nowNs) {
  for (const TChangeEvent& e : events) {
    if (e.Mask & chOverflow) {
      // Changes were lost; which, nothing tells: every root is read whole.
      for (TKept& kept : FRoots) LoseChanges(kept, nowNs);
      continue;
    }
    if (e.Watch >= 0 && e.Watch == FIndexWatch) {
      // An index added or removed: the roots are taken up again with the
      // next changes applied. The index files themselves (NAME.idx, each
      // refresh writes one) and the locks and temporaries beside them, the
      // keeper's own files among them, add or remove no folder.
      if (e.Name.starts_with("keeper.") || IsDotName(e.Name) || e.Name.ends_with(".idx") || e.Name.ends_with(".lock"))
        continue;
      if (!FRootsChanged) FRootsDueNs = nowNs + FSettings.GatherNs;
      FRootsChanged = true;
      continue;
    }
    std::string folder = e.Folder;
    if (e.Watch >= 0) {
      const auto it = FPathOfWatch.find(e.Watch);
      if (it == FPathOfWatch.end()) continue;
      folder = it->second;
      if (e.Mask & chWatchEnded) {
        if (auto path = FWatchOfPath.find(folder); path != FWatchOfPath.end() && path->second == e.Watch)
          FWatchOfPath.erase(path);
        FPathOfWatch.erase(it);
        continue;
      }
    }
    if (folder.empty()) continue;
    if (e.Mask & (chFolderGone | chUnmounted)) {
      // The parent's watch tells of a folder that went, but not of a root
      // that went, nor of an unmount.
      for (TKept& kept : FRoots)
        if (StartsWith(folder, kept.Root) && (folder == kept.Root || (e.Mask & chUnmounted))) LoseChanges(kept, nowNs);
      continue;
    }
    Note(folder, e.Mask, e.Name, nowNs);
  }
}

void TKeeper::Note(const std::string& folder, uint32_t mask, const std::string& name, int64_t nowNs) {
  // The keeper's own writes, should an indexed folder hold the index folder.
  if (IsDotName(name) || StartsWith(folder, FIndexDirectory)) return;
  const bool isFolder = (mask & chIsFolder) != 0;
  const std::string path = folder + name;
  const bool listing = (mask & (chCreated | chDeleted | chMovedFrom | chMovedTo)) != 0;
  if (isFolder && listing && !name.empty()) {
    // A root, or a folder above one, that is moved or deleted: the root is
    // gone or in another place, and what its index says is looked at anew.
    for (TKept& kept : FRoots)
      if (StartsWith(kept.Root, path + "/")) LoseChanges(kept, nowNs);
    if (mask & (chMovedFrom | chDeleted)) Unwatch(path + "/");
    if ((mask & (chCreated | chMovedTo)) && IsKeptFolder(folder) && !AllMarked(folder)) {
      // Watched before it is read, so nothing made in it meanwhile is missed.
      if (!WatchTree(path + "/"))
        for (TKept& kept : FRoots)
          if (StartsWith(folder, kept.Root) && kept.Whole) {
            kept.Whole = false;
            kept.RescanAtNs = kept.RescanAtNs ? kept.RescanAtNs : nowNs + FSettings.RescanIntervalNs;
            FStateChanged = true;
          }
    }
  }
  for (TKept& kept : FRoots) {
    if (!StartsWith(folder, kept.Root) || UnderDotName(folder, kept.Root)) continue;
    if (listing) {
      kept.Folders.insert(folder);
      // The folder's own times changed with its listing.
      if (folder != kept.Root) kept.Files.insert(EntryPath(folder));
      if (isFolder && (mask & (chCreated | chMovedTo))) kept.Subtrees.insert(path + "/");
    }
    // A folder's mode or owner decides whether it can be listed at all: its
    // listing is read again (and is pending meanwhile).
    if ((mask & chMetadata) && isFolder) kept.Folders.insert(name.empty() ? folder : path + "/");
    if (mask & chMetadata) {
      if (!name.empty())
        kept.Files.insert(path);
      else if (folder != kept.Root)
        kept.Files.insert(EntryPath(folder));
      else
        continue;
    }
    if (!kept.FlushAtNs)
      kept.FlushAtNs = std::max(nowNs + FSettings.GatherNs, kept.RefreshedAtNs + kept.RefreshCostNs / 2);
  }
}

void TKeeper::RecordMounts(TKept& kept) {
  kept.Device = 0;
  FolderDevice(kept.Root, kept.Device);
  MountPointsUnder(kept.Root, kept.Mounts);
}

void TKeeper::MountsChanged(int64_t nowNs) {
  for (TKept& kept : FRoots) {
    TKept now;
    now.Root = kept.Root;
    RecordMounts(now);
    if (now.Device != kept.Device || now.Mounts != kept.Mounts) LoseChanges(kept, nowNs);
  }
}

void TKeeper::LoseChanges(TKept& kept, int64_t nowNs) {
  kept.CurrentFrom = 0;
  kept.WatchedSinceNs = nowNs;
  kept.ReadWhole = true;
  kept.RescanAtNs = nowNs;
  kept.Folders.clear();
  kept.Subtrees.clear();
  kept.Files.clear();
  kept.FlushAtNs = 0;
  FStateChanged = true;
}

int64_t TKeeper::NextDueNs() const {
  int64_t due = FRootsDueNs ? FRootsDueNs : -1;
  for (const TKept& kept : FRoots)
    for (int64_t at : {kept.FlushAtNs, kept.RescanAtNs})
      if (at && (due < 0 || at < due)) due = at;
  return due;
}

void TKeeper::RunDue(int64_t nowNs) {
  if (FRootsDueNs && FRootsDueNs <= nowNs) SyncRoots(nowNs);
  for (TKept& kept : FRoots) {
    if (kept.RescanAtNs && kept.RescanAtNs <= nowNs)
      Rescan(kept, nowNs);
    else if (kept.FlushAtNs && kept.FlushAtNs <= nowNs)
      Flush(kept, nowNs);
  }
}

void TKeeper::Flush(TKept& kept, int64_t nowNs) {
  TIndexChanges changes;
  changes.Folders.assign(kept.Folders.begin(), kept.Folders.end());
  changes.Subtrees.assign(kept.Subtrees.begin(), kept.Subtrees.end());
  changes.Files.assign(kept.Files.begin(), kept.Files.end());
  kept.Folders.clear();
  kept.Subtrees.clear();
  kept.Files.clear();
  kept.FlushAtNs = 0;
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  const bool refreshed = FStore.Refresh(kept.Root, changes, error);
  kept.RefreshCostNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
  kept.RefreshedAtNs = nowNs + kept.RefreshCostNs;
  if (refreshed) {
    kept.File = FStore.File(kept.Root);
    Report(kept, {});
    return;
  }
  // No usable index to refresh (removed, corrupt, being rebuilt) or no room
  // to write it: the tree is read again whole, now or on the schedule.
  Report(kept, error);
  LoseChanges(kept, nowNs);
}

void TKeeper::Rescan(TKept& kept, int64_t nowNs) {
  kept.RescanAtNs = 0;
  const bool readWhole = kept.ReadWhole;
  // Folders made while changes were lost, or that the budget left out
  // before, are watched now (those watched already cost a listing only; with
  // the budget still used up there is nothing to add).
  if (readWhole) RecordMounts(kept);
  if (readWhole || (!kept.Whole && (FMarks || Watches() < FSettings.WatchBudget))) kept.Whole = WatchTree(kept.Root);
  std::string error;
  bool done = false;
  if (readWhole) {
    // Everything the keeper was told since its watches were in place is in
    // what this reads, so the pending changes need not be applied.
    kept.Folders.clear();
    kept.Subtrees.clear();
    kept.Files.clear();
    kept.FlushAtNs = 0;
    TIndexChanges changes;
    changes.Subtrees.push_back(kept.Root);
    done = FStore.Refresh(kept.Root, changes, error);
  }
  // Without an index to refresh, a build; for a tree not watched whole, a
  // look at the folder times.
  if (!done) done = FStore.Update(kept.Root, error);
  if (done) {
    kept.File = FStore.File(kept.Root);
    Report(kept, {});
    if (readWhole) {
      kept.ReadWhole = false;
      kept.CurrentFrom = kept.File.Generation;
      FStateChanged = true;
    }
  } else {
    Report(kept, error);
  }
  if (!done || !kept.Whole) kept.RescanAtNs = nowNs + FSettings.RescanIntervalNs;
}

void TKeeper::Report(TKept& kept, const std::string& problem) {
  if (problem == kept.LastProblem) return;
  kept.LastProblem = problem;
  if (!problem.empty() && FMessages) std::fprintf(FMessages, "trawler-find: %s\n", problem.c_str());
}

void TKeeper::PublishState() {
  if (!FStateChanged) return;
  FStateChanged = false;
  FState.Roots.clear();
  for (const TKept& kept : FRoots)
    FState.Roots.push_back({kept.Root, kept.Whole, kept.WatchedSinceNs, kept.CurrentFrom});
  if (!WriteKeeperState(FState) && FMessages)
    std::fprintf(FMessages, "trawler-find: %s: %s\n", KeeperStatePath().c_str(), std::strerror(errno));
}

TKeeperAnswer TKeeper::Answer(bool mountsChanged, int64_t nowNs) {
  if (mountsChanged) MountsChanged(nowNs);
  // Every event queued before the question, read to the end of the queue. A
  // file system whose changes never pause could keep this going: after a
  // bound, nothing is vouched for.
  constexpr int kReads = 256;
  bool drained = false;
  std::vector<TChangeEvent> events;
  for (int i = 0; i < kReads; ++i) {
    events.clear();
    if (!ReadEvents(events)) break;
    if (events.empty()) {
      drained = true;
      break;
    }
    Take(events, nowNs);
  }
  TKeeperAnswer answer;
  answer.MountNamespace = FMountNamespace;
  for (const TKept& kept : FRoots) {
    TKeeperWord& word = answer.Roots.emplace_back();
    word.Root = kept.Root;
    word.Generation = kept.File.Generation;
    word.WrittenUnixNs = kept.File.WrittenUnixNs;
    word.Vouches = drained && kept.Whole && !kept.ReadWhole && kept.CurrentFrom != 0 &&
                   kept.File.Generation >= kept.CurrentFrom &&
                   kept.Folders.size() + kept.Subtrees.size() <= kAnswerPending;
    if (!word.Vouches) continue;
    // Files are not told: a search reads every hit's metadata from the file
    // system, and what it takes from the index (names and types) changes
    // only with a listing.
    word.Folders.assign(kept.Folders.begin(), kept.Folders.end());
    word.Subtrees.assign(kept.Subtrees.begin(), kept.Subtrees.end());
  }
  return answer;
}

namespace {
constexpr int kMarksGatherMs = 50;
}  // namespace

bool TKeeper::Run(TStopSignals& stop) {
  const TMountChanges mounts;
  Start(NowNs());
  PublishState();
  // Searches ask here what the keeper vouches for. Without it (a path too
  // long for a socket's address) they look at every folder themselves; so
  // too when mounts cannot be followed (a volume mounted inside a kept folder
  // hides what the index holds there).
  TLocalListener questions;
  bool told = false;
  const auto listen = [&] {
    if (mounts.Fd() < 0 || questions.Listen(KeeperSocketPath()) || told || !FMessages) return;
    told = true;
    std::fprintf(FMessages, "trawler-find: %s: %s (searches will not ask the keeper)\n", KeeperSocketPath().c_str(),
                 std::strerror(errno));
  };
  listen();
  // Answers the questions waiting now, together, once their connections are
  // taken: the events and mounts read after that are all that was queued
  // before any of them was asked. False when none was waiting.
  const auto answer = [&](bool remounted) {
    std::vector<int> asking;
    for (int fd; (fd = questions.Accept()) >= 0;) asking.push_back(fd);
    if (asking.empty()) return false;
    bool changed[1] = {remounted};
    const TWaited table{mounts.Fd(), true};
    if (!changed[0]) WaitReadable(std::span(&table, 1), 0, changed);
    const std::string text = FormatKeeperAnswer(Answer(changed[0], NowNs()));
    // An asker that has gone or cannot take the answer at once gets none.
    for (const int fd : asking) {
      SendNow(fd, text);
      close(fd);
    }
    PublishState();
    return true;
  };
  std::vector<TChangeEvent> events;
  for (;;) {
    const int64_t before = NextDueNs();
    if (before >= 0 && before <= NowNs()) {
      // A refresh or a rescan takes a while, and nobody is answered
      // meanwhile: a search that asks then is refused at once (it looks at
      // the folders itself) rather than kept waiting.
      answer(false);
      questions.Close();
      RunDue(NowNs());
      PublishState();
      listen();
    }
    // What a refresh or rescan built and freed goes back to the system
    // before the keeper waits again.
    if (before >= 0) ReturnFreeMemory();
    const int64_t due = NextDueNs();
    int timeoutMs = -1;
    if (due >= 0) timeoutMs = static_cast<int>(std::clamp<int64_t>((due - NowNs() + 999'999) / 1'000'000, 0, 60'000));
    const TWaited fds[] = {{stop.Fd()}, {FolderWatchFd()}, {MarksFd()}, {mounts.Fd(), true}, {questions.Fd()}};
    bool ready[5] = {};
    if (!WaitReadable(fds, timeoutMs, ready)) return false;
    if (ready[0] && stop.Take() != 0) return true;
    if (ready[4] && answer(ready[3])) continue;
    if (ready[3]) MountsChanged(NowNs());
    // Marks report every change on the file system, most of them outside
    // the indexed folders: a short wait lets a busy one's changes come (and
    // the kernel merge them) in one read instead of a wake for each. A
    // question ends the wait.
    if (ready[2] && !ready[1]) {
      const TWaited gather[] = {fds[0], fds[4]};
      bool woken[2] = {};
      if (WaitReadable(gather, kMarksGatherMs, woken) && woken[0] && stop.Take() != 0) return true;
    }
    events.clear();
    ReadEvents(events);
    Take(events, NowNs());
    PublishState();
  }
}

bool RunKeeper(std::FILE* messages) {
  // Signals become readable before anything else runs, so a stop during
  // the first reading of the trees is a clean one too.
  TStopSignals stop;
  MakeIndexDirectory();
  TFileLock lock;
  if (!lock.TryLock(KeeperLockPath())) {
    TKeeperState running;
    if (errno == EWOULDBLOCK && ReadKeeperState(running))
      std::fprintf(messages, "trawler-find: a keeper is running already for this user (process %d)\n",
                   static_cast<int>(running.Pid));
    else if (errno == EWOULDBLOCK)
      std::fprintf(messages, "trawler-find: a keeper is running already for this user\n");
    else
      std::fprintf(messages, "trawler-find: %s: %s\n", KeeperLockPath().c_str(), std::strerror(errno));
    return false;
  }
  TKeeper keeper(IndexKeeperStore(), SystemKeeperSettings(), messages);
  const bool stopped = keeper.Run(stop);
  unlink(KeeperStatePath().c_str());
  return stopped;
}

}  // namespace trawler
