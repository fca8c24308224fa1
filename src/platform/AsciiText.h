#pragma once

#include <string_view>

namespace trawler {

// The ASCII letters' case rule, the only one byte-level matching applies: a
// byte of a double-byte or multi-byte character is never a letter to it, so
// callers step over those before asking.
inline unsigned char Upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// True when no byte of s is 0x80 or above (no double-byte or multi-byte character in it).
inline bool IsAscii(std::string_view s) {
  unsigned char any = 0;
  for (char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

}  // namespace trawler
