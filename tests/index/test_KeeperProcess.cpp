// trawler-find --keep-index as a program, over real indexes.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include "index/IndexStore.h"
#include "index/KeeperState.h"
#include "platform/ProcessResources.h"
#include "support/TempTree.h"

extern char** environ;

namespace trawler {
namespace {

using namespace std::chrono_literals;

const char* const kFind = TRAWLER_BINARY_DIR "/src/cli/trawler-find";

struct TChild {
  pid_t Pid = -1;
  std::string ErrorPath;
};

// Starts trawler-find --keep-index with its standard error in a file.
TChild StartKeeper(const std::string& errorPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const char* argv[] = {kFind, "--keep-index", nullptr};
  TChild child{-1, errorPath};
  posix_spawn(&child.Pid, kFind, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// The child's exit status, waiting at most `limit`; -1 when it still runs.
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

// Waits (generously: the host may be loaded) until `done` holds.
template <typename F>
bool WaitFor(F done, std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

bool IndexHolds(const std::string& root, const std::string& folder, const std::string& name) {
  const auto image = LoadIndex(root, nullptr);
  if (!image) return false;
  const uint32_t f = image->FindFolder(folder);
  if (f == kNoFolder) return false;
  const TIndexFolder& listing = image->Folders[f];
  for (uint32_t e = listing.FirstEntry; e < listing.FirstEntry + listing.EntryCount; ++e)
    if (image->EntryName(e) == name) return true;
  return false;
}

bool Vouched(const std::string& root) {
  TKeeperState state;
  const auto image = LoadIndex(root, nullptr);
  return image && ReadKeeperState(state) && StateVouches(state, root, image->Generation);
}

// Since when the keeper has watched root without a gap (0: not kept).
int64_t WatchedSince(const std::string& root) {
  TKeeperState state;
  if (ReadKeeperState(state))
    for (const TKeeperRoot& kept : state.Roots)
      if (kept.Root == root) return kept.WatchedSinceNs;
  return 0;
}

class KeeperProcess : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ::setenv("XDG_CACHE_HOME", FTree.Path("cache").c_str(), 1);
    ::setenv("TRAWLER_KEEPER_WATCH", GetParam(), 1);
    FTree.Add({"tree/a/one.txt"});
    FTree.Add({"tree/b/"});
    Root = FTree.Path("tree/");
    std::string error;
    ASSERT_TRUE(UpdateIndex(Root, {}, error)) << error;
  }
  void TearDown() override {
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("TRAWLER_KEEPER_WATCH");
  }
  test::TempTree FTree;
  std::string Root;
};

// One keeper per user; each change is in the index soon after it is made,
// and a stop signal ends the keeper cleanly, its state gone with it.
TEST_P(KeeperProcess, KeepsTheIndexCurrentUntilStopped) {
  TChild keeper = StartKeeper(FTree.Path("keeper.err"));
  ASSERT_GT(keeper.Pid, 0);
  ASSERT_TRUE(WaitFor([&] { return Vouched(Root); })) << test::Slurp(keeper.ErrorPath);

  TChild second = StartKeeper(FTree.Path("second.err"));
  EXPECT_EQ(WaitExit(second.Pid, 10s), 2);
  EXPECT_NE(test::Slurp(second.ErrorPath).find("running already"), std::string::npos) << test::Slurp(second.ErrorPath);

  // Made by another program, in an old folder and in a new one.
  test::Put(Root + "a/two.txt", "x");
  EXPECT_TRUE(WaitFor([&] { return IndexHolds(Root, Root + "a/", "two.txt"); }));
  ASSERT_EQ(::mkdir((Root + "b/new").c_str(), 0755), 0);
  test::Put(Root + "b/new/three.txt", "x");
  EXPECT_TRUE(WaitFor([&] { return IndexHolds(Root, Root + "b/new/", "three.txt"); }));
  ASSERT_EQ(::unlink((Root + "a/one.txt").c_str()), 0);
  EXPECT_TRUE(WaitFor([&] { return !IndexHolds(Root, Root + "a/", "one.txt"); }));
  EXPECT_TRUE(Vouched(Root));

  kill(keeper.Pid, SIGTERM);
  EXPECT_EQ(WaitExit(keeper.Pid, 20s), 0) << test::Slurp(keeper.ErrorPath);
  struct stat st {};
  EXPECT_NE(::stat(KeeperStatePath().c_str(), &st), 0);
  EXPECT_FALSE(Vouched(Root));
}

// A volume mounted inside a kept folder, and unmounted again: what is made on
// it, and then in the folder it hid, reaches the index too (or, could the
// volume not be watched, the folder is no longer vouched for).
TEST_P(KeeperProcess, WatchesAVolumeMountedInside) {
  const std::string volume = Root + "b/";
  TChild keeper = StartKeeper(FTree.Path("keeper.err"));
  ASSERT_TRUE(WaitFor([&] { return Vouched(Root); })) << test::Slurp(keeper.ErrorPath);
  const int64_t before = WatchedSince(Root);
  if (std::system(("mount -t tmpfs -o size=1m trawler-test '" + volume + "' 2>/dev/null").c_str()) != 0) {
    kill(keeper.Pid, SIGTERM);
    WaitExit(keeper.Pid, 20s);
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  // A failed check must not leave the volume mounted on the machine.
  struct TUnmountAtEnd {
    std::string Path;
    ~TUnmountAtEnd() {
      [[maybe_unused]] const int status = std::system(("umount -l '" + Path + "' 2>/dev/null").c_str());
    }
  } unmountAtEnd{volume};
  // Made only once the keeper has seen the mount and read the tree again: a
  // file made before would be found by that read whatever watched the volume.
  EXPECT_TRUE(WaitFor([&] { return WatchedSince(Root) > before && Vouched(Root); }));
  test::Put(volume + "on-volume.txt", "x");
  EXPECT_TRUE(WaitFor([&] { return IndexHolds(Root, volume, "on-volume.txt") || !Vouched(Root); }));
  // A volume being read is busy, for the keeper as for any reader: the
  // unmount is tried again, as a person would.
  EXPECT_TRUE(WaitFor([&] { return std::system(("umount '" + volume + "' 2>/dev/null").c_str()) == 0; }));
  EXPECT_TRUE(WaitFor([&] { return Vouched(Root) && !IndexHolds(Root, volume, "on-volume.txt"); }));
  test::Put(volume + "under.txt", "x");
  EXPECT_TRUE(WaitFor([&] { return IndexHolds(Root, volume, "under.txt") || !Vouched(Root); }));
  kill(keeper.Pid, SIGTERM);
  EXPECT_EQ(WaitExit(keeper.Pid, 20s), 0) << test::Slurp(keeper.ErrorPath);
}

// trawler-find's output for a search of names under root.
std::string FindNames(const std::string& mask, const std::string& root) {
  const std::string command = std::string(kFind) + " --index --format paths --mask '" + mask + "' '" + root + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Whether the running keeper's word vouches for root's index file as it is now.
bool WordVouches(const std::string& root) {
  TKeeperQuestion question;
  const std::optional<TKeeperWord> word = question.Word(root);
  const auto image = LoadIndex(root, nullptr);
  return word && image && word->Generation == image->Generation && word->WrittenUnixNs == image->WrittenUnixNs;
}

// With a keeper running, a search takes its word for the folders it vouches
// for, and still finds what was made just before it, every time: in an old
// folder, in a folder made for it, and in a folder made in the place of one
// renamed away.
TEST_P(KeeperProcess, TheNextSearchFindsWhatWasMadeJustBefore) {
  TChild keeper = StartKeeper(FTree.Path("keeper.err"));
  ASSERT_TRUE(WaitFor([&] { return WordVouches(Root); })) << test::Slurp(keeper.ErrorPath);
  int found = 0;
  for (int i = 0; i < 10; ++i) {
    std::string path;
    if (i % 3 == 0) {
      path = Root + "a/fresh" + std::to_string(i) + ".txt";
    } else if (i % 3 == 1) {
      ::mkdir((Root + "b/new" + std::to_string(i)).c_str(), 0755);
      path = Root + "b/new" + std::to_string(i) + "/fresh" + std::to_string(i) + ".txt";
    } else {
      ::rename((Root + "a").c_str(), (Root + "a" + std::to_string(i)).c_str());
      ::mkdir((Root + "a").c_str(), 0755);
      path = Root + "a/fresh" + std::to_string(i) + ".txt";
    }
    test::Put(path, "x");
    const std::string out = FindNames("fresh" + std::to_string(i) + ".txt", Root);
    found += out == path + "\n";
    EXPECT_EQ(out, path + "\n") << i;
  }
  EXPECT_EQ(found, 10);
  EXPECT_TRUE(WaitFor([&] { return WordVouches(Root); }));
  kill(keeper.Pid, SIGTERM);
  EXPECT_EQ(WaitExit(keeper.Pid, 20s), 0) << test::Slurp(keeper.ErrorPath);
  struct stat st {};
  EXPECT_NE(::lstat(KeeperSocketPath().c_str(), &st), 0);  // gone with it
}

// A stopped keeper is not waited for, and the search then looks at every
// folder itself; once going again, a question asked before it could read a
// change is answered with it.
TEST_P(KeeperProcess, AStoppedKeeperIsNotWaitedFor) {
  TChild keeper = StartKeeper(FTree.Path("keeper.err"));
  ASSERT_TRUE(WaitFor([&] { return WordVouches(Root); })) << test::Slurp(keeper.ErrorPath);
  ASSERT_EQ(kill(keeper.Pid, SIGSTOP), 0);
  ASSERT_TRUE(WaitFor([&] { return ProcessStopped(keeper.Pid); }));
  test::Put(Root + "a/while-stopped.txt", "x");
  const auto start = std::chrono::steady_clock::now();
  TKeeperQuestion question;
  EXPECT_FALSE(question.Word(Root).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, TKeeperQuestion::kPatience);  // seen stopped: not waited for
  EXPECT_EQ(FindNames("while-stopped.txt", Root), Root + "a/while-stopped.txt\n");
  kill(keeper.Pid, SIGCONT);
  EXPECT_TRUE(WaitFor([&] { return WordVouches(Root); }));

  // Asked before it could read a change made just before: the keeper, woken
  // with both waiting, reads the change before it answers.
  bool answered = false;
  for (int attempt = 0; attempt < 20 && !answered; ++attempt) {
    ASSERT_TRUE(WaitFor([&] { return WordVouches(Root); }));
    const std::string folder = Root + "b/asked" + std::to_string(attempt) + "/";
    kill(keeper.Pid, SIGSTOP);
    ::mkdir(folder.c_str(), 0755);
    TKeeperQuestion asked;
    kill(keeper.Pid, SIGCONT);
    const std::optional<TKeeperWord> word = asked.Word(Root);
    if (!word) continue;  // not answered in time on a loaded host: again
    answered = true;
    EXPECT_NE(std::find(word->Subtrees.begin(), word->Subtrees.end(), folder), word->Subtrees.end());
    EXPECT_NE(std::find(word->Folders.begin(), word->Folders.end(), Root + "b/"), word->Folders.end());
  }
  EXPECT_TRUE(answered);
  kill(keeper.Pid, SIGTERM);
  EXPECT_EQ(WaitExit(keeper.Pid, 20s), 0) << test::Slurp(keeper.ErrorPath);
}

// Per-folder watches, and file-system marks where the test runs privileged
// (without privilege the keeper falls back to watches, and the case repeats
// the first).
INSTANTIATE_TEST_SUITE_P(Watches, KeeperProcess, ::testing::Values("folders", "marks"));

}  // namespace
}  // namespace trawler
