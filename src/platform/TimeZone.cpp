#include "platform/TimeZone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/DateTime.h"

namespace trawler {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// No zone file comes near this; a larger file is not one.
constexpr size_t kMaxZoneFileBytes = 1 << 20;

bool ReadWholeFile(const std::string& path, std::string& data) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxZoneFileBytes;
  if (ok) {
    data.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t got = read(fd, data.data() + done, data.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    data.resize(done);
  }
  close(fd);
  return ok;
}

uint32_t Be32(const std::string& data, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + pos);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

int64_t Be64(const std::string& data, size_t pos) {
  return static_cast<int64_t>((uint64_t{Be32(data, pos)} << 32) | Be32(data, pos + 4));
}

// The header of one data block of a zone file (RFC 8536): its counts.
struct TZoneHeader {
  char Version = 0;
  uint64_t UtcCount = 0, StdCount = 0, LeapCount = 0, TimeCount = 0, TypeCount = 0, CharCount = 0;
};
constexpr size_t kHeaderBytes = 44;

bool ReadHeader(const std::string& data, size_t pos, TZoneHeader& header) {
  if (data.size() < pos + kHeaderBytes || data.compare(pos, 4, "TZif") != 0) return false;
  header.Version = data[pos + 4];
  header.UtcCount = Be32(data, pos + 20);
  header.StdCount = Be32(data, pos + 24);
  header.LeapCount = Be32(data, pos + 28);
  header.TimeCount = Be32(data, pos + 32);
  header.TypeCount = Be32(data, pos + 36);
  header.CharCount = Be32(data, pos + 40);
  return true;
}

uint64_t BlockBytes(const TZoneHeader& h, uint64_t timeBytes) {
  return h.TimeCount * timeBytes + h.TimeCount + h.TypeCount * 6 + h.CharCount + h.LeapCount * (timeBytes + 4) +
         h.StdCount + h.UtcCount;
}

// A cursor over a rule text that reads numbers as the C library's scanning
// does for every input this code accepts, and gives up on the others.
class TRuleReader {
 public:
  explicit TRuleReader(const std::string& text) : FText(text) {}
  char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }
  bool AtEnd() const { return FPos >= FText.size(); }
  void Skip() { ++FPos; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  // A zone abbreviation: three letters or more, or <...> of letters, digits,
  // '+' and '-'.
  bool Name() {
    size_t end = FPos;
    while (end < FText.size() && IsAlpha(FText[end])) ++end;
    if (end - FPos >= 3) {
      FPos = end;
      return true;
    }
    if (Peek() != '<') return false;
    end = FPos + 1;
    while (end < FText.size() && (IsAlpha(FText[end]) || IsDigit(FText[end]) || FText[end] == '+' || FText[end] == '-'))
      ++end;
    if (end >= FText.size() || FText[end] != '>' || end - FPos - 1 < 3) return false;
    FPos = end + 1;
    return true;
  }

  // Decimal digits as an unsigned short; false on none or on more.
  bool Number(uint32_t& value) {
    if (!IsDigit(Peek())) return false;
    value = 0;
    while (IsDigit(Peek())) {
      value = value * 10 + static_cast<uint32_t>(Peek() - '0');
      if (value > 65535) return false;
      Skip();
    }
    return true;
  }

  // hh[:mm[:ss]]; false on anything a scan would read otherwise.
  bool Clock(uint32_t& hh, uint32_t& mm, uint32_t& ss) {
    mm = ss = 0;
    if (!Number(hh)) return false;
    if (Peek() != ':') return true;
    Skip();
    if (!Number(mm)) return false;
    if (Peek() != ':') return true;
    Skip();
    return Number(ss);
  }

 private:
  const std::string& FText;
  size_t FPos = 0;
};

bool IsSpaceOrSign(char c) { return std::strchr(" \t\n\v\f\r+-", c) != nullptr && c != '\0'; }

// A zone offset ([+-]hh[:mm[:ss]], west of UTC positive) as seconds east.
// 1 read, 0 nothing a scan reads (no digits), -1 a form only a scan reads.
int ReadOffset(TRuleReader& in, int32_t& offset) {
  int32_t sign = -1;
  if (in.Peek() == '+' || in.Peek() == '-') {
    if (in.Peek() == '-') sign = 1;
    in.Skip();
  }
  if (!TRuleReader::IsDigit(in.Peek())) return IsSpaceOrSign(in.Peek()) ? -1 : 0;
  uint32_t hh = 0, mm = 0, ss = 0;
  if (!in.Clock(hh, mm, ss)) return -1;
  offset = sign * static_cast<int32_t>(std::min(ss, 59u) + std::min(mm, 59u) * 60 + std::min(hh, 24u) * 3600);
  return 1;
}

}  // namespace

