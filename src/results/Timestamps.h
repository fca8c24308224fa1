#pragma once

#include "platform/CodePage.h"
#include "platform/FindFile.h"
#include "results/ResultRow.h"

namespace trawler {

// The time as a row keeps it: local minutes since 1899-12-30 00:00, seconds
// dropped, from the local time's fields (never from a round trip through
// formatted text); kUnknownStamp for FILETIME 0 or a time the local
// conversion cannot take. Saturates at the ends of the
// 32-bit range.
TStamp FileTimeToStamp(const FILETIME& fileTime);

// The local day number of a stamp (floor of minutes / 1440); 0 for
// kUnknownStamp, which the date test therefore reads as 30 December 1899.
inline double StampDateValue(TStamp stamp) {
  if (stamp == kUnknownStamp) return 0;
  int64_t days = stamp / 1440;
  if (stamp % 1440 < 0) --days;
  return days;
}

}  // namespace trawler
