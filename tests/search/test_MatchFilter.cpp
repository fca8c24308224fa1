/*
 * Checks how the match filter joins its single tests into one verdict on an entry, and what it
 * leaves in the TMatchHit. Tests of a verdict alone go through TFixture::Accepts, which builds a
 * fresh filter for a record from Rec() and a query from Open(), narrowed field by field. Tests
 * about order or time keep one filter over several entries, since there it matters which test runs
 * first, how often metadata is read and when the clock is asked.
 */
#include "search/MatchFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/DateTime.h"
#include "search/MaskMatch.h"
#include "results/Timestamps.h"
#include "support/FixedClock.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

using test::LocalTime;

using test::TFixedClock;

FILETIME LocalFileTime(int year, int month, int day, int hour = 12, int minute = 0) {
  return UnixTimeToFileTime(LocalTime(year, month, day, hour, minute));
}

// All three times are the same, so a test that doesn't care about the date field gets one answer
// whichever is read. The default day is also the day of the fixture's clock.
TSearchRec Rec(const std::string& name, int32_t attr = faArchive, int64_t size = 0,
               FILETIME modified = LocalFileTime(2024, 3, 10)) {
  TSearchRec rec;
  rec.Name = name;
  rec.Attr = attr;
  rec.Size = size;
  rec.FindData.ftLastWriteTime = modified;
  rec.FindData.ftCreationTime = modified;
  rec.FindData.ftLastAccessTime = modified;
  return rec;
}

// Accepts everything unless a test narrows it.
TSearchQuery Open() {
  TSearchQuery q;
  q.Directories = true;
  return q;
}

struct TFixture {
  TFixedClock Clock{EncodeDate(2024, 3, 10) + 0.5};
  CodePage Utf8;

  // Takes the record by value, since metadata read during a match is written into the record.
  // hitOut is filled on a rejection too, so callers look at it only after an accepted entry.
  bool Accepts(const TSearchQuery& query, TSearchRec rec, std::vector<std::string> masks = {"*"},
               TMatchHit* hitOut = nullptr) {
    TMatchFilter filter(query, std::move(masks), Utf8, Clock);
    TMatchHit hit;
    const bool result = filter.Matches(rec, hit);
    if (hitOut) *hitOut = hit;
    return result;
  }
};

TEST(MatchFilter, DotNamesAreNeverHits) {
  TFixture f;
  TSearchQuery q = Open();
  // The empty mask matches no name, so inverted it lets all of them through; the dot names still
  // fail, which shows that their rule stands apart from the masks.
  q.Invert = true;
  for (const char* name : {".profile", ".", "..", ".git"}) {
    EXPECT_FALSE(f.Accepts(q, Rec(name), {""})) << name;
    EXPECT_FALSE(f.Accepts(Open(), Rec(name, faDirectory))) << name;
  }
}

TEST(MatchFilter, TheSizeBoundDecidesAndTheHitKeepsTheSize) {
  struct Case {
    TSizeBound::TKind Kind;
    int64_t Size;
    bool Accepted;
  } cases[] = {
      {TSizeBound::TKind::Min, 1024, true},
      {TSizeBound::TKind::Min, 1023, false},
      {TSizeBound::TKind::Max, 1025, false},
      {TSizeBound::TKind::Max, 0, true},
  };
  TFixture f;
  for (const Case& c : cases) {
    TSearchQuery q = Open();
    q.Size = TSizeBound{c.Kind, 1};
    TMatchHit hit;
    EXPECT_EQ(f.Accepts(q, Rec("f.bin", faArchive, c.Size), {"*"}, &hit), c.Accepted) << c.Size;
    if (c.Accepted) {
      EXPECT_EQ(hit.Size, c.Size);
    }
  }
}

TEST(MatchFilter, DirectoriesSkipSizeAndAttributes) {
  TFixture f;
  TSearchQuery q = Open();
  // 999 K is far above the folder's 4096 bytes, so the folder passes only if its size is skipped.
  // The files below have 1 << 20 bytes, 1024 K, which meets the minimum, so their rejection comes
  // from the attributes.
  q.Size = TSizeBound{TSizeBound::TKind::Min, 999};
  q.Attributes = {false, false, false, false, false};
  TMatchHit hit;
  ASSERT_TRUE(f.Accepts(q, Rec("sub", faDirectory | faReadOnly | faArchive, 4096), {"*"}, &hit));
  EXPECT_TRUE(hit.IsDirectory);
  EXPECT_EQ(hit.Size, 0);
  EXPECT_EQ(hit.Letters, 0);
  // Every file is rejected by the empty attribute classes.
  EXPECT_FALSE(f.Accepts(q, Rec("f", faArchive, 1 << 20)));
  EXPECT_FALSE(f.Accepts(q, Rec("f", faNormal, 1 << 20)));

  q.Directories = false;
  EXPECT_FALSE(f.Accepts(q, Rec("sub", faDirectory)));
}

