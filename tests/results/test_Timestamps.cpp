/*
 * Turns moments into stamps and checks that a stamp counts local seconds, with day zero at
 * 1899-12-30. Inputs start as UTC seconds or as local calendar fields, pass through
 * UnixTimeToFileTime and reach FileTimeToStamp, which can also hand back the zone offset in
 * seconds. Results are then compared as raw numbers, as day values or as display text. The
 * expected numbers hold only under the Tokyo time zone.
 */
#include "results/Timestamps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "platform/DateTime.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

using test::LocalTime;

FILETIME LocalFileTime(int year, int month, int day, int hour, int minute, int second = 0) {
  return UnixTimeToFileTime(LocalTime(year, month, day, hour, minute, second));
}

TEST(FileTimeToStamp, KeepsTheLocalTimeToTheSecondAndItsOffset) {
  // Tests run under TZ=Asia/Tokyo: 05:07:59 UTC is 14:07:59 local.
  int32_t offset = 0;
  const TStamp stamp = FileTimeToStamp(UnixTimeToFileTime(920610420 + 59), offset);
  // 36224 days of 1440 minutes, then 14 * 60 + 7 = 847 minutes, then 59 seconds.
  EXPECT_EQ(stamp, (int64_t{36224} * 1440 + 847) * 60 + 59);
  EXPECT_EQ(offset, 9 * 3600);
  EXPECT_EQ(StampDateValue(stamp), 36224);
  EXPECT_EQ(StampDisplayText(stamp), "1999/03/05 14:07");
}

TEST(FileTimeToStamp, ZeroIsTheUnknownTime) {
  EXPECT_EQ(FileTimeToStamp(FILETIME{}), kUnknownStamp);
  // The real day 1899-12-30 also has day value 0, so the day value alone cannot tell an unknown
  // time from that date.
  EXPECT_EQ(StampDateValue(kUnknownStamp), 0);
}

TEST(FileTimeToStamp, DayValueFloorsAcrossTheEpochDay) {
  struct Case {
    FILETIME Time;
    double Day;
  } cases[] = {
      {LocalFileTime(1899, 12, 30, 0, 0), 0},
      {LocalFileTime(1899, 12, 29, 23, 59), -1},
      {LocalFileTime(2024, 2, 29, 23, 59), 45351},
      {LocalFileTime(2024, 3, 1, 0, 0), 45352},
  };
  // One minute before day zero is a small negative fraction of a day: truncation would give 0,
  // flooring gives -1.
  for (const Case& c : cases) {
    EXPECT_EQ(StampDateValue(FileTimeToStamp(c.Time)), c.Day) << c.Day;
  }
}

// Across the zone's offset changes (Tokyo's local mean time until 1888,
// summer time 1948-1951) a stamp and its offset are localtime_r's.
TEST(FileTimeToStamp, IsLocaltimesFieldsAndOffsetAcrossOffsetChanges) {
  const int64_t ranges[][2] = {
      {LocalTime(1887, 12, 30), LocalTime(1888, 1, 2)}, {LocalTime(1948, 4, 30), LocalTime(1948, 5, 3)},
      {LocalTime(1948, 9, 10), LocalTime(1948, 9, 13)}, {LocalTime(1951, 9, 6), LocalTime(1951, 9, 10)},
      {LocalTime(2024, 3, 9), LocalTime(2024, 3, 11)},
  };
  int mismatches = 0;
  for (const auto& range : ranges) {
    // The step of 433 seconds shares no factor with 60, so the samples also vary in their seconds.
    for (int64_t t = range[0]; t < range[1]; t += 7 * 60 + 13) {
      const time_t seconds = static_cast<time_t>(t);
      tm local{};
      ASSERT_NE(localtime_r(&seconds, &local), nullptr);
      const int64_t expected =
          (static_cast<int64_t>(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) * 1440 +
           local.tm_hour * 60 + local.tm_min) *
              60 +
          local.tm_sec;
      int32_t offset = 0;
      // The count goes up for each mismatch, but only the first four are printed.
      if ((FileTimeToStamp(UnixTimeToFileTime(t), offset) != expected || offset != local.tm_gmtoff) && ++mismatches < 5)
        ADD_FAILURE() << "at " << t;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FileTimeToStamp, ADateAfterTheYear5983IsItself) {
  // 2e11 seconds after 1970: in the year 8307.
  const TStamp stamp = FileTimeToStamp(UnixTimeToFileTime(200000000000));
  // A signed 32-bit count of minutes from 1899 would run out after about 4083 years, well before
  // this date.
  EXPECT_EQ(StampDisplayText(stamp).substr(0, 5), "8307/");
  EXPECT_EQ(StampDateValue(stamp), std::floor(StampDateValue(stamp)));
  EXPECT_GT(stamp, int64_t{INT32_MAX});
  // The latest FILETIME there is (the saturated one) is a date, not the unknown time.
  EXPECT_NE(FileTimeToStamp(FILETIME::FromValue(INT64_MAX)), kUnknownStamp);
}

}  // namespace
}  // namespace trawler
