#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "index/Keeper.h"
#include "platform/StopSignals.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr int64_t kSecond = 1'000'000'000;

// The store as the keeper sees it, recording what it is asked.
struct TFakeStore final : IKeeperStore {
  std::vector<std::string> Roots;
  std::vector<std::pair<std::string, TIndexChanges>> Refreshes;
  std::vector<std::string> Updates;
  uint64_t Written = 1;
  bool RefreshFails = false;
  bool UpdateFails = false;

  std::vector<std::string> IndexedRoots() override { return Roots; }
  bool Refresh(const std::string& root, const TIndexChanges& changes, std::string& error) override {
    Refreshes.push_back({root, changes});
    if (RefreshFails) {
      error = root + ": no usable index";
      return false;
    }
    ++Written;
    return true;
  }
  bool Update(const std::string& root, std::string& error) override {
    Updates.push_back(root);
    if (UpdateFails) {
      error = root + ": gone";
      return false;
    }
    ++Written;
    return true;
  }
  TKeptFile File(const std::string&) override { return {Written, static_cast<int64_t>(Written) * 1000}; }
};

// A keeper over a temporary tree, with its own index folder, driven step by
// step on a clock of the test's own.
class KeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CACHE_HOME", FTree.Path("cache").c_str(), 1);
    Root = FTree.Path("tree/");
    FTree.Add({"tree/a/one.txt"});
    FTree.Add({"tree/a/b/two.txt"});
    FTree.Add({"tree/c/"});
    FTree.Add({"tree/.dot/hidden.txt"});
    Store.Roots = {Root};
  }
  void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

  std::unique_ptr<TKeeper> Make(uint64_t budget, bool marks = false) {
    TKeeperSettings settings;
    settings.FileSystemMarks = marks;
    settings.WatchBudget = budget;
    auto keeper = std::make_unique<TKeeper>(Store, settings, nullptr);
    keeper->Start(Now);
    return keeper;
  }
  // Reads the events the changes made (waiting for the first, then taking
  // whatever follows within a short moment) and applies what they gather.
  void Settle(TKeeper& keeper) {
    std::vector<TChangeEvent> events;
    for (int round = 0; round < 50 && events.empty(); ++round) {
      const TWaited fds[] = {{keeper.FolderWatchFd()}, {keeper.MarksFd()}};
      bool ready[2] = {};
      WaitReadable(fds, 100, ready);
      keeper.ReadEvents(events);
    }
    ASSERT_FALSE(events.empty()) << "no change was reported";
    keeper.Take(events, Now);
    Now += kSecond;
    keeper.RunDue(Now);
  }
  // What the last refresh was asked, its three lists sorted.
  TIndexChanges Last() const {
    EXPECT_FALSE(Store.Refreshes.empty());
    if (Store.Refreshes.empty()) return {};
    TIndexChanges c = Store.Refreshes.back().second;
    for (auto* list : {&c.Folders, &c.Subtrees, &c.Files}) std::sort(list->begin(), list->end());
    return c;
  }
  const TKeeperRoot& Kept() const { return Keeper->State().Roots.at(0); }

  test::TempTree FTree;
  std::string Root;
  TFakeStore Store;
  int64_t Now = 1'800'000'000 * kSecond;
  std::unique_ptr<TKeeper> Keeper;
};

// Started, the keeper watches every folder the index holds (dot folders
// aside), reads the tree whole once its watches are in place, and from that
// write on vouches for the root.
TEST_F(KeeperTest, StartWatchesEveryFolderThenReadsTheTreeWhole) {
  Keeper = Make(100);
  EXPECT_EQ(Keeper->Watches(), 1u + 4u);  // the index folder; tree/, a/, a/b/, c/
  Keeper->PublishState();
  EXPECT_EQ(Kept().CurrentFrom, 0u);  // not vouched for before it has read the tree
  Keeper->RunDue(Now);
  ASSERT_EQ(Store.Refreshes.size(), 1u);
  EXPECT_THAT(Last().Subtrees, ElementsAre(Root));
  Keeper->PublishState();
  EXPECT_TRUE(Kept().Whole);
  EXPECT_EQ(Kept().CurrentFrom, Store.Written);
  TKeeperState published;
  ASSERT_TRUE(ReadKeeperState(published));
  EXPECT_EQ(published.Pid, getpid());
  EXPECT_TRUE(StateVouches(published, Root, Store.Written));
  EXPECT_EQ(Keeper->NextDueNs(), -1);  // idle: nothing to wake for
}