TEST(MatchFilter, TheAttributeClassesDecideAndTheLettersReachTheHit) {
  TFixture f;
  TSearchQuery q = Open();
  q.Attributes.Archive = q.Attributes.None = false;
  EXPECT_FALSE(f.Accepts(q, Rec("f", faArchive)));
  EXPECT_FALSE(f.Accepts(q, Rec("f", faNormal)));
  TMatchHit hit;
  // One accepted class is enough: hidden lets the file in although archive is turned off, and its
  // letter A is still recorded.
  ASSERT_TRUE(f.Accepts(q, Rec("f", faHidden | faArchive), {"*"}, &hit));
  EXPECT_EQ(hit.Letters, letterH | letterA);
  // With every class accepted, too.
  ASSERT_TRUE(f.Accepts(Open(), Rec("f", faReadOnly | faArchive), {"*"}, &hit));
  EXPECT_EQ(hit.Letters, letterR | letterA);
}

TEST(MatchFilter, MasksApplyToFilesAndFolders) {
  struct Case {
    std::vector<std::string> Masks;
    bool Invert;
    const char* Name;
    bool Accepted;
  } cases[] = {
      {{"*.TXT"}, false, "readme.txt", true},
      {{"*.txt"}, true, "readme.txt", false},
      {{"*.c", "*.h"}, false, "x.cpp", false},
      {{"*.txt", "["}, false, "a.txt", true},
  };
  TFixture f;
  for (const Case& c : cases) {
    TSearchQuery q = Open();
    q.Invert = c.Invert;
    EXPECT_EQ(f.Accepts(q, Rec(c.Name), c.Masks), c.Accepted) << c.Name;
    EXPECT_EQ(f.Accepts(q, Rec(c.Name, faDirectory), c.Masks), c.Accepted) << c.Name << " as a folder";
  }
  // The same list took a.txt above without an error; b.dat misses "*.txt", goes on to "[" and
  // raises. So building the filter doesn't raise, only a name that gets that far.
  EXPECT_THROW(f.Accepts(Open(), Rec("b.dat"), {"*.txt", "["}), EMaskError);
}

// A directory that only counts how often an entry's metadata is read.
class TCountingDirectory : public IDirectory {
 public:
  int ReadMetadata(TSearchRec& rec) const override {
    ++Completions;
    rec.Size = 4096;
    return 0;
  }
  mutable int Completions = 0;
};

TEST(MatchFilter, MalformedMaskRaisesAtTheEntryThatFirstReachesIt) {
  // The size test comes before the masks: an empty b.dat is rejected by it and
  // never reaches the malformed mask; the 2 KiB c.dat does.
  TFixture f;
  TSearchQuery q = Open();
  q.Size = TSizeBound{TSizeBound::TKind::Min, 1};
  TMatchFilter filter(q, {"*.txt", "[a"}, f.Utf8, f.Clock);
  // One malformed mask keeps the masks behind the size test. Were they first, the empty b.dat
  // would raise instead of being turned down.
  EXPECT_FALSE(filter.MasksFirst());
  TMatchHit hit;
  TSearchRec a = Rec("a.txt", faArchive, 2048), b = Rec("b.dat", faArchive, 0), c = Rec("c.dat", faArchive, 2048);
  EXPECT_TRUE(filter.Matches(a, hit));
  EXPECT_FALSE(filter.Matches(b, hit));
  EXPECT_THROW(filter.Matches(c, hit), EMaskError);
}

TEST(MatchFilter, NamesRejectedByTheMasksCostNoMetadata) {
  TFixture f;
  TSearchQuery q = Open();
  // Both records start with size 0, below the 1 K minimum, so a.h can pass only with the 4096
  // bytes that ReadMetadata puts in.
  q.Size = TSizeBound{TSizeBound::TKind::Min, 1};
  q.Attributes.ReadOnly = false;
  TMatchFilter filter(q, {"*.h"}, f.Utf8, f.Clock);
  ASSERT_TRUE(filter.MasksFirst());
  auto dir = std::make_shared<TCountingDirectory>();
  const TCountingDirectory& scan = *dir;
  TMatchHit hit;
  TSearchRec c = Rec("a.c"), h = Rec("a.h");
  c.SetDirectory(dir, true);
  h.SetDirectory(dir, true);
  EXPECT_FALSE(filter.Matches(c, hit));
  EXPECT_EQ(scan.Completions, 0);
  EXPECT_TRUE(filter.Matches(h, hit));
  EXPECT_EQ(scan.Completions, 1);
  EXPECT_EQ(hit.Size, 4096);

  // With a malformed mask the order is kept, so the size test reads metadata first.
  TMatchFilter exact(q, {"*.h", "["}, f.Utf8, f.Clock);
  TSearchRec c2 = Rec("a.c");
  c2.SetDirectory(dir, true);
  // 4096 bytes pass the size test, "*.h" misses a.c, then "[" raises; the second read shows that
  // the size was asked for before the masks.
  EXPECT_THROW(exact.Matches(c2, hit), EMaskError);
  EXPECT_EQ(scan.Completions, 2);
}

