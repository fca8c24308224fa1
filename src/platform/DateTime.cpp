/*
 * Converts between day numbers, Unix seconds, FILETIME ticks and calendar fields, and writes dates
 * and times as text. The calendar arithmetic sits in one pair of integer routines counting days
 * from 1970-01-01; the TDateTime functions shift by kEpochDayOffset on the way in and out. A file
 * stamp goes from ticks to UTC seconds, through the process time zone to local seconds, then to
 * the fields that the formatters append to a string. Fields are not range-checked, so callers must
 * pass real months and days.
 */
#include "platform/DateTime.h"

#include <time.h>

#include <QLocale>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/TimeZone.h"

namespace trawler {

namespace {

// 1899-12-30 counted from 1970-01-01.
constexpr int64_t kEpochDayOffset = -kUnixEpochDayNumber;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // The year is counted from March, which puts the leap day at its very end, after every other
  // month.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1, so yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the days before that month: April gives 155 /
  // 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2000-03-01 era is 5 and doe 0: 730485 - 719468 = day 11017.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On an era's last day, doe 146096, this gives
  // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year too far.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Decimal, zero-filled to width, without a temporary string: the result list
// formats two stamps per row with it.
void AppendNumber(std::string& out, int value, int width) {
  char digits[12];
  int count = 0;
  // Negated as unsigned, since the lowest int has no positive counterpart.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  // The sign is not counted in width: -5 at width 4 becomes -0005.
  if (value < 0) out += '-';
  if (count < width) out.append(static_cast<size_t>(width - count), '0');
  while (count > 0) out += digits[--count];
}

// The system locale's month and day names in the process code page, read
// once per run: a QLocale made for every date text takes a lock and
// allocates, and the result list's lines are made on several threads.
struct TLocaleNames {
  std::string Months[2][12];  // [long, short][January..December]
  std::string Days[2][7];     // [long, short][Monday..Sunday]
};

const TLocaleNames& LocaleNames() {
  // Built by the first caller while other threads wait, then never changed, so threads can share
  // it; a locale changed later in the run has no effect.
  static const TLocaleNames names = [] {
    TLocaleNames result;
    const QLocale locale = QLocale::system();
    const CodePage codePage = CodePage::FromLocale();
    const QLocale::FormatType forms[2] = {QLocale::LongFormat, QLocale::ShortFormat};
    for (int form = 0; form < 2; ++form) {
      for (int month = 1; month <= 12; ++month)
        result.Months[form][month - 1] = codePage.FromQString(locale.monthName(month, forms[form]));
      for (int day = 1; day <= 7; ++day)
        result.Days[form][day - 1] = codePage.FromQString(locale.dayName(day, forms[form]));
    }
    return result;
  }();
  return names;
}

// 1 Monday .. 7 Sunday, as QLocale numbers the days.
int DayOfWeek(const TLocalTime& t) {
  const int64_t days = DaysFromCivil(t.Year, t.Month, t.Day);  // 1970-01-01 was a Thursday
  // Day 0 gives 10 % 7 + 1 = 4, Thursday. The + 7 offsets the negative remainder of days before
  // 1970.
  return static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;
}

TDateTime LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
}

class TSystemClock : public IClock {
 public:
  TDateTime Now() const override { return LocalNow(); }
};

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) - kEpochDayOffset);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  // 60.0 makes the whole sum floating point; 18:00 gives 64800000 / 86400000 = 0.75.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
}

void DecodeDayNumber(int64_t dayNumber, int& year, int& month, int& day) {
  CivilFromDays(dayNumber + kEpochDayOffset, year, month, day);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  // The whole part is the day on both sides of day 0; the fraction is the time.
  DecodeDayNumber(static_cast<int64_t>(std::trunc(value)), year, month, day);
}

TDateTime IncMonth(TDateTime value, int months) {
  int year, month, day;
  DecodeDate(value, year, month, day);
  // Before day 0 the fraction still counts forward from midnight: -1.25 is 06:00 on day -1.
  const double timeOfDay = std::fabs(value - std::trunc(value));
  // Months since January of year 0, so one division carries into the year: December 1899 plus 1
  // gives 22800, January 1900.
  int64_t index = static_cast<int64_t>(year) * 12 + (month - 1) + months;
  int64_t newYear = index >= 0 ? index / 12 : (index - 11) / 12;
  const int newMonth = static_cast<int>(index - newYear * 12) + 1;
  const int newDay = std::min(day, DaysInMonth(static_cast<int>(newYear), newMonth));
  const TDateTime date = EncodeDate(static_cast<int>(newYear), newMonth, newDay);
  // The fraction takes the sign of the new date, not the old one: -1.25 plus one month lands on
  // day 30 and becomes 30.25.
  return date < 0 ? date - timeOfDay : date + timeOfDay;
}

bool FileTimeToLocalTime(const FILETIME& ft, TLocalTime& out) {
  if (ft.Value() == 0) return false;
  int64_t local = 0;
  int32_t offset = 0;
  if (!TTimeZone::Process().ToLocal(FileTimeToUnixSeconds(ft), local, offset)) return false;
  out = LocalSecondsToLocalTime(local);
  return true;
}

TLocalTime LocalSecondsToLocalTime(int64_t localSeconds) {
  constexpr int64_t kSecondsPerDay = 86400;
  int64_t days = localSeconds / kSecondsPerDay;
  int64_t second = localSeconds % kSecondsPerDay;
  // Division rounds toward zero, so a time before 1970 borrows a day: -1 becomes second 86399 of
  // day -1, 1969-12-31 23:59:59.
  if (second < 0) {
    second += kSecondsPerDay;
    --days;
  }
  TLocalTime t;
  CivilFromDays(days, t.Year, t.Month, t.Day);
  t.Hour = static_cast<int>(second / 3600);
  t.Minute = static_cast<int>(second / 60 % 60);
  t.Second = static_cast<int>(second % 60);
  return t;
}

