/*
 * Runs directory scans against real temporary trees and checks which entries come out and what
 * each record holds. Open takes a folder and an attribute mask and gives a scan; Next fills one
 * caller-owned record per entry with what the listing alone tells, and Complete then adds size,
 * times and the permission-dependent attributes. ListAll drives that whole path and returns
 * finished records by name, while tests of pending records, subfolders or failures step through
 * the scan themselves.
 */
#include "platform/FindFile.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>

#include "walker/DefaultEnumerator.h"
#include "walker/ReadAhead.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

using ::testing::IsEmpty;

// Every entry of directory, completed, by name (each name must come once).
std::map<std::string, TSearchRec> ListAll(const std::string& directory, int32_t mask = 63,
                                          IDirEnumerator& enumerator = DirectDirEnumerator()) {
  std::map<std::string, TSearchRec> out;
  std::unique_ptr<IDirScan> scan = enumerator.Open(directory, mask);
  EXPECT_NE(scan, nullptr) << directory;
  // gtest's ASSERT macros return void and cannot be used in a function with a result, so the null
  // scan is reported above and left here by hand.
  if (!scan) return out;
  TSearchRec rec;
  while (scan->Next(rec)) {
    // The same record is refilled for each entry, so it must be completed before it is copied into
    // the map; a copy taken earlier would stay pending, with Size still 0.
    rec.Complete();
    // emplace keeps the first record and returns false on a repeated name, which turns a duplicate
    // from the scan into a test failure instead of a silent overwrite.
    EXPECT_TRUE(out.emplace(rec.Name, rec).second) << "twice: " << rec.Name;
  }
  return out;
}

std::set<std::string> Names(const std::map<std::string, TSearchRec>& entries) {
  std::set<std::string> out;
  for (const auto& [name, rec] : entries) out.insert(name);
  return out;
}

// One entry of each kind the attribute word tells apart.
class KindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.Add({"plain", 3});
    tree.Add({".hidden"});
    tree.Add({"ro"});
    tree.Add({"dir/"});
    tree.Add({"rodir/"});
    tree.Add({".dotdir/"});
    // chmod sets exactly these modes whatever the umask is. With no write bit left, both entries
    // must show as read-only.
    ASSERT_EQ(::chmod(tree.Path("ro").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(tree.Path("rodir").c_str(), 0555), 0);
    ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(tree.Path("dir").c_str(), tree.Path("link").c_str()), 0);
    // The target does not exist, so anything that followed this link would fail; the expected
    // attributes require the link itself to be examined.
    ASSERT_EQ(::symlink("nowhere", tree.Path("dangling").c_str()), 0);
  }
  test::TempTree tree;
};

TEST(FindFileRules, DotNamesAreNamesBeginningWithADot) {
  // Only the first character counts: "a." and "a.b" hold dots but do not begin with one, and the
  // leading space in " .x" disqualifies it.
  for (const char* name : {".profile", ".", "..", ".git", ".a.b"}) EXPECT_TRUE(IsDotName(name)) << name;
  for (const char* name : {"", "a", "a.", "a.b", " .x"}) EXPECT_FALSE(IsDotName(name)) << name;
}

TEST(FindFileRules, TheMaskLetsThroughTheExcludableClassesItNames) {
  struct TCase {
    int32_t Attr;
    int32_t Mask;
    bool Excluded;
  } cases[] = {
      {faArchive | faReadOnly, 0, false},  // never excludable
      {faHidden, 0, true},
      {faHidden, faHidden, false},
      {faSysFile, faHidden, true},
      {faDirectory, 0, true},
      {faDirectory, faDirectory, false},
      {faVolumeID, 63 & ~faVolumeID, true},
      {faHidden | faDirectory, faDirectory, true},
      {faHidden | faDirectory, 63, false},
  };
  // An entry is dropped as soon as one of its excludable bits is absent from the mask. For
  // example, hidden plus directory against a mask of directory alone leaves hidden unmatched, so
  // the entry is excluded; having one class admitted is not enough.
  for (const TCase& c : cases) EXPECT_EQ(ExcludedByAttrMask(c.Attr, c.Mask), c.Excluded) << c.Attr << " " << c.Mask;
}

