/*
 * Exercises TTrawler's directory walk: which entries it reports, in what order, how it stops and
 * how it carries on after a failure. Many tests script an in-memory tree in FakeEnumerator, pass
 * it to the walker and let Recorder turn the callbacks into strings. Both can write to one log, so
 * opens, events, pumps and closes are compared as a single sequence. The tree, the failures and
 * the handlers have to be in place before Execute(); the recorded lists are checked afterwards.
 * Behaviour that depends on the file system, such as symlinks and file times, is tested on a
 * TempTree with the default enumerator.
 */
#include "walker/Trawler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "walker/ReadAhead.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// An enumeration over directories held in memory, in a fixed order, that logs
// every open and close and can refuse a directory or fail an advance. Quiet,
// it logs nothing, so that read-ahead workers may use it beside the walk.
class FakeEnumerator : public IDirEnumerator {
 public:
  // A name ending in "/" is a directory (the "/" is not part of the name).
  void Dir(const std::string& path, std::initializer_list<std::string> names) {
    // Appends, so a second call for the same path extends its list. The path is the exact key
    // Open() looks up and therefore needs its trailing "/".
    std::vector<TSearchRec>& list = FDirs[path];
    for (const std::string& name : names) {
      TSearchRec rec;
      // back() requires a non-empty name. "S1/" becomes the directory "S1", and "./" becomes a
      // directory named ".".
      const bool isDir = name.back() == '/';
      rec.Name = isDir ? name.substr(0, name.size() - 1) : name;
      rec.Attr = isDir ? faDirectory : faNormal;
      list.push_back(rec);
    }
  }
  // Next() fails with EIO after this many entries of path.
  void FailAfter(const std::string& path, size_t entries) { FFailAfter[path] = entries; }
  // Open() of path fails with error.
  void Refuse(const std::string& path, int error) { FRefused[path] = error; }

  // A plain vector without a lock, so only one thread at a time may append; the two counters below
  // are atomic because scans can open and close on several threads.
  std::vector<std::string> Log;
  std::atomic<int> OpenScans{0};
  std::atomic<int> MaxOpenScans{0};
  bool Quiet = false;

  std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t) override {
    auto it = FDirs.find(directory);
    auto refused = FRefused.find(directory);
    // A refusal wins over a listing, so a path given to both Dir() and Refuse() fails with the
    // chosen error. A path never given to Dir() fails with ENOENT.
    if (it == FDirs.end() || refused != FRefused.end()) {
      if (!Quiet) Log.push_back("cannot open " + directory);
      // The error travels through errno beside the null result, so it is set last, after the
      // logging that could change it.
      errno = refused != FRefused.end() ? refused->second : ENOENT;
      return nullptr;
    }
    if (!Quiet) Log.push_back("open " + directory);
    auto fail = FFailAfter.find(directory);
    // Without a FailAfter() entry the limit is the full list size, which makes the scan end
    // without an error.
    return std::make_unique<Scan>(*this, directory, it->second,
                                  fail == FFailAfter.end() ? it->second.size() : fail->second);
  }

 private:
  class Scan : public IDirScan {
   public:
    Scan(FakeEnumerator& owner, std::string directory, const std::vector<TSearchRec>& entries, size_t limit)
        : FOwner(owner), FDirectory(std::move(directory)), FEntries(entries), FLimit(limit) {
      const int open = ++FOwner.OpenScans;
      int max = FOwner.MaxOpenScans;
      // Raises the maximum without a lock. A failed exchange reloads max with the current value,
      // so the loop ends once this thread has stored its count or another has stored one at least
      // as high.
      while (open > max && !FOwner.MaxOpenScans.compare_exchange_weak(max, open)) {
      }
    }
    ~Scan() override {
      --FOwner.OpenScans;
      if (!FOwner.Quiet) FOwner.Log.push_back("close " + FDirectory);
    }
    bool Next(TSearchRec& rec) override {
      // The smaller of the two bounds applies, so a limit beyond the end of the list is harmless.
      if (FNext >= std::min(FLimit, FEntries.size())) return false;
      rec = FEntries[FNext++];
      return true;
    }
    // Meaningful only once Next() has returned false, since it merely asks whether entries are
    // left over. With three entries and a limit of 2, FNext stops at 2, and 2 < 3 gives EIO; a
    // scan read to its end gives 0.
    int Error() const override { return FNext < FEntries.size() ? EIO : 0; }

   private:
    FakeEnumerator& FOwner;
    std::string FDirectory;
    // Refers to the list inside FDirs. A std::map does not move its elements, so the reference
    // survives the adding of other paths.
    const std::vector<TSearchRec>& FEntries;
    size_t FLimit;
    size_t FNext = 0;
  };

  std::map<std::string, std::vector<TSearchRec>> FDirs;
  std::map<std::string, size_t> FFailAfter;
  std::map<std::string, int> FRefused;
};

