#pragma once

#include <string>

namespace trawler {

enum class TManualLanguage { English, Japanese };

// The manual pages in roff, made from the option table, the exit statuses
// and the texts around them.
std::string FindManualPage(TManualLanguage language);     // trawler-find(1)
std::string ProgramManualPage(TManualLanguage language);  // trawler(1)

// Text as roff shows it: backslashes and hyphens escaped, and a line that
// would begin with a control character kept as text.
std::string RoffText(const std::string& text);

}  // namespace trawler
