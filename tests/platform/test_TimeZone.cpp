#include "platform/TimeZone.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace trawler {
namespace {

// Every zone must give what localtime_r gives under the same TZ, at the
// instants where an error would show: around each change of offset, and
// through whole years before 1970, around 2038 and far ahead, stepped by a
// count of seconds that is no multiple of a minute.
class TimeZoneTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTz("Asia/Tokyo"); }

  static void SetTz(const std::optional<std::string>& tz) {
    if (tz) {
      setenv("TZ", tz->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // The number of instants where the zone and localtime_r disagree (the
  // first few are reported).
  static int Mismatches(const TTimeZone& zone, const std::vector<int64_t>& instants) {
    int mismatches = 0;
    for (int64_t t : instants) {
      const time_t seconds = static_cast<time_t>(t);
      tm expected{};
      if (localtime_r(&seconds, &expected) == nullptr) continue;
      int64_t local = 0;
      int32_t offset = 0;
      const bool converted = zone.ToLocal(t, local, offset);
      const TLocalTime got = LocalSecondsToLocalTime(local);
      if (converted && offset == expected.tm_gmtoff && got.Year == expected.tm_year + 1900 &&
          got.Month == expected.tm_mon + 1 && got.Day == expected.tm_mday && got.Hour == expected.tm_hour &&
          got.Minute == expected.tm_min && got.Second == expected.tm_sec)
        continue;
      if (++mismatches <= 3)
        ADD_FAILURE() << "at " << t << ": localtime_r gives offset " << expected.tm_gmtoff << " and "
                      << expected.tm_year + 1900 << "-" << expected.tm_mon + 1 << "-" << expected.tm_mday << " "
                      << expected.tm_hour << ":" << expected.tm_min << ":" << expected.tm_sec << "; the zone gives "
                      << (converted ? "" : "(no conversion) ") << "offset " << offset << " and " << got.Year << "-"
                      << got.Month << "-" << got.Day << " " << got.Hour << ":" << got.Minute << ":" << got.Second;
    }
    return mismatches;
  }

  // `step` seconds apart; the default is no multiple of a minute.
  static std::vector<int64_t> Instants(int64_t step = 4801) {
    std::vector<int64_t> instants;
    for (int year : {1601, 1847, 1883, 1901, 1916, 1941, 1945, 1960, 1968, 1969, 1970, 1971, 1996,
                     2000, 2007, 2021, 2024, 2037, 2038, 2039, 2040, 2100, 2400, 9999, 30000}) {
      const int64_t start = (static_cast<int64_t>(EncodeDate(year, 1, 1)) - kUnixEpochDayNumber - 1) * 86400;
      const int64_t end = start + 368 * 86400;
      for (int64_t t = start; t < end; t += step) instants.push_back(t);
    }
    return instants;
  }
};

struct TZoneCase {
  std::optional<std::string> Tz;
  bool Tabulated;
};

const TZoneCase kZoneCases[] = {
    {"America/New_York", true},
    {"Europe/London", true},
    {"Australia/Lord_Howe", true},  // half an hour of summer time
    {"Europe/Dublin", true},        // summer time below standard time
    {"America/St_Johns", true},
    {"Africa/Casablanca", true},
    {"Asia/Tokyo", true},
    {":Europe/London", true},
    {"/usr/share/zoneinfo/America/New_York", true},
    {std::nullopt, true},  // /etc/localtime
    {"", true},
    {":", true},
    {"Invalid/Zone", true},  // read as a rule of no offset: UTC
    {"XY", true},
    {"JST-9", true},
    {"UTC0", true},
    {"<+0530>-5:30", true},
    {"EST5EDT,M3.2.0,M11.1.0", true},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", true},
    {"IST-1GMT0,M10.5.0,M3.5.0/1", true},
    {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", true},
    {"<+0330>-3:30<+0430>,J79/24,J263/24", true},
    {"FOO3BAR2:30,100/1:02:03,250", true},
    {"ABC5DEF", false},  // no change dates: the C library's default rule file
    {"EST5EDT,M3.2.0,M11.1.0junk", false},
    {"EST 5", false},
};

// Each case is a test of its own, so that ctest runs them side by side.
class TimeZoneCaseTest : public TimeZoneTest, public ::testing::WithParamInterface<TZoneCase> {
 protected:
  // The zone's own changes, each second before, at and after.
  static std::vector<int64_t> Around(const TTimeZone& zone) {
    const auto offsetAt = [&zone](int64_t t) {
      int64_t local = 0;
      int32_t offset = 0;
      zone.ToLocal(t, local, offset);
      return offset;
    };
    std::vector<int64_t> instants;
    int32_t before = offsetAt(-11644473600);
    for (int64_t t = -11644473600 + 3600; t < 4102444800; t += 3600) {
      const int32_t after = offsetAt(t);
      if (after == before) continue;
      // The first second of the new offset, and the seconds beside it.
      int64_t lo = t - 3600, hi = t;
      while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (offsetAt(mid) == before ? lo : hi) = mid;
      }
      for (int64_t s = hi - 2; s <= hi + 1; ++s) instants.push_back(s);
      before = after;
    }
    return instants;
  }
};

TEST_P(TimeZoneCaseTest, ConvertsAsLocaltimeDoes) {
  const TZoneCase& c = GetParam();
  SetTz(c.Tz);
  const TTimeZone zone = TTimeZone::ForTz(c.Tz ? c.Tz->c_str() : nullptr);
  EXPECT_EQ(zone.IsTabulated(), c.Tabulated);
  // A zone that asks localtime_r itself has no table whose changes could be
  // off by a second: fewer instants show that it asks.
  EXPECT_EQ(Mismatches(zone, Instants(zone.IsTabulated() ? 4801 : 4 * 4801 + 1)), 0);
  if (zone.IsTabulated()) {
    EXPECT_EQ(Mismatches(zone, Around(zone)), 0);
  }
}

std::string CaseName(const ::testing::TestParamInfo<TZoneCase>& info) {
  std::string name = std::to_string(info.index) + "_";
  if (!info.param.Tz) return name + "unset";
  for (char c : *info.param.Tz) name += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Zones, TimeZoneCaseTest, ::testing::ValuesIn(kZoneCases), CaseName);

TEST_F(TimeZoneTest, ZoneWithLeapSecondsAsksLocaltime) {
  const char* tz = "right/Europe/London";
  if (access(("/usr/share/zoneinfo/" + std::string(tz)).c_str(), R_OK) != 0) GTEST_SKIP() << "no " << tz;
  SetTz(tz);
  const TTimeZone zone = TTimeZone::ForTz(tz);
  EXPECT_FALSE(zone.IsTabulated());
  EXPECT_EQ(Mismatches(zone, Instants()), 0);
}

}  // namespace
}  // namespace trawler