// Records the walk as "Directory|Name" per entry; OnStop and the pump can be
// watched in the same log as the enumerator's opens and closes.
struct Recorder {
  // The handlers installed here capture this, so the Recorder must stay where it is and outlive
  // every Execute() of the walker. A test that assigns OnFileFound or OnStop later replaces the
  // recording.
  explicit Recorder(TTrawler& walker, std::vector<std::string>* log = nullptr) : Log(log) {
    walker.OnFileFound = [this](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
      Events.push_back(directory + "|" + rec.Name);
      if (Log) Log->push_back("event " + directory + rec.Name);
      if (OnEntry) OnEntry(rec, stop);
    };
    walker.OnStop = [this](TTrawler&) {
      ++Stops;
      if (Log) Log->push_back("stop");
    };
  }
  // Events with "." and ".." left out, for real trees.
  std::vector<std::string> RealEvents() const {
    std::vector<std::string> out;
    for (const std::string& e : Events) {
      // Splits at the first "|", which relies on the directory path containing none.
      const std::string name = e.substr(e.find('|') + 1);
      if (name != "." && name != "..") out.push_back(e);
    }
    return out;
  }

  std::vector<std::string>* Log;
  std::vector<std::string> Events;
  int Stops = 0;
  // Optional, and called after the entry has been recorded, so the entry that asks for the stop is
  // itself in Events.
  std::function<void(TSearchRec&, bool&)> OnEntry;
};

TEST(TrawlerTest, PropertiesAfterConstruction) {
  TTrawler walker;
  EXPECT_EQ(walker.FileAttr(), 63);
  EXPECT_EQ(walker.Root(), "/");
  EXPECT_TRUE(walker.SubFolders());
  EXPECT_TRUE(walker.ProcessMessages());
  EXPECT_EQ(walker.FileFilter(), "*.*");
  EXPECT_FALSE(walker.OnFileFound);
  EXPECT_FALSE(walker.OnStop);
}

TEST(TrawlerTest, RealTreeReportsEachDirectoryBeforeEnteringItsSubdirectories) {
  test::TempTree tree{{"A/a1"}, {"A/a2"}, {"A/B/b1"}, {"A/B/C/c1"}, {"A/B/C/c2"}};
  TTrawler walker;
  walker.SetRoot(tree.Path("A/"));
  Recorder rec(walker);
  walker.Execute();

  const std::string a = tree.Path("A/"), b = a + "B/", c = b + "C/";
  std::vector<std::string> events = rec.RealEvents();
  // Fatal, because the slices below use fixed offsets: a1, a2, B, then b1, C, then c1, c2. The dot
  // entries of the three directories add six more, which gives the 13 checked further down.
  ASSERT_EQ(events.size(), 7u);
  // Order within a directory is the file system's; the directories come in
  // walk order, each one complete.
  EXPECT_THAT(std::vector(events.begin(), events.begin() + 3), UnorderedElementsAre(a + "|a1", a + "|a2", a + "|B"));
  EXPECT_THAT(std::vector(events.begin() + 3, events.begin() + 5), UnorderedElementsAre(b + "|b1", b + "|C"));
  EXPECT_THAT(std::vector(events.begin() + 5, events.end()), UnorderedElementsAre(c + "|c1", c + "|c2"));
  // "." and ".." are reported as the file system returns them, once per directory.
  EXPECT_EQ(rec.Events.size(), 13u);
  EXPECT_EQ(rec.Stops, 1);
}

