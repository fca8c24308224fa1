#include "search/SearchRun.h"

#include <gtest/gtest.h>

#include "SearchTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ctime>

#include "platform/DateTime.h"
#include "search/EntryCheck.h"
#include "search/MaskMatch.h"
#include "search/TypeIconCache.h"
#include "support/NullImageList.h"
#include "support/CountingShell.h"
#include "support/FixedClock.h"
#include "support/TempTree.h"
#include "walker/Trawler.h"

namespace trawler {
namespace {

using test::AllHits;
using test::Rec;

using test::LocalTime;
using test::TempTree;

using test::TCountingShell;
using test::TFixedClock;

// An image list that stores nothing.
class TRefusingImageList : public IImageList {
 public:
  int AddIcon(const SHFILEINFO&) override { return -1; }
  void Clear() override {}
  int Count() const override { return 0; }
};

struct TFixture {
  TFixedClock Clock{EncodeDate(2024, 3, 10) + 0.5};
  TCountingShell Shell;
  test::TNullImageList Images;
  TTypeIconCache Cache{Shell, Images, "/opt/trawler"};
  TResultList Results;
  TFixture() {
    Shell.TypeNames["*.TXT"] = "Text";
    Cache.SeedIconCache();
    Shell.Queries.clear();
  }
  TSearchRun Run(const TSearchQuery& settings = AllHits(), std::vector<std::string> masks = {"*"}) {
    return TSearchRun(settings, std::move(masks), CodePage(), Clock, &Cache, Results);
  }
};

TEST(SearchRun, DirectoryRow) {
  TFixture f;
  TSearchRun run = f.Run();
  bool stop = false;
  TSearchRec a = Rec("a.txt", faArchive, 100), dir = Rec("sub", faDirectory | faReadOnly, 4096);
  run.FileFound("/data/", a, stop);
  run.FileFound("/data/", dir, stop);
  ASSERT_EQ(f.Results.Rows.size(), 2u);
  const TResultRow& row = f.Results.Rows[1];
  EXPECT_EQ(f.Results.Text(row, colName), "sub");
  EXPECT_EQ(f.Results.Text(row, colType), "ﾌｧｲﾙ ﾌｫﾙﾀﾞ");
  EXPECT_EQ(f.Results.Text(row, colSize), "<DIR>");
  EXPECT_EQ(f.Results.Text(row, colAttributes), "    ");
  EXPECT_EQ(row.ImageIndex, 0);
  EXPECT_EQ(f.Results.FileCount, 2);
  EXPECT_EQ(f.Results.TotalBytes, 100);
  EXPECT_FALSE(stop);
}

TEST(SearchRun, FileRowsTypesAndImages) {
  TFixture f;
  TSearchRun run = f.Run();
  bool stop = false;
  for (const char* name : {"README", "a.txt", "B.TXT", "notes."}) {
    TSearchRec rec = Rec(name, faArchive);
    run.FileFound("/data/", rec, stop);
  }
  ASSERT_EQ(f.Results.Rows.size(), 4u);
  const auto& rows = f.Results.Rows;
  // README: no extension, no query.
  EXPECT_EQ(rows[0].ImageIndex, 1);
  EXPECT_EQ(f.Results.Text(rows[0], colType), "");
  // a.txt and B.TXT share one query and one image; notes. is keyed by "." alone.
  EXPECT_EQ(f.Shell.Targets(), (std::vector<std::string>{"*.TXT", "*."}));
  EXPECT_EQ(rows[1].ImageIndex, 2);
  EXPECT_EQ(rows[2].ImageIndex, 2);
  EXPECT_EQ(f.Results.Text(rows[2], colType), "Text");
  EXPECT_EQ(rows[3].ImageIndex, 3);
}

// An ordinary extension is asked about once per run, whatever its spelling
// or folder; a file that is its own type (a program, a link, an icon) is
// asked about every time.
TEST(SearchRun, TypesAskedOncePerExtensionAndPerFileForTheirOwn) {
  TFixture f;
  TSearchRun run = f.Run();
  bool stop = false;
  for (const char* name : {"a.txt", "b.txt", "c.TXT", "p.exe", "q.exe", "d.txt"}) {
    TSearchRec rec = Rec(name, faArchive);
    run.FileFound(std::string(name) == "d.txt" ? "/other/" : "/data/", rec, stop);
  }
  ASSERT_EQ(f.Results.Rows.size(), 6u);
  // A program's type without a name of its own is asked for by its extension too.
  EXPECT_EQ(f.Shell.Targets(), (std::vector<std::string>{"*.TXT", "/data/p.exe", "/data/q.exe", "*.EXE"}));
  const auto& rows = f.Results.Rows;
  for (size_t i : {1u, 2u, 5u}) {
    EXPECT_EQ(rows[i].ImageIndex, rows[0].ImageIndex) << i;
    EXPECT_EQ(f.Results.Text(rows[i], colType), "Text") << i;
  }
  EXPECT_NE(rows[3].ImageIndex, rows[4].ImageIndex);
}

TEST(SearchRun, RowsWithoutMetadataGoWithoutTypes) {
  TFixture f;
  TSearchRun run = f.Run();
  run.SetRowMetadata(false);
  bool stop = false;
  for (const char* name : {"a.txt", "b.exe", "sub"}) {
    TSearchRec rec = Rec(name, std::string(name) == "sub" ? faDirectory : faArchive);
    run.FileFound("/data/", rec, stop);
  }
  ASSERT_EQ(f.Results.Rows.size(), 3u);
  EXPECT_TRUE(f.Shell.Queries.empty());
  EXPECT_EQ(f.Results.Text(f.Results.Rows[0], colType), "");
  EXPECT_EQ(f.Results.Rows[1].ImageIndex, 1);
  // A folder is still a folder.
  EXPECT_EQ(f.Results.Rows[2].ImageIndex, 0);
}

TEST(SearchRun, ImageTheListRefusedShowsTheUnknownType) {
  TFixedClock clock{EncodeDate(2024, 3, 10) + 0.5};
  TCountingShell shell;
  TRefusingImageList images;
  TTypeIconCache cache(shell, images, "/opt/trawler");
  cache.SeedIconCache();
  TResultList results;
  TSearchRun run(AllHits(), {"*"}, CodePage(), clock, &cache, results);
  bool stop = false;
  TSearchRec rec = Rec("a.txt", faArchive);
  run.FileFound("/data/", rec, stop);
  ASSERT_EQ(results.Rows.size(), 1u);
  EXPECT_EQ(results.Rows[0].ImageIndex, 1);
}

TEST(SearchRun, SizesLettersAndTimesReachTheTexts) {
  struct Case {
    int64_t Size;
    int32_t Attr;
    const char* SizeText;
    const char* Letters;
  } cases[] = {
      {0, 0, "            0", "    "},
      {1234567, faArchive, "    1,234,567", "   A"},
      {2147483647, faReadOnly | faHidden | faSysFile | faArchive, "2,147,483,647", "SHRA"},
  };
  TFixture f;
  TSearchRun run = f.Run();
  bool stop = false;
  const FILETIME known = UnixTimeToFileTime(920610420);  // 1999-03-05 14:07 local
  for (const Case& c : cases) {
    TSearchRec rec = Rec("f", c.Attr, c.Size, known);
    rec.FindData.ftCreationTime = FILETIME{};
    rec.FindData.ftLastAccessTime = FILETIME{};
    run.FileFound("/data/", rec, stop);
    ASSERT_FALSE(f.Results.Rows.empty());
    const TResultRow& row = f.Results.Rows.back();
    EXPECT_EQ(f.Results.Text(row, colSize), c.SizeText);
    EXPECT_EQ(f.Results.Text(row, colAttributes), c.Letters);
    EXPECT_EQ(f.Results.Text(row, colModified), "1999/03/05 14:07");
    EXPECT_EQ(f.Results.Text(row, colCreated), "<不明>          ");
    EXPECT_EQ(f.Results.Text(row, colAccessed), "<不明>    ");
  }
  EXPECT_EQ(f.Results.TotalBytes, int64_t{1234567} + 2147483647);

  // The total is 64-bit: two 3 GiB files do not wrap.
  TSearchRec big = Rec("big", faArchive, int64_t{3} << 30);
  run.FileFound("/data/", big, stop);
  run.FileFound("/data/", big, stop);
  EXPECT_EQ(f.Results.TotalBytes, int64_t{1234567} + 2147483647 + (int64_t{6} << 30));
  EXPECT_EQ(f.Results.FileCount, 5);
}

TEST(SearchRun, FolderTextsAreSharedAndDropTheSlash) {
  TFixture f;
  TSearchRun run = f.Run();
  bool stop = false;
  const struct {
    const char* Directory;
    const char* Name;
  } entries[] = {{"/", "vmlinuz"}, {"/usr/", "a"}, {"/usr/", "b"}, {"/usr/lib/", "c"}, {"/usr/", "d"}};
  for (const auto& e : entries) {
    TSearchRec rec = Rec(e.Name, faArchive);
    run.FileFound(e.Directory, rec, stop);
  }
  const auto& rows = f.Results.Rows;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(f.Results.Text(rows[0], colFolder), "/");
  EXPECT_EQ(f.Results.FullPath(rows[0]), "/vmlinuz");
  EXPECT_EQ(f.Results.Text(rows[1], colFolder), "/usr");
  EXPECT_EQ(f.Results.FullPath(rows[3]), "/usr/lib/c");
  EXPECT_EQ(rows[1].Folder, rows[2].Folder);
  EXPECT_EQ(rows[1].Folder, rows[4].Folder);
  EXPECT_EQ(f.Results.FolderCount(), 3u);
}

TEST(SearchRun, DotNamesAndRejectsLeaveNoTrace) {
  TFixture f;
  TSearchQuery s = AllHits();
  s.Invert = true;  // with an empty mask: everything passes the masks
  TSearchRun run = f.Run(s, {""});
  bool stop = false;
  TSearchRec profile = Rec(".profile", faArchive | faHidden, 10), dir = Rec(".git", faDirectory);
  run.FileFound("/home/u/", profile, stop);
  run.FileFound("/home/u/", dir, stop);
  EXPECT_TRUE(f.Results.Rows.empty());
  EXPECT_EQ(f.Results.FileCount, 0);
  EXPECT_EQ(f.Results.FolderCount(), 0u);
}

TEST(SearchRun, HitLimitStopsOnTheNthHit) {
  TFixture f;
  TSearchQuery s = AllHits();
  s.MaxCount = 2;
  TSearchRun run = f.Run(s, {"*.c"});
  bool stop = false;
  TSearchRec a = Rec("a.c", faArchive), h = Rec("x.h", faArchive), b = Rec("b.c", faArchive);
  run.FileFound("/src/", a, stop);
  run.FileFound("/src/", h, stop);
  EXPECT_FALSE(stop);
  run.FileFound("/src/", b, stop);
  EXPECT_TRUE(stop);
  EXPECT_EQ(f.Results.Rows.size(), 2u);
}

TEST(SearchRun, RealTreeWithHitLimitOneAndMaskErrorThroughTheWalker) {
  TempTree tree({{"a/one.txt", 1500, LocalTime(1999, 3, 5, 14, 7)}, {"a/two.txt", 10}, {"b.txt", 1}});
  TFixture f;
  TSearchQuery s = AllHits();
  s.MaxCount = 1;
  TSearchRun run = f.Run(s, {"one.txt"});
  TTrawler walker;
  walker.SetRoot(tree.Root());
  walker.SetProcessMessages(false);
  int reported = 0;
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
    ++reported;
    run.FileFound(directory, rec, stop);
  };
  walker.Execute();
  ASSERT_EQ(f.Results.Rows.size(), 1u);
  const TResultRow& row = f.Results.Rows[0];
  EXPECT_EQ(f.Results.FullPath(row), tree.Root() + "a/one.txt");
  EXPECT_EQ(row.Size, 1500);
  EXPECT_EQ(f.Results.Text(row, colModified), "1999/03/05 14:07");

