#include "search/FileKind.h"

#include <bit>
#include <cstring>

namespace trawler {

TFileKind ClassifyFirstBlock(const uint8_t* b, size_t n) {
  const bool bomLe = n >= 2 && b[0] == 0xFF && b[1] == 0xFE;
  const bool bomBe = n >= 2 && b[0] == 0xFE && b[1] == 0xFF;
  if (bomLe) return TFileKind::Utf16Le;
  if (bomBe) return TFileKind::Utf16Be;
  if (std::memchr(b, 0, n) == nullptr) {
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return TFileKind::Utf8Bom;
    return TFileKind::Text;
  }
  // Eight bytes at a time: a bit 7 marks each NUL byte of a word (exactly:
  // the carry of the addition never crosses a byte).
  size_t even = 0, odd = 0, i = 0;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kEven = 0x0080008000800080ULL, kOdd = kEven << 8;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, b + i, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const uint64_t nul = ~(((word & kLow7) + kLow7) | word | kLow7);
    if (nul == 0) continue;
    // Bytes 0, 2, 4 and 6 of the (little-endian) word start pairs.
    if (((nul & kEven) << 8) & nul) return TFileKind::Binary;
    // Each byte's flag moved to its bit 0, and the bytes summed in the top one.
    even += static_cast<size_t>((((nul & kEven) >> 7) * 0x0101010101010101ULL) >> 56);
    odd += static_cast<size_t>((((nul & kOdd) >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; i + 1 < n; i += 2) {
    if (b[i] == 0 && b[i + 1] == 0) return TFileKind::Binary;
    even += b[i] == 0;
    odd += b[i + 1] == 0;
  }
  if (odd > 8 * even) return TFileKind::Utf16Le;
  if (even > 8 * odd) return TFileKind::Utf16Be;
  return TFileKind::Binary;
}

bool EncodingApplies(TTextEncoding encoding, TFileKind kind) {
  switch (kind) {
    case TFileKind::Text:
      return true;
    case TFileKind::Utf8Bom:
      return encoding == TTextEncoding::Utf8;
    case TFileKind::Utf16Le:
      return encoding == TTextEncoding::Utf16Le;
    case TFileKind::Utf16Be:
      return encoding == TTextEncoding::Utf16Be;
    case TFileKind::Binary:
      return false;
  }
  return false;
}

}  // namespace trawler
