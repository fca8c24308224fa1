#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/DirectoryClose.h"
#include "walker/DeferredClose.h"
#include "walker/ReadAhead.h"
#include "support/TempTree.h"
#include "walker/Trawler.h"

namespace trawler {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Every reported entry with its complete metadata, in walk order.
std::vector<std::string> Walk(IDirEnumerator& enumerator, const std::string& root, bool subFolders = true,
                              const std::string& stopAt = "", int32_t attrMask = 63) {
  std::vector<std::string> out;
  TTrawler walker(enumerator);
  walker.SetRoot(root);
  walker.SetFileAttr(attrMask);
  walker.SetSubFolders(subFolders);
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
    rec.Complete();
    // The root's ".." is the shared temporary folder, which changes under the test.
    const uint64_t written = rec.Name == ".." ? 0 : rec.FindData.ftLastWriteTime.Value();
    out.push_back(directory + rec.Name + " " + std::to_string(rec.Attr) + " " + std::to_string(rec.Size) + " " +
                  std::to_string(written));
    stop = rec.Name == stopAt;
  };
  walker.Execute();
  return out;
}

// Folders of uneven fan-out and depth, dot folders and links among them.
void Populate(test::TempTree& tree) {
  unsigned seed = 7;
  auto next = [&seed](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
  std::vector<std::string> folders{""};
  for (size_t i = 0; i < folders.size() && folders.size() < 120; ++i) {
    const unsigned files = next(6);
    for (unsigned f = 0; f < files; ++f) tree.Add({folders[i] + "f" + std::to_string(f), next(3000)});
    const unsigned subs = i < 5 ? 3 : next(4);
    for (unsigned s = 0; s < subs; ++s) {
      folders.push_back(folders[i] + "d" + std::to_string(s) + "/");
      tree.Add({folders.back()});
    }
    if (next(10) == 0) tree.Add({folders[i] + ".hidden/inner"});
  }
}

TEST(ReadAheadTest, WalkIsTheSameAsWithTheDirectEnumeration) {
  test::TempTree tree;
  Populate(tree);
  const std::vector<std::string> direct = Walk(DirectDirEnumerator(), tree.Root());
  ASSERT_GT(direct.size(), 300u);
  // A window of two listings makes the read-ahead fall behind and give way
  // all the time; the default one keeps it ahead.
  for (size_t window : {size_t{2}, size_t{512}}) {
    TReadAheadDirEnumerator readAhead(DirectDirEnumerator(), 3, window);
    EXPECT_EQ(Walk(readAhead, tree.Root()), direct) << "window " << window;
    // The second walk again, after a stop: nothing left over from the first.
    Walk(readAhead, tree.Root(), true, "f1");
    EXPECT_EQ(Walk(readAhead, tree.Root()), direct) << "window " << window;
  }
  EXPECT_EQ(Walk(DefaultDirEnumerator(), tree.Root()), direct);
  // With workers kept for a walk that reads the disk: out of the way (or in
  // it, when this walk found the tree on the disk) and let go at the end.
  {
    TReadAheadDirEnumerator withDiskWorkers(DirectDirEnumerator(), 2, 512, TReadAheadDirEnumerator::kDefaultBudgetBytes,
                                            TReadAheadDirEnumerator::kDefaultChunkEntries, 3);
    EXPECT_EQ(Walk(withDiskWorkers, tree.Root()), direct);
    Walk(withDiskWorkers, tree.Root(), true, "f1");
    EXPECT_EQ(Walk(withDiskWorkers, tree.Root()), direct);
  }

  // Read-ahead listings keep every entry; each walk's own mask still applies.
  TReadAheadDirEnumerator readAhead(DirectDirEnumerator(), 3);
  const int32_t noHidden = 63 & ~faHidden;
  EXPECT_EQ(Walk(readAhead, tree.Root(), true, "", noHidden),
            Walk(DirectDirEnumerator(), tree.Root(), true, "", noHidden));
}

// The descriptors this process has open.
size_t OpenDescriptors() {
  size_t count = 0;
  for (int fd = 0; fd < 4096; ++fd) count += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
  return count;
}

TEST(ReadAheadTest, EveryFolderIsClosedWhenTheWalkEnds) {
  test::TempTree tree;
  Populate(tree);
  TReadAheadDirEnumerator readAhead(DirectDirEnumerator(), 3);
  const size_t before = OpenDescriptors();
  // Whole, and stopped early with listings ahead of the walk still open.
  Walk(readAhead, tree.Root());
  EXPECT_EQ(OpenDescriptors(), before);
  Walk(readAhead, tree.Root(), true, "f1");
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(DeferredClosesTest, ClosesLaterOnItsOwnThreadAndAllWhenItGoes) {
  std::vector<int> fds;
  for (int i = 0; i < 200; ++i) fds.push_back(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_THAT(fds, Each(::testing::Ge(0)));
  {
    TDeferredCloses closes;
    for (int fd : fds) CloseDirectoryFd(fd);
    // Another thread has none of its own: its close is done at once.
    const int other = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::thread([other] { CloseDirectoryFd(other); }).join();
    EXPECT_EQ(::fcntl(other, F_GETFD), -1);
  }
  for (int fd : fds) EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << fd;
  // Without one, at once.
  const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  CloseDirectoryFd(fd);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(ReadAheadTest, LaterWalkSeesChangesMadeAfterAnEarlierOne) {
  // Enough entries in the root for the walk to start reading ahead, and
  // folders enough that some of them come after it has.
  test::TempTree tree;
  for (int i = 0; i < 80; ++i) tree.Add({"f" + std::to_string(i)});
  for (int i = 0; i < 20; ++i) tree.Add({"a" + std::to_string(i) + "/b/old"});
  TReadAheadDirEnumerator readAhead(DirectDirEnumerator(), 2);
  // Without subfolders the walk of the root still lets the workers read below it.
  Walk(readAhead, tree.Root(), false);
  for (int i = 0; i < 20; ++i) tree.Add({"a" + std::to_string(i) + "/b/new", 5});
  for (int i = 0; i < 20; ++i) {
    const std::string a = tree.Path("a" + std::to_string(i) + "/");
    EXPECT_THAT(Walk(readAhead, a), Contains(StartsWith(a + "b/new 128 5 ")));
  }
}

// A walk stopped at its `stopAfter`-th event (0: never), either through the
// event's Stop or from the pump right after it, as a list of events with
// their metadata where `complete` asks for it on every other entry.
struct TWalkOptions {
  size_t StopAfter = 0;
  bool StopFromPump = false;
  const IEntryCheck* Check = nullptr;
};
std::vector<std::string> WalkEvents(IDirEnumerator& enumerator, const std::string& root, const TWalkOptions& o) {
  std::vector<std::string> out;
  TTrawler walker(enumerator);
  walker.SetRoot(root);
  walker.SetEntryCheck(o.Check);
  bool stopNow = false;
  walker.MessagePump = [&] {
    if (stopNow) walker.StopSearch();
  };
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
    std::string line = directory + rec.Name + " " + std::to_string(rec.Attr & (faDirectory | faReparsePoint));
    if (out.size() % 2 == 0 && rec.Name != "..") {
      EXPECT_EQ(rec.Complete(), 0) << line;
      line += " " + std::to_string(rec.Attr) + " " + std::to_string(rec.Size) + " " +
              std::to_string(rec.FindData.ftLastWriteTime.Value());
    }
    out.push_back(line);
    if (out.size() == o.StopAfter) (o.StopFromPump ? stopNow : stop) = true;
  };
  walker.Execute();
  return out;
}

// Completes the entries whose name ends in an even digit and marks them.
class TEvenCheck final : public IEntryCheck {
 public:
  void Check(const std::string&, TSearchRec& rec) const override {
    const char last = rec.Name.back();
    if (last >= '0' && last <= '9' && (last - '0') % 2 == 0) {
      rec.Complete();
      rec.CheckMark = 1;
    }
  }
};

// Random trees, one folder of them large enough to come in many pieces, and
// random stop points: the parallel walk reports exactly what the direct one
// does, in the same order, with the same metadata, whatever the number of
// workers, the size of a piece and the budget.
TEST(ReadAheadTest, DifferentialOnRandomTreesAndStopPoints) {
  std::mt19937 random(20261220);
  for (int round = 0; round < 3; ++round) {
    test::TempTree tree;
    std::vector<std::string> folders{""};
    for (size_t i = 0; i < folders.size() && folders.size() < 60; ++i) {
      const unsigned files = random() % 8;
      for (unsigned f = 0; f < files; ++f)
        tree.Add({folders[i] + "f" + std::to_string(f), static_cast<int64_t>(random() % 5000)});
      const unsigned subs = i < 3 ? 3 : random() % 4;
      for (unsigned d = 0; d < subs; ++d) {
        folders.push_back(folders[i] + "d" + std::to_string(d) + "/");
        tree.Add({folders.back()});
      }
      if (random() % 8 == 0) tree.Add({folders[i] + ".dot/inner"});
    }
    const std::string big = folders[random() % folders.size()];
    for (int f = 0; f < 600; ++f) tree.Add({big + "many" + std::to_string(f)});

    const std::vector<std::string> whole = WalkEvents(DirectDirEnumerator(), tree.Root(), {});
    ASSERT_GT(whole.size(), 700u);
    const TEvenCheck check;
    for (int trial = 0; trial < 6; ++trial) {
      TWalkOptions o;
      o.StopAfter = trial == 0 ? 0 : 1 + random() % whole.size();
      o.StopFromPump = random() % 2 == 0;
      const std::vector<std::string> direct = WalkEvents(DirectDirEnumerator(), tree.Root(), o);
      // Every trial also with a lone worker, beside which the walk lists ahead itself.
      for (const unsigned workers : {1 + static_cast<unsigned>(random() % 4), 1u}) {
        const size_t chunk = 1 + random() % 64;
        const size_t budget = random() % 2 == 0 ? 512 : TReadAheadDirEnumerator::kDefaultBudgetBytes;
        TReadAheadDirEnumerator ahead(DirectDirEnumerator(), workers, 2 + random() % 64, budget, chunk);
        TWalkOptions trialOptions = o;
        trialOptions.Check = random() % 2 == 0 ? &check : nullptr;
        EXPECT_EQ(WalkEvents(ahead, tree.Root(), trialOptions), direct)
            << "round " << round << " stop after " << o.StopAfter << (o.StopFromPump ? " from the pump" : "") << ", "
            << workers << " workers, pieces of " << chunk << ", budget " << budget;
        // The same enumeration again, after the stop: nothing left over.
        trialOptions.StopAfter = 0;
        EXPECT_EQ(WalkEvents(ahead, tree.Root(), trialOptions), whole);
      }
    }
  }
}

TEST(ReadAheadTest, CheckedEntriesArriveCompleteAndTheRestPending) {
  test::TempTree tree{{"sub/a1", 10}, {"sub/a2", 20}, {"sub/a3", 30}, {"sub/a4", 40}};
  const TEvenCheck check;
  TReadAheadDirEnumerator ahead(DirectDirEnumerator(), 2);
  TTrawler walker(ahead);
  walker.SetRoot(tree.Root());
  walker.SetEntryCheck(&check);
  std::vector<std::string> seen;
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool&) {
    if (directory != tree.Path("sub/") || rec.Name[0] == '.') return;
    // Listed ahead by a worker (sub is never the walk's first folder), or on
    // the walking thread when the worker had not started: either way a
    // record the check marked is complete.
    if (rec.CheckMark == 1) {
      EXPECT_TRUE(rec.IsComplete()) << rec.Name;
    }
    if (rec.Name == "a1" || rec.Name == "a3") {
      EXPECT_EQ(rec.CheckMark, 0u);
    }
    rec.Complete();
    seen.push_back(rec.Name + " " + std::to_string(rec.Size));
  };
  walker.Execute();
  EXPECT_THAT(seen, ::testing::UnorderedElementsAre("a1 10", "a2 20", "a3 30", "a4 40"));
}

// One folder far larger than the budget: the walk gets it piece by piece and
// what waits ahead of it stays near the budget.
TEST(ReadAheadTest, AHugeFolderStaysWithinTheBudget) {
  test::TempTree tree;
  for (int i = 0; i < 20000; ++i) tree.Add({"huge/entry-with-a-longer-name-" + std::to_string(i)});
  const size_t budget = 64 * 1024;
  TReadAheadDirEnumerator ahead(DirectDirEnumerator(), 3, 256, budget, 256);
  TTrawler walker(ahead);
  walker.SetRoot(tree.Root());
  size_t entries = 0;
  walker.OnFileFound = [&](TTrawler&, const std::string&, TSearchRec&, bool&) {
    // A slow handler, so the workers would run far ahead if they could.
    if (++entries % 2000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  walker.Execute();
  // With ".", ".." and "huge" of the root and ".", ".." of huge.
  EXPECT_EQ(entries, 20000u + 5u);
  // The listing the walk reads may go one piece beyond the budget.
  EXPECT_LE(ahead.PeakBytes(), budget + 2 * 256 * 64);
}

// A folder some 40,000 bytes of path and 10,000 levels down is walked whole:
// each level is opened from its parent's descriptor.
TEST(ReadAheadTest, TenThousandLevelsAreWalkedWhole) {
  // In memory where there is a tmpfs: removing 10,000 folders one by one takes
  // a disk file system tens of seconds.
  std::string shm = "/dev/shm/trawler-deep-XXXXXX";
  const bool inMemory = ::access("/dev/shm", W_OK) == 0 && ::mkdtemp(shm.data()) != nullptr;
  test::TempTree temp;
  struct TRoot {
    std::string Path;
    std::string Root() const { return Path; }
  } tree{inMemory ? shm + "/" : temp.Root()};
  constexpr int kDepth = 10000;
  const std::string name = "level";
  int bottomFd = -1;
  {
    int fd = ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDepth; ++i) {
      ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << i;
      const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      ASSERT_GE(next, 0);
      fd = next;
    }
    const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    bottomFd = fd;
  }
  for (IDirEnumerator* enumerator : {&DirectDirEnumerator(), &DefaultDirEnumerator()}) {
    TTrawler walker(*enumerator);
    walker.SetRoot(tree.Root());
    int levels = 0;
    std::string bottom;
    walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool&) {
      if (rec.Name == name) ++levels;
      if (rec.Name == "bottom") bottom = directory;
    };
    std::vector<std::string> errors;
    walker.OnWalkError = [&](TTrawler&, const std::string& path, int error) {
      errors.push_back(path.substr(0, 40) + ": " + std::to_string(error));
    };
    walker.Execute();
    EXPECT_EQ(levels, kDepth);
    EXPECT_EQ(bottom.size(), tree.Root().size() + kDepth * (name.size() + 1));
    EXPECT_THAT(errors, IsEmpty());
  }
  // Too deep for a removal by full paths: from the bottom up, through "..".
  ASSERT_EQ(::unlinkat(bottomFd, "bottom", 0), 0);
  int fd = bottomFd;
  for (int i = 0; i < kDepth; ++i) {
    const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(parent, 0) << i;
    ASSERT_EQ(::unlinkat(parent, name.c_str(), AT_REMOVEDIR), 0) << i;
    fd = parent;
  }
  ::close(fd);
  if (inMemory) ::rmdir(shm.c_str());
}

// Entries removed and a folder renamed while the walk runs: no crash, and
// every removed entry whose metadata the walk then reads is known to be gone.
TEST(ReadAheadTest, EntriesRemovedAndRenamedDuringTheWalk) {
  test::TempTree tree;
  for (int i = 0; i < 200; ++i) tree.Add({"a/gone" + std::to_string(i)});
  for (int i = 0; i < 50; ++i) tree.Add({"b/deep/x" + std::to_string(i)});
  for (int i = 0; i < 50; ++i) tree.Add({"c/keep" + std::to_string(i)});
  for (IDirEnumerator* enumerator : {&DirectDirEnumerator(), &DefaultDirEnumerator()}) {
    TTrawler walker(*enumerator);
    walker.SetRoot(tree.Root());
    bool changed = false;
    int goneListed = 0, kept = 0;
    walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool&) {
      if (!changed) {
        changed = true;
        for (int i = 0; i < 200; ++i) std::remove(tree.Path("a/gone" + std::to_string(i)).c_str());
        std::rename(tree.Path("b/deep").c_str(), tree.Path("b/moved").c_str());
      }
      if (rec.Name[0] == '.') return;
      const int error = rec.Complete();
      if (rec.Name.rfind("gone", 0) == 0 && error == 0) ++goneListed;
      if (directory == tree.Path("c/") && error == 0) ++kept;
    };
    std::vector<int> errors;
    walker.OnWalkError = [&](TTrawler&, const std::string&, int error) { errors.push_back(error); };
    walker.Execute();
    EXPECT_EQ(goneListed, 0);
    EXPECT_EQ(kept, 50);
    // b/deep is either gone when b is listed or listed and then not found.
    EXPECT_THAT(errors, Each(ENOENT));
    for (int i = 0; i < 200; ++i) tree.Add({"a/gone" + std::to_string(i)});
    std::rename(tree.Path("b/moved").c_str(), tree.Path("b/deep").c_str());
  }
}

// The stop event comes once no worker runs the walk's check or enter test any
// more, so its handler may free what they use (the search frees its filter
// there). The walk stops in the root while a worker is still inside a slow
// check of b/, a folder the walk will never take.
TEST(ReadAheadTest, NoCheckRunsOnceTheStopEventHasCome) {
  class TSlowCheck final : public IEntryCheck {
   public:
    void Check(const std::string& directory, TSearchRec&) const override {
      ++InFlight;
      if (Stopped) ++AfterStop;
      if (directory.size() >= 2 && directory.compare(directory.size() - 2, 2, "b/") == 0 && !Slowed.exchange(true)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      if (Stopped) ++AfterStop;
      --InFlight;
    }
    mutable std::atomic<int> InFlight{0};
    mutable std::atomic<int> AfterStop{0};
    mutable std::atomic<bool> Slowed{false};
    std::atomic<bool> Stopped{false};
  } check;
  test::TempTree tree{{"a/x"}, {"b/y1"}, {"b/y2"}, {"c/z"}};
  TReadAheadDirEnumerator ahead(DirectDirEnumerator(), 2);
  TTrawler walker(ahead);
  walker.SetRoot(tree.Root());
  walker.SetEntryCheck(&check);
  std::atomic<int> enterAfterStop{0};
  walker.OnEnterFolder = [&](const std::string&, const std::string&) {
    if (check.Stopped) ++enterAfterStop;
    return true;
  };
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
    if (directory != tree.Root() || rec.Name != "b") return;
    // Stop once a worker is inside the slow check of b/.
    for (int i = 0; i < 5000 && !check.Slowed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = check.Slowed;
  };
  int checksAtStop = -1;
  walker.OnStop = [&](TTrawler&) {
    checksAtStop = check.InFlight;
    check.Stopped = true;
  };
  walker.Execute();
  ASSERT_TRUE(check.Slowed);
  EXPECT_EQ(checksAtStop, 0);
  EXPECT_EQ(check.AfterStop, 0);
  EXPECT_EQ(enterAfterStop, 0);
}

// A worker listing a folder named "slow" hands over its first piece and then
// stalls until released; Ended once it has read the folder to its end.
class TStallingEnumerator final : public IDirEnumerator {
 public:
  std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) override {
    std::unique_ptr<IDirScan> scan = DirectDirEnumerator().Open(directory, attrMask);
    if (!scan || directory.size() < 5 || directory.compare(directory.size() - 5, 5, "slow/") != 0) return scan;
    return std::make_unique<TStallingScan>(*this, std::move(scan));
  }
  std::atomic<bool> Stalled{false};
  std::atomic<bool> Release{false};
  std::atomic<bool> Ended{false};

 private:
  class TStallingScan final : public IDirScan {
   public:
    TStallingScan(TStallingEnumerator& owner, std::unique_ptr<IDirScan> scan) : FOwner(owner), FScan(std::move(scan)) {}
    bool Next(TSearchRec& rec) override {
      if (++FEntries == 3) {
        FOwner.Stalled = true;
        while (!FOwner.Release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return FScan->Next(rec);
    }
    int Error() const override {
      FOwner.Ended = true;
      return FScan->Error();
    }
    TDirRef Handle() const override { return FScan->Handle(); }

   private:
    TStallingEnumerator& FOwner;
    std::unique_ptr<IDirScan> FScan;
    int FEntries = 0;
  };
};

// A walk waiting for the next piece of a listing keeps pumping, and a stop
// made in that pump ends the wait.
TEST(ReadAheadTest, WaitingWalkPumpsAndAStopEndsTheWait) {
  TStallingEnumerator stalling;
  test::TempTree tree{{"a/slow/s1"}, {"a/slow/s2"}, {"a/slow/s3"}, {"a/x"}};
  TReadAheadDirEnumerator ahead(stalling, 2, 256, TReadAheadDirEnumerator::kDefaultBudgetBytes, 2);
  TTrawler walker(ahead);
  walker.SetRoot(tree.Root());
  std::vector<std::string> events;
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool&) {
    events.push_back(directory + rec.Name);
    if (directory != tree.Root() || rec.Name != "a") return;
    // Let the workers list a/ and reach the stall in a/slow/ before the walk
    // gets there.
    for (int i = 0; i < 20000 && !stalling.Stalled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  int pumps = 0;
  size_t stoppedAt = 0;
  walker.MessagePump = [&] {
    // Pumps beyond one per entry come from waiting.
    if (++pumps > static_cast<int>(events.size()) + 2 && stoppedAt == 0) {
      stoppedAt = events.size();
      walker.StopSearch();
      stalling.Release = true;
    }
  };
  walker.Execute();
  stalling.Release = true;
  ASSERT_TRUE(stalling.Stalled);
  ASSERT_GT(stoppedAt, 0u);
  // Nothing was reported after the stop made while waiting.
  EXPECT_EQ(events.size(), stoppedAt);
  EXPECT_EQ(events.back().rfind(tree.Path("a/slow/"), 0), 0u) << events.back();
}

// A walk that stops in a folder its worker has meanwhile read to the end
// leaves nothing counted against the budget: the next walk starts with all
// of it.
TEST(ReadAheadTest, AWalkStoppedInAFolderReadToItsEndLeavesNoBytesHeld) {
  TStallingEnumerator stalling;
  test::TempTree tree;
  for (int i = 0; i < 40; ++i) tree.Add({"slow/f" + std::to_string(i)});
  TReadAheadDirEnumerator ahead(stalling, 2, 256, TReadAheadDirEnumerator::kDefaultBudgetBytes, 2);
  TTrawler walker(ahead);
  walker.SetRoot(tree.Root());
  bool inSlow = false;
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
    if (directory == tree.Root() && rec.Name == "slow") {
      // The walk takes slow/ while its worker is stalled inside it.
      for (int i = 0; i < 20000 && !stalling.Stalled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (directory != tree.Path("slow/") || inSlow) return;
    inSlow = true;
    // Then lets the worker read it to the end, and stops with its pieces untaken.
    stalling.Release = true;
    for (int i = 0; i < 20000 && !stalling.Ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
  };
  walker.Execute();
  stalling.Release = true;
  ASSERT_TRUE(stalling.Stalled);
  ASSERT_TRUE(stalling.Ended);
  EXPECT_EQ(ahead.HeldBytes(), 0u);
}

}  // namespace
}  // namespace trawler