// Each kind of change becomes the refresh it needs: the folder listed again
// for names that come and go, the file read again for contents and metadata,
// a new folder walked whole and watched before it is read.
TEST_F(KeeperTest, ChangesBecomeTheRefreshTheyNeed) {
  Keeper = Make(100);
  Keeper->RunDue(Now);

  test::Put(Root + "a/b/two.txt", "longer now");
  Settle(*Keeper);
  EXPECT_THAT(Last().Folders, IsEmpty());
  EXPECT_THAT(Last().Files, ElementsAre(Root + "a/b/two.txt"));

  test::Put(Root + "c/new.txt", "x");
  Settle(*Keeper);
  EXPECT_THAT(Last().Folders, ElementsAre(Root + "c/"));
  EXPECT_THAT(Last().Files, ::testing::Contains(Root + "c"));  // its own times changed

  ASSERT_EQ(::mkdir((Root + "c/d").c_str(), 0755), 0);
  Settle(*Keeper);
  EXPECT_THAT(Last().Subtrees, ElementsAre(Root + "c/d/"));
  EXPECT_EQ(Keeper->Watches(), 1u + 5u);
  test::Put(Root + "c/d/in-new.txt", "x");  // seen through the new folder's watch
  Settle(*Keeper);
  EXPECT_THAT(Last().Folders, ElementsAre(Root + "c/d/"));

  // A folder moved: both listings, the moved one walked whole, its old
  // watches let go and new ones taken where it is now.
  ASSERT_EQ(::rename((Root + "a/b").c_str(), (Root + "c/b2").c_str()), 0);
  Settle(*Keeper);
  EXPECT_THAT(Last().Folders, UnorderedElementsAre(Root + "a/", Root + "c/"));
  EXPECT_THAT(Last().Subtrees, ElementsAre(Root + "c/b2/"));
  EXPECT_EQ(Keeper->Watches(), 1u + 5u);
  test::Put(Root + "c/b2/moved.txt", "x");
  Settle(*Keeper);
  EXPECT_THAT(Last().Folders, ElementsAre(Root + "c/b2/"));

  // Names the index leaves out change nothing.
  const size_t refreshes = Store.Refreshes.size();
  test::Put(Root + ".dot/hidden.txt", "x");
  test::Put(Root + ".new-dot", "x");
  test::Put(Root + "c/visible.txt", "x");
  Settle(*Keeper);
  EXPECT_EQ(Store.Refreshes.size(), refreshes + 1);
  EXPECT_THAT(Last().Files, ::testing::Not(::testing::Contains(Root + ".new-dot")));
  Keeper->PublishState();
  EXPECT_TRUE(Kept().Whole);
}

// Changes that come together are applied together, once the gathering time
// after the first of them is over.
TEST_F(KeeperTest, ChangesAreGatheredForAMoment) {
  Keeper = Make(100);
  Keeper->RunDue(Now);
  const size_t refreshes = Store.Refreshes.size();
  for (const char* name : {"c/1", "c/2", "a/3"}) test::Put(Root + name, "x");
  std::vector<TChangeEvent> events;
  for (int i = 0; i < 50 && events.size() < 3; ++i) {
    const TWaited fd{Keeper->FolderWatchFd()};
    bool ready = false;
    WaitReadable(std::span(&fd, 1), 100, std::span(&ready, 1));
    Keeper->ReadEvents(events);
  }
  Keeper->Take(events, Now);
  EXPECT_EQ(Keeper->NextDueNs(), Now + TKeeperSettings{}.GatherNs);
  Keeper->RunDue(Now + TKeeperSettings{}.GatherNs - 1);
  EXPECT_EQ(Store.Refreshes.size(), refreshes);
  Keeper->RunDue(Now + TKeeperSettings{}.GatherNs);
  ASSERT_EQ(Store.Refreshes.size(), refreshes + 1);
  EXPECT_THAT(Last().Folders, UnorderedElementsAre(Root + "a/", Root + "c/"));
}

