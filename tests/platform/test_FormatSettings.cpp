/*
 * Checks digit grouping and the process-wide settings that supply its default separator. The
 * settings start from Qt's system locale, and SetFormatSettings replaces them for later calls, so
 * the locale comparison has to come before the replacement.
 */
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cstdint>
#include <limits>
#include <string>

namespace trawler {
namespace {

TEST(FormatSettings, GroupsOfThree) {
  struct TCase {
    int64_t Value;
    const char* Text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {-1, "-1"},
      {-1000, "-1,000"},
      {-999999, "-999,999"},
      {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  // Groups are counted from the right and the sign is not a digit: -999999 gives -999,999, with no
  // separator after the minus. The int64 minimum has no positive counterpart, so it cannot be
  // formatted by simply negating it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(FormatGrouped(c.Value, ","), c.Text);
  }
  EXPECT_EQ(FormatGrouped(1234567, "\xE2\x80\xAF"),
            "1\xE2\x80\xAF"
            "234\xE2\x80\xAF"
            "567");  // multi-byte separator
  EXPECT_EQ(FormatGrouped(1234567, ""), "1234567");
}

TEST(FormatSettings, ReadFromTheSystemLocaleThenReplaceable) {
  // The first read keeps what Qt says for the locale the tests run under.
  const TFormatSettings& first = FormatSettings();
  EXPECT_EQ(first.ThousandSeparator, QLocale::system().groupSeparator().toStdString());
  EXPECT_EQ(first.ShortDateFormat, QLocale::system().dateFormat(QLocale::ShortFormat).toStdString());

  TFormatSettings japanese;
  japanese.ThousandSeparator = ".";
  japanese.ShortDateFormat = "yyyy/MM/dd";
  SetFormatSettings(japanese);
  // Fetched again after the replacement, so the check covers what later callers receive.
  EXPECT_EQ(FormatSettings().ThousandSeparator, ".");
  EXPECT_EQ(FormatSettings().ShortDateFormat, "yyyy/MM/dd");
  EXPECT_EQ(FormatGrouped(1234567), "1.234.567");  // the default separator is the settings'
}

}  // namespace
}  // namespace trawler