TTimeZone TTimeZone::ForTz(const char* tz) {
  TTimeZone zone;
  std::string name;
  if (tz == nullptr) {
    name = "/etc/localtime";
  } else if (*tz == '\0') {
    name = "Universal";
  } else {
    name = *tz == ':' ? tz + 1 : tz;
  }
  if (name.empty()) return zone;  // ":" alone: UTC
  std::string path = name;
  if (path[0] != '/') {
    const char* dir = std::getenv("TZDIR");
    path = std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/" + name;
  }
  if (zone.LoadFile(path)) return zone;
  zone = TTimeZone();
  // With no file, an unset TZ or an empty one is UTC; anything else is read
  // as a rule.
  if (tz == nullptr || *tz == '\0') return zone;
  TRule rule;
  const int parsed = ParseRule(name, rule);
  if (parsed < 0) {
    zone.FAskLocaltime = true;
  } else if (parsed > 0) {
    zone.FHasRule = true;
    zone.FRuleAlways = true;
    zone.FRule = rule;
  }
  return zone;
}

const TTimeZone& TTimeZone::Process() {
  static const TTimeZone zone = ForTz(std::getenv("TZ"));
  return zone;
}

bool TTimeZone::LoadFile(const std::string& path) {
  std::string data;
  if (!ReadWholeFile(path, data)) return false;
  if (!ParseTzif(data)) {
    // A zone file this code cannot read exactly (leap seconds, a closing
    // rule only partly read) is still the C library's to convert.
    *this = TTimeZone();
    FAskLocaltime = true;
  }
  return true;
}

bool TTimeZone::ParseTzif(const std::string& data) {
  TZoneHeader header;
  if (!ReadHeader(data, 0, header)) return false;
  size_t pos = kHeaderBytes;
  uint64_t timeBytes = 4;
  if (header.Version != '\0') {
    // Version 2 and later repeat the data with 64-bit times after the first
    // block, and close with a rule for the times after the last change.
    pos += BlockBytes(header, 4);
    if (pos > data.size() || !ReadHeader(data, pos, header)) return false;
    pos += kHeaderBytes;
    timeBytes = 8;
  }
  if (header.LeapCount != 0 || header.TypeCount == 0 || data.size() < pos + BlockBytes(header, timeBytes)) return false;
  const size_t times = pos;
  const size_t indices = times + header.TimeCount * timeBytes;
  const size_t types = indices + header.TimeCount;
  const auto typeOffset = [&](uint64_t type) { return static_cast<int32_t>(Be32(data, types + type * 6)); };
  const auto typeIsDst = [&](uint64_t type) { return data[types + type * 6 + 4] != 0; };

  FTimes.resize(header.TimeCount);
  FOffsets.resize(header.TimeCount);
  for (uint64_t i = 0; i < header.TimeCount; ++i) {
    FTimes[i] = timeBytes == 8 ? Be64(data, times + i * 8) : static_cast<int32_t>(Be32(data, times + i * 4));
    const auto type = static_cast<unsigned char>(data[indices + i]);
    if (type >= header.TypeCount || (i > 0 && FTimes[i] <= FTimes[i - 1])) return false;
    FOffsets[i] = typeOffset(type);
  }
  // Before the first change the first standard-time type holds (the first
  // type when every one is summer time), as the C library reads it.
  uint64_t initial = 0;
  while (initial < header.TypeCount && typeIsDst(initial)) ++initial;
  FInitialOffset = typeOffset(initial == header.TypeCount ? 0 : initial);

  if (timeBytes == 8) {
    pos += BlockBytes(header, timeBytes);
    if (pos < data.size() && data[pos] == '\n') {
      const size_t end = data.find('\n', pos + 1);
      const std::string footer = data.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
      if (!footer.empty()) {
        if (ParseRule(footer, FRule) != 1) return false;
        FHasRule = true;
      }
    }
  }
  return true;
}

int TTimeZone::ParseRule(const std::string& text, TRule& rule) {
  rule = TRule();
  TRuleReader in(text);
  if (!in.Name()) return 0;
  const int stdRead = ReadOffset(in, rule.StdOffset);
  if (stdRead <= 0) return stdRead;
  rule.DstOffset = rule.StdOffset;
  if (in.AtEnd()) return 1;
  if (!in.Name()) return -1;
  rule.DstOffset = rule.StdOffset + 3600;
  if (in.Peek() == '+' || in.Peek() == '-' || TRuleReader::IsDigit(in.Peek())) {
    if (ReadOffset(in, rule.DstOffset) != 1) return -1;
  } else if (IsSpaceOrSign(in.Peek())) {
    return -1;
  }
  rule.HasDst = true;
  // Without change dates the C library takes them from another file: left to it.
  for (TChange* change : {&rule.Start, &rule.End}) {
    if (in.Peek() != ',') return -1;
    in.Skip();
    uint32_t value = 0;
    if (in.Peek() == 'J') {
      in.Skip();
      if (!in.Number(value) || value < 1 || value > 365) return -1;
      change->Kind = TChange::TKind::Julian1;
      change->Day = static_cast<uint16_t>(value);
    } else if (TRuleReader::IsDigit(in.Peek())) {
      if (!in.Number(value) || value > 365) return -1;
      change->Kind = TChange::TKind::Julian0;
      change->Day = static_cast<uint16_t>(value);
    } else if (in.Peek() == 'M') {
      in.Skip();
      uint32_t month = 0, week = 0, day = 0;
      if (!in.Number(month) || in.Peek() != '.') return -1;
      in.Skip();
      if (!in.Number(week) || in.Peek() != '.') return -1;
      in.Skip();
      if (!in.Number(day) || month < 1 || month > 12 || week < 1 || week > 5 || day > 6) return -1;
      change->Kind = TChange::TKind::MonthWeekDay;
      change->Month = static_cast<uint16_t>(month);
      change->Week = static_cast<uint16_t>(week);
      change->Day = static_cast<uint16_t>(day);
    } else {
      return -1;
    }
    if (in.Peek() == '/') {
      in.Skip();
      int32_t sign = 1;
      if (in.Peek() == '-') {
        sign = -1;
        in.Skip();
      }
      uint32_t hh = 0, mm = 0, ss = 0;
      if (!in.Clock(hh, mm, ss)) return -1;
      change->Seconds = sign * static_cast<int32_t>(hh * 3600 + mm * 60 + ss);
    }
  }
  return in.AtEnd() ? 1 : -1;
}