TEST_F(KindsTest, AttributeWordOfEachKind) {
  // faNormal stands alone, for an entry with no other attribute; a read-only file has faReadOnly
  // without it. The dot rule covers "." and ".." too, which is why both are hidden directories.
  const std::map<std::string, int32_t> expected{
      {".", faDirectory | faHidden},
      {"..", faDirectory | faHidden},
      {"plain", faNormal},
      {".hidden", faHidden},
      {"ro", faReadOnly},
      {"dir", faDirectory},
      {"rodir", faDirectory | faReadOnly},
      {".dotdir", faDirectory | faHidden},
      {"fifo", faSysFile},
      {"link", faReparsePoint},  // a link to a directory is not a directory
      {"dangling", faReparsePoint},
  };
  std::map<std::string, int32_t> actual;
  // Comparing whole maps catches missing and surplus names as well as wrong attribute words.
  for (const auto& [name, rec] : ListAll(tree.Root())) actual[name] = rec.Attr;
  EXPECT_EQ(actual, expected);
}

TEST_F(KindsTest, ExcludedAttributeRule) {
  // None of these carries an excludable class, so they survive even mask 0. The links are among
  // them because faReparsePoint does not exclude.
  const std::set<std::string> plainOnes{"plain", "ro", "link", "dangling"};
  struct Case {
    int32_t Mask;
    std::set<std::string> Expected;
  };
  // An entry of two classes needs both in the mask: .dotdir disappears when either faDirectory or
  // faHidden is taken out, while rodir depends on faDirectory only.
  const Case cases[] = {
      {63, {".", "..", "plain", ".hidden", "ro", "dir", "rodir", ".dotdir", "fifo", "link", "dangling"}},
      {63 & ~faDirectory, {"plain", ".hidden", "ro", "fifo", "link", "dangling"}},
      {63 & ~faHidden, {"plain", "ro", "dir", "rodir", "fifo", "link", "dangling"}},
      {63 & ~faSysFile, {".", "..", "plain", ".hidden", "ro", "dir", "rodir", ".dotdir", "link", "dangling"}},
      {faHidden | faDirectory, {".", "..", "plain", ".hidden", "ro", "dir", "rodir", ".dotdir", "link", "dangling"}},
      // Read-only and archive never exclude, and never admit on their own.
      {0, plainOnes},
      {faReadOnly | faArchive, plainOnes},
  };
  // Wraps the direct enumerator and must give the same names for each mask. One instance serves
  // all the cases in turn, so a scan must leave nothing behind that disturbs the next.
  TReadAheadDirEnumerator readAhead(DirectDirEnumerator(), 2);
  for (const Case& c : cases) {
    EXPECT_EQ(Names(ListAll(tree.Root(), c.Mask)), c.Expected) << "mask " << c.Mask;
    EXPECT_EQ(Names(ListAll(tree.Root(), c.Mask, readAhead)), c.Expected) << "read ahead, mask " << c.Mask;
  }
}

TEST_F(KindsTest, MetadataIsReadOnlyWhenCompleted) {
  std::unique_ptr<IDirScan> scan = DirectDirEnumerator().Open(tree.Root(), 63);
  ASSERT_NE(scan, nullptr);
  TSearchRec rec;
  bool seen = false;
  while (scan->Next(rec)) {
    if (rec.Name == "plain" || rec.Name == "ro" || rec.Name == "fifo") {
      // Pending: the type bits are there, nothing that needs the file's metadata.
      EXPECT_FALSE(rec.IsComplete()) << rec.Name;
      // Both bits depend on the permissions: faNormal can be set only once the file is known not
      // to be read-only, so neither may appear early.
      EXPECT_EQ(rec.Attr & (faReadOnly | faNormal), 0) << rec.Name;
    }
    if (rec.Name != "plain") continue;
    // Without this flag the test would pass if the scan never delivered "plain", since the checks
    // below would simply not run.
    seen = true;
    EXPECT_EQ(rec.Size, 0);
    rec.Complete();
    EXPECT_TRUE(rec.IsComplete());
    EXPECT_EQ(rec.Size, 3);
    EXPECT_EQ(rec.Attr, faNormal);
  }
  EXPECT_TRUE(seen);
}