// An overflowed queue lost changes nobody can name: the root stops being
// vouched for at once, and is read whole again.
TEST_F(KeeperTest, OverflowReadsTheRootWholeAgain) {
  Keeper = Make(100);
  Keeper->RunDue(Now);
  Keeper->PublishState();
  ASSERT_NE(Kept().CurrentFrom, 0u);
  test::Put(Root + "c/pending.txt", "x");
  Settle(*Keeper);

  TChangeEvent overflow;
  overflow.Mask = chOverflow;
  Now += kSecond;
  Keeper->Take({overflow}, Now);
  Keeper->PublishState();
  TKeeperState published;
  ASSERT_TRUE(ReadKeeperState(published));
  EXPECT_FALSE(StateVouches(published, Root, Store.Written));
  EXPECT_EQ(Keeper->NextDueNs(), Now);

  const size_t refreshes = Store.Refreshes.size();
  Keeper->RunDue(Now);
  ASSERT_EQ(Store.Refreshes.size(), refreshes + 1);
  EXPECT_THAT(Last().Subtrees, ElementsAre(Root));
  Keeper->PublishState();
  ASSERT_TRUE(ReadKeeperState(published));
  EXPECT_TRUE(StateVouches(published, Root, Store.Written));
}

// Over the budget, the folders left unwatched are not vouched for and the
// root is looked at again on the schedule (folder times first), never missed.
TEST_F(KeeperTest, BudgetReachedLeavesTheRestToScheduledRescans) {
  Keeper = Make(3);  // the index folder and two of the tree's four folders
  EXPECT_EQ(Keeper->Watches(), 3u);
  Keeper->RunDue(Now);
  Keeper->PublishState();
  EXPECT_FALSE(Kept().Whole);
  TKeeperState published;
  ASSERT_TRUE(ReadKeeperState(published));
  EXPECT_FALSE(StateVouches(published, Root, Store.Written));

  const int64_t rescan = Now + TKeeperSettings{}.RescanIntervalNs;
  EXPECT_EQ(Keeper->NextDueNs(), rescan);
  Keeper->RunDue(rescan - 1);
  EXPECT_THAT(Store.Updates, IsEmpty());
  Keeper->RunDue(rescan);
  EXPECT_THAT(Store.Updates, ElementsAre(Root));
  EXPECT_EQ(Keeper->NextDueNs(), rescan + TKeeperSettings{}.RescanIntervalNs);
  EXPECT_EQ(Keeper->Watches(), 3u);  // never past the budget
}

// A root on a network or FUSE file system takes no watch: it is not vouched
// for and is looked at again on the schedule, folder times first.
TEST_F(KeeperTest, NetworkFileSystemsAreRescannedOnASchedule) {
  TKeeperSettings settings;
  settings.FileSystemMarks = false;
  settings.WatchBudget = 100;
  settings.Remote = [&](const std::string& path) { return path == Root; };
  Keeper = std::make_unique<TKeeper>(Store, settings, nullptr);
  Keeper->Start(Now);
  EXPECT_EQ(Keeper->Watches(), 1u);  // the index folder alone
  Keeper->RunDue(Now);
  Keeper->PublishState();
  EXPECT_FALSE(Kept().Whole);
  Keeper->RunDue(Now + settings.RescanIntervalNs);
  EXPECT_THAT(Store.Updates, ElementsAre(Root));
  EXPECT_EQ(Keeper->Watches(), 1u);
}

// No budget at all: not even the index folder is watched; new indexed
// folders are found on the schedule.
TEST_F(KeeperTest, NoBudgetWatchesNothing) {
  Store.Roots.clear();
  Keeper = Make(0);
  EXPECT_EQ(Keeper->Watches(), 0u);
  Store.Roots = {Root};
  Keeper->RunDue(Now + TKeeperSettings{}.RescanIntervalNs);
  Keeper->PublishState();
  ASSERT_EQ(Keeper->State().Roots.size(), 1u);
  EXPECT_FALSE(Kept().Whole);
}

