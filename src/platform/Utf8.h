#pragma once

#include <array>
#include <cstdint>

namespace trawler {

// What a byte allows as the start of a well-formed UTF-8 sequence: its length
// (0 when it never starts one: a continuation byte, C0, C1 or F5-FF) and the
// range of the byte after it, narrowed after E0, ED, F0 and F4 so that no
// overlong form, surrogate or code point above U+10FFFF passes. The bytes
// after the second are any continuation bytes.
struct TUtf8Lead {
  uint8_t Length = 0;
  uint8_t Min1 = 0x80;
  uint8_t Max1 = 0xBF;
};

inline constexpr std::array<TUtf8Lead, 256> kUtf8Leads = [] {
  std::array<TUtf8Lead, 256> leads{};
  for (int b = 0; b < 0x80; ++b) leads[b].Length = 1;
  for (int b = 0xC2; b <= 0xDF; ++b) leads[b].Length = 2;
  for (int b = 0xE0; b <= 0xEF; ++b) leads[b].Length = 3;
  for (int b = 0xF0; b <= 0xF4; ++b) leads[b].Length = 4;
  leads[0xE0].Min1 = 0xA0;
  leads[0xED].Max1 = 0x9F;
  leads[0xF0].Min1 = 0x90;
  leads[0xF4].Max1 = 0x8F;
  return leads;
}();

constexpr bool IsUtf8Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace trawler
