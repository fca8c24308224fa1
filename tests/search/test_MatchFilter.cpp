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
TSearchSettings Open() {
  TSearchSettings s;
  s.AttrDirectory = true;
  return s;
}

struct TFixture {
  TFixedClock Clock{EncodeDate(2024, 3, 10) + 0.5};
  CodePage Utf8;

  bool Accepts(const TSearchSettings& settings, TSearchRec rec, std::vector<std::string> masks = {"*"},
               TMatchHit* hitOut = nullptr) {
    TMatchFilter filter(settings, std::move(masks), Utf8, Clock);
    TMatchHit hit;
    const bool result = filter.Matches(rec, hit);
    if (hitOut) *hitOut = hit;
    return result;
  }
};

TEST(MatchFilter, DotNamesAreNeverHits) {
  TFixture f;
  TSearchSettings s = Open();
  s.NegativeFilter = true;
  for (const char* name : {".profile", ".", "..", ".git"}) {
    EXPECT_FALSE(f.Accepts(s, Rec(name), {""})) << name;
    EXPECT_FALSE(f.Accepts(Open(), Rec(name, faDirectory))) << name;
  }
}

TEST(MatchFilter, SizeBoundsInKilobytesIncludeTheValue) {
  struct Case {
    int Type;
    int V;
    int64_t Size;
    bool Accepted;
  } cases[] = {
      {0, 1, 1024, true},   {0, 1, 1023, false}, {0, 1, 0, false},
      {1, 1, 1024, true},   {1, 1, 1025, false}, {1, 1, 0, true},  {0, 2, 2048, true}, {0, 2, 2047, false},
      {2, 999, 0, true},    // another item index: no size test
      // 64-bit sizes: 5 GiB is 5,242,880 K, never wrapped to a small value.
      {1, 4194304, int64_t{5} << 30, false}, {0, 5242880, int64_t{5} << 30, true},
  };
  TFixture f;
  for (const Case& c : cases) {
    TSearchSettings s = Open();
    s.UseSizeFilter = true;
    s.SizeFilterType = c.Type;
    s.SizeFilter = c.V;
    TMatchHit hit;
    EXPECT_EQ(f.Accepts(s, Rec("f.bin", faArchive, c.Size), {"*"}, &hit), c.Accepted)
        << "type " << c.Type << " V " << c.V << " size " << c.Size;
    if (c.Accepted) {
      EXPECT_EQ(hit.Size, c.Size);
    }
  }
}

TEST(MatchFilter, DirectoriesSkipSizeAndAttributes) {
  TFixture f;
  TSearchSettings s = Open();
  s.UseSizeFilter = true;
  s.SizeFilter = 999;
  s.AttrSystem = s.AttrHidden = s.AttrReadOnly = s.AttrArchive = s.AttrAnyFile = false;
  TMatchHit hit;
  ASSERT_TRUE(f.Accepts(s, Rec("sub", faDirectory | faReadOnly | faArchive, 4096), {"*"}, &hit));
  EXPECT_TRUE(hit.IsDirectory);
  EXPECT_EQ(hit.Size, 0);
  EXPECT_EQ(hit.Letters, 0);
  // Every file is rejected by the empty attribute classes.
  EXPECT_FALSE(f.Accepts(s, Rec("f", faArchive, 1 << 20)));
  EXPECT_FALSE(f.Accepts(s, Rec("f", faNormal, 1 << 20)));

  s.AttrDirectory = false;
  EXPECT_FALSE(f.Accepts(s, Rec("sub", faDirectory)));
}