// An index added while the keeper runs is picked up through the index
// folder's watch; one removed is let go with its watches.
TEST_F(KeeperTest, IndexedFoldersComeAndGo) {
  Store.Roots.clear();
  Keeper = Make(100);
  EXPECT_EQ(Keeper->Watches(), 1u);
  Store.Roots = {Root};
  // An index file written (by the keeper's own refresh, say) adds no folder.
  test::Put(IndexDirectory() + "0123-tree.idx", "x");
  test::Put(IndexDirectory() + "new-index", "x");
  Settle(*Keeper);
  Keeper->PublishState();
  ASSERT_EQ(Keeper->State().Roots.size(), 1u);
  EXPECT_EQ(Keeper->Watches(), 1u + 4u);

  Store.Roots.clear();
  ::unlink((IndexDirectory() + "new-index").c_str());
  Settle(*Keeper);
  Keeper->PublishState();
  EXPECT_THAT(Keeper->State().Roots, IsEmpty());
  EXPECT_EQ(Keeper->Watches(), 1u);
}

// A refresh that fails (no usable index: removed, damaged) stops the
// vouching and makes the keeper read or build the index again.
TEST_F(KeeperTest, FailedRefreshFallsBackToABuild) {
  Keeper = Make(100);
  Store.RefreshFails = true;
  Keeper->RunDue(Now);  // the first whole read cannot refresh: a build
  EXPECT_THAT(Store.Updates, ElementsAre(Root));
  Keeper->PublishState();
  EXPECT_EQ(Kept().CurrentFrom, Store.Written);

  test::Put(Root + "c/x", "x");
  Settle(*Keeper);
  Keeper->PublishState();
  EXPECT_EQ(Kept().CurrentFrom, 0u);
  Keeper->RunDue(Now);
  EXPECT_EQ(Store.Updates.size(), 2u);
  Keeper->PublishState();
  EXPECT_EQ(Kept().CurrentFrom, Store.Written);
}

// The root itself deleted: it is no longer vouched for, the store is asked
// to read it whole (and says it is gone), and it is looked at again on the
// schedule.
TEST_F(KeeperTest, RootGoneStopsVouching) {
  Keeper = Make(100);
  Keeper->RunDue(Now);
  ASSERT_EQ(std::system(("rm -rf '" + Root + "'").c_str()), 0);
  Store.RefreshFails = Store.UpdateFails = true;
  Settle(*Keeper);
  EXPECT_THAT(Last().Subtrees, ElementsAre(Root));
  Keeper->PublishState();
  EXPECT_EQ(Kept().CurrentFrom, 0u);
  EXPECT_EQ(Keeper->NextDueNs(), Now + TKeeperSettings{}.RescanIntervalNs);
}

// An answer holds every change made before the question: the keeper reads
// what the kernel has queued before it answers, so a file made just before
// is pending in its folder though nothing has been gathered or applied yet.
// It names the index file the pending changes are against, and vouches only
// for a root read whole with nothing lost since.
TEST_F(KeeperTest, AnAnswerHoldsEveryChangeMadeBeforeTheQuestion) {
  for (const bool marks : {false, true}) {
    SCOPED_TRACE(marks ? "marks" : "folder watches");
    Keeper = Make(100, marks);
    if (marks && !Keeper->UsingMarks()) GTEST_SKIP() << "file-system marks are not available here";
    const auto word = [&] {
      TKeeperAnswer answer = Keeper->Answer(false, Now);
      EXPECT_EQ(answer.Roots.size(), 1u);
      EXPECT_NE(answer.MountNamespace, 0u);
      return answer.Roots.empty() ? TKeeperWord{} : answer.Roots[0];
    };
    EXPECT_FALSE(word().Vouches);  // not read whole yet
    Keeper->RunDue(Now);
    TKeeperWord now = word();
    EXPECT_TRUE(now.Vouches);
    EXPECT_EQ(now.Generation, Store.Written);
    EXPECT_EQ(now.WrittenUnixNs, static_cast<int64_t>(Store.Written) * 1000);

    // Marks report the rest of the file system too: what counts is that the
    // tree's changes are there.
    const auto has = [](const std::vector<std::string>& list, const std::string& path) {
      return std::find(list.begin(), list.end(), path) != list.end();
    };
    test::Put(Root + "c/new.txt", "x");
    ASSERT_EQ(::mkdir((Root + "a/made").c_str(), 0755), 0);
    test::Put(Root + "a/b/two.txt", "longer now");  // its listing is as it was
    ::chmod((Root + "a/b/two.txt").c_str(), 0600);
    now = word();
    EXPECT_TRUE(now.Vouches);
    EXPECT_TRUE(has(now.Folders, Root + "c/"));
    EXPECT_TRUE(has(now.Folders, Root + "a/"));
    EXPECT_TRUE(has(now.Subtrees, Root + "a/made/"));
    EXPECT_FALSE(has(now.Folders, Root + "a/b/"));

    // Applied: nothing of it pending, and the answer is about the new file.
    Now += kSecond;
    Keeper->RunDue(Now);
    now = word();
    EXPECT_EQ(now.Generation, Store.Written);
    EXPECT_FALSE(has(now.Folders, Root + "c/"));
    EXPECT_FALSE(has(now.Subtrees, Root + "a/made/"));
    // A folder's mode decides whether it can be listed: pending too.
    ASSERT_EQ(::chmod((Root + "a/b").c_str(), 0700), 0);
    EXPECT_TRUE(has(word().Folders, Root + "a/b/"));
    Keeper->RunDue(Now += kSecond);

    TChangeEvent overflow;
    overflow.Mask = chOverflow;
    Keeper->Take({overflow}, Now);
    EXPECT_FALSE(word().Vouches);
    Keeper->RunDue(Now);
    EXPECT_TRUE(word().Vouches);
    ASSERT_EQ(::rmdir((Root + "a/made").c_str()), 0);
    ASSERT_EQ(::unlink((Root + "c/new.txt").c_str()), 0);
  }
}