TEST(TrawlerTest, SubdirectoriesAreWalkedDepthFirstInTheOrderReported) {
  FakeEnumerator fake;
  fake.Dir("/r/", {"S1/", "f", "S2/"});
  fake.Dir("/r/S1/", {"T/"});
  fake.Dir("/r/S1/T/", {"t"});
  fake.Dir("/r/S2/", {"s2"});
  TTrawler walker(fake);
  walker.SetRoot("/r/");
  // Writes to the same log as the events, which shows that each entry is followed by its pump
  // before the scan advances to the next.
  walker.MessagePump = [&] { fake.Log.push_back("pump"); };
  Recorder rec(walker, &fake.Log);
  walker.Execute();

  EXPECT_THAT(fake.Log,
              ElementsAreArray<std::string>(
                  {"open /r/",      "event /r/S1",     "pump",        "event /r/f",     "pump",        "event /r/S2",
                   "pump",          "close /r/",       "open /r/S1/", "event /r/S1/T",  "pump",        "close /r/S1/",
                   "open /r/S1/T/", "event /r/S1/T/t", "pump",        "close /r/S1/T/", "open /r/S2/", "event /r/S2/s2",
                   "pump",          "close /r/S2/",    "stop"}));
  // /r/ is closed before /r/S1/ is opened, and so on down, so the depth of the tree does not add
  // open directories.
  EXPECT_EQ(fake.MaxOpenScans, 1);
}

// Root has pending subdirectories P and Q; P has five entries, two of them
// directories, and the walk is stopped at P's third entry. Each case runs on
// the enumeration directly and through the read-ahead over it: the events and
// the stops are the same, while the log of opens and closes, which workers
// make in their own order, is checked on the direct one only.
class StopTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    fake.Dir("/r/", {"top", "P/", "Q/"});
    fake.Dir("/r/P/", {"e1", "S/", "e3", "T/", "e5"});
    fake.Dir("/r/P/S/", {"s"});
    fake.Dir("/r/P/T/", {"t"});
    fake.Dir("/r/Q/", {"q"});
    // Has to be set before the first Execute(), as workers would otherwise append to Log alongside
    // the walk. Events, pumps and the stop are still logged in both cases.
    fake.Quiet = ReadAhead();
    walker.SetRoot("/r/");
    walker.MessagePump = [this] {
      fake.Log.push_back("pump");
      if (PumpAction) PumpAction();
    };
  }
  bool ReadAhead() const { return GetParam(); }
  long Pumps() const { return std::count(fake.Log.begin(), fake.Log.end(), "pump"); }

  // Declaration order matters: readAhead refers to fake, walker to one of the two, and rec to
  // walker. Destruction runs in reverse, so each goes before what it refers to.
  FakeEnumerator fake;
  TReadAheadDirEnumerator readAhead{fake, 2, 256, TReadAheadDirEnumerator::kDefaultBudgetBytes, 2};
  // The cast gives both branches the common type IDirEnumerator&. The two classes are otherwise
  // unrelated for the conditional operator, and the result is a reference, not a copy.
  TTrawler walker{GetParam() ? static_cast<IDirEnumerator&>(readAhead) : fake};
  Recorder rec{walker, &fake.Log};
  std::function<void()> PumpAction;

  // The root's three entries all come first because a directory is listed completely before its
  // subdirectories are entered; P then contributes its entries up to e3.
  const std::vector<std::string> kStoppedEvents{"/r/|top", "/r/|P", "/r/|Q", "/r/P/|e1", "/r/P/|S", "/r/P/|e3"};
};

INSTANTIATE_TEST_SUITE_P(Enumerations, StopTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ReadAhead" : "Direct";
                         });

