#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trawler {

// A time zone's offsets from UTC, read once from the system's zone rules and
// then only read: every thread converts through the same object without a
// lock (the C library's localtime_r takes a process-wide one on every call).
//
// The zone is the one localtime_r would use for the same TZ value: unset, the
// system's /etc/localtime; empty, UTC; a zone name or a path (with or without
// a leading ':'), that file under TZDIR or /usr/share/zoneinfo; otherwise a
// POSIX rule such as "EST5EDT,M3.2.0,M11.1.0". Between two changes of offset
// the offset is constant, so the file's changes are kept as a sorted list and
// times after its last change follow the file's closing rule. A zone this
// code does not read exactly as the C library does (leap seconds, a rule the
// C library would read only in part) keeps asking localtime_r.
class TTimeZone {
 public:
  // The zone for a TZ value; nullptr when TZ is unset.
  static TTimeZone ForTz(const char* tz);
  // The process's zone, from TZ as it was when first asked for.
  static const TTimeZone& Process();

  // The local time of an instant, in seconds since 1970-01-01 00:00 local,
  // and the offset east of UTC in seconds (without leap seconds the local
  // time is the instant plus the offset). False only when localtime_r, asked
  // instead, cannot convert it. A zone that asks localtime_r converts in the
  // process's zone, so ForTz is for the process's own TZ value.
  bool ToLocal(int64_t unixSeconds, int64_t& localSeconds, int32_t& offset) const;

  // True when this zone converts without localtime_r.
  bool IsTabulated() const { return !FAskLocaltime; }

 private:
  // A change date of a POSIX rule, as the C library reads one: Jn (1..365,
  // February 29 never counted), n (0..365, counted), or Mm.w.d.
  struct TChange {
    enum class TKind : uint8_t { Julian1, Julian0, MonthWeekDay } Kind = TKind::MonthWeekDay;
    uint16_t Day = 0, Month = 0, Week = 0;
    int32_t Seconds = 7200;  // local time of day of the change
  };
  struct TRule {
    int32_t StdOffset = 0;
    int32_t DstOffset = 0;
    bool HasDst = false;
    TChange Start, End;  // into and out of summer time
  };

  bool LoadFile(const std::string& path);
  bool ParseTzif(const std::string& data);
  // 1 parsed, 0 the C library reads it as UTC, -1 not read exactly.
  static int ParseRule(const std::string& text, TRule& rule);
  int32_t RuleOffset(const TRule& rule, int64_t unixSeconds) const;

  bool FAskLocaltime = false;
  // FTimes[i] starts FOffsets[i]; before FTimes[0] FInitialOffset holds.
  std::vector<int64_t> FTimes;
  std::vector<int32_t> FOffsets;
  int32_t FInitialOffset = 0;
  // From the last change on; for a TZ rule without a file, always.
  bool FHasRule = false;
  bool FRuleAlways = false;
  TRule FRule;
};

}  // namespace trawler
