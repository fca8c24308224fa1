/*
 * Tests the file operations against real files in temporary trees, and the opening of files and
 * addresses against a fake opener that logs what it was given. The deletion tests check each
 * result together with what is left on the disk, above all where links or swapped folders could
 * lead to the wrong file. The access-time tests first set old times with AgeTimes and then compare
 * them after the read. Several steps need root and a file system that supports immutable folders.
 */
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/FileOps.h"
#include "support/FakeOpener.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

using test::TempTree;

// A link is judged as a name of its own: link-to-dir counts as existing although it leads to a
// directory, and dangling although it leads nowhere.
TEST(FileOps, ExistsOnlyForWhatIsThereAndIsNoDirectory) {
  TempTree tree{{"file", 3}, {"dir/"}};
  ASSERT_EQ(symlink(tree.Path("dir").c_str(), tree.Path("link-to-dir").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("nowhere").c_str(), tree.Path("dangling").c_str()), 0);
  const std::pair<const char*, bool> cases[] = {
      {"file", true}, {"dir", false}, {"missing", false}, {"link-to-dir", true}, {"dangling", true},
  };
  for (const auto& [name, exists] : cases) EXPECT_EQ(FileExists(tree.Path(name)), exists) << name;
  EXPECT_FALSE(FileExists(""));
}

TEST(FileOps, DeleteUnlinksTheNameNeverADirectoryOrALinkTarget) {
  TempTree tree{{"file", 3}, {"dir/inner"}, {"target", 1}};
  ASSERT_EQ(symlink(tree.Path("target").c_str(), tree.Path("link").c_str()), 0);
  EXPECT_TRUE(DeleteFile(tree.Path("file")));
  EXPECT_FALSE(FileExists(tree.Path("file")));
  EXPECT_FALSE(DeleteFile(tree.Path("dir")));
  EXPECT_TRUE(FileExists(tree.Path("dir/inner")));
  EXPECT_TRUE(DeleteFile(tree.Path("link")));
  EXPECT_TRUE(FileExists(tree.Path("target")));
  EXPECT_FALSE(DeleteFile(tree.Path("missing")));

  // A file in an immutable folder stays, even for root.
  tree.Add({"locked/kept", 1});
  // The immutable flag forbids removing names from the folder, so the unlink fails even with
  // root's rights. The ASSERT ends the test here if the flag could not be set.
  ASSERT_EQ(std::system(("chattr +i '" + tree.Path("locked") + "'").c_str()), 0);
  EXPECT_FALSE(DeleteFile(tree.Path("locked/kept")));
  // The flag must come off again, or nothing in the folder could be removed. The check above is an
  // EXPECT, which lets the test run on to this line even when it fails.
  std::system(("chattr -i '" + tree.Path("locked") + "'").c_str());
  EXPECT_TRUE(FileExists(tree.Path("locked/kept")));
}

