// Each small test of the match filter on its own, by a table that holds the
// inputs that must fail beside those that pass.
#include "search/MatchTests.h"

#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "platform/FindFile.h"
#include "search/MaskMatch.h"
#include "support/FixedClock.h"

namespace trawler {
namespace {

using test::TFixedClock;

// Seconds from day 0 of EncodeDate: whole days in minutes, plus the time of day, times 60.
// Midnight on day 2 is (2 * 1440 + 0) * 60 = 172800. The cast comes before the multiplication, so
// the arithmetic is done in TStamp.
TStamp StampOf(int year, int month, int day, int hour = 12, int minute = 0) {
  return (static_cast<TStamp>(EncodeDate(year, month, day)) * 1440 + hour * 60 + minute) * 60;
}

TEST(SizeTest, BoundsInKilobytesIncludeTheValue) {
  using K = TSizeBound::TKind;
  struct Case {
    K Kind;
    int64_t Kilobytes;
    int64_t Size;
    bool Passes;
  } cases[] = {
      {K::Min, 1, 1024, true},
      {K::Min, 1, 1023, false},
      {K::Min, 1, 0, false},
      {K::Max, 1, 1024, true},
      {K::Max, 1, 1025, false},
      {K::Max, 1, 0, true},
      {K::Min, 2, 2048, true},
      {K::Min, 2, 2047, false},
      // 64-bit sizes: 5 GiB is 5,242,880 K, never wrapped to a small value.
      {K::Max, 4194304, int64_t{5} << 30, false},
      {K::Min, 5242880, int64_t{5} << 30, true},
      {K::Max, 2147483647, int64_t{2147483647} * 1024, true},
      {K::Max, 2147483647, int64_t{2147483647} * 1024 + 1, false},
  };
  // Sizes are held against the bound in bytes, without rounding: 1025 bytes fail a maximum of 1 K,
  // though 1025 / 1024 gives 1. The 5 GiB row would pass its 4 GiB maximum if the size were cut to
  // 32 bits, as that leaves 1 GiB.
  for (const Case& c : cases) {
    const TSizeTest test(TSizeBound{c.Kind, c.Kilobytes});
    EXPECT_TRUE(test.Active());
    EXPECT_EQ(test.Matches(c.Size), c.Passes) << c.Kilobytes << " K, " << c.Size << " bytes";
  }
  const TSizeTest none(std::nullopt);
  EXPECT_FALSE(none.Active());
  EXPECT_TRUE(none.Matches(int64_t{1} << 40));
}

TEST(AttributeTest, ClassesAndLetters) {
  // Bits of this table alone: they choose the accepted classes and are not the letter values that
  // the test returns.
  enum : int { S = 1, H = 2, R = 4, A = 8, N = 16 };  // accepted classes
  struct Case {
    int32_t Attr;
    int Accepted;
    bool Passes;
    uint8_t Letters;
  } cases[] = {
      {faHidden | faSysFile, S, true, letterS | letterH},
      {faHidden | faSysFile, R | A | N, false, letterS | letterH},
      {faReadOnly | faHidden | faSysFile | faArchive, A, true, letterS | letterH | letterR | letterA},
      {faArchive, S | H | R | N, false, letterA},
      {faNormal, N, true, 0},
      {faNormal, S | H | R | A, false, 0},
      {2048, N, true, 0},  // compressed: the no-attribute class
      {256 | 2048, S | H | R | A, false, 0},
      {0, N, true, 0},
      {faArchive, 0, false, letterA},
      {faNormal, 0, false, 0},
      {faReadOnly | faArchive, S | H | R | A | N, true, letterR | letterA},
  };
  for (const Case& c : cases) {
    const TAttributeTest test(TAttrClasses{(c.Accepted & S) != 0, (c.Accepted & H) != 0, (c.Accepted & R) != 0,
                                           (c.Accepted & A) != 0, (c.Accepted & N) != 0});
    // Set to the wrong answer first, so the check below fails if Letters leaves it unwritten. The
    // letters are returned either way: a hidden system file gives S and H even when just R, A and
    // N are accepted and it fails.
    bool passes = !c.Passes;
    EXPECT_EQ(test.Letters(c.Attr, passes), c.Letters) << c.Attr << " " << c.Accepted;
    EXPECT_EQ(passes, c.Passes) << c.Attr << " " << c.Accepted;
    // With all five classes accepted, 31 in these bits, there is nothing left to reject.
    EXPECT_EQ(test.CanReject(), c.Accepted != (S | H | R | A | N));
  }
}

TEST(NameMaskTest, MasksInListOrderWithInversion) {
  struct Case {
    std::vector<std::string> Masks;
    bool Invert;
    const char* Name;
    bool Passes;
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
      {{"*.txt", "["}, true, "a.txt", false},
  };
  for (const Case& c : cases) {
    // Inversion turns the verdict on the whole list, not on each mask. "x" misses "*.c" but meets
    // "**", so inverted it fails; turning each mask round by itself would have let it in by the
    // first.
    const TNameMaskTest test(c.Masks, c.Invert, CodePage());
    EXPECT_EQ(test.Matches(c.Name), c.Passes) << c.Name;
  }
}

TEST(NameMaskTest, AMalformedMaskRaisesOnEveryNameThatReachesIt) {
  struct Case {
    std::vector<std::string> Masks;
    bool WellFormed;
  } cases[] = {
      {{"*"}, true},       {{""}, true}, {{"*.h", "a?c"}, true}, {{"["}, false}, {{"*.txt", "[a"}, false},
      {{"*", "["}, false},
  };
  for (const Case& c : cases) {
    const TNameMaskTest test(c.Masks, false, CodePage());
    // WellFormed judges the whole list before a name is tried, so {"*", "["} is false although no
    // name gets past the "*".
    EXPECT_EQ(test.WellFormed(), c.WellFormed) << c.Masks.back();
    if (c.WellFormed) continue;
    // Even "*" before a malformed mask does not short-cut the list.
    if (c.Masks.front() != "*") {
      EXPECT_THROW(test.Matches("b.dat"), EMaskError) << c.Masks.back();
    } else {
      EXPECT_TRUE(test.Matches("b.dat"));
    }
  }
}

TEST(NoExtension, ADotAnywhereOutsideAMultiByteCharacter) {
  struct Case {
    const char* Name;
    bool Utf8;
    bool HasOne;
  } cases[] = {
      {"Makefile", true, false},
      {"a.b", true, true},
      {"notes.", true, true},
      {"lib.old", true, true},
      {"\xe6\x97\xa5.txt", true, true},
      // CP932: 0x82 0x2E is one character whose trail byte is not a dot.
      {"\x82\x2e", false, false},
      {"\x82\x2e.c", false, true},
      {"a.b", false, true},
      {"ab", false, false},
  };
  for (const Case& c : cases) {
    const CodePage codePage = c.Utf8 ? CodePage() : CodePage(CodePage::Kind::Cp932);
    // A dot counts only as a character of its own. In the bytes 82 2E 2E 63 the first 2E belongs
    // to the character begun by 82, and the second is the dot that makes the answer true.
    EXPECT_EQ(HasExtension(c.Name, codePage), c.HasOne) << c.Name;
  }
}

TEST(DateRangeTest, BetweenTakesBothEndDaysInEitherOrder) {
  const int32_t earlier = static_cast<int32_t>(EncodeDate(2024, 3, 5));
  const int32_t later = static_cast<int32_t>(EncodeDate(2024, 3, 10));
  struct Case {
    int Day;
    bool Passes;
  } cases[] = {{4, false}, {5, true}, {7, true}, {10, true}, {11, false}};
  TFixedClock clock(EncodeDate(2024, 3, 10) + 0.5);
  for (bool swapped : {false, true}) {
    const TDateRangeTest test(
        TDateTest{TDateField::Modified, TDateBetween{swapped ? later : earlier, swapped ? earlier : later}}, clock);
    for (const Case& c : cases) {
      for (int hour : {0, 23}) {
        // The times are 00:59 and 23:59, so the later end day must count to its end and not just
        // to its first moment.
        EXPECT_EQ(test.Matches(StampOf(2024, 3, c.Day, hour, 59)), c.Passes)
            << "day " << c.Day << " hour " << hour << (swapped ? " swapped" : "");
      }
    }
    EXPECT_FALSE(test.Matches(kUnknownStamp));
  }
}

TEST(DateRangeTest, DaysAndMonthsCountBackFromToday) {
  struct Case {
    TDateTime Today;
    bool Months;
    int N;
    TStamp Stamp;
    bool Passes;
  } cases[] = {
      {EncodeDate(2024, 3, 10), false, 1, StampOf(2024, 3, 10, 0, 0), true},
      {EncodeDate(2024, 3, 10), false, 1, StampOf(2024, 3, 9, 23, 59), false},
      {EncodeDate(2024, 3, 10), false, 1, StampOf(2024, 3, 12), true},  // after today
      {EncodeDate(2024, 3, 10), false, 3, StampOf(2024, 3, 8), true},
      {EncodeDate(2024, 3, 10), false, 3, StampOf(2024, 3, 7), false},
      {EncodeDate(2024, 3, 10), false, 999, kUnknownStamp, false},
      {EncodeDate(2023, 3, 31), true, 1, StampOf(2023, 2, 28, 0, 0), true},
      {EncodeDate(2023, 3, 31), true, 1, StampOf(2023, 2, 27, 23, 59), false},
      {EncodeDate(2024, 3, 31), true, 1, StampOf(2024, 2, 29), true},
      {EncodeDate(2024, 3, 31), true, 1, StampOf(2024, 2, 28), false},
      {EncodeDate(2024, 3, 15), true, 12, StampOf(2023, 3, 15), true},
      {EncodeDate(2024, 3, 15), true, 12, StampOf(2023, 3, 14), false},
      {EncodeDate(2024, 3, 15), true, 999, kUnknownStamp, false},
  };
  // Days include today: three days on 10 March begin on 8 March. Months step back by the calendar
  // and keep the day of the month, cut to the month's length: one month before 31 March is 28
  // February in 2023 and 29 February in 2024. There is no upper end, so 12 March passes on 10
  // March.
  for (const Case& c : cases) {
    // The clock stands at 18:00, which must not matter: a stamp at 00:00 of the first day still
    // passes.
    TFixedClock clock(c.Today + 0.75);
    const TDateMode mode = c.Months ? TDateMode(TDateLastMonths{c.N}) : TDateMode(TDateLastDays{c.N});
    const TDateRangeTest test(TDateTest{TDateField::Modified, mode}, clock);
    EXPECT_EQ(test.Matches(c.Stamp), c.Passes) << (c.Months ? "months " : "days ") << c.N << " " << c.Stamp;
  }
}

TEST(DateRangeTest, TodayIsAskedOnEveryCall) {
  TFixedClock clock(EncodeDate(2024, 3, 10) + 0.5);
  // The test keeps hold of this clock and not of a copy, so the clock must outlive it, and the Set
  // below reaches it.
  const TDateRangeTest test(TDateTest{TDateField::Modified, TDateLastDays{1}}, clock);
  EXPECT_TRUE(test.Matches(StampOf(2024, 3, 10)));
  clock.Set(EncodeDate(2024, 3, 11) + 0.0001);  // past midnight
  EXPECT_FALSE(test.Matches(StampOf(2024, 3, 10)));
}

TEST(DateRangeTest, UnknownTakesOnlyTheUnknownTime) {
  TFixedClock clock(EncodeDate(2024, 3, 10) + 0.5);
  const TDateRangeTest test(TDateTest{TDateField::Modified, TDateUnknown{}}, clock);
  EXPECT_TRUE(test.Matches(kUnknownStamp));
  // Day 0 itself reads as unknown; its neighbours do not.
  EXPECT_TRUE(test.Matches(0));
  // Unknown covers more than the value 0: 1439 seconds is still in day 0, while -1 falls in the
  // day before and kStampSecondsPerDay is the first second of day 1.
  EXPECT_TRUE(test.Matches(1439));
  EXPECT_FALSE(test.Matches(-1));
  EXPECT_FALSE(test.Matches(kStampSecondsPerDay));
  EXPECT_FALSE(test.Matches(StampOf(2024, 3, 10)));
}

}  // namespace
}  // namespace trawler
