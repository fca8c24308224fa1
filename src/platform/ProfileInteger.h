#pragma once

#include <string>

namespace trawler {

// Whole-number text as the profile reads it: optional sign, then decimal
// digits or hexadecimal ones after "$", "0x" or "0X". False for anything
// else, including a decimal value outside 32 bits. A hexadecimal text may use
// all 32 bits ("$FFFFFFFF" is -1).
bool ParseProfileInteger(const std::string& text, int& value);

}  // namespace trawler
