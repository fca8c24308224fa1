/*
 * Builds real index files from small temporary trees and checks what comes back against the live
 * file system. A tree is indexed by an update or a refresh and loaded again, and the image is
 * flattened into text rows that must equal, in order, the rows of a fresh walk. Other tests spoil
 * the file, the disk, the lock or the root folder and check the message and what is left behind.
 * The fixture steers the index code through environment variables, which belong to the whole
 * process, so they are set before each test and cleared after it.
 */
#include "index/IndexStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "index/IndexBuild.h"
#include "index/IndexFile.h"
#include "support/TempTree.h"
#include "walker/Trawler.h"

namespace trawler {
namespace {

using test::Put;
using test::Slurp;
using test::TempTree;
using ::testing::HasSubstr;

// One row per entry, in walk order: what the index must hold of it.
std::vector<std::string> Rows(const TIndexImage& image) {
  std::vector<std::string> rows;
  // Each folder owns one run of Entries, from FirstEntry up to but not including FirstEntry +
  // EntryCount, so going through the folders by number yields the entries in the order they were
  // stored.
  for (uint32_t f = 0; f < image.Folders.size(); ++f) {
    const TIndexFolder& folder = image.Folders[f];
    const std::string path = image.FolderPath(f);
    for (uint32_t j = folder.FirstEntry; j < folder.FirstEntry + folder.EntryCount; ++j) {
      const TIndexEntry& e = image.Entries[j];
      // The link back from the entry must agree with the folder whose run it lies in. A mismatch
      // is reported without ending the loop, so the rows are still complete.
      EXPECT_EQ(e.Folder, f);
      // An entry holds only a position in the Devices table. It is resolved to the device number
      // here, because a live walk knows nothing of that table.
      rows.push_back(path + std::string(image.EntryName(j)) + " " + std::to_string(e.Size) + " " +
                     std::to_string(e.Attr) + " " + std::to_string(e.WriteTime) + " " + std::to_string(e.Inode) + " " +
                     std::to_string(image.Devices[e.DeviceIndex]));
    }
  }
  return rows;
}

// The same rows from a live walk of the tree (dot names left out, as the
// search leaves them out).
std::vector<std::string> LiveRows(const std::string& root) {
  std::vector<std::string> rows;
  TTrawler walker(DirectDirEnumerator());
  walker.SetRoot(root);
  walker.SetProcessMessages(false);
  walker.OnFileFound = [&](TTrawler&, const std::string& dir, TSearchRec& rec, bool&) {
    if (IsDotName(rec.Name)) return;
    // The metadata below is read only after Complete; the test for dot names needs the name alone
    // and so comes first.
    rec.Complete();
    rows.push_back(dir + rec.Name + " " + std::to_string(rec.Size) + " " + std::to_string(rec.Attr) + " " +
                   std::to_string(rec.FindData.ftLastWriteTime.Value()) + " " + std::to_string(rec.FindData.Inode) +
                   " " + std::to_string(rec.FindData.Device));
  };
  walker.Execute();
  return rows;
}

// Each test keeps its indexes in a cache folder of its own.
class IndexStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The index files go into a tree apart from the indexed one, otherwise writing an index would
    // change the folders being compared.
    setenv("XDG_CACHE_HOME", FCache.Root().c_str(), 1);
    // The trees are made moments before they are indexed. With a settle time of 0 their folder
    // times are accepted at once; with a long one every folder would be listed again on each
    // update.
    setenv("TRAWLER_INDEX_SETTLE_MS", "0", 1);
    unsetenv("TRAWLER_INDEX_FAULT");
    unsetenv("TRAWLER_INDEX_MACHINE_ID");
  }
  void TearDown() override {
    unsetenv("XDG_CACHE_HOME");
    unsetenv("TRAWLER_INDEX_SETTLE_MS");
    unsetenv("TRAWLER_INDEX_FAULT");
    unsetenv("TRAWLER_INDEX_MACHINE_ID");
  }
  // The ASSERT leaves only this helper, not the test that called it, so a test goes on after a
  // failed update and must check the image it loads.
  static void Update(const std::string& root) {
    std::string error;
    ASSERT_TRUE(UpdateIndex(root, {}, error)) << error;
  }
  // Returns null when the index cannot be loaded, after recording the reason as a failure. EXPECT
  // is used because a gtest ASSERT cannot stand in a function that returns a value.
  static std::shared_ptr<const TIndexImage> Load(const std::string& root) {
    std::string problem;
    auto image = LoadIndex(root, &problem);
    EXPECT_TRUE(image) << problem;
    return image;
  }