TEST(MatchFilter, AttributeClassesAndLetters) {
  enum : int { S = 1, H = 2, R = 4, A = 8, N = 16 };  // checked boxes
  struct Case {
    int32_t Attr;
    int Checked;
    bool Accepted;
    uint8_t Letters;
  } cases[] = {
      {faHidden | faSysFile, S, true, letterS | letterH},
      {faHidden | faSysFile, R | A | N, false, letterS | letterH},
      {faReadOnly | faHidden | faSysFile | faArchive, A, true, letterS | letterH | letterR | letterA},
      {faArchive, S | H | R | N, false, letterA},
      {faNormal, N, true, 0},
      {faNormal, S | H | R | A, false, 0},
      {2048, N, true, 0},          // compressed: the no-attribute class
      {256 | 2048, S | H | R | A, false, 0},
      {0, N, true, 0},
  };
  TFixture f;
  for (const Case& c : cases) {
    TSearchSettings s = Open();
    s.AttrSystem = c.Checked & S;
    s.AttrHidden = c.Checked & H;
    s.AttrReadOnly = c.Checked & R;
    s.AttrArchive = c.Checked & A;
    s.AttrAnyFile = c.Checked & N;
    TMatchHit hit;
    EXPECT_EQ(f.Accepts(s, Rec("f.txt", c.Attr), {"*"}, &hit), c.Accepted) << c.Attr << " " << c.Checked;
    if (c.Accepted) {
      EXPECT_EQ(hit.Letters, c.Letters) << c.Attr;
    }
  }
  // The letters reach the row with every class checked, too.
  TMatchHit hit;
  ASSERT_TRUE(f.Accepts(Open(), Rec("f", faReadOnly | faArchive), {"*"}, &hit));
  EXPECT_EQ(hit.Letters, letterR | letterA);
}

TEST(MatchFilter, MasksInListOrderWithInversion) {
  struct Case {
    std::vector<std::string> Masks;
    bool Negative;
    const char* Name;
    bool Accepted;
  } cases[] = {
      {{""}, false, "a.txt", false},
      {{""}, true, "a.txt", true},
      {{"*.TXT"}, false, "readme.txt", true},
      {{"*.txt"}, true, "readme.txt", false},
      {{"*.txt"}, true, "readme.doc", true},
      {{"*.c", "*.h"}, false, "x.h", true},
      {{"*.c", "*.h"}, false, "x.cpp", false},
      {{"*.c", "**"}, false, "x", true},
      {{"*.c", "**"}, true, "x", false},
      // The first match ends the trying: the malformed mask is never parsed.
      {{"*.txt", "["}, false, "a.txt", true},
  };
  TFixture f;
  for (const Case& c : cases) {
    TSearchSettings s = Open();
    s.NegativeFilter = c.Negative;
    EXPECT_EQ(f.Accepts(s, Rec(c.Name), c.Masks), c.Accepted) << c.Name;
    EXPECT_EQ(f.Accepts(s, Rec(c.Name, faDirectory), c.Masks), c.Accepted) << c.Name << " as a folder";
  }
  EXPECT_THROW(f.Accepts(Open(), Rec("b.dat"), {"*.txt", "["}), EMaskError);
}

// An IDirScan that only counts how often an entry's metadata is read.
class TCountingScan : public IDirScan {
 public:
  bool Next(TSearchRec&) override { return false; }
  void Complete(TSearchRec& rec) override {
    ++Completions;
    rec.Size = 4096;
  }
  int Completions = 0;
};

TEST(MatchFilter, MalformedMaskRaisesAtTheEntryThatFirstReachesIt) {
  // The size test comes before the masks: an empty b.dat is rejected by it and
  // never reaches the malformed mask; the 2 KiB c.dat does.
  TFixture f;
  TSearchSettings s = Open();
  s.UseSizeFilter = true;
  s.SizeFilter = 1;
  TMatchFilter filter(s, {"*.txt", "[a"}, f.Utf8, f.Clock);
  EXPECT_FALSE(filter.MasksFirst());
  TMatchHit hit;
  TSearchRec a = Rec("a.txt", faArchive, 2048), b = Rec("b.dat", faArchive, 0), c = Rec("c.dat", faArchive, 2048);
  EXPECT_TRUE(filter.Matches(a, hit));
  EXPECT_FALSE(filter.Matches(b, hit));
  EXPECT_THROW(filter.Matches(c, hit), EMaskError);
}

