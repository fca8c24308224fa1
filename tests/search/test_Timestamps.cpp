/*
 * Checks how a FILETIME becomes a local date and time, both as the TWDATETIME fields with their
 * display text and as a compact stamp counted in whole minutes. The two forms must agree on the
 * day, including for the unknown time and for days before day 0, 1899-12-30. Local fields depend
 * on the process time zone, which is therefore fixed before any test runs.
 */
#include "search/Timestamps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/DateTime.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

// The expected local times are Tokyo's, whatever the runner's zone.
const bool kTokyoTime = [] {
  // The final 1 overwrites a TZ already set, and tzset makes the C library take up the new value.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  return true;
}();

using test::LocalTime;

FILETIME LocalFileTime(int year, int month, int day, int hour, int minute, int second = 0) {
  return UnixTimeToFileTime(LocalTime(year, month, day, hour, minute, second));
}

TEST(FileTimeToTWDateTime, TakesTheLocalFieldsAndDropsSeconds) {
  // Tests run under TZ=Asia/Tokyo: 05:07:00 UTC is 14:07 local.
  TWDATETIME stamp;
  FileTimeToTWDateTime(UnixTimeToFileTime(920610420 + 59), stamp);
  EXPECT_EQ(stamp.DateValue, 36224);
  EXPECT_DOUBLE_EQ(stamp.TimeValue, 847.0 / 1440);
  EXPECT_EQ(stamp.DisplayText, "1999/03/05 14:07");
  // A stamp is days times 1440 plus the minute of the day: 14:07 is 14 * 60 + 7 = 847, and the
  // extra 59 seconds do not round it up.
  EXPECT_EQ(FileTimeToStamp(UnixTimeToFileTime(920610420 + 59)), 36224 * 1440 + 847);
}

TEST(FileTimeToTWDateTime, ZeroIsTheUnknownTime) {
  // Filled with other values first, so that a field left unwritten would show.
  TWDATETIME stamp{5, 0.5, "x"};
  FileTimeToTWDateTime(FILETIME{}, stamp);
  EXPECT_EQ(stamp.DateValue, 0);
  EXPECT_EQ(stamp.TimeValue, 0);
  EXPECT_EQ(stamp.DisplayText, "<不明>          ");
  EXPECT_EQ(FileTimeToStamp(FILETIME{}), kUnknownStamp);
  EXPECT_EQ(StampDateValue(kUnknownStamp), 0);

  // In CP932 the placeholder is exactly as many bytes as a formatted time.
  FileTimeToTWDateTime(FILETIME{}, stamp, CodePage(CodePage::Kind::Cp932));
  EXPECT_EQ(stamp.DisplayText, "<\x95\x73\x96\xBE>          ");
  EXPECT_EQ(stamp.DisplayText.size(), 16u);
}

// One minute before day 0 is minute -1. Dividing by 1440 with truncation would give day 0, so the
// day must be floored to -1.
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
  for (const Case& c : cases) {
    EXPECT_EQ(StampDateValue(FileTimeToStamp(c.Time)), c.Day) << c.Day;
    TWDATETIME stamp;
    FileTimeToTWDateTime(c.Time, stamp);
    EXPECT_EQ(stamp.DateValue, c.Day);
  }
}

}  // namespace
}  // namespace trawler