TEST(FindFileTest, TimesAndSizeAfterComplete) {
  struct Case {
    const char* Name;
    int64_t Seconds;
    long Nanoseconds;
    uint64_t Expected;  // FILETIME
  };
  // A FILETIME counts 100-ns steps from 1601, which lies 11644473600 seconds before 1970. For
  // "recent" that is 13344473600 seconds times 10000000, plus 123456789 / 100 = 1234567 with the
  // remainder cut off. Times before 1970 have negative seconds but still a positive count.
  const Case cases[] = {
      {"recent", 1700000000, 123456789, (1700000000ull + 11644473600ull) * 10000000ull + 1234567},
      {"before1970", -315619200, 500, (11644473600ull - 315619200ull) * 10000000ull + 5},
      {"epoch", 0, 0, 0},  // a zero time is the unknown time
  };
  // 5 GiB does not fit in 32 bits, so a size cut to its low half would show.
  test::TempTree tree{{"big", int64_t{5} << 30}};
  for (const Case& c : cases) {
    tree.Add({c.Name});
    const timespec times[2] = {{c.Seconds, c.Nanoseconds}, {c.Seconds, c.Nanoseconds}};
    // Set after the file is created, because creating and filling it stamps the current time. The
    // first element is the access time, the second the modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.Path(c.Name).c_str(), times, 0), 0);
  }
  const auto entries = ListAll(tree.Root());
  for (const Case& c : cases) {
    const TSearchRec& rec = entries.at(c.Name);
    EXPECT_EQ(rec.FindData.ftLastWriteTime.Value(), c.Expected) << c.Name;
    EXPECT_EQ(rec.FindData.ftLastAccessTime.Value(), c.Expected) << c.Name;
  }
  EXPECT_EQ(entries.at("big").Size, int64_t{5} << 30);

  // Birth time where the file system keeps one, else the unknown time.
  struct statx stx {};
  ASSERT_EQ(::statx(AT_FDCWD, tree.Path("big").c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx), 0);
  // statx succeeds even where no birth time is kept and reports that through stx_mask, so the mask
  // has to be tested before the value is used. Zero seconds counts as unknown here, as for the
  // other times.
  const uint64_t birth = (stx.stx_mask & STATX_BTIME) && stx.stx_btime.tv_sec != 0
                             ? (stx.stx_btime.tv_sec + 11644473600ull) * 10000000ull + stx.stx_btime.tv_nsec / 100
                             : 0;
  EXPECT_EQ(entries.at("big").FindData.ftCreationTime.Value(), birth);
}

TEST(FindFileTest, DirectoryLargerThanOneReadComesWhole) {
  test::TempTree tree;
  std::set<std::string> expected{".", ".."};
  // Names of 47 to 50 characters add up to about 149,000 bytes, so the listing needs several
  // reads. A batch lost between reads fails the set comparison, and one delivered twice fails in
  // ListAll.
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "entry-with-a-long-enough-name-to-fill-buffers-" + std::to_string(i);
    tree.Add({name});
    expected.insert(name);
  }
  EXPECT_EQ(Names(ListAll(tree.Root())), expected);
}

// Subfolders open from their parent's descriptor: one on the parent's mount,
// one that is a mount point (its own file system's entries), never a link to
// a folder, and a missing one tells why.
TEST(FindFileTest, SubfoldersOpenFromTheParentAcrossAMountPointButNotALink) {
  // "covered" lies beneath the mount point. Once the tmpfs is mounted it must not be listed;
  // seeing it would mean the folder underneath was read.
  test::TempTree tree{{"same/inside", 5}, {"mounted/covered"}};
  ASSERT_EQ(::symlink(tree.Path("same").c_str(), tree.Path("link").c_str()), 0);
  // Taken away again however the test ends, before the tree is removed.
  struct TMount {
    // Must stay ahead of Made, whose initializer mounts at this path; members are initialized in
    // declaration order. The object is declared after the tree because locals are destroyed in
    // reverse, which unmounts first.
    std::string Path;
    bool Made = ::mount("trawler-test", Path.c_str(), "tmpfs", 0, "size=1m") == 0;
    ~TMount() {
      if (Made) ::umount2(Path.c_str(), MNT_DETACH);
    }
  } mount{tree.Path("mounted")};
  const bool mounted = mount.Made;
  // Created only after mounting, so the file lands on the tmpfs and not in the folder below it.
  if (mounted) tree.Add({"mounted/onmount", 7});
  std::unique_ptr<IDirScan> root = DirectDirEnumerator().Open(tree.Root(), 63);
  ASSERT_NE(root, nullptr);
  auto sub = [&](const std::string& name) {
    std::map<std::string, int64_t> out;
    std::unique_ptr<IDirScan> scan = DirectDirEnumerator().OpenSub(root->Handle(), name, tree.Path(name + "/"), 63);
    // A failed open becomes a one-entry map holding the error number, so listings and failures can
    // be compared in the same way.
    if (!scan) return std::map<std::string, int64_t>{{"errno", errno}};
    TSearchRec rec;
    while (scan->Next(rec)) {
      if (!IsDotName(rec.Name) && rec.Complete() == 0) out[rec.Name] = rec.Size;
    }
    return out;
  };
  EXPECT_EQ(sub("same"), (std::map<std::string, int64_t>{{"inside", 5}}));
  EXPECT_EQ(sub("link"), (std::map<std::string, int64_t>{{"errno", ENOTDIR}}));
  EXPECT_EQ(sub("missing"), (std::map<std::string, int64_t>{{"errno", ENOENT}}));
  // Placed after the checks that need no mount, so those still run without privileges.
  if (!mounted) GTEST_SKIP() << "no tmpfs could be mounted here (not privileged)";
  EXPECT_EQ(sub("mounted"), (std::map<std::string, int64_t>{{"onmount", 7}}));
}