  TempTree FCache;
  // The number is the file's size in bytes and a trailing slash makes an empty folder. The tree
  // holds nested folders, dot names and names outside ASCII.
  TempTree FTree{{"a.txt", 5},           {"b/c.h", 12}, {"b/d/e.cpp", 3},   {"b/d/deeper/f", 1}, {"empty/"},
                 {"資料/見積.xlsx", 40}, {".hidden"},   {".git/config", 9}, {"z.txt", 7}};
};

// The symbolic link to b must appear as an entry of the root, yet not be entered as a folder.
TEST_F(IndexStoreTest, HoldsEveryEntryOfTheWalkInWalkOrder) {
  ::symlink("b", FTree.Path("link").c_str());
  Update(FTree.Root());
  const auto image = Load(FTree.Root());
  ASSERT_TRUE(image);
  EXPECT_EQ(Rows(*image), LiveRows(FTree.Root()));
  EXPECT_EQ(image->Root, FTree.Root());
  EXPECT_EQ(image->Generation, 1u);
  // Folders: the root, b, b/d, b/d/deeper, empty, 資料; the dot folder is not entered.
  ASSERT_EQ(image->Folders.size(), 6u);
  const uint32_t d = image->FindFolder(FTree.Path("b/d"));
  ASSERT_NE(d, kNoFolder);
  EXPECT_EQ(image->FolderPath(d), FTree.Path("b/d/"));
  EXPECT_EQ(image->FindFolder(FTree.Path("b/d/")), d);
  EXPECT_EQ(image->SubFolder(image->FindFolder(FTree.Path("b")), "d"), d);
  EXPECT_EQ(image->Folders[image->FindFolder(FTree.Root())].SubtreeEnd, image->Folders.size());
  // Folders are stored parent first, and SubtreeEnd is one past the last folder below. Here b is d
  // - 1 and b/d/deeper is d + 1, so the subtree of b/d ends at d + 2. That of b ends there too, as
  // b/d is its last subfolder.
  EXPECT_EQ(image->Folders[d].SubtreeEnd, d + 2);
  EXPECT_EQ(image->FindFolder(FTree.Path("b")) + 1, d);
  EXPECT_EQ(image->Folders[d - 1].SubtreeEnd, d + 2);
  EXPECT_NE(image->FindFolder(FTree.Path("資料")), kNoFolder);
  // A file, a link, a dot folder and two absent names: the lookup must answer kNoFolder for them,
  // not the nearest parent.
  for (const char* missing : {"a.txt", "link", ".git", "nothing", "b/nothing"}) {
    EXPECT_EQ(image->FindFolder(FTree.Path(missing)), kNoFolder) << missing;
  }
  EXPECT_EQ(image->FindFolder("/elsewhere"), kNoFolder);
  struct stat st {};
  ASSERT_EQ(::stat(FTree.Root().c_str(), &st), 0);
  EXPECT_EQ(image->Folders[0].Inode, st.st_ino);
  // The change time is kept as whole nanoseconds, so 2 s and 5 ns become 2000000005. The seconds
  // are widened to 64 bits before the multiplication.
  EXPECT_EQ(image->Folders[0].ChangeNs, int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec);

  const std::vector<TIndexedFolder> folders = ListIndexedFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].Root, FTree.Root());
  EXPECT_EQ(folders[0].Entries, image->Entries.size());
  EXPECT_GT(folders[0].BytesOnDisk, 0u);
  EXPECT_EQ(folders[0].Problem, "");
}