TEST(MatchFilter, NamesRejectedByTheMasksCostNoMetadata) {
  TFixture f;
  TSearchSettings s = Open();
  s.UseSizeFilter = true;
  s.SizeFilter = 1;
  s.AttrReadOnly = false;
  TMatchFilter filter(s, {"*.h"}, f.Utf8, f.Clock);
  ASSERT_TRUE(filter.MasksFirst());
  TCountingScan scan;
  TMatchHit hit;
  TSearchRec c = Rec("a.c"), h = Rec("a.h");
  c.SetPending(&scan);
  h.SetPending(&scan);
  EXPECT_FALSE(filter.Matches(c, hit));
  EXPECT_EQ(scan.Completions, 0);
  EXPECT_TRUE(filter.Matches(h, hit));
  EXPECT_EQ(scan.Completions, 1);
  EXPECT_EQ(hit.Size, 4096);

  // With a malformed mask the order is kept, so the size test reads metadata first.
  TMatchFilter exact(s, {"*.h", "["}, f.Utf8, f.Clock);
  TSearchRec c2 = Rec("a.c");
  c2.SetPending(&scan);
  EXPECT_THROW(exact.Matches(c2, hit), EMaskError);
  EXPECT_EQ(scan.Completions, 2);
}

TEST(MatchFilter, NoExtension) {
  struct Case {
    const char* Name;
    int32_t Attr;
    bool Accepted;
  } cases[] = {
      {"Makefile", faArchive, true}, {"a.b", faArchive, false}, {"notes.", faArchive, false},
      {"bin", faDirectory, true},    {"lib.old", faDirectory, false},
  };
  TFixture f;
  TSearchSettings s = Open();
  s.NoExtention = true;
  for (const Case& c : cases) EXPECT_EQ(f.Accepts(s, Rec(c.Name, c.Attr)), c.Accepted) << c.Name;
  // Without the box names with periods pass.
  EXPECT_TRUE(f.Accepts(Open(), Rec("a.b")));
}

TSearchSettings DateSettings() {
  TSearchSettings s = Open();
  s.UseDateFilter = true;
  s.DateToDate = s.Date = s.Month = s.CountNoDate = false;
  return s;
}

TEST(MatchFilter, RangeModeTakesBothEndDaysInEitherOrder) {
  // The pickers carry a time of day inside their day.
  const TDateTime earlier = EncodeDate(2024, 3, 5) + 0.48152106481575174;
  const TDateTime later = EncodeDate(2024, 3, 10) + 0.48152106481575174;
  struct Case {
    int Day;
    bool Accepted;
  } cases[] = {{4, false}, {5, true}, {7, true}, {10, true}, {11, false}};
  TFixture f;
  for (bool swapped : {false, true}) {
    TSearchSettings s = DateSettings();
    s.DateToDate = true;
    s.Date1 = swapped ? later : earlier;
    s.Date2 = swapped ? earlier : later;
    for (const Case& c : cases) {
      for (int hour : {0, 23}) {
        EXPECT_EQ(f.Accepts(s, Rec("f", faArchive, 0, LocalFileTime(2024, 3, c.Day, hour, 59))), c.Accepted)
            << "day " << c.Day << " hour " << hour << (swapped ? " swapped" : "");
      }
    }
  }
}

TEST(MatchFilter, DayAndMonthModesCountBackFromToday) {
  struct Case {
    TDateTime Today;
    bool MonthMode;
    int N;
    FILETIME Time;
    bool Accepted;
  } cases[] = {
      {EncodeDate(2024, 3, 10), false, 1, LocalFileTime(2024, 3, 10, 0, 0), true},
      {EncodeDate(2024, 3, 10), false, 1, LocalFileTime(2024, 3, 9, 23, 59), false},
      {EncodeDate(2024, 3, 10), false, 1, LocalFileTime(2024, 3, 12), true},  // after today
      {EncodeDate(2024, 3, 10), false, 3, LocalFileTime(2024, 3, 8), true},
      {EncodeDate(2024, 3, 10), false, 3, LocalFileTime(2024, 3, 7), false},
      {EncodeDate(2023, 3, 31), true, 1, LocalFileTime(2023, 2, 28, 0, 0), true},
      {EncodeDate(2023, 3, 31), true, 1, LocalFileTime(2023, 2, 27, 23, 59), false},
      {EncodeDate(2024, 3, 31), true, 1, LocalFileTime(2024, 2, 29), true},
      {EncodeDate(2024, 3, 31), true, 1, LocalFileTime(2024, 2, 28), false},
      {EncodeDate(2024, 3, 15), true, 12, LocalFileTime(2023, 3, 15), true},
      {EncodeDate(2024, 3, 15), true, 12, LocalFileTime(2023, 3, 14), false},
  };
  for (const Case& c : cases) {
    TFixture f;
    f.Clock.Set(c.Today + 0.75);
    TSearchSettings s = DateSettings();
    (c.MonthMode ? s.Month : s.Date) = true;
    (c.MonthMode ? s.MonthCount : s.DateCount) = c.N;
    TWDATETIME stamp;
    FileTimeToTWDateTime(c.Time, stamp);
    EXPECT_EQ(f.Accepts(s, Rec("f", faArchive, 0, c.Time)), c.Accepted)
        << (c.MonthMode ? "months " : "days ") << c.N << " " << stamp.DisplayText;
  }
}

