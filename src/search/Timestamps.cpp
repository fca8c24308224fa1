/*
 * Converts file times to local time counted from 1899-12-30, either as a day number, day fraction
 * and display text, or as a single count of minutes. Both forms drop the seconds and take the day
 * from DayNumber, so they agree on it.
 */
#include "search/Timestamps.h"

#include <QString>

#include "platform/DateTime.h"

namespace trawler {

const char* const kUnknownDisplayText = "<不明>          ";

namespace {

// Days from 1899-12-30 to the civil date (proleptic Gregorian).
int64_t DayNumber(int year, int month, int day) {
  // Howard Hinnant's days_from_civil, shifted from 1970-01-01 to 1899-12-30.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  // Counts days from 1 March, which puts the leap day last: 1 March gives 0, 29 February 365.
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

}  // namespace

void FileTimeToTWDateTime(const FILETIME& fileTime, TWDATETIME& dateTime, const CodePage& codePage) {
  TLocalTime local;
  if (!FileTimeToLocalTime(fileTime, local)) {
    dateTime.DateValue = 0;
    dateTime.TimeValue = 0;
    dateTime.DisplayText = codePage.GetKind() == CodePage::Kind::Utf8
                               ? std::string(kUnknownDisplayText)
                               : codePage.FromQString(QString::fromUtf8(kUnknownDisplayText));
    return;
  }
  dateTime.DateValue = static_cast<double>(DayNumber(local.Year, local.Month, local.Day));
  // A fraction of a day: 18:00 gives 1080 / 1440 = 0.75.
  dateTime.TimeValue = (local.Hour * 60 + local.Minute) / 1440.0;
  dateTime.DisplayText = FormatDateYMD(local);
  dateTime.DisplayText += ' ';
  dateTime.DisplayText += FormatTimeHM(local);
}

TStamp FileTimeToStamp(const FILETIME& fileTime) {
  TLocalTime local;
  if (!FileTimeToLocalTime(fileTime, local)) return kUnknownStamp;
  const int64_t minutes = DayNumber(local.Year, local.Month, local.Day) * 1440 + local.Hour * 60 + local.Minute;
  // A known time must not equal the unknown marker, so low values stop one above it; high ones
  // saturate before the narrowing cast could change them.
  if (minutes <= int64_t{kUnknownStamp}) return kUnknownStamp + 1;
  if (minutes > int64_t{INT32_MAX}) return INT32_MAX;
  return static_cast<TStamp>(minutes);
}

}  // namespace trawler
