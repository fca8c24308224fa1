/*
 * Runs a table of texts through ParseProfileInteger, which accepts an optional sign and then
 * decimal digits, or hexadecimal ones after 0x or $, and refuses leftovers and values beyond 32
 * bits.
 */
#include "platform/ProfileInteger.h"

#include <gtest/gtest.h>

namespace trawler {
namespace {

TEST(ProfileInteger, ReadsDecimalAndHexadecimalWithinThirtyTwoBits) {
  struct Case {
    const char* Text;
    bool Ok;
    int Value;
  } cases[] = {
      {"32", true, 32},
      {"-5", true, -5},
      {"+7", true, 7},
      {"0x20", true, 32},
      {"0X20", true, 32},
      {"$20", true, 32},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"0x", false, 0},
      {"$", false, 0},
      {"12a", false, 0},
      {"1.5", false, 0},
      {"abc", false, 0},
      {"0x1g", false, 0},
      {"1 2", false, 0},
  };
  // Hexadecimal may fill all 32 bits and is then read as signed, so $FFFFFFFF gives -1, while
  // decimal 2147483648 is one past the maximum and fails.
  for (const Case& c : cases) {
    int value = 0;
    EXPECT_EQ(ParseProfileInteger(c.Text, value), c.Ok) << c.Text;
    // The output is compared only on success; nothing is required of it after a failure.
    if (c.Ok) {
      EXPECT_EQ(value, c.Value) << c.Text;
    }
  }
}

}  // namespace
}  // namespace trawler