TEST(FindFileTest, OnlyADirectoryOpens) {
  test::TempTree tree{{"file"}};
  for (IDirEnumerator* enumerator : {&DirectDirEnumerator(), &DefaultDirEnumerator()}) {
    EXPECT_EQ(enumerator->Open(tree.Path("missing/"), 63), nullptr);
    EXPECT_EQ(enumerator->Open(tree.Path("file/"), 63), nullptr);
    // Path lookup itself rejects a regular file followed by a slash; without the slash, the
    // enumerator has to insist on a directory.
    EXPECT_EQ(enumerator->Open(tree.Path("file"), 63), nullptr);
  }
}

TEST(FindFileTest, ARecordOutlivesItsScan) {
  test::TempTree tree{{"kept", 77}};
  TSearchRec copy;
  {
    std::unique_ptr<IDirScan> scan = DirectDirEnumerator().Open(tree.Root(), 63);
    ASSERT_NE(scan, nullptr);
    TSearchRec rec;
    while (scan->Next(rec)) {
      // Copied while still pending, so the metadata must be fetched later through the copy.
      if (rec.Name == "kept") copy = rec;
    }
  }
  // The scan is closed; the copy still holds its directory open.
  ASSERT_FALSE(copy.IsComplete());
  EXPECT_EQ(copy.Complete(), 0);
  EXPECT_EQ(copy.Size, 77);
  // A copy of a completed record carries the finished state and values along.
  TSearchRec again = copy;
  EXPECT_TRUE(again.IsComplete());
  EXPECT_EQ(again.Size, 77);
}

TEST(FindFileTest, MetadataOfAnEntryGoneSinceTheListingFails) {
  test::TempTree tree{{"gone"}};
  std::unique_ptr<IDirScan> scan = DirectDirEnumerator().Open(tree.Root(), 63);
  ASSERT_NE(scan, nullptr);
  TSearchRec rec;
  // Next is asked first, so the loop stops with the record still on "gone"; the assertion below
  // catches a listing that ended without it.
  while (scan->Next(rec) && rec.Name != "gone") {
  }
  ASSERT_EQ(rec.Name, "gone");
  // Removed between Next and Complete: the record still has the name, but the metadata lookup no
  // longer finds a file.
  ASSERT_EQ(::unlink(tree.Path("gone").c_str()), 0);
  EXPECT_EQ(rec.Complete(), ENOENT);
  EXPECT_EQ(rec.CompleteError(), ENOENT);
  EXPECT_EQ(rec.Complete(), ENOENT);  // asked once
}

// Times far beyond what ext4 keeps, as tmpfs and network file systems do.
TEST(FindFileTest, TimesBeyondTheYear5983AndSaturation) {
  std::string folder = "/dev/shm/trawler-times-XXXXXX";
  // mkdtemp writes the final name over the X's in place, hence the writable buffer. The access
  // test comes first so that no folder is attempted where none can be made.
  if (::access("/dev/shm", W_OK) != 0 || ::mkdtemp(folder.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
  folder += "/";
  struct Case {
    const char* Name;
    int64_t Seconds;
    uint64_t Expected;
  } cases[] = {
      {"year8307", 200000000000, (200000000000ull + 11644473600ull) * 10000000ull},
      // 2^62 seconds is far past the 100-ns count: the latest FILETIME, not a wrapped one.
      {"far", int64_t{1} << 62, uint64_t{INT64_MAX}},
  };
  for (const Case& c : cases) {
    const std::string path = folder + c.Name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const timespec times[2] = {{c.Seconds, 0}, {c.Seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  struct stat st {};
  ASSERT_EQ(::stat((folder + "far").c_str(), &st), 0);
  // A file system may clamp a time it cannot store. The saturation case means something only if
  // stat returns the full 2^62 seconds.
  const bool keepsFar = st.st_mtime == (int64_t{1} << 62);
  // The listing is taken before the loop below deletes the files.
  const auto entries = ListAll(folder);
  for (const Case& c : cases) {
    ::unlink((folder + c.Name).c_str());
    // The file is already unlinked at this point, so skipping the check still leaves the folder
    // empty for rmdir.
    if (std::string(c.Name) == "far" && !keepsFar) continue;
    EXPECT_EQ(entries.at(c.Name).FindData.ftLastWriteTime.Value(), c.Expected) << c.Name;
  }
  ::rmdir(folder.c_str());
}

}  // namespace
}  // namespace trawler