FILETIME UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
  // Before 1601 there is no FILETIME; such a time is unknown.
  if (seconds < -kFileTimeEpochSeconds) return FILETIME{};
  // The largest FILETIME the rest of the program takes (a signed 64-bit
  // count): a time too far ahead stays the latest one rather than wrapping
  // round to some early date.
  constexpr uint64_t kMaxTicks = INT64_MAX;
  // The check above keeps the sum from being negative, and adding as unsigned keeps it from
  // overflowing when seconds is near the top of int64_t.
  const uint64_t since1601 = static_cast<uint64_t>(seconds) + static_cast<uint64_t>(kFileTimeEpochSeconds);
  // Divides the limit rather than multiplying the time, so the test itself cannot wrap.
  if (since1601 > (kMaxTicks - nanoseconds / 100u) / kFileTimeTicksPerSecond) return FILETIME::FromValue(kMaxTicks);
  return FILETIME::FromValue(since1601 * kFileTimeTicksPerSecond + nanoseconds / 100u);
}

void AppendDateYMD(std::string& out, const TLocalTime& t) {
  AppendNumber(out, t.Year, 4);
  out += '/';
  AppendNumber(out, t.Month, 2);
  out += '/';
  AppendNumber(out, t.Day, 2);
}

void AppendTimeHM(std::string& out, const TLocalTime& t) {
  AppendNumber(out, t.Hour, 2);
  out += ':';
  AppendNumber(out, t.Minute, 2);
}

void AppendDateTimeText(std::string& out, int year, int month, int day, int hour, int minute) {
  // The fields of a calendar date and a time of day are two digits each;
  // only a year past four digits takes the general path.
  if (year < 0 || year > 9999) {
    TLocalTime t;
    t.Year = year;
    t.Month = month;
    t.Day = day;
    t.Hour = hour;
    t.Minute = minute;
    AppendDateYMD(out, t);
    out += ' ';
    AppendTimeHM(out, t);
    return;
  }
  // Two characters for each number from 0 to 99, built at compile time: 7 has 07 at offset 14.
  static constexpr auto kPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  char text[16];
  // value must be 0 to 99. The year guard above ensures that for both halves of the year, 2024
  // giving 20 and 24; the other fields rely on the caller.
  auto put = [&](size_t at, int value) { std::memcpy(text + at, &kPairs[2 * static_cast<size_t>(value)], 2); };
  put(0, year / 100);
  put(2, year % 100);
  text[4] = '/';
  put(5, month);
  text[7] = '/';
  put(8, day);
  text[10] = ' ';
  put(11, hour);
  text[13] = ':';
  put(14, minute);
  out.append(text, sizeof text);
}

std::string FormatDateYMD(const TLocalTime& t) {
  std::string out;
  out.reserve(10);
  AppendDateYMD(out, t);
  return out;
}

std::string FormatTimeHM(const TLocalTime& t) {
  std::string out;
  out.reserve(5);
  AppendTimeHM(out, t);
  return out;
}

std::string FormatDatePicture(const TLocalTime& t, const std::string& picture) {
  std::string out;
  const size_t length = picture.size();
  const TLocaleNames& names = LocaleNames();
  for (size_t i = 0; i < length;) {
    const char c = picture[i];
    if (c == '\'') {
      // Quoted literal; '' is a quote, inside quotes or out.
      size_t j = i + 1;
      if (j < length && picture[j] == '\'') {
        out += '\'';
        i = j + 1;
        continue;
      }
      while (j < length) {
        if (picture[j] == '\'') {
          if (j + 1 < length && picture[j + 1] == '\'') {
            out += '\'';
            j += 2;
            continue;
          }
          break;
        }
        out += picture[j++];
      }
      // An unclosed quote makes the rest of the picture literal.
      i = j < length ? j + 1 : j;
      continue;
    }
    // When a run is longer than a form, the case lowers run to what it used and the loop takes up
    // the surplus: yyyyy is the four-digit year, then a plain y.
    size_t run = 1;
    while (i + run < length && picture[i + run] == c) ++run;
    switch (c) {
      case 'y':
        if (run >= 4) {
          AppendNumber(out, t.Year, 4);
          run = 4;
        } else if (run >= 2) {
          // Adding 100 keeps a negative year's remainder from going below zero: -5 gives 95.
          AppendNumber(out, ((t.Year % 100) + 100) % 100, 2);
          run = 2;
        } else {
          out += c;
        }
        break;
      case 'M':
        if (run >= 4) {
          out += names.Months[0][t.Month - 1];
          run = 4;
        } else if (run == 3) {
          out += names.Months[1][t.Month - 1];
        } else {
          // run is 1 or 2 here and serves as the width: March is 3 or 03.
          AppendNumber(out, t.Month, static_cast<int>(run));
        }
        break;
      case 'd':
        if (run >= 4) {
          out += names.Days[0][DayOfWeek(t) - 1];
          run = 4;
        } else if (run == 3) {
          out += names.Days[1][DayOfWeek(t) - 1];
        } else {
          AppendNumber(out, t.Day, static_cast<int>(run));
        }
        break;
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

// Cutting toward zero drops the time on both sides of day 0, as in DecodeDate.
TDateTime IClock::Today() const { return std::trunc(Now()); }

IClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

}  // namespace trawler
