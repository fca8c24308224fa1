#include "index/IndexEnumerator.h"

#include "index/IndexAnswer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FolderStamp.h"
#include "search/EntryCheck.h"
#include "search/SearchSession.h"
#include "search/SearchWalk.h"
#include "support/CountingShell.h"
#include "support/TempTree.h"
#include "walker/Trawler.h"

namespace trawler {
namespace {

// An index made by hand from a live listing of the tree as it is now, laid
// out as the index keeps it: folders depth first, each one's entries
// together in listing order.
struct TImageTables {
  std::vector<TIndexEntry> Entries;
  std::vector<TIndexFolder> Folders;
  std::string Names;
  std::vector<uint64_t> Devices;
};

uint32_t ListInto(TImageTables& t, const std::string& path, uint32_t ownEntry) {
  const uint32_t folder = static_cast<uint32_t>(t.Folders.size());
  t.Folders.emplace_back();
  TFolderStamp stamp;
  EXPECT_EQ(ReadFolderStamp(path, stamp), 0) << path;
  TIndexFolder& f = t.Folders.back();
  f.Entry = ownEntry;
  f.Device = stamp.Device;
  f.Inode = stamp.Inode;
  f.ChangeNs = stamp.ChangeNs;
  f.ModifyNs = stamp.ModifyNs;
  f.FirstEntry = static_cast<uint32_t>(t.Entries.size());
  std::unique_ptr<IDirScan> scan = DirectDirEnumerator().Open(path, kAllAttrMask);
  EXPECT_TRUE(scan) << path;
  TSearchRec rec;
  std::vector<std::pair<uint32_t, std::string>> subfolders;
  while (scan && scan->Next(rec)) {
    if (rec.Name == "." || rec.Name == "..") continue;
    EXPECT_EQ(rec.Complete(), 0);
    TIndexEntry& e = t.Entries.emplace_back();
    e.Size = static_cast<uint64_t>(rec.Size);
    e.WriteTime = rec.FindData.ftLastWriteTime.Value();
    e.AccessTime = rec.FindData.ftLastAccessTime.Value();
    e.CreationTime = rec.FindData.ftCreationTime.Value();
    e.Inode = rec.FindData.Inode;
    e.NameOffset = static_cast<uint32_t>(t.Names.size());
    e.NameLength = static_cast<uint16_t>(rec.Name.size());
    e.Folder = folder;
    e.Attr = static_cast<uint16_t>(rec.Attr);
    e.ListedAttr = static_cast<uint16_t>((rec.Attr & (faDirectory | faReparsePoint | faSysFile)) |
                                         (IsDotName(rec.Name) ? faHidden : 0));
    t.Names += rec.Name;
    if ((rec.Attr & faDirectory) != 0 && !IsDotName(rec.Name)) {
      subfolders.emplace_back(static_cast<uint32_t>(t.Entries.size() - 1), rec.Name);
    }
  }
  t.Folders[folder].EntryCount = static_cast<uint32_t>(t.Entries.size()) - t.Folders[folder].FirstEntry;
  scan.reset();
  for (const auto& [entry, name] : subfolders) ListInto(t, path + name + "/", entry);
  t.Folders[folder].SubtreeEnd = static_cast<uint32_t>(t.Folders.size());
  return folder;
}

// builtAfter: how long after the last change the listing is said to have
// been made (the index does not trust a listing made right after a change).
std::shared_ptr<TIndexImage> MakeImage(const std::string& root,
                                       std::chrono::milliseconds builtAfter = std::chrono::seconds(1)) {
  auto tables = std::make_shared<TImageTables>();
  ListInto(*tables, root, kNoEntry);
  auto image = std::make_shared<TIndexImage>();
  image->Root = root;
  int64_t last = 0;
  for (const TIndexFolder& f : tables->Folders) last = std::max({last, f.ChangeNs, f.ModifyNs});
  image->BuiltUnixNs = last + std::chrono::nanoseconds(builtAfter).count();
  image->Entries = tables->Entries;
  image->Folders = tables->Folders;
  image->Names = tables->Names;
  image->Devices = tables->Devices;
  image->Storage = tables;
  return image;
}

// The image with its tables copied, so a test can damage them.
std::shared_ptr<TIndexImage> WithFolderError(const TIndexImage& image, uint32_t folder, int error) {
  auto tables = std::make_shared<TImageTables>();
  tables->Entries.assign(image.Entries.begin(), image.Entries.end());
  tables->Folders.assign(image.Folders.begin(), image.Folders.end());
  tables->Names = image.Names;
  tables->Folders[folder].Error = error;
  auto copy = std::make_shared<TIndexImage>(image);
  copy->Entries = tables->Entries;
  copy->Folders = tables->Folders;
  copy->Names = tables->Names;
  copy->Storage = tables;
  return copy;
}

// One search of root as the program runs it, through the given enumeration;
// its rows in walk order, one line each with every value a row shows.
struct TSearchOutcome {
  std::vector<std::string> Rows;
  std::string Totals;
  int64_t WalkErrors = 0;
};

// answer: runs the walk (as trawler-find does) when given, so a search of
// names alone may be answered by the scan of the index's names.
TSearchOutcome Search(IDirEnumerator& enumerator, const std::string& root, const TSearchQuery& query,
                      bool rowMetadata = true, TIndexAnswer* answer = nullptr) {
  test::TCountingShell shell;
  TSearchSession session(shell, "/opt/trawler", CodePage());
  TTrawler walker(enumerator);
  walker.SetRoot(root);
  walker.SetProcessMessages(false);
  TSearchWalk walk(walker, session);
  walk.Start(query, {query.Masks}, SystemClock());
  session.SetRowMetadata(rowMetadata);
  if (answer) {
    answer->Execute(walker, session);
  } else {
    walker.Execute();
  }
  TSearchOutcome outcome;
  outcome.WalkErrors = walker.WalkErrors();
  const TSearchResults results = session.TakeResults();
  for (const TResultRow& row : results.List.Rows) {
    outcome.Rows.push_back(results.List.FolderText(row) + "/" + row.Name + " size=" + std::to_string(row.Size) +
                           " m=" + std::to_string(row.Modified) + " a=" + std::to_string(row.Accessed) +
                           " letters=" + std::to_string(row.Letters) + (row.IsDirectory ? " dir" : "") +
                           " type=" + results.List.TypeText(row) + " image=" + std::to_string(row.ImageIndex));
  }
  outcome.Totals =
      std::to_string(results.List.FileCount) + " files, " + std::to_string(results.List.TotalBytes) + " bytes";
  return outcome;
}

TSearchQuery Query(const std::string& masks, std::function<void(TSearchQuery&)> more = {}) {
  TSearchQuery query;
  query.Masks = masks;
  query.Directories = true;
  if (more) more(query);
  return query;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// The queries every case asks, from the index and live alike.
std::vector<std::pair<std::string, TSearchQuery>> Queries() {
  return {
      {"every row", Query("*")},
      {"names only", Query("*.h")},
      {"by size", Query("*",
                        [](TSearchQuery& q) {
                          q.Size = TSizeBound{TSizeBound::TKind::Min, 2};
                        })},
      {"read-only", Query("*",
                          [](TSearchQuery& q) {
                            q.Attributes = TAttrClasses{false, false, true, false, false};
                          })},
      {"by date", Query("*",
                        [](TSearchQuery& q) {
                          q.Date = TDateTest{TDateField::Modified, TDateLastDays{2}};
                        })},
      {"limited", Query("*", [](TSearchQuery& q) { q.MaxCount = 4; })},
      {"excluded", Query("*", [](TSearchQuery& q) { q.ExcludeFolders = "sub"; })},
      {"contents", Query("*",
                         [](TSearchQuery& q) {
                           q.Contains = "needle";
                           q.Directories = false;
                         })},
  };
}

// A small tree indexed, then changed behind the index's back: every query
// answered from the index gives the rows of a live walk of the tree as it is
// now, in the same order, and the folders the index can still vouch for are
// served from it.
TEST(IndexEnumerator, AnswersAsALiveWalkOfTheTreeAsItIsNow) {
  struct TCase {
    const char* Name;
    std::function<void(const test::TempTree&)> Change;
    uint64_t LiveFolders;  // listed live by the answer from the index
    bool Scanned;          // names alone still answered by the scan of names
  };
  const std::vector<TCase> cases = {
      {"unchanged", [](const test::TempTree&) {}, 0, true},
      {"file deleted", [](const test::TempTree& t) { std::remove(t.Path("a/one.h").c_str()); }, 1, true},
      {"file created", [](const test::TempTree& t) { Write(t.Path("a/sub/new.h"), "needle"); }, 1, true},
      {"file grown", [](const test::TempTree& t) { Write(t.Path("a/two.h"), std::string(5000, 'x') + "needle"); }, 0,
       true},
      {"file made read-only", [](const test::TempTree& t) { ::chmod(t.Path("b/three.txt").c_str(), 0444); }, 0, true},
      {"file dated back",
       [](const test::TempTree& t) {
         const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
         ::utimensat(AT_FDCWD, t.Path("top.h").c_str(), times, 0);
       },
       0, true},
      {"file renamed",
       [](const test::TempTree& t) { std::rename(t.Path("a/one.h").c_str(), t.Path("a/uno.h").c_str()); }, 1, true},
      // The parent is listed live, and the renamed folder is new to the
      // index: the index's subtrees are no longer in walk order.
      {"folder renamed",
       [](const test::TempTree& t) { std::rename(t.Path("a/sub").c_str(), t.Path("a/moved").c_str()); }, 3, false},
      // Another folder of the same name: the index's listing is not its listing.
      {"folder replaced",
       [](const test::TempTree& t) {
         std::filesystem::remove_all(t.Path("b"));
         std::filesystem::create_directory(t.Path("b"));
         Write(t.Path("b/other.h"), "needle");
       },
       2, true},
      {"folder deleted", [](const test::TempTree& t) { std::filesystem::remove_all(t.Path("a/sub")); }, 1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TempTree tree({{"a/one.h", 10},
                         {"a/two.h", 10},
                         {"a/sub/deep.h", 3000},
                         {"a/sub/deeper/x.txt", 1},
                         {"b/three.txt", 2500},
                         {"top.h", 1},
                         {"c/"}});
    Write(tree.Path("a/one.h"), "a needle");
    Write(tree.Path("b/three.txt"), std::string(2500, 'n'));
    std::shared_ptr<TIndexImage> image = MakeImage(tree.Root());
    c.Change(tree);
    for (const auto& [what, query] : Queries()) {
      SCOPED_TRACE(what);
      for (unsigned workers : {0u, 3u}) {
        TIndexEnumerator indexed(image, tree.Root(), DirectDirEnumerator(), workers);
        indexed.Skip = TSearchEntryCheck::LeftAtOnce;
        const TSearchOutcome live = Search(DirectDirEnumerator(), tree.Root(), query);
        const TSearchOutcome answer = Search(indexed, tree.Root(), query);
        EXPECT_EQ(answer.Rows, live.Rows) << "workers " << workers;
        EXPECT_EQ(answer.WalkErrors, live.WalkErrors);
        if (what == "every row" || what == "names only") {
          EXPECT_EQ(indexed.LiveFolders(), c.LiveFolders);
        }
      }
    }
    // Names alone need no metadata, and the index answers them by a scan of
    // its names, listing live the folders it cannot vouch for: a gone file is
    // still left out, a new one found, an excluded folder left alone, the hit
    // limit kept.
    for (const auto& [what, query] : std::vector<std::pair<std::string, TSearchQuery>>{
             {"names", Query("*.h")},
             {"names without folders", Query("*", [](TSearchQuery& q) { q.Directories = false; })},
             {"inverted", Query("*.h", [](TSearchQuery& q) { q.Invert = true; })},
             {"names excluded", Query("*", [](TSearchQuery& q) { q.ExcludeFolders = "su?"; })},
             {"names limited", Query("*", [](TSearchQuery& q) { q.MaxCount = 3; })}}) {
      SCOPED_TRACE(what);
      for (unsigned threads : {3u, 2u}) {
        // The rows made on the workers and handed over in bulk are the handler's.
        for (bool bulk : {false, true}) {
          TIndexAnswer answer(DirectDirEnumerator());
          answer.Use(image, tree.Root(), threads);
          answer.RowsInBulk = bulk;
          const TSearchOutcome indexed = Search(answer, tree.Root(), query, false, &answer);
          const TSearchOutcome live = Search(DirectDirEnumerator(), tree.Root(), query, false);
          EXPECT_EQ(indexed.Rows, live.Rows) << "threads " << threads << (bulk ? ", in bulk" : "");
          EXPECT_EQ(indexed.Totals, live.Totals);
          EXPECT_EQ(answer.ScannedNames(), c.Scanned) << "threads " << threads;
        }
      }
    }
    // A search that reads metadata is answered by the scan too when its rows
    // are made in bulk beside a worker: each candidate's metadata read from
    // the file system as it is now, the whole filter applied, the file types
    // the walk's handler gives. Contents are read by the walk.
    for (const auto& [what, query] : Queries()) {
      SCOPED_TRACE(what);
      for (unsigned threads : {4u, 2u}) {
        TIndexAnswer answer(DirectDirEnumerator());
        answer.Use(image, tree.Root(), threads);
        answer.RowsInBulk = true;
        const TSearchOutcome indexed = Search(answer, tree.Root(), query, true, &answer);
        const TSearchOutcome live = Search(DirectDirEnumerator(), tree.Root(), query);
        EXPECT_EQ(indexed.Rows, live.Rows) << "threads " << threads;
        EXPECT_EQ(indexed.Totals, live.Totals);
        EXPECT_EQ(indexed.WalkErrors, live.WalkErrors);
        EXPECT_EQ(answer.ScannedNames(), c.Scanned && threads > 2 && what != "contents") << "threads " << threads;
      }
    }
    // With one worker at most, a walk that reads metadata goes live (it would
    // read every entry's metadata anyway) and gives the same rows.
    for (unsigned threads : {4u, 2u, 1u}) {
      TIndexAnswer answer(DirectDirEnumerator());
      answer.Use(image, tree.Root(), threads);
      EXPECT_EQ(answer.Indexed() != nullptr, threads > 2) << "threads " << threads;
      EXPECT_EQ(Search(answer, tree.Root(), Query("*"), true, &answer).Rows,
                Search(DirectDirEnumerator(), tree.Root(), Query("*")).Rows)
          << "threads " << threads;
    }
  }
}

// What the index cannot vouch for is listed live: a listing made so soon
// after the folder's last change that a second change in the same clock tick
// would not show, a folder whose listing failed when it was indexed, a search
// below the index's root, and a walk that stops at its hit limit.
TEST(IndexEnumerator, ListsLiveWhatTheIndexCannotVouchFor) {
  test::TempTree tree({{"a/one.h"}, {"a/sub/two.h"}, {"b/three.h"}});
  const std::shared_ptr<TIndexImage> image = MakeImage(tree.Root());
  const uint32_t folders = static_cast<uint32_t>(image->Folders.size());
  ASSERT_EQ(folders, 4u);

  {
    const auto racy = MakeImage(tree.Root(), std::chrono::milliseconds(5));
    TIndexEnumerator indexed(racy, tree.Root(), DirectDirEnumerator(), 1);
    EXPECT_EQ(Search(indexed, tree.Root(), Query("*")).Rows,
              Search(DirectDirEnumerator(), tree.Root(), Query("*")).Rows);
    EXPECT_EQ(indexed.ServedFolders(), 0u);
    EXPECT_EQ(indexed.LiveFolders(), folders);
  }
  {
    const uint32_t a = image->FindFolder(tree.Path("a"));
    TIndexEnumerator indexed(WithFolderError(*image, a, EACCES), tree.Root(), DirectDirEnumerator(), 1);
    EXPECT_EQ(Search(indexed, tree.Root(), Query("*")).Rows,
              Search(DirectDirEnumerator(), tree.Root(), Query("*")).Rows);
    EXPECT_EQ(indexed.LiveFolders(), 1u);
    EXPECT_EQ(indexed.ServedFolders(), folders - 1);
  }
  {
    TIndexEnumerator indexed(image, tree.Path("a/"), DirectDirEnumerator(), 1);
    EXPECT_EQ(Search(indexed, tree.Path("a/"), Query("*")).Rows,
              Search(DirectDirEnumerator(), tree.Path("a/"), Query("*")).Rows);
    EXPECT_EQ(indexed.ServedFolders(), 2u);
    EXPECT_EQ(indexed.LiveFolders(), 0u);
  }
  {
    // A folder new since the index was made is walked live, and what lies
    // below it too.
    std::filesystem::create_directories(tree.Path("c/d"));
    Write(tree.Path("c/d/new.h"), "x");
    TIndexEnumerator indexed(image, tree.Root(), DirectDirEnumerator(), 1);
    const TSearchOutcome answer = Search(indexed, tree.Root(), Query("*.h"));
    EXPECT_EQ(answer.Rows, Search(DirectDirEnumerator(), tree.Root(), Query("*.h")).Rows);
    ASSERT_EQ(answer.Rows.size(), 4u);
    EXPECT_EQ(indexed.LiveFolders(), 3u);  // the root, c and c/d
  }
}

// A walk that stops at its hit limit ends its workers, and the next walk of
// the same enumeration starts afresh.
TEST(IndexEnumerator, AStoppedWalkEndsItsWorkersAndTheNextStartsAfresh) {
  test::TempTree tree;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 100; ++j) tree.Add({"d" + std::to_string(i) + "/f" + std::to_string(j) + ".h"});
  }
  const std::shared_ptr<TIndexImage> image = MakeImage(tree.Root());
  TIndexEnumerator indexed(image, tree.Root(), DirectDirEnumerator(), 4);
  const TSearchQuery limited = Query("*.h", [](TSearchQuery& q) { q.MaxCount = 150; });
  for (int run = 0; run < 2; ++run) {
    const TSearchOutcome answer = Search(indexed, tree.Root(), limited);
    EXPECT_EQ(answer.Rows, Search(DirectDirEnumerator(), tree.Root(), limited).Rows) << run;
    EXPECT_EQ(answer.Rows.size(), 150u);
  }
}

// Names alone over many chunks, handed over in bulk while the later chunks
// are still scanned: a hit limit reached early ends the scan, and a folder of
// the last chunk found changed (its subfolders are no longer the index's)
// drops what was handed over, so that the walk answers the whole search.
TEST(IndexEnumerator, ANameScanHandedOverAsItGoesStaysExactWhenItGivesUp) {
  test::TempTree tree;
  // About three chunks of folders.
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 300; ++j) tree.Add({"d" + std::to_string(i) + "/f" + std::to_string(j) + ".h"});
    tree.Add({"d" + std::to_string(i) + "/sub/last.h"});
  }
  const std::shared_ptr<TIndexImage> image = MakeImage(tree.Root());
  const auto compare = [&](const TSearchQuery& query, bool scanned) {
    for (unsigned threads : {4u, 2u}) {
      TIndexAnswer answer(DirectDirEnumerator());
      answer.Use(image, tree.Root(), threads);
      answer.RowsInBulk = true;
      const TSearchOutcome indexed = Search(answer, tree.Root(), query, false, &answer);
      const TSearchOutcome live = Search(DirectDirEnumerator(), tree.Root(), query, false);
      EXPECT_EQ(indexed.Rows, live.Rows) << "threads " << threads;
      EXPECT_EQ(indexed.Totals, live.Totals);
      EXPECT_EQ(answer.ScannedNames(), scanned) << "threads " << threads;
    }
  };
  compare(Query("*.h"), true);
  compare(Query("*.h", [](TSearchQuery& q) { q.MaxCount = 500; }), true);
  // The folder of the root that the walk reaches last.
  uint32_t last = 0;
  for (uint32_t f = 1; f < image->Folders.size(); ++f) {
    if (image->Entries[image->Folders[f].Entry].Folder == 0) last = f;
  }
  const std::string name(image->EntryName(image->Folders[last].Entry));
  ASSERT_EQ(std::rename(tree.Path(name + "/sub").c_str(), tree.Path(name + "/moved").c_str()), 0);
  compare(Query("*.h"), false);
}