TEST(MatchFilter, TodayIsTakenAnewForEveryEntry) {
  TFixture f;
  TSearchSettings s = DateSettings();
  s.Date = true;
  TMatchFilter filter(s, {"*"}, f.Utf8, f.Clock);
  TMatchHit hit;
  TSearchRec rec = Rec("f", faArchive, 0, LocalFileTime(2024, 3, 10));
  EXPECT_TRUE(filter.Matches(rec, hit));
  f.Clock.Set(EncodeDate(2024, 3, 11) + 0.0001);  // past midnight
  rec = Rec("f", faArchive, 0, LocalFileTime(2024, 3, 10));
  EXPECT_FALSE(filter.Matches(rec, hit));
}

TEST(MatchFilter, UnknownTimeInEachMode) {
  enum Mode { Off, Range, Days, Months, Unknown, NoneChecked };
  struct Case {
    Mode M;
    int Field;
    bool ZeroTime;
    bool Accepted;
  } cases[] = {
      {Off, 0, true, true},       {Range, 0, true, false}, {Days, 0, true, false},
      {Months, 0, true, false},   {Unknown, 0, true, true}, {Unknown, 0, false, false},
      {NoneChecked, 0, true, true},
      {Unknown, 1, true, true},   {Unknown, 2, true, true},
      {Unknown, 3, false, true},  // another field index reads as day 0
  };
  TFixture f;
  for (const Case& c : cases) {
    TSearchSettings s = DateSettings();
    s.UseDateFilter = c.M != Off;
    s.DateFilterType = c.Field;
    s.DateToDate = c.M == Range;
    s.Date = c.M == Days;
    s.Month = c.M == Months;
    s.CountNoDate = c.M == Unknown;
    s.Date1 = EncodeDate(2024, 1, 1) + 0.5;
    s.Date2 = EncodeDate(2024, 12, 31) + 0.5;
    s.DateCount = s.MonthCount = 999;
    // Only the selected field is zero, so a wrong field choice shows.
    TSearchRec rec = Rec("f", faArchive, 0, LocalFileTime(2024, 3, 10));
    if (c.ZeroTime) {
      FILETIME* fields[] = {&rec.FindData.ftLastWriteTime, &rec.FindData.ftCreationTime,
                            &rec.FindData.ftLastAccessTime};
      *fields[c.Field < 3 ? c.Field : 0] = FILETIME{};
    }
    EXPECT_EQ(f.Accepts(s, rec), c.Accepted) << "mode " << c.M << " field " << c.Field;
  }
}

TEST(MatchFilter, FirstCheckedModeDecides) {
  TFixture f;
  TSearchSettings s = DateSettings();
  s.Date = true;  // last 1 day: 2024-03-10 passes
  s.CountNoDate = true;
  EXPECT_TRUE(f.Accepts(s, Rec("f", faArchive, 0, LocalFileTime(2024, 3, 10))));
  s.DateToDate = true;  // now the range decides
  s.Date1 = s.Date2 = EncodeDate(2020, 1, 1) + 0.5;
  EXPECT_FALSE(f.Accepts(s, Rec("f", faArchive, 0, LocalFileTime(2024, 3, 10))));
}

}  // namespace
}  // namespace trawler