TEST_F(IndexStoreTest, AnUnchangedFolderKeepsItsListingAndItsEntriesAsIndexed) {
  Update(FTree.Root());
  // The counter runs on across updates, so each check takes the difference from a value read just
  // before.
  const uint64_t before = IndexListingsRead();
  Update(FTree.Root());
  EXPECT_EQ(IndexListingsRead() - before, 0u);
  // A file grown in place changes no folder: b is not listed again, nor its
  // files read (an answer reads each hit's metadata itself).
  Put(FTree.Path("b/c.h"), "0123456789abcdef");
  // A file made in b/d changes that folder alone: it is listed again and
  // its files read, the one grown in place with them.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // File times advance in coarse kernel ticks. The pause above makes sure the new change time of
  // b/d differs from the one in the index; without it the folder could pass for unchanged.
  Put(FTree.Path("b/d/e.cpp"), "0123456789");
  Put(FTree.Path("b/d/new.h"), "x");
  const uint64_t middle = IndexListingsRead();
  Update(FTree.Root());
  EXPECT_EQ(IndexListingsRead() - middle, 1u);
  const auto image = Load(FTree.Root());
  ASSERT_TRUE(image);
  // The first build, the update that found nothing changed and this one each wrote a generation:
  // 1, 2, 3.
  EXPECT_EQ(image->Generation, 3u);
  const std::vector<std::string> rows = Rows(*image), live = LiveRows(FTree.Root());
  // A row's path ends at its first space, which holds only while no path in the tree contains one.
  auto pathOf = [](const std::string& row) { return row.substr(0, row.find(' ')); };
  ASSERT_EQ(rows.size(), live.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(pathOf(rows[i]), pathOf(live[i]));
    const std::string path = pathOf(rows[i]);
    if (path == FTree.Path("b/d/e.cpp") || path == FTree.Path("b/d/new.h")) {
      EXPECT_EQ(rows[i], live[i]);
    }
    if (path == FTree.Path("b/c.h")) {
      // The size is still the 12 bytes of the first build, though the file now has 16, because b
      // was not listed again.
      EXPECT_THAT(rows[i], HasSubstr(" 12 128 "));
    }
  }
}

TEST_F(IndexStoreTest, AFolderChangedJustBeforeItWasListedIsNotVouchedFor) {
  setenv("TRAWLER_INDEX_SETTLE_MS", "60000", 1);
  Update(FTree.Root());
  const auto image = Load(FTree.Root());
  ASSERT_TRUE(image);
  // An unvouched time matches no folder on disk, so the next update has to list every one of them
  // again, as the count below shows.
  for (const TIndexFolder& folder : image->Folders) EXPECT_EQ(folder.ChangeNs, kUnvouchedTime);
  const uint64_t before = IndexListingsRead();
  Update(FTree.Root());
  EXPECT_EQ(IndexListingsRead() - before, image->Folders.size());
}

TEST_F(IndexStoreTest, RefreshListsOnlyTheNamedFoldersAndReadsTheNamedFiles) {
  Update(FTree.Root());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Put(FTree.Path("b/new.txt"), "new");                  // named
  ASSERT_EQ(::unlink(FTree.Path("z.txt").c_str()), 0);  // named (the root)
  std::filesystem::remove_all(FTree.Path("empty"));     // replaced: walked whole
  FTree.Add({"empty/other/g.txt", 2});
  Put(FTree.Path("資料/見積.xlsx"), "grown in place, named as a file");
  // A file of a folder kept, changed in place: nobody told, nobody looks.
  const std::vector<std::string> before = Rows(*Load(FTree.Root()));
  Put(FTree.Path("b/d/e.cpp"), "a change nobody told");
  TIndexChanges changes;
  // The folder empty is not named here. It is found to be a new one when its parent, the root, is
  // listed, and its contents must come along with it.
  changes.Folders = {FTree.Root(), FTree.Path("b")};
  changes.Files = {FTree.Path("資料/見積.xlsx")};
  std::string error;
  ASSERT_TRUE(RefreshIndex(FTree.Root(), changes, error)) << error;
  const auto image = Load(FTree.Root());
  ASSERT_TRUE(image);
  std::vector<std::string> live = LiveRows(FTree.Root());
  // Only the change nobody named is missing.
  auto row = [](const std::vector<std::string>& rows, const std::string& path) {
    // The added space keeps a path from matching a longer name that begins with it. The row must
    // exist, as the result of the search is dereferenced directly.
    return *std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.starts_with(path + " "); });
  };
  // The expected rows are the live ones with the old index row put back for the one file nobody
  // named. Each row is a copy, which matters because std::replace keeps references to its values
  // while it overwrites elements of live.
  std::replace(live.begin(), live.end(), row(live, FTree.Path("b/d/e.cpp")), row(before, FTree.Path("b/d/e.cpp")));
  EXPECT_EQ(Rows(*image), live);
  EXPECT_EQ(image->Generation, 2u);

  changes = {};
  // The folder b/d itself has not changed, so naming it as a subtree must read its files again
  // regardless. That brings in the change left out above, and the index equals the live tree.
  changes.Subtrees = {FTree.Path("b/d")};
  ASSERT_TRUE(RefreshIndex(FTree.Root(), changes, error)) << error;
  EXPECT_EQ(Rows(*Load(FTree.Root())), LiveRows(FTree.Root()));

  // The whole tree again, as a keeper's first look takes it.
  Put(FTree.Path("b/d/deeper/f"), "grown");
  Put(FTree.Path("資料/new"), "");
  changes = {};
  changes.Subtrees = {FTree.Root()};
  ASSERT_TRUE(RefreshIndex(FTree.Root(), changes, error)) << error;
  EXPECT_EQ(Rows(*Load(FTree.Root())), LiveRows(FTree.Root()));
}

