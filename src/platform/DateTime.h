#pragma once

#include <cstdint>
#include <string>

#include "platform/FindFile.h"

namespace trawler {

// The date-time number: days since 1899-12-30 as the whole part, the time of
// day as the fraction.
using TDateTime = double;

// The day number of 1970-01-01.
inline constexpr int64_t kUnixEpochDayNumber = 25569;

TDateTime EncodeDate(int year, int month, int day);
// The civil date of a day number (proleptic Gregorian); the one calendar
// conversion of the program, DecodeDate's included.
void DecodeDayNumber(int64_t dayNumber, int& year, int& month, int& day);
TDateTime EncodeTime(int hour, int minute, int second = 0, int millisecond = 0);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// The same day of the month `months` months later (earlier when negative),
// the day lowered to the last day of a shorter target month; the time of day kept.
TDateTime IncMonth(TDateTime value, int months);

// Broken-down local time in the process's time zone (TTimeZone::Process,
// which converts as localtime_r does).
struct TLocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
// False for the unknown time (FILETIME 0) or a time the zone cannot convert.
bool FileTimeToLocalTime(const FILETIME& ft, TLocalTime& out);
// The fields of a local time counted in seconds from 1970-01-01 00:00 local.
TLocalTime LocalSecondsToLocalTime(int64_t localSeconds);
// FILETIME and Unix time: 100-ns ticks since 1601-01-01 UTC, seconds since
// 1970-01-01 UTC.
inline constexpr int64_t kFileTimeEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01
inline constexpr uint64_t kFileTimeTicksPerSecond = 10000000;
// A time before 1601 is the unknown time (FILETIME 0); one too late for
// 63-bit ticks is the latest FILETIME.
FILETIME UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds = 0);
// Whole seconds, the ticks of a part second dropped.
inline int64_t FileTimeToUnixSeconds(const FILETIME& ft) {
  return static_cast<int64_t>(ft.Value() / kFileTimeTicksPerSecond) - kFileTimeEpochSeconds;
}

// "yyyy/MM/dd" and "HH:mm" of a local time, by our own code.
std::string FormatDateYMD(const TLocalTime& t);
std::string FormatTimeHM(const TLocalTime& t);
// The same, appended to out.
void AppendDateYMD(std::string& out, const TLocalTime& t);
void AppendTimeHM(std::string& out, const TLocalTime& t);
// "yyyy/MM/dd HH:mm" of the fields, as AppendDateYMD, a space and
// AppendTimeHM would write them.
void AppendDateTimeText(std::string& out, int year, int month, int day, int hour, int minute);
// A date in a Qt-style short date picture (yyyy, yy, MM, M, dd, d and literals).
std::string FormatDatePicture(const TLocalTime& t, const std::string& picture);

// "Today" and "now" come from a clock that tests replace.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual TDateTime Now() const = 0;
  TDateTime Today() const;
};
IClock& SystemClock();

}  // namespace trawler
