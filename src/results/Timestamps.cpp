#include "results/Timestamps.h"

#include "platform/DateTime.h"
#include "platform/TimeZone.h"

namespace trawler {

TStamp FileTimeToStamp(const FILETIME& fileTime, int32_t& utcOffset) {
  utcOffset = 0;
  if (fileTime.Value() == 0) return kUnknownStamp;
  int64_t local = 0;
  int32_t offset = 0;
  if (!TTimeZone::Process().ToLocal(FileTimeToUnixSeconds(fileTime), local, offset)) return kUnknownStamp;
  utcOffset = offset;
  // Every FILETIME is far inside the range; only the unknown time's own
  // value is out of reach.
  return local + kUnixEpochDayNumber * kStampSecondsPerDay;
}

TStamp FileTimeToStamp(const FILETIME& fileTime) {
  int32_t offset = 0;
  return FileTimeToStamp(fileTime, offset);
}

}  // namespace trawler