TEST(MatchFilter, NoExtension) {
  struct Case {
    const char* Name;
    int32_t Attr;
    bool Accepted;
  } cases[] = {
      {"Makefile", faArchive, true}, {"a.b", faArchive, false},       {"notes.", faArchive, false},
      {"bin", faDirectory, true},    {"lib.old", faDirectory, false},
  };
  TFixture f;
  TSearchQuery q = Open();
  q.NoExtension = true;
  // A period at the end counts as an extension, so "notes." is turned down, and folders follow the
  // same rule as files.
  for (const Case& c : cases) EXPECT_EQ(f.Accepts(q, Rec(c.Name, c.Attr)), c.Accepted) << c.Name;
  // Without the test names with periods pass.
  EXPECT_TRUE(f.Accepts(Open(), Rec("a.b")));
}

TEST(MatchFilter, TheDateTestReadsItsFieldAndTodayAnewForEveryEntry) {
  TFixture f;
  TSearchQuery q = Open();
  q.Date = TDateTest{TDateField::Modified, TDateLastDays{1}};
  // One filter serves both calls and must see f.Clock change: with a copy of the clock or a stored
  // date it would accept the second record too. The last one day means today alone.
  TMatchFilter filter(q, {"*"}, f.Utf8, f.Clock);
  TMatchHit hit;
  TSearchRec rec = Rec("f", faArchive, 0, LocalFileTime(2024, 3, 10));
  EXPECT_TRUE(filter.Matches(rec, hit));
  f.Clock.Set(EncodeDate(2024, 3, 11) + 0.0001);  // past midnight
  rec = Rec("f", faArchive, 0, LocalFileTime(2024, 3, 10));
  EXPECT_FALSE(filter.Matches(rec, hit));
}

TEST(MatchFilter, UnknownTimeInEachMode) {
  // Used as an index into modes[] below, so both must keep the same order; Off takes slot 0, which
  // is never read.
  enum Mode { Off, Range, Days, Months, Unknown };
  struct Case {
    Mode M;
    TDateField Field;
    bool ZeroTime;
    bool Accepted;
  } cases[] = {
      {Off, TDateField::Modified, true, true},      {Range, TDateField::Modified, true, false},
      {Days, TDateField::Modified, true, false},    {Months, TDateField::Modified, true, false},
      {Unknown, TDateField::Modified, true, true},  {Unknown, TDateField::Modified, false, false},
      {Unknown, TDateField::Created, true, true},   {Unknown, TDateField::Accessed, true, true},
      {Unknown, TDateField::Created, false, false}, {Range, TDateField::Accessed, false, true},
  };
  TFixture f;
  for (const Case& c : cases) {
    TSearchQuery q = Open();
    const TDateMode modes[] = {
        TDateUnknown{},
        TDateBetween{static_cast<int32_t>(EncodeDate(2024, 1, 1)), static_cast<int32_t>(EncodeDate(2024, 12, 31))},
        TDateLastDays{999}, TDateLastMonths{999}, TDateUnknown{}};
    if (c.M != Off) q.Date = TDateTest{c.Field, modes[c.M]};
    // Only the selected field is zero, so a wrong field choice shows.
    TSearchRec rec = Rec("f", faArchive, 0, LocalFileTime(2024, 3, 10));
    if (c.ZeroTime) {
      // Indexed by the number of the TDateField, so this order must follow that enum's.
      FILETIME* fields[] = {&rec.FindData.ftLastWriteTime, &rec.FindData.ftCreationTime,
                            &rec.FindData.ftLastAccessTime};
      *fields[static_cast<int>(c.Field)] = FILETIME{};
    }
    EXPECT_EQ(f.Accepts(q, rec), c.Accepted) << "mode " << c.M << " field " << static_cast<int>(c.Field);
  }
}

}  // namespace
}  // namespace trawler