TEST_P(StopTest, StopArgumentEndsTheWalkAfterOneMoreAdvanceAndPump) {
  rec.OnEntry = [](TSearchRec& r, bool& stop) { stop = r.Name == "e3"; };
  walker.Execute();
  EXPECT_EQ(rec.Events, kStoppedEvents);
  EXPECT_EQ(rec.Stops, 1);
  // Pending levels still open and close their directory, but report nothing.
  if (!ReadAhead()) {
    // /r/P/S/ had been reported before the stop yet is not opened, whereas /r/Q/, pending from the
    // completed root, is.
    EXPECT_THAT(std::vector(fake.Log.end() - 6, fake.Log.end()),
                ElementsAre("event /r/P/e3", "pump", "close /r/P/", "open /r/Q/", "close /r/Q/", "stop"));
  }
}

TEST_P(StopTest, StopSearchFromThePumpAfterTheThirdEntry) {
  // The pump that runs once e3 has been reported (a walk that waits for a
  // listing pumps while it waits, too).
  PumpAction = [&] {
    // The emptiness check is needed with read-ahead, where a pump can run before the first event
    // and back() on an empty vector is undefined.
    if (!rec.Events.empty() && rec.Events.back() == "/r/P/|e3") walker.StopSearch();
  };
  walker.Execute();
  EXPECT_EQ(rec.Events, kStoppedEvents);
  EXPECT_EQ(rec.Stops, 1);
}

TEST_P(StopTest, StopSearchInsideTheEventIsOverwrittenByStop) {
  // The handler leaves its stop argument untouched, and that value has the last word after the
  // event. The walk therefore reports the whole tree: 3 entries in the root, 5 in P and one each
  // in S, T and Q, 11 in all.
  rec.OnEntry = [&](TSearchRec& r, bool&) {
    if (r.Name == "e3") walker.StopSearch();
  };
  walker.Execute();
  EXPECT_EQ(rec.Events.size(), 11u);
  EXPECT_EQ(rec.Stops, 1);
}

TEST_P(StopTest, SecondWalkAfterAStoppedOneRunsToTheEnd) {
  rec.OnEntry = [](TSearchRec& r, bool& stop) { stop = r.Name == "e3"; };
  walker.Execute();
  // Without OnEntry nothing asks for a stop, so 11 events show that the earlier stop does not
  // carry over. Stops counts both walks.
  rec.OnEntry = nullptr;
  rec.Events.clear();
  walker.Execute();
  EXPECT_EQ(rec.Events.size(), 11u);
  EXPECT_EQ(rec.Stops, 2);
}

TEST_P(StopTest, ExceptionFromTheEventPassesOutWithEveryEnumerationClosed) {
  struct HandlerError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  rec.OnEntry = [](TSearchRec& r, bool&) {
    if (r.Name == "s") throw HandlerError("from the handler");
  };
  EXPECT_THROW(walker.Execute(), HandlerError);
  // Checked right after the throw, so with read-ahead the workers must have closed their scans too
  // by the time Execute() is left. OnStop is not raised on this way out.
  EXPECT_EQ(fake.OpenScans, 0);
  EXPECT_EQ(rec.Stops, 0);
  EXPECT_EQ(rec.Events.back(), "/r/P/S/|s");
  if (!ReadAhead()) {
    EXPECT_EQ(fake.Log.back(), "close /r/P/S/");
  }
}

TEST_P(StopTest, ExceptionFromOnStopPassesOut) {
  // Replaces the Recorder's handler, so rec.Stops does not count here.
  walker.OnStop = [](TTrawler&) { throw std::logic_error("from OnStop"); };
  EXPECT_THROW(walker.Execute(), std::logic_error);
  EXPECT_EQ(fake.OpenScans, 0);
}

TEST_P(StopTest, PumpRunsAfterEveryEntryOnlyWhenProcessMessages) {
  walker.OnFileFound = nullptr;
  walker.Execute();
  // Once after every entry; a walk that waits for a listing pumps meanwhile too.
  if (ReadAhead())
    EXPECT_GE(Pumps(), 11);
  else
    EXPECT_EQ(Pumps(), 11);

  fake.Log.clear();
  // Turns off the pump during waits as well, hence exactly 0 in both cases. OnStop is unaffected
  // and brings Stops to 2.
  walker.SetProcessMessages(false);
  walker.Execute();
  EXPECT_EQ(Pumps(), 0);
  EXPECT_EQ(rec.Stops, 2);
}