// A file system marked through one mount is not marked again through another
// (a bind mount): its changes are told by the first one's paths, and a root
// reached through the second would never see its own.
TEST(FileSystemMarks, RefuseASecondMountOfOneFileSystem) {
  TFileSystemMarks marks;
  if (marks.Fd() < 0) GTEST_SKIP() << "file-system marks are not available here";
  test::TempTree tree({{"a/one.txt"}, {"b/"}});
  ASSERT_TRUE(marks.Mark(tree.Path("a/")));
  if (std::system(("mount --bind '" + tree.Path("a") + "' '" + tree.Path("b") + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot bind-mount here";
  struct TUnmountAtEnd {
    std::string Path;
    ~TUnmountAtEnd() {
      [[maybe_unused]] const int status = std::system(("umount -l '" + Path + "' 2>/dev/null").c_str());
    }
  } unmountAtEnd{tree.Path("b")};
  errno = 0;
  EXPECT_FALSE(marks.Mark(tree.Path("b/")));
  EXPECT_EQ(errno, EXDEV);
  EXPECT_TRUE(marks.Mark(tree.Path("a/")));  // the same mount again
  ASSERT_EQ(std::system(("umount '" + tree.Path("b") + "'").c_str()), 0);
  EXPECT_TRUE(marks.Mark(tree.Path("b/")));  // now a folder of the same mount
}

// Privileged, file-system marks replace the per-folder watches and report the
// same changes with their folders' paths.
TEST_F(KeeperTest, FileSystemMarksWhenPrivileged) {
  Keeper = Make(100, /*marks=*/true);
  if (!Keeper->UsingMarks()) GTEST_SKIP() << "file-system marks are not available here";
  EXPECT_EQ(Keeper->Watches(), 1u);  // the index folder alone
  Keeper->RunDue(Now);
  test::Put(Root + "a/b/marked.txt", "x");
  // Other programs change the same file system meanwhile: settle until the
  // tree's change has come.
  for (int i = 0; i < 20; ++i) {
    Settle(*Keeper);
    if (!Store.Refreshes.empty() && !Store.Refreshes.back().second.Folders.empty()) break;
  }
  EXPECT_THAT(Last().Folders, ElementsAre(Root + "a/b/"));
  test::Put(Root + ".dot/unseen.txt", "x");
  ASSERT_EQ(::mkdir((Root + "c/made").c_str(), 0755), 0);
  for (int i = 0; i < 20; ++i) {
    Settle(*Keeper);
    if (!Store.Refreshes.back().second.Subtrees.empty()) break;
  }
  EXPECT_THAT(Last().Subtrees, ElementsAre(Root + "c/made/"));
  EXPECT_THAT(Last().Folders, ElementsAre(Root + "c/"));
}

}  // namespace
}  // namespace trawler