  // The walk ended at the hit: the entries reported after it are none.
  TResultList again;
  int reportedAll = 0;
  walker.OnFileFound = [&](TTrawler&, const std::string&, TSearchRec&, bool&) { ++reportedAll; };
  walker.Execute();
  EXPECT_LT(reported, reportedAll);

  // A malformed mask raises out of the walk at the first entry that reaches it.
  TSearchRun bad = f.Run(AllHits(), {"["});
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
    bad.FileFound(directory, rec, stop);
  };
  EXPECT_THROW(walker.Execute(), EMaskError);
}

}  // namespace
}  // namespace trawler

namespace trawler {
namespace {

// The content test comes after every other test, reads only files, and tells
// a file it cannot read as a walk error; a mark left by the walk's workers
// stands for the read.
TEST(SearchRun, ContentTestAfterTheOthersWithUnreadableFilesTold) {
  TFixture f;
  TempTree tree;
  std::ofstream(tree.Path("quote.txt")) << "御中 見積書 です";
  std::ofstream(tree.Path("other.txt")) << "nothing";
  TSearchQuery query = AllHits();
  query.Contains = "見積書";
  query.Directories = true;
  TSearchRun run = f.Run(query, {"*.txt", "sub"});
  std::vector<std::string> unreadable;
  run.OnUnreadable = [&](const std::string& path, int) { unreadable.push_back(path); };
  bool stop = false;
  TSearchRec quote = Rec("quote.txt"), other = Rec("other.txt"), gone = Rec("gone.txt"), skipped = Rec("gone.dat"),
             dir = Rec("sub", faDirectory), marked = Rec("marked.txt");
  marked.CheckMark = TSearchEntryCheck::kMatch;  // read ahead by a worker; no such file here
  for (TSearchRec* rec : {&quote, &other, &gone, &skipped, &dir, &marked}) run.FileFound(tree.Root(), *rec, stop);
  ASSERT_EQ(f.Results.Rows.size(), 2u);
  EXPECT_EQ(f.Results.Text(f.Results.Rows[0], colName), "quote.txt");
  EXPECT_EQ(f.Results.Text(f.Results.Rows[1], colName), "marked.txt");
  // gone.dat fails the mask and is never opened; the folder is never read.
  EXPECT_EQ(unreadable, std::vector<std::string>{tree.Path("gone.txt")});
  EXPECT_FALSE(stop);

  // Cancel ends a read under way: no hit, and the walk stops.
  run.Cancel();
  TSearchRec again = Rec("quote.txt");
  run.FileFound(tree.Root(), again, stop);
  EXPECT_EQ(f.Results.Rows.size(), 2u);
  EXPECT_TRUE(stop);
}

// The walk's check turns down, on the worker, what the filter turns down, and
// the run then leaves it; what passes and what raises a mask error is left to
// the run, so a malformed mask still ends the search in walk order.
TEST(SearchRun, EntriesTheCheckTurnsDownAreLeftAtOnce) {
  TFixture f;
  TSearchRun run = f.Run(AllHits(), {"*.h"});
  TSearchRec header = Rec("a.h"), source = Rec("a.c"), dot = Rec(".b.c");
  for (TSearchRec* rec : {&header, &source, &dot}) run.EntryCheck().Check("/data/", *rec);
  EXPECT_EQ(header.CheckMark, uint32_t{TSearchEntryCheck::kUnchecked});
  EXPECT_EQ(source.CheckMark, uint32_t{TSearchEntryCheck::kRejected});
  EXPECT_EQ(dot.CheckMark, uint32_t{TSearchEntryCheck::kUnchecked});
  // A mark is taken at its word: this one passes the mask, yet is left.
  TSearchRec marked = Rec("b.h");
  marked.CheckMark = TSearchEntryCheck::kRejected;
  bool stop = false;
  for (TSearchRec* rec : {&header, &source, &marked}) run.FileFound("/data/", *rec, stop);
  ASSERT_EQ(f.Results.Rows.size(), 1u);
  EXPECT_EQ(f.Results.Text(f.Results.Rows[0], colName), "a.h");

  TSearchRun bad = f.Run(AllHits(), {"["});
  TSearchRec any = Rec("x.c");
  bad.EntryCheck().Check("/data/", any);
  EXPECT_EQ(any.CheckMark, uint32_t{TSearchEntryCheck::kUnchecked});
  EXPECT_THROW(bad.FileFound("/data/", any, stop), EMaskError);
}

// Files not in the page cache: the worker's check reads each one all the
// same (starting the next ones of the folder meanwhile) and marks exactly the
// files that hold the text and pass the masks.
TEST(SearchRun, EntryCheckOfFilesOutOfThePageCache) {
  TFixture f;
  TempTree tree;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(100 + i) + ".txt";
    std::ofstream(tree.Path(name)) << std::string(3000, 'x') << (i % 3 == 0 ? "見積書" : "見積") << "\n";
    if (i % 3 == 0) expected.push_back(name);
  }
  std::ofstream(tree.Path("quote.dat")) << "見積書";
  ::mkdir(tree.Path("sub").c_str(), 0755);
  // Dropped from the page cache where the file system allows that.
  for (const auto& entry : std::filesystem::directory_iterator(tree.Root())) {
    const int fd = ::open(entry.path().c_str(), O_RDONLY);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  TSearchQuery query = AllHits();
  query.Contains = "見積書";
  TSearchRun run = f.Run(query, {"*.txt"});
  std::unique_ptr<IDirScan> scan = DirectDirEnumerator().Open(tree.Root(), 63);
  ASSERT_TRUE(scan);
  std::vector<std::string> marked;
  TSearchRec rec;
  while (scan->Next(rec)) {
    run.EntryCheck().Check(tree.Root(), rec);
    if (rec.CheckMark == TSearchEntryCheck::kMatch) marked.push_back(rec.Name);
    if (rec.Name.ends_with(".txt")) {
      EXPECT_NE(rec.CheckMark, TSearchEntryCheck::kUnchecked) << rec.Name;
    }
  }
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, expected);
}

}  // namespace
}  // namespace trawler