// A keeper's word, for the very index file it is about, vouches for every
// folder below the walk's root but those where it saw something change: a
// pending folder and its subfolders (whose parent's listing changed), a
// pending subtree whole, and the root itself (it gets its look). A pending
// folder above the walk's root, or a subtree holding it, vouches for nothing.
TEST(KeeperVouchedFolders, AllButWhatThePendingChangesTouch) {
  test::TempTree tree({{"a/sub/deep/x.h"}, {"b/y/z.h"}, {"c/"}});
  std::shared_ptr<TIndexImage> image = MakeImage(tree.Root());
  image->Generation = 7;
  image->WrittenUnixNs = 1234;
  const std::string r = tree.Root();
  struct TCase {
    const char* Name;
    std::string Root;
    std::vector<std::string> Folders, Subtrees;
    std::vector<std::string> Vouched;  // below r, without the final "/"
  };
  const std::vector<TCase> cases = {
      {"nothing pending", r, {}, {}, {"a", "a/sub", "a/sub/deep", "b", "b/y", "c"}},
      {"a folder pending", r, {r + "a/"}, {}, {"a/sub/deep", "b", "b/y", "c"}},
      {"the root pending", r, {r}, {}, {"a/sub", "a/sub/deep", "b/y"}},
      {"a subtree pending", r, {r + "a/"}, {r + "a/sub/"}, {"b", "b/y", "c"}},
      {"pending outside the walk", r + "b/", {r + "a/", r + "c/"}, {r + "a/sub/"}, {"b/y"}},
      {"the walk's root pending", r + "a/", {r + "a/"}, {}, {"a/sub/deep"}},
      {"a folder above the walk pending", r + "a/sub/", {r + "a/"}, {}, {}},
      {"a subtree holding the walk", r + "a/sub/deep/", {}, {r + "a/"}, {}},
      {"new folders unknown to the index",
       r,
       {r + "new/"},
       {r + "new/"},
       {"a", "a/sub", "a/sub/deep", "b", "b/y", "c"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TKeeperWord word{r, true, 7, 1234, c.Folders, c.Subtrees};
    const std::vector<uint8_t> vouched = KeeperVouchedFolders(*image, c.Root, word);
    std::vector<std::string> paths;
    for (uint32_t f = 0; f < vouched.size(); ++f)
      if (vouched[f])
        paths.push_back(image->FolderPath(f).substr(r.size(), image->FolderPath(f).size() - r.size() - 1));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, c.Vouched);
  }
  // A word of another file, or of another root, vouches for nothing; nor
  // does it for a listing that failed.
  for (const TKeeperWord& other : {TKeeperWord{r, true, 6, 1234, {}, {}}, TKeeperWord{r, true, 7, 1235, {}, {}},
                                   TKeeperWord{r + "a/", true, 7, 1234, {}, {}}}) {
    const std::vector<uint8_t> vouched = KeeperVouchedFolders(*image, r, other);
    EXPECT_EQ(std::count(vouched.begin(), vouched.end(), 1), 0) << other.Generation << " " << other.Root;
  }
  const uint32_t b = image->FindFolder(r + "b/");
  auto failed = WithFolderError(*image, b, EACCES);
  const std::vector<uint8_t> vouched = KeeperVouchedFolders(*failed, r, TKeeperWord{r, true, 7, 1234, {}, {}});
  ASSERT_EQ(vouched.size(), image->Folders.size());
  EXPECT_EQ(vouched[b], 0);
  EXPECT_EQ(std::count(vouched.begin(), vouched.end(), 1), 5);
}

// The answers take the word: a folder it vouches for is served as the index
// has it without a look (a change the word leaves out is not seen, which is
// why only a keeper that read every queued event may give it), and a
// subfolder of a pending folder still gets its look, which finds a folder
// swapped in under the same name.
TEST(KeeperVouchedFolders, AnswersServeWhatTheWordVouchesForAndLookAtTheRest) {
  test::TempTree tree({{"a/one.h"}, {"b/x/old.h"}, {"c/two.h"}});
  std::shared_ptr<TIndexImage> image = MakeImage(tree.Root());
  image->Generation = 3;
  image->WrittenUnixNs = 99;
  const std::string r = tree.Root();
  std::rename(tree.Path("b/x").c_str(), tree.Path("b/x-old").c_str());
  std::filesystem::create_directory(tree.Path("b/x"));
  Write(tree.Path("b/x/swapped.h"), "x");
  Write(tree.Path("c/unseen.h"), "x");  // c: vouched for, so served unlooked-at
  const TKeeperWord word{r, true, 3, 99, {r + "b/"}, {}};
  std::vector<std::string> expected = Search(DirectDirEnumerator(), r, Query("*.h"), false).Rows;
  std::erase_if(expected, [](const std::string& row) { return row.find("unseen.h") != std::string::npos; });
  ASSERT_EQ(expected.size(), 4u);  // one.h, old.h (in b/x-old), swapped.h, two.h

  const auto vouched = std::make_shared<std::vector<uint8_t>>(KeeperVouchedFolders(*image, r, word));
  TIndexEnumerator indexed(image, r, DirectDirEnumerator(), 2);
  indexed.Vouched = vouched;
  EXPECT_EQ(Search(indexed, r, Query("*.h"), false).Rows, expected);
  EXPECT_EQ(indexed.LiveFolders(), 3u);  // b, b/x (another folder now) and b/x-old

  TIndexAnswer answer(DirectDirEnumerator());
  answer.Use(image, r, 3, &word);
  ASSERT_NE(answer.Vouched(), nullptr);
  // b's listing differs from the index (b/x-old is new), so the scan of
  // names gives up and the walk answers, taking the word the same way.
  EXPECT_EQ(Search(answer, r, Query("*.h"), false, &answer).Rows, expected);
  EXPECT_FALSE(answer.ScannedNames());
  std::filesystem::remove_all(tree.Path("b/x-old"));
  std::erase_if(expected, [](const std::string& row) { return row.find("old.h") != std::string::npos; });
  EXPECT_EQ(Search(answer, r, Query("*.h"), false, &answer).Rows, expected);
  EXPECT_TRUE(answer.ScannedNames());
}

}  // namespace
}  // namespace trawler