TEST_F(IndexStoreTest, AFileThatCannotBeUsedIsRefusedAndRebuilt) {
  Update(FTree.Root());
  const std::string path = IndexFilePath(FTree.Root());
  const std::string good = Slurp(path);
  // Keeps the offsets used below (40, size - 100, size - 3) well inside the file.
  ASSERT_GT(good.size(), 512u);
  // Machine is null where the real machine identity stays in force, and Problem is a part of the
  // expected message.
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Machine;
    const char* Problem;
  };
  std::string flipped = good;
  flipped[good.size() - 3] ^= 0x20;  // a name's byte
  std::string version = good;
  // Only this byte differs, and the load must name the version instead of calling the file
  // damaged.
  version[8] = 99;
  const TCase cases[] = {
      {"damaged", flipped, nullptr, "damaged"},
      {"truncated", good.substr(0, good.size() - 100), nullptr, "truncated"},
      {"header only", good.substr(0, 40), nullptr, "truncated"},
      {"foreign version", version, nullptr, "another version"},
      {"not an index", std::string(4096, 'x'), nullptr, "not an index"},
      {"empty", "", nullptr, "not an index"},
      {"other machine", good, "0123456789abcdef0123456789abcdef", "another machine"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Put(path, c.Bytes);
    if (c.Machine) setenv("TRAWLER_INDEX_MACHINE_ID", c.Machine, 1);
    std::string problem;
    EXPECT_FALSE(LoadIndex(FTree.Root(), &problem));
    EXPECT_THAT(problem, HasSubstr(c.Problem));
    // Asking for a subfolder must report the same problem, not act as if no index covered it.
    EXPECT_FALSE(LoadCoveringIndex(FTree.Path("b/d"), &problem));
    EXPECT_THAT(problem, HasSubstr(c.Problem));
    const std::vector<TIndexedFolder> folders = ListIndexedFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_THAT(folders[0].Problem, HasSubstr(c.Problem));
    // An unusable previous index must not stop an update; it is built anew from the tree.
    Update(FTree.Root());
    const auto image = Load(FTree.Root());
    ASSERT_TRUE(image);
    EXPECT_EQ(Rows(*image), LiveRows(FTree.Root()));
    // Cleared only now, so that the rebuild and the load after it ran under the same machine
    // identity.
    unsetenv("TRAWLER_INDEX_MACHINE_ID");
  }
}

