#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trawler {

// The user's locale settings that the texts rely on, read once at start-up.
struct TFormatSettings {
  std::string ThousandSeparator = ",";         // in the process code page
  std::string ShortDateFormat = "yyyy/MM/dd";  // a Qt date picture
};

// Read from QLocale::system() the first time: the group separator and
// dateFormat(QLocale::ShortFormat) as Qt gives them ("yyyy/MM/dd" under
// ja_JP, something else under other locales), in the process code page.
// SetFormatSettings replaces them; call it before any other thread reads them.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// "#,##0" / "#,#0": groups of three digits joined by the separator, no
// fraction, a leading minus sign.
std::string FormatGrouped(int64_t value, const std::string& separator = FormatSettings().ThousandSeparator);
// The same text appended to out.
void AppendGrouped(std::string& out, int64_t value, std::string_view separator = FormatSettings().ThousandSeparator);

}  // namespace trawler