timespec AccessTime(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_atim;
}
// Comparisons are written as EXPECT_TRUE(a == b) because EXPECT_EQ compares inside gtest's own
// templates, where an operator from this unnamed namespace is not found for the global type
// timespec.
bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Access and modification times in 2001: any read on a relatime mount sets
// the access time again.
void AgeTimes(const std::string& path) {
  // The two times are equal on purpose: relatime updates the access time on a read when it is not
  // later than the modification time.
  const timespec old[2] = {{978307200, 0}, {978307200, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(ReadFileStartKeepingAccessTime, ReadsTheFirstBytesAndLeavesTheAccessTime) {
  TempTree tree{{"empty"}, {"dir/"}, {"control", 10}};
  // The length is given because the text contains a zero byte, at which a plain C string would end
  // after three characters.
  const std::string content("MZ\x90\x00 the rest of it", 19);
  std::ofstream(tree.Path("file"), std::ios::binary)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  for (const char* name : {"file", "empty", "control"}) AgeTimes(tree.Path(name));
  // AgeTimes gave the three files the same times, so this one value also serves for "empty" and
  // "control" below.
  const timespec before = AccessTime(tree.Path("file"));

  EXPECT_EQ(ReadFileStartKeepingAccessTime(tree.Path("file"), 4), content.substr(0, 4));
  EXPECT_EQ(ReadFileStartKeepingAccessTime(tree.Path("file"), 1000), content);
  // An empty file gives an empty string, while nullopt is kept for what cannot be read as a file:
  // the FIFO, the folder and the missing name.
  EXPECT_EQ(ReadFileStartKeepingAccessTime(tree.Path("empty"), 10), std::string());
  EXPECT_EQ(ReadFileStartKeepingAccessTime(tree.Path("fifo"), 10), std::nullopt);
  EXPECT_EQ(ReadFileStartKeepingAccessTime(tree.Path("dir"), 10), std::nullopt);
  EXPECT_EQ(ReadFileStartKeepingAccessTime(tree.Path("missing"), 10), std::nullopt);
  EXPECT_TRUE(AccessTime(tree.Path("file")) == before);
  EXPECT_TRUE(AccessTime(tree.Path("empty")) == before);

  // The file system does set access times: an ordinary read moves it.
  std::ifstream(tree.Path("control")).get();
  // On a mount that does not record access times the checks above would pass whatever the function
  // did; this one would then fail and show it.
  EXPECT_FALSE(AccessTime(tree.Path("control")) == before);
}

TEST(ReadFileStartKeepingAccessTime, ReadsNothingWhereTheAccessTimeCannotBeKept) {
  // A thread that checks file access as another user, without root's
  // capabilities: it may read the file but not open it with O_NOATIME.
  TempTree tree{{"not-mine.exe", 64}};
  // The other user needs to pass through the tree's root folder to reach the file.
  chmod(tree.Root().c_str(), 0755);
  chmod(tree.Path("not-mine.exe").c_str(), 0644);
  AgeTimes(tree.Path("not-mine.exe"));
  const timespec before = AccessTime(tree.Path("not-mine.exe"));
  // Preset to a value so that nullopt afterwards can only come from the call.
  std::optional<std::string> read = std::string("unset");
  bool ordinaryReadWorks = false;
  std::thread other([&] {
    // Acts on the calling thread alone, so the main thread keeps its rights.
    setfsuid(65534);
    read = ReadFileStartKeepingAccessTime(tree.Path("not-mine.exe"), 16);
    // Shows that this user may open the file, so the nullopt is due to O_NOATIME being refused.
    // Nothing is read from the descriptor, which leaves the access time alone.
    const int fd = open(tree.Path("not-mine.exe").c_str(), O_RDONLY);
    ordinaryReadWorks = fd >= 0;
    if (fd >= 0) close(fd);
  });
  other.join();
  ASSERT_TRUE(ordinaryReadWorks);
  EXPECT_EQ(read, std::nullopt);
  EXPECT_TRUE(AccessTime(tree.Path("not-mine.exe")) == before);
}

// Device and inode together name a file whatever its path. lstat gives a link its own identity,
// and a missing path gives the default one, which the rows below pass where no particular file is
// asked for.
TFileIdentity IdentityOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

TEST(ListedFileDeleter, DeletesOnlyWhatThePathStillLeadsTo) {
  TempTree tree{{"a/one", 1},       {"a/two", 1},  {"a/b/three", 1},  {"a/dir/"},
                {"outside/one", 1}, {"target", 1}, {"other/four", 1}, {"moved/four", 1}};
  ASSERT_EQ(symlink(tree.Path("target").c_str(), tree.Path("a/link").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("outside").c_str(), tree.Path("swapped").c_str()), 0);
  // "other" holds a different file of the same name than the one listed.
  const TFileIdentity listedFour = IdentityOf(tree.Path("moved/four"));
  const TFileIdentity one = IdentityOf(tree.Path("a/one"));
  const struct {
    std::string Path;
    TFileIdentity Identity;
    TDeleteOutcome Outcome;
    const char* Survivor;  // a file that must still be there afterwards, or nullptr
  } cases[] = {
      {tree.Path("a/one"), one, TDeleteOutcome::Deleted, nullptr},
      {tree.Path("a/one"), {}, TDeleteOutcome::Gone, nullptr},
      {tree.Path("a/two"), {}, TDeleteOutcome::Deleted, nullptr},
      {tree.Path("a/b/three"), {}, TDeleteOutcome::Deleted, nullptr},
      {tree.Path("a/dir"), {}, TDeleteOutcome::Gone, "a/dir"},
      {tree.Path("a/link"), {}, TDeleteOutcome::Deleted, "target"},
      {tree.Path("a/missing/x"), {}, TDeleteOutcome::Gone, nullptr},
      // A link where a folder was, at any depth, leads nowhere.
      {tree.Path("swapped/one"), {}, TDeleteOutcome::Kept, "outside/one"},
      {tree.Path("target/x"), {}, TDeleteOutcome::Kept, "target"},
      {tree.Path("other/four"), listedFour, TDeleteOutcome::Kept, "other/four"},
      {tree.Path("moved/four"), listedFour, TDeleteOutcome::Deleted, nullptr},
      {tree.Path("a/"), {}, TDeleteOutcome::Kept, "a/dir"},
  };
  TListedFileDeleter deleter;
  // The rows share one deleter and run in order: a/one is Deleted the first time and Gone the
  // second. Gone also covers a folder found under the name, while Kept means that something stood
  // in the way, such as a link in the path or a different file.
  for (const auto& c : cases) {
    EXPECT_EQ(deleter.Delete(c.Path, c.Identity), c.Outcome) << c.Path;
    if (c.Survivor) {
      EXPECT_EQ(access(tree.Path(c.Survivor).c_str(), F_OK), 0) << c.Path;
    }
  }
  EXPECT_NE(access(tree.Path("a/two").c_str(), F_OK), 0);
  EXPECT_NE(access(tree.Path("moved/four").c_str(), F_OK), 0);

  // A file in an immutable folder stays, even for root.
  tree.Add({"locked/kept", 1});
  ASSERT_EQ(std::system(("chattr +i '" + tree.Path("locked") + "'").c_str()), 0);
  EXPECT_EQ(deleter.Delete(tree.Path("locked/kept")), TDeleteOutcome::Kept);
  std::system(("chattr -i '" + tree.Path("locked") + "'").c_str());
  EXPECT_TRUE(FileExists(tree.Path("locked/kept")));
}

TEST(ListedFileDeleter, AFolderSwappedBetweenTwoRowsIsNotFollowed) {
  // The deleter keeps the folders of the last row open; a folder replaced by
  // a link afterwards leads back to the one it opened, never to the link's.
  TempTree tree{{"t/sub/x", 1}, {"t/sub/y", 1}, {"t/sub/z", 1}, {"elsewhere/y", 1}, {"elsewhere/z", 1}};
  TListedFileDeleter deleter;
  EXPECT_EQ(deleter.Delete(tree.Path("t/sub/x")), TDeleteOutcome::Deleted);
  // Renaming does not affect a folder that is already open, so the deleter's handle now leads to
  // t/old and y is removed there, not in elsewhere.
  ASSERT_EQ(rename(tree.Path("t/sub").c_str(), tree.Path("t/old").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("elsewhere").c_str(), tree.Path("t/sub").c_str()), 0);
  EXPECT_EQ(deleter.Delete(tree.Path("t/sub/y")), TDeleteOutcome::Deleted);
  EXPECT_TRUE(FileExists(tree.Path("elsewhere/y")));
  EXPECT_FALSE(FileExists(tree.Path("t/old/y")));
  // A fresh deleter opens the path as it stands now.
  TListedFileDeleter fresh;
  // With no folder held open, the path is walked anew and meets the link at t/sub, so z stays.
  EXPECT_EQ(fresh.Delete(tree.Path("t/sub/z")), TDeleteOutcome::Kept);
  EXPECT_TRUE(FileExists(tree.Path("elsewhere/z")));
}

class ShellExecuteTest : public ::testing::Test {
 protected:
  test::TFakeOpener Opener;
};

TEST_F(ShellExecuteTest, PassesThePathAsOneArgumentWithoutAShell) {
  const std::string odd = "/tmp/a file; $(touch x) 'q' \"d\".txt";
  EXPECT_TRUE(ShellOpen(odd));
  // The log holds the working folder on its first line and then each argument in brackets. The
  // first line is skipped here, and the single pair of brackets shows that spaces, quotes and $( )
  // were neither split nor expanded.
  EXPECT_EQ(Opener.Log().substr(Opener.Log().find('\n') + 1), "[" + odd + "]\n");
  // The empty second value adds no argument, and the third is the folder the opener runs in.
  EXPECT_TRUE(ShellExecute("https://example.org/", "", Opener.Folder()));
  EXPECT_EQ(Opener.Log(), Opener.Folder() + "\n[https://example.org/]\n");
}

TEST_F(ShellExecuteTest, ReportsTheOpenersFailureAndAMissingOpener) {
  EXPECT_FALSE(ShellOpen("/tmp/fail.zzz"));
  EXPECT_FALSE(ShellOpen(""));
  // Points PATH at a folder without an opener, so the start itself has to fail.
  setenv("PATH", (Opener.Folder() + "/nothing-here").c_str(), 1);
  EXPECT_FALSE(ShellOpen("/tmp/x.txt"));
}

TEST_F(ShellExecuteTest, AnOpenerStillRunningAtTheDeadlineCountsAsStarted) {
  // The 50 ms limit runs out while the opener is still at work; the call returns true without
  // waiting for its exit status.
  EXPECT_TRUE(ShellExecute("/tmp/slow.txt", "", "", std::chrono::milliseconds(50)));
  EXPECT_FALSE(Opener.Finished());
}

TEST_F(ShellExecuteTest, WorksFromAnotherThread) {
  bool opened = false;
  std::thread worker([&] { opened = ShellOpen("/tmp/from-thread"); });
  worker.join();
  EXPECT_TRUE(opened);
  EXPECT_NE(Opener.Log().find("[/tmp/from-thread]"), std::string::npos);
}

}  // namespace
}  // namespace trawler