int32_t TTimeZone::RuleOffset(const TRule& rule, int64_t unixSeconds) const {
  if (!rule.HasDst) return rule.StdOffset;
  const int64_t utcDay = unixSeconds >= 0 ? unixSeconds / kSecondsPerDay : (unixSeconds + 1) / kSecondsPerDay - 1;
  int year = 0, month = 0, day = 0;
  DecodeDayNumber(utcDay + kUnixEpochDayNumber, year, month, day);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kMonthStart[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                             {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
  // The change in a UTC year as the C library places it: counted from
  // January 1 of that year, or from 1970-01-01 for a year up to 1970.
  const auto changeAt = [&](const TChange& change, int32_t offset) {
    int64_t t = 0;
    if (year > 1970) {
      t = (static_cast<int64_t>(year - 1970) * 365 + ((year - 1) / 4 - 1970 / 4) - ((year - 1) / 100 - 1970 / 100) +
           ((year - 1) / 400 - 1970 / 400)) *
          kSecondsPerDay;
    }
    switch (change.Kind) {
      case TChange::TKind::Julian1:
        t += (change.Day - 1) * kSecondsPerDay;
        if (change.Day >= 60 && leap) t += kSecondsPerDay;
        break;
      case TChange::TKind::Julian0:
        t += change.Day * kSecondsPerDay;
        break;
      case TChange::TKind::MonthWeekDay: {
        const int* monthStart = &kMonthStart[leap][change.Month];
        t += monthStart[-1] * kSecondsPerDay;
        // The weekday of the month's first day (Zeller's congruence).
        const int m1 = (change.Month + 9) % 12 + 1;
        const int yy0 = change.Month <= 2 ? year - 1 : year;
        const int yy1 = yy0 / 100;
        const int yy2 = yy0 % 100;
        int dow = ((26 * m1 - 2) / 10 + 1 + yy2 + yy2 / 4 + yy1 / 4 - 2 * yy1) % 7;
        if (dow < 0) dow += 7;
        int d = change.Day - dow;
        if (d < 0) d += 7;
        for (int i = 1; i < change.Week; ++i) {
          if (d + 7 >= monthStart[0] - monthStart[-1]) break;
          d += 7;
        }
        t += d * kSecondsPerDay;
        break;
      }
    }
    return t - offset + change.Seconds;
  };
  const int64_t start = changeAt(rule.Start, rule.StdOffset);
  const int64_t end = changeAt(rule.End, rule.DstOffset);
  // South of the equator summer time runs over the new year.
  const bool dst =
      start > end ? (unixSeconds < end || unixSeconds >= start) : (unixSeconds >= start && unixSeconds < end);
  return dst ? rule.DstOffset : rule.StdOffset;
}

bool TTimeZone::ToLocal(int64_t unixSeconds, int64_t& localSeconds, int32_t& offset) const {
  if (FAskLocaltime) {
    // Leap seconds, when the zone has them, are in the fields and not in the
    // offset: the local time is read from the fields.
    const time_t seconds = static_cast<time_t>(unixSeconds);
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return false;
    int64_t days =
        static_cast<int64_t>(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) - kUnixEpochDayNumber;
    localSeconds = days * kSecondsPerDay + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    offset = static_cast<int32_t>(local.tm_gmtoff);
    return true;
  }
  if (FRuleAlways || (FHasRule && !FTimes.empty() && unixSeconds >= FTimes.back())) {
    offset = RuleOffset(FRule, unixSeconds);
  } else if (FTimes.empty() || unixSeconds < FTimes.front()) {
    offset = FInitialOffset;
  } else {
    // The last change at or before the instant.
    const auto next = std::upper_bound(FTimes.begin(), FTimes.end(), unixSeconds);
    offset = FOffsets[static_cast<size_t>(next - FTimes.begin()) - 1];
  }
  localSeconds = unixSeconds + offset;
  return true;
}

}  // namespace trawler
