/*
 * Checks PanelEnabling as a plain function from a TPanelState to a TPanelEnabling, without
 * creating a window. A table pairs each state with the expected string of ten digits that Bits
 * makes from the result.
 */
#include "main/PanelEnabling.h"

#include <gtest/gtest.h>
#include <string>

namespace trawler {
namespace {

// The enabling as one bit a control group, in the order of TPanelEnabling:
// execute, date options, range, days, months, unknown date, size, limit,
// contains, excluded folders.
std::string Bits(const TPanelEnabling& on) {
  // The order of this list fixes the meaning of the digits, so a new field has to be added here
  // and in every expected string.
  std::string bits;
  for (bool bit : {on.Execute, on.DateOptions, on.DateRange, on.DayCount, on.MonthCount, on.UnknownDate, on.SizeFilter,
                   on.MaxCount, on.Contains, on.ExcludeFolders}) {
    bits += bit ? '1' : '0';
  }
  return bits;
}

TEST(PanelEnabling, EachControlFollowsTheChoicesItDependsOn) {
  using C = TDateChoice;
  // In "range, creation time" the digits 0110010000 mean date options, range and unknown date: the
  // last is on because the field is not the modified time. With the date filter off, the chosen
  // mode and field have no effect and just the folder's digit remains.
  struct TCase {
    const char* name;
    TPanelState state;
    const char* bits;
  };
  // FolderChosen, UseDateFilter, DateChoice, DateFieldIsModified, size, limit, contains, excluded.
  const TCase cases[] = {
      {"nothing chosen", {false, false, C::Range, true, false, false, false, false}, "0000000000"},
      {"a folder", {true, false, C::Range, true, false, false, false, false}, "1000000000"},
      {"date off hides every date control",
       {true, false, C::LastDays, false, false, false, false, false},
       "1000000000"},
      {"range", {false, true, C::Range, true, false, false, false, false}, "0110000000"},
      {"last days", {false, true, C::LastDays, true, false, false, false, false}, "0101000000"},
      {"last months", {false, true, C::LastMonths, true, false, false, false, false}, "0100100000"},
      {"range, creation time", {false, true, C::Range, false, false, false, false, false}, "0110010000"},
      {"unknown date: no input", {false, true, C::Unknown, false, false, false, false, false}, "0100010000"},
      {"size", {false, false, C::Range, true, true, false, false, false}, "0000001000"},
      {"limit", {false, false, C::Range, true, false, true, false, false}, "0000000100"},
      {"contains", {false, false, C::Range, true, false, false, true, false}, "0000000010"},
      {"excluded folders", {false, false, C::Range, true, false, false, false, true}, "0000000001"},
      {"everything", {true, true, C::LastMonths, false, true, true, true, true}, "1100111111"},
  };
  // The name is printed on failure, as the digits alone do not tell which row failed.
  for (const TCase& c : cases) EXPECT_EQ(Bits(PanelEnabling(c.state)), c.bits) << c.name;
}

}  // namespace
}  // namespace trawler
