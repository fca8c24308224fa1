#include "results/Timestamps.h"

#include "platform/DateTime.h"

namespace trawler {

namespace {

// Days from 1899-12-30 to the civil date: whole, so exact in a double.
int64_t DayNumber(int year, int month, int day) { return static_cast<int64_t>(EncodeDate(year, month, day)); }

bool LocalSeconds(int64_t unixSeconds, int64_t& localSeconds) {
  TLocalTime local;
  if (!FileTimeToLocalTime(UnixTimeToFileTime(unixSeconds), local)) return false;
  localSeconds = (DayNumber(local.Year, local.Month, local.Day) - kUnixEpochDayNumber) * 86400 + local.Hour * 3600 +
                 local.Minute * 60 + local.Second;
  return true;
}

// The zone's offset over whole UTC hours, so that the three times of every hit
// do not each cost a full local-time conversion. An hour is cached only when
// its first and last second have the same offset: no change of offset (summer
// time, a historical switch) falls inside it.
class TOffsetCache {
 public:
  bool Offset(int64_t unixSeconds, int64_t& offset) {
    const int64_t hour = unixSeconds >= 0 ? unixSeconds / 3600 : (unixSeconds - 3599) / 3600;
    TSlot& slot = FSlots[static_cast<uint64_t>(hour) % kSlots];
    if (slot.Valid && slot.Hour == hour) {
      offset = slot.Offset;
      return true;
    }
    int64_t first = 0, last = 0;
    if (!LocalSeconds(hour * 3600, first) || !LocalSeconds(hour * 3600 + 3599, last)) return false;
    if (first - hour * 3600 != last - (hour * 3600 + 3599)) return false;
    slot = TSlot{hour, first - hour * 3600, true};
    offset = slot.Offset;
    return true;
  }

 private:
  struct TSlot {
    int64_t Hour = 0;
    int64_t Offset = 0;
    bool Valid = false;
  };
  static constexpr size_t kSlots = 256;
  TSlot FSlots[kSlots];
};

TStamp ClampStamp(int64_t minutes) {
  // Only the unknown time's own value is out of reach.
  if (minutes <= kUnknownStamp) return kUnknownStamp + 1;
  return minutes;
}

}  // namespace

TStamp FileTimeToStamp(const FILETIME& fileTime) {
  if (fileTime.Value() == 0) return kUnknownStamp;
  thread_local TOffsetCache cache;
  const int64_t unixSeconds = FileTimeToUnixSeconds(fileTime);
  int64_t offset = 0;
  if (cache.Offset(unixSeconds, offset)) {
    const int64_t local = unixSeconds + offset;
    const int64_t minutes = (local >= 0 ? local / 60 : (local - 59) / 60) + kUnixEpochDayNumber * 1440;
    return ClampStamp(minutes);
  }
  TLocalTime local;
  if (!FileTimeToLocalTime(fileTime, local)) return kUnknownStamp;
  return ClampStamp(DayNumber(local.Year, local.Month, local.Day) * 1440 + local.Hour * 60 + local.Minute);
}

}  // namespace trawler