TEST_P(StopTest, StopSearchFromThePumpWorksWithoutAnEventHandler) {
  walker.OnFileFound = nullptr;
  // Stops at the first pump, after "top" and before P and Q have been reported, so the direct walk
  // has no pending directories and pumps once. With read-ahead the count depends on the waiting
  // and is not checked.
  PumpAction = [&] { walker.StopSearch(); };
  walker.Execute();
  if (!ReadAhead()) {
    EXPECT_EQ(Pumps(), 1);
  }
  EXPECT_EQ(rec.Stops, 1);
}

TEST(TrawlerTest, EveryFailureIsToldInWalkOrderAndTheWalkGoesOn) {
  FakeEnumerator fake;
  fake.Dir("/r/", {"A/", "Locked/", "B/"});
  fake.Dir("/r/A/", {"a1", "a2", "a3"});
  fake.Dir("/r/Locked/", {"x"});
  fake.Dir("/r/B/", {"b"});
  fake.Refuse("/r/Locked/", EACCES);
  fake.FailAfter("/r/A/", 2);
  for (bool readAhead : {false, true}) {
    // Set anew on each pass, before the walk, since both passes share one fake.
    fake.Quiet = readAhead;
    TReadAheadDirEnumerator ahead(fake, 2);
    TTrawler walker(readAhead ? static_cast<IDirEnumerator&>(ahead) : fake);
    walker.SetRoot("/r/");
    Recorder rec(walker);
    std::vector<std::string> errors;
    walker.OnWalkError = [&](TTrawler&, const std::string& path, int error) {
      errors.push_back(path + " " + std::to_string(error));
      // Placed among the events so that the position of each error is checked: A's follows the two
      // entries read before the failure, and Locked's comes when its turn is reached, not when the
      // root lists it.
      rec.Events.push_back("error " + path);
    };
    walker.Execute();
    EXPECT_THAT(rec.Events, ElementsAre("/r/|A", "/r/|Locked", "/r/|B", "/r/A/|a1", "/r/A/|a2", "error /r/A/",
                                        "error /r/Locked/", "/r/B/|b"))
        << readAhead;
    EXPECT_THAT(errors, ElementsAre("/r/A/ " + std::to_string(EIO), "/r/Locked/ " + std::to_string(EACCES)));
    EXPECT_EQ(walker.UnreadableFolders(), 2);
    EXPECT_EQ(walker.WalkErrors(), 2);
    EXPECT_EQ(rec.Stops, 1);
  }
}

TEST(TrawlerTest, FailuresEndOnlyTheDirectoryConcerned) {
  FakeEnumerator fake;
  // Gone is listed here but has no Dir() of its own, so opening it fails with ENOENT.
  fake.Dir("/r/", {"A/", "Gone/", "B/"});
  fake.Dir("/r/A/", {"a1", "A2/", "a3", "A4/"});
  fake.Dir("/r/A/A2/", {"x"});
  fake.Dir("/r/A/A4/", {"y"});
  fake.Dir("/r/B/", {"b"});
  fake.FailAfter("/r/A/", 2);  // the advance to a3 fails
  TTrawler walker(fake);
  walker.SetRoot("/r/");
  Recorder rec(walker);
  walker.Execute();
  // A2 was read before the failure and is still entered; a3 and A4 lie behind it, so neither they
  // nor y appear. No OnWalkError is set, and the walk goes on all the same.
  EXPECT_THAT(rec.Events, ElementsAre("/r/|A", "/r/|Gone", "/r/|B", "/r/A/|a1", "/r/A/|A2", "/r/A/A2/|x", "/r/B/|b"));
  EXPECT_EQ(rec.Stops, 1);
  EXPECT_EQ(fake.OpenScans, 0);
}

TEST(TrawlerTest, RootThatCannotBeOpenedRaisesOnlyOnStop) {
  FakeEnumerator fake;
  TTrawler fakeWalker(fake);
  fakeWalker.SetRoot("/nowhere/");
  Recorder fakeRec(fakeWalker);
  fakeWalker.Execute();
  EXPECT_THAT(fakeRec.Events, IsEmpty());
  EXPECT_EQ(fakeRec.Stops, 1);

  test::TempTree tree;
  TTrawler walker;
  walker.SetRoot(tree.Path("missing/"));
  Recorder rec(walker);
  walker.Execute();
  EXPECT_THAT(rec.Events, IsEmpty());
  EXPECT_EQ(rec.Stops, 1);
}