TEST_F(IndexStoreTest, AFileCheckedOnceIsCheckedAgainWhenItChanges) {
  Update(FTree.Root());
  const std::string path = IndexFilePath(FTree.Root());
  const std::string good = Slurp(path);
  std::string flipped = good;
  flipped[good.size() - 3] ^= 0x20;  // a name's byte: only the checksum sees it
  struct TCase {
    const char* Name;
    bool Rename;
  };
  for (const TCase c : {TCase{"written in place", false}, TCase{"replaced by another file", true}}) {
    SCOPED_TRACE(c.Name);
    // A file that has just changed is not remembered as checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(Load(FTree.Root()));
    ASSERT_TRUE(std::filesystem::exists(VerifiedStampPath(path)));
    ASSERT_TRUE(Load(FTree.Root()));  // through the stamp
    // Both ways leave the file's length as it was, so a stamp that went by path and size alone
    // would still accept the spoiled bytes.
    if (c.Rename) {
      Put(path + ".new", flipped);
      std::filesystem::rename(path + ".new", path);
    } else {
      Put(path, flipped);
    }
    std::string problem;
    EXPECT_FALSE(LoadIndex(FTree.Root(), &problem));
    EXPECT_THAT(problem, HasSubstr("damaged"));
    // The next round needs a good file again, and its wait at the top lets this write grow old
    // enough to be stamped.
    Put(path, good);
  }
  std::string error;
  ASSERT_TRUE(RemoveIndex(FTree.Root(), error)) << error;
  EXPECT_FALSE(std::filesystem::exists(VerifiedStampPath(path)));
}

