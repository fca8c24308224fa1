#pragma once

#include <cstdint>

#include "platform/FindFile.h"
#include "results/ResultRow.h"

namespace trawler {

// The time as a row keeps it: local seconds since 1899-12-30 00:00, from the
// process's time zone (never from a round trip through formatted text), and
// the offset from UTC of that local time in seconds east; kUnknownStamp (and
// offset 0) for FILETIME 0 or a time the zone cannot convert.
TStamp FileTimeToStamp(const FILETIME& fileTime, int32_t& utcOffset);
TStamp FileTimeToStamp(const FILETIME& fileTime);

// The local day number of a stamp; 0 for kUnknownStamp, which the date test
// therefore reads as 30 December 1899.
inline double StampDateValue(TStamp stamp) { return stamp == kUnknownStamp ? 0 : static_cast<double>(StampDay(stamp)); }

}  // namespace trawler
