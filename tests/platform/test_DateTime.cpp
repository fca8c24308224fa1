/*
 * Checks the conversions between calendar dates, day-count values, Unix seconds, FILETIME ticks
 * and formatted text. Most tests walk a table of inputs and expected results; the pairs that
 * convert both ways are also run backwards. The fixture fixes the time zone first, since the
 * local-time results depend on it. The last test compares a fixed clock and the real one on how
 * the date is cut out of the current moment.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>
#include <time.h>

#include <QLocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "support/FixedClock.h"

namespace trawler {
namespace {

// Local times are those of Tokyo (UTC+9, no daylight saving), whatever the
// environment that started the test says.
class DateTimeTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. tzset makes the C library take up the new TZ
  // value.
  static void SetUpTestSuite() {
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
  }
};

// Day 0 is 1899-12-30 and whole numbers count days from there, so 1900-01-01 is 2 and 1899-12-29
// is -1. Whole days are exact in a double, which is why EXPECT_EQ will do.
TEST_F(DateTimeTest, EncodeAndDecodeDates) {
  struct TCase {
    int Year, Month, Day;
    double Value;
  } cases[] = {
      {1899, 12, 30, 0},    {1899, 12, 31, 1},   {1900, 1, 1, 2},     {1899, 12, 29, -1},      {1999, 3, 5, 36224},
      {2000, 2, 29, 36585}, {2000, 3, 1, 36586}, {1970, 1, 1, 25569}, {9999, 12, 31, 2958465}, {1601, 1, 1, -109205},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Year) + "-" + std::to_string(c.Month) + "-" + std::to_string(c.Day));
    EXPECT_EQ(EncodeDate(c.Year, c.Month, c.Day), c.Value);
    int y, m, d;
    DecodeDate(c.Value + 0.75, y, m, d);
    // Below day 0 the time is subtracted: 18:00 on day -1 is -1.75. The call above would have
    // passed -0.25, which belongs to day 0, so its result is overwritten here.
    if (c.Value < 0) DecodeDate(c.Value - 0.75, y, m, d);  // the fraction is the time on both sides of day 0
    EXPECT_EQ(y, c.Year);
    EXPECT_EQ(m, c.Month);
    EXPECT_EQ(d, c.Day);
  }
}

TEST_F(DateTimeTest, EncodeTime) {
  EXPECT_DOUBLE_EQ(EncodeTime(14, 7), (14 * 60 + 7) / 1440.0);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0), 0.5);
  EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), 86399999 / 86400000.0);
}

TEST_F(DateTimeTest, IncMonthClampsTheDay) {
  const double tea = EncodeTime(15, 30);
  struct TCase {
    int Year, Month, Day, Months;
    int ToYear, ToMonth, ToDay;
  } cases[] = {
      {1999, 3, 31, -1, 1999, 2, 28},   {2000, 3, 31, -1, 2000, 2, 29},   {1900, 3, 31, -1, 1900, 2, 28},
      {2023, 1, 31, 1, 2023, 2, 28},    {2023, 5, 31, 1, 2023, 6, 30},    {2023, 1, 15, -1, 2022, 12, 15},
      {2023, 1, 15, -13, 2021, 12, 15}, {2023, 11, 30, 3, 2024, 2, 29},   {2023, 6, 10, 0, 2023, 6, 10},
      {2023, 6, 10, -24, 2021, 6, 10},  {2023, 12, 31, 12, 2024, 12, 31},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Year) + "-" + std::to_string(c.Month) + "-" + std::to_string(c.Day) + " " +
                 std::to_string(c.Months));
    // The time of day has to survive the shift while the day is cut to the length of the new
    // month: 2023-01-31 15:30 plus one month is 2023-02-28 15:30.
    const double result = IncMonth(EncodeDate(c.Year, c.Month, c.Day) + tea, c.Months);
    EXPECT_DOUBLE_EQ(result, EncodeDate(c.ToYear, c.ToMonth, c.ToDay) + tea);
  }
}

// Ticks are 100 ns long and count from 1601, which is 11644473600 seconds before 1970. 123456789
// ns therefore become 1234567 ticks, and the last 89 ns are dropped.
TEST_F(DateTimeTest, UnixTimeAndFileTimeBothWays) {
  struct TCase {
    int64_t Seconds;
    uint32_t Nanoseconds;
    uint64_t Ticks;
  } cases[] = {
      {0, 0, 11644473600ULL * 10000000ULL},
      {-11644473600LL, 0, 0},          // 1601-01-01 itself
      {-11644473601LL, 999999999, 0},  // before 1601: unknown
      {1700000000, 123456789, (1700000000ULL + 11644473600ULL) * 10000000ULL + 1234567},
      {INT64_MAX / 2, 0, uint64_t{INT64_MAX}},  // far too late: the latest time, not a wrap
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(UnixTimeToFileTime(c.Seconds, c.Nanoseconds).Value(), c.Ticks) << c.Seconds;
    // Zero ticks also stand for an unknown time, and the capped latest time has lost its seconds,
    // so neither row can be converted back.
    if (c.Ticks != 0 && c.Seconds < INT64_MAX / 4) {
      EXPECT_EQ(FileTimeToUnixSeconds(FILETIME::FromValue(c.Ticks)), c.Seconds);
    }
  }
}

TEST_F(DateTimeTest, FileTimeToLocalTime) {
  // 1999-03-05 14:07:09 in Tokyo is 05:07:09 UTC.
  const int64_t unixSeconds = 920610429;
  const FILETIME ft = UnixTimeToFileTime(unixSeconds, 500000000);
  EXPECT_EQ(ft.Value(), (uint64_t(unixSeconds) + 11644473600ULL) * 10000000ULL + 5000000ULL);

  TLocalTime t;
  ASSERT_TRUE(FileTimeToLocalTime(ft, t));
  EXPECT_EQ(t.Year, 1999);
  EXPECT_EQ(t.Month, 3);
  EXPECT_EQ(t.Day, 5);
  EXPECT_EQ(t.Hour, 14);
  EXPECT_EQ(t.Minute, 7);
  EXPECT_EQ(t.Second, 9);
  EXPECT_EQ(EncodeDate(t.Year, t.Month, t.Day), 36224);
  EXPECT_EQ(FormatDateYMD(t), "1999/03/05");
  EXPECT_EQ(FormatTimeHM(t), "14:07");

  // 23:30 UTC is already the next day in Tokyo.
  ASSERT_TRUE(FileTimeToLocalTime(UnixTimeToFileTime(86400 - 1800), t));
  EXPECT_EQ(FormatDateYMD(t), "1970/01/02");
  EXPECT_EQ(FormatTimeHM(t), "08:30");

  // Before 1970 still converts.
  ASSERT_TRUE(FileTimeToLocalTime(UnixTimeToFileTime(-86400), t));
  EXPECT_EQ(FormatDateYMD(t), "1969/12/31");

  EXPECT_FALSE(FileTimeToLocalTime(FILETIME{}, t));
  EXPECT_EQ(UnixTimeToFileTime(-11644473601LL).Value(), 0u);  // before 1601: unknown
}

TEST_F(DateTimeTest, FormatDatePicture) {
  // Only the date is filled in, so the weekday name expected below has to be worked out from
  // 2005-03-07.
  TLocalTime t;
  t.Year = 2005;
  t.Month = 3;
  t.Day = 7;
  struct TCase {
    const char* Picture;
    const char* Text;
  } cases[] = {
      {"yyyy/MM/dd", "2005/03/07"},
      {"yy/M/d", "05/3/7"},
      {"d.M.yyyy", "7.3.2005"},
      {"yyyy'年'M'月'd'日'", "2005年3月7日"},
      {"dd 'of' MM", "07 of 03"},
      {"'it''s' d", "it's 7"},
      {"''d''", "'7'"},
      {"yyyy-MM-dd", "2005-03-07"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Picture);
    EXPECT_EQ(FormatDatePicture(t, c.Picture), c.Text);
  }
  // Names follow the system locale.
  const QLocale locale = QLocale::system();
  EXPECT_EQ(FormatDatePicture(t, "d MMM yyyy"),
            "7 " + locale.monthName(3, QLocale::ShortFormat).toStdString() + " 2005");
  EXPECT_EQ(FormatDatePicture(t, "dddd"), locale.dayName(1, QLocale::LongFormat).toStdString());  // a Monday
}

TEST_F(DateTimeTest, TodayIsTheDateOfNow) {
  // One millisecond before midnight: a Today that rounded instead of cutting off the time would
  // give March 1.
  const test::TFixedClock clock(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999));
  EXPECT_EQ(clock.Today(), EncodeDate(2024, 2, 29));

  // Today is read before Now, so Now cannot be the smaller one unless the clock is set back. If
  // midnight falls between the two calls the difference passes 1.0 slightly; 1e-6 of a day allows
  // about 0.09 seconds for that.
  const TDateTime today = SystemClock().Today();
  const TDateTime now = SystemClock().Now();
  EXPECT_EQ(today, std::trunc(today));
  EXPECT_GE(now, today);
  EXPECT_LT(now - today, 1.0 + 1e-6);
  EXPECT_GT(today, EncodeDate(2020, 1, 1));
}

}  // namespace
}  // namespace trawler
