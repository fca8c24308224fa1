#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "index/IndexStore.h"
#include "index/Keeper.h"
#include "index/KeeperState.h"
#include "platform/FileLock.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

TEST(WatchBudget, HalfOfWhatIsLeftNeverTheLast) {
  struct Case {
    uint64_t Limit, InUse, Budget;
  } cases[] = {
      {8192, 0, 4096},    // nothing in use
      {8192, 192, 4000},  // others' watches come off first
      {8192, 8190, 1},    // two left: one
      {8192, 8191, 0},    // one left: never the last
      {8192, 8192, 0},    // none left
      {8192, 9000, 0},    // counted more than the limit (shared descriptors)
      {0, 0, 0},          // the limit unknown: none
      {1, 0, 0},          // a limit of one: never the last
      {3, 0, 1},          // odd counts round down
      {524288, 100, 262094},
  };
  for (const Case& c : cases) EXPECT_EQ(WatchBudget(c.Limit, c.InUse), c.Budget) << c.Limit << " " << c.InUse;
}

TEST(KeeperLock, OneHolderAtATimeAndFreedWithIt) {
  test::TempTree tree;
  const std::string path = tree.Path("keeper.lock");
  EXPECT_FALSE(IsFileLocked(path));  // no file yet
  {
    TFileLock first;
    ASSERT_TRUE(first.TryLock(path));
    EXPECT_TRUE(IsFileLocked(path));
    TFileLock second;  // a second open of the same file, as a second keeper makes
    EXPECT_FALSE(second.TryLock(path));
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_FALSE(second.Held());
    // Another process is refused as well, and sees it held.
    const pid_t child = fork();
    if (child == 0) {
      TFileLock other;
      _exit(!other.TryLock(path) && errno == EWOULDBLOCK && IsFileLocked(path) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_FALSE(IsFileLocked(path));
  TFileLock again;
  EXPECT_TRUE(again.TryLock(path));
}

TEST(KeeperState, TextRoundTripWithAwkwardPaths) {
  TKeeperState state{.Pid = 4242, .StartedUnixNs = 1'700'000'000'000'000'000, .Roots = {}};
  state.Roots.push_back({"/home/u/資料/", true, 1'700'000'000'500'000'000, 12});
  state.Roots.push_back({"/tmp/line\nbreak 100%/ and space/", false, 5, 0});
  TKeeperState back;
  ASSERT_TRUE(ParseKeeperState(FormatKeeperState(state), back));
  EXPECT_EQ(back.Pid, 4242);
  EXPECT_EQ(back.StartedUnixNs, state.StartedUnixNs);
  ASSERT_EQ(back.Roots.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.Roots[i].Root, state.Roots[i].Root);
    EXPECT_EQ(back.Roots[i].Whole, state.Roots[i].Whole);
    EXPECT_EQ(back.Roots[i].WatchedSinceNs, state.Roots[i].WatchedSinceNs);
    EXPECT_EQ(back.Roots[i].CurrentFrom, state.Roots[i].CurrentFrom);
  }
  for (const char* bad : {"", "trawler-keeper 2\npid 1\n", "trawler-keeper 1\n", "trawler-keeper 1\npid 1\nroot 1 2\n"})
    EXPECT_FALSE(ParseKeeperState(bad, back)) << bad;
}

// The keeper's answer as the asker reads it: every root with its pending
// folders, the awkward paths intact; an answer cut anywhere short is none.
TEST(KeeperAnswer, TextRoundTripAndNothingCutShort) {
  TKeeperAnswer answer{.MountNamespace = 4026531841, .Roots = {}};
  answer.Roots.push_back({"/home/u/資料/",
                          true,
                          12,
                          1'700'000'000'500'000'000,
                          {"/home/u/資料/a b/"},
                          {"/home/u/資料/line\nbreak 100%/", "/home/u/資料/new/"}});
  answer.Roots.push_back({"/tmp/other/", false, 3, 7, {}, {}});
  const std::string text = FormatKeeperAnswer(answer);
  TKeeperAnswer back;
  ASSERT_TRUE(ParseKeeperAnswer(text, back));
  EXPECT_EQ(back.MountNamespace, answer.MountNamespace);
  ASSERT_EQ(back.Roots.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.Roots[i].Root, answer.Roots[i].Root);
    EXPECT_EQ(back.Roots[i].Vouches, answer.Roots[i].Vouches);
    EXPECT_EQ(back.Roots[i].Generation, answer.Roots[i].Generation);
    EXPECT_EQ(back.Roots[i].WrittenUnixNs, answer.Roots[i].WrittenUnixNs);
    EXPECT_EQ(back.Roots[i].Folders, answer.Roots[i].Folders);
    EXPECT_EQ(back.Roots[i].Subtrees, answer.Roots[i].Subtrees);
  }
  for (size_t cut = 0; cut < text.size(); ++cut) EXPECT_FALSE(ParseKeeperAnswer(text.substr(0, cut), back)) << cut;
  EXPECT_FALSE(ParseKeeperAnswer("trawler-keeper-answer 1\nfolder /a/\nend\n", back));  // a folder of no root
}

TEST(KeeperState, VouchesOnlyForRootsWatchedWholeFromACurrentWrite) {
  TKeeperState state{.Pid = 1, .StartedUnixNs = 0, .Roots = {}};
  state.Roots.push_back({"/a/", true, 10, 5});
  state.Roots.push_back({"/partial/", false, 10, 5});  // over the budget, or a network share below
  state.Roots.push_back({"/reading/", true, 10, 0});   // just started, or lost changes
  struct Case {
    const char* Root;
    uint64_t Generation;
    bool Vouched;
  } cases[] = {
      {"/a/", 5, true}, {"/a/", 9, true},        {"/a/", 4, false},  // written before it was current
      {"/a", 5, false}, {"/partial/", 5, false}, {"/reading/", 5, false}, {"/other/", 5, false},
  };
  for (const Case& c : cases) EXPECT_EQ(StateVouches(state, c.Root, c.Generation), c.Vouched) << c.Root;
}

// A state file is believed only while the keeper that wrote it holds the lock.
TEST(KeeperState, KeeperVouchesNeedsTheLiveLockHolder) {
  test::TempTree tree;
  ::setenv("XDG_CACHE_HOME", tree.Path("cache").c_str(), 1);
  MakeIndexDirectory();
  TIndexImage image;
  image.Root = "/kept/";
  image.Generation = 3;
  TKeeperState state{.Pid = getpid(), .StartedUnixNs = 0, .Roots = {{"/kept/", true, 1, 2}}};
  ASSERT_TRUE(WriteKeeperState(state));
  EXPECT_FALSE(KeeperVouches(image));  // nobody holds the lock
  {
    TFileLock lock;
    ASSERT_TRUE(lock.TryLock(KeeperLockPath()));
    EXPECT_TRUE(KeeperVouches(image));
    // A state left by a keeper that died, read before the new holder replaced it.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    state.Pid = child;
    ASSERT_TRUE(WriteKeeperState(state));
    EXPECT_FALSE(KeeperVouches(image));
  }
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace trawler