TEST(TrawlerTest, DotEntriesAreReportedButNeverEntered) {
  FakeEnumerator fake;
  fake.Dir("/r/", {"./", "../"});
  TTrawler walker(fake);
  walker.SetRoot("/r/");
  Recorder rec(walker, &fake.Log);
  walker.Execute();
  EXPECT_THAT(rec.Events, ElementsAre("/r/|.", "/r/|.."));
  // Entering either one would show as a further open, or a "cannot open", between the close and
  // the stop.
  EXPECT_THAT(fake.Log, ElementsAre("open /r/", "event /r/.", "event /r/..", "close /r/", "stop"));
}

TEST(TrawlerTest, RealTreeSkipsDotFoldersSymlinksAndOptionallyAllSubfolders) {
  test::TempTree tree{{".svn/entries"}, {".cache/x"}, {"target/t"}, {"f"}};
  // The link points to a directory, so following it would report t a second time under link/.
  ASSERT_EQ(::symlink(tree.Path("target").c_str(), tree.Path("link").c_str()), 0);
  const std::string root = tree.Root();

  TTrawler walker;
  walker.SetRoot(root);
  Recorder rec(walker);
  // The init-capture copies the Recorder's handler before the assignment replaces it, so recording
  // continues through inner.
  walker.OnFileFound = [&, inner = walker.OnFileFound](TTrawler& s, const std::string& d, TSearchRec& r, bool& stop) {
    if (r.Name == "link") {
      EXPECT_EQ(r.Attr & (faDirectory | faReparsePoint), faReparsePoint);
    }
    inner(s, d, r, stop);
  };
  walker.Execute();
  EXPECT_THAT(rec.RealEvents(), UnorderedElementsAre(root + "|.svn", root + "|.cache", root + "|target", root + "|f",
                                                     root + "|link", root + "target/|t"));

  rec.Events.clear();
  walker.SetSubFolders(false);
  walker.Execute();
  // The same five root entries as before; only target's t is gone.
  EXPECT_THAT(rec.RealEvents(),
              UnorderedElementsAre(root + "|.svn", root + "|.cache", root + "|target", root + "|f", root + "|link"));
  EXPECT_EQ(rec.Stops, 2);
}

TEST(TrawlerTest, MaskWithoutDirectoryBitNeitherReportsNorEntersDirectories) {
  test::TempTree tree{{"f"}, {"D/inner"}};
  TTrawler walker;
  walker.SetRoot(tree.Root());
  walker.SetFileAttr(63 & ~faDirectory);
  Recorder rec(walker);
  walker.Execute();
  // Compares Events rather than RealEvents(), so "." and ".." must be absent too: they are
  // directories and fall to the same mask.
  EXPECT_THAT(rec.Events, ElementsAre(tree.Root() + "|f"));
}

TEST(TrawlerTest, HandlerCanCompleteTheRecordDuringTheEvent) {
  test::TempTree tree{{"sized", 12345, test::LocalTime(2020, 5, 6, 7, 8, 9)}};
  TTrawler walker;
  walker.SetRoot(tree.Root());
  // A value no file can have, so the check below fails if the handler never sees "sized".
  int64_t size = -1;
  uint64_t written = 0;
  walker.OnFileFound = [&](TTrawler&, const std::string&, TSearchRec& r, bool&) {
    if (r.Name != "sized") return;
    r.Complete();
    size = r.Size;
    written = r.FindData.ftLastWriteTime.Value();
  };
  walker.Execute();
  EXPECT_EQ(size, 12345);
  // Converts Unix seconds to a file time: 11644473600 seconds lie between 1601 and 1970, and each
  // second holds ten million ticks of 100 ns.
  EXPECT_EQ(written, (static_cast<uint64_t>(test::LocalTime(2020, 5, 6, 7, 8, 9)) + 11644473600ull) * 10000000ull);
}

}  // namespace
}  // namespace trawler
