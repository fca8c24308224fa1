/*
 * Takes an optional sign, an optional hexadecimal prefix and then digits up to the end of the
 * text, applying sign and range last. The result is written only on success, so what the caller
 * had in value survives a failure.
 */
#include "platform/ProfileInteger.h"

#include <cstdint>

namespace trawler {

bool ParseProfileInteger(const std::string& text, int& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with no digit after it, such as "-", "$" or "0x", is refused, as is empty
  // text.
  if (i >= text.size()) return false;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    // Checking after each digit keeps the magnitude within 32 bits before the next multiplication,
    // so 64 bits cannot overflow however long the text is.
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // A hexadecimal text names the 32 bits themselves.
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // Negation wraps modulo 2^32: "-$1" becomes 0xFFFFFFFF, which reads as -1.
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
  }
  if (negative) {
    if (magnitude > 0x80000000ull) return false;
    value = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  } else {
    if (magnitude > 0x7FFFFFFFull) return false;
    value = static_cast<int32_t>(magnitude);
  }
  return true;
}

}  // namespace trawler