TEST_F(IndexStoreTest, AFullDiskKeepsThePreviousIndex) {
  Update(FTree.Root());
  const std::string path = IndexFilePath(FTree.Root());
  const std::string before = Slurp(path);
  // Gives the update something new to write, so a kept index can be told from a rewritten one.
  Put(FTree.Path("b/more.txt"), "more");
  for (const char* fault : {"write:ENOSPC", "fsync:EDQUOT", "write:EIO"}) {
    SCOPED_TRACE(fault);
    setenv("TRAWLER_INDEX_FAULT", fault, 1);
    std::string error;
    EXPECT_FALSE(UpdateIndex(FTree.Root(), {}, error));
    EXPECT_THAT(error, HasSubstr(FTree.Root()));
    // The first two errors mean that space or quota has run out, and their message must say the
    // old index is kept. For EIO only the root's name is required, but the file must survive just
    // the same.
    if (std::string(fault) != "write:EIO") {
      EXPECT_THAT(error, HasSubstr("the previous index is kept"));
    }
    EXPECT_EQ(Slurp(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(Load(FTree.Root())->Generation, 1u);
  }
}

TEST_F(IndexStoreTest, ASecondWriterWaitsForTheFirst) {
  Update(FTree.Root());
  std::string error;
  // This is the lock file an update has to take, next to the index. It is held through a pointer
  // so that the test can choose the moment of release.
  auto lock = std::make_unique<TIndexLock>(IndexFilePath(FTree.Root()) + ".lock", error);
  ASSERT_TRUE(lock->Held()) << error;
  std::atomic<bool> done{false};
  std::thread second([&] {
    std::string secondError;
    EXPECT_TRUE(UpdateIndex(FTree.Root(), {}, secondError)) << secondError;
    done = true;
  });
  // Long enough for an update of this small tree to finish if it did not wait for the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done);
  // Reading does not need the writer's lock: the old generation loads while the lock is held.
  EXPECT_EQ(Load(FTree.Root())->Generation, 1u);
  lock.reset();
  // The generation is looked at only after the join, when the second update has surely ended.
  second.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(Load(FTree.Root())->Generation, 2u);
}

TEST_F(IndexStoreTest, AGoneOrReplacedRootIsNotUsed) {
  TempTree outer{{"inner/x.txt", 1}};
  Update(outer.Root());
  Update(FTree.Root());
  std::string problem;
  // The nearest indexed folder covers its subfolders; others are not covered.
  auto covering = LoadCoveringIndex(FTree.Path("b/d/"), &problem);
  ASSERT_TRUE(covering) << problem;
  EXPECT_EQ(covering->Root, FTree.Root());
  EXPECT_EQ(LoadCoveringIndex(outer.Path("inner"), &problem)->Root, outer.Root());
  EXPECT_FALSE(LoadCoveringIndex("/nowhere/at/all/", &problem));
  // Null with an empty problem means that no index covers the path, which callers can tell from an
  // index that exists but cannot be used.
  EXPECT_EQ(problem, "");

  // The root ends in a slash, which is cut off first: /x/tree/ becomes /x/tree-moved, a sibling on
  // the same file system.
  const std::string moved = outer.Root().substr(0, outer.Root().size() - 1) + "-moved";
  ASSERT_EQ(::rename(outer.Root().c_str(), moved.c_str()), 0);
  std::string error;
  EXPECT_FALSE(UpdateIndex(outer.Root(), {}, error));
  EXPECT_THAT(error, HasSubstr("does not exist"));
  EXPECT_FALSE(LoadCoveringIndex(outer.Path("inner"), &problem));
  EXPECT_THAT(problem, HasSubstr("no longer exists"));
  // Another folder where the indexed one was.
  ASSERT_EQ(::mkdir(outer.Root().c_str(), 0700), 0);
  // The old folder still exists under its moved name, so the new one cannot have its inode number.
  // A matching path must not be enough to accept the index.
  EXPECT_FALSE(LoadIndex(outer.Root(), &problem));
  EXPECT_THAT(problem, HasSubstr("another one now"));
  const std::vector<TIndexedFolder> folders = ListIndexedFolders();
  ASSERT_EQ(folders.size(), 2u);
  for (const TIndexedFolder& folder : folders) {
    // Exactly one of the two is usable: the problem is empty for FTree and set for the replaced
    // root.
    EXPECT_EQ(folder.Problem.empty(), folder.Root == FTree.Root()) << folder.Root << ": " << folder.Problem;
  }
  // An index whose root was replaced can still be removed; a second removal must fail, as nothing
  // is left.
  ASSERT_TRUE(RemoveIndex(outer.Root(), error)) << error;
  EXPECT_FALSE(std::filesystem::exists(IndexFilePath(outer.Root())));
  EXPECT_FALSE(RemoveIndex(outer.Root(), error));
  EXPECT_THAT(error, HasSubstr("not an indexed folder"));
  EXPECT_EQ(ListIndexedFolders().size(), 1u);
  // Clears the substitute away and puts the original back under the path that outer still holds.
  std::filesystem::remove_all(outer.Root());
  ASSERT_EQ(::rename(moved.c_str(), outer.Root().c_str()), 0);
}

TEST_F(IndexStoreTest, AStoppedBuildKeepsThePreviousIndex) {
  // Enough entries for the build to report progress before it is done.
  for (int i = 0; i < 5000; ++i) FTree.Add({"many/" + std::to_string(i)});
  TIndexProgress stop;
  stop.OnProgress = [](uint64_t, const std::string&) { return false; };
  std::string error;
  EXPECT_FALSE(UpdateIndex(FTree.Root(), stop, error));
  EXPECT_THAT(error, HasSubstr("stopped"));
  // No index of this tree existed before, so what is checked is that a stopped build leaves none
  // behind.
  EXPECT_TRUE(ListIndexedFolders().empty());
}

TEST(IndexChecksum, IsTheSameHoweverTheBytesArrive) {
  std::string bytes;
  // The i / 13 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
  // is 1811 modulo 256, which is 19.
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 7 + i / 13));
  TIndexChecksum whole;
  whole.Add(bytes.data(), bytes.size());
  // Sizes that divide the 1000 bytes evenly and sizes that leave a rest: 100 gives ten full
  // pieces, 33 gives thirty and a last one of 10, and 999 leaves a single byte.
  for (const size_t piece : {1, 3, 8, 31, 32, 33, 100, 999}) {
    TIndexChecksum pieces;
    for (size_t at = 0; at < bytes.size(); at += piece)
      pieces.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(pieces.Value(), whole.Value()) << piece;
  }
  // Any one changed bit, and a missing last byte, change it.
  std::string changed = bytes;
  changed[500] ^= 1;
  TIndexChecksum other, shorter;
  other.Add(changed.data(), changed.size());
  shorter.Add(bytes.data(), bytes.size() - 1);
  EXPECT_NE(other.Value(), whole.Value());
  EXPECT_NE(shorter.Value(), whole.Value());
}

}  // namespace
}  // namespace trawler
