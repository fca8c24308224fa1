#include "search/ByteSearch.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TRAWLER_X86 1
#endif

namespace trawler {

namespace {

// A rough rank of how often a byte turns up in the text files searched here
// (Japanese and English, in UTF-8, the two-byte legacy encodings and UTF-16):
// higher is more frequent. The vector search tests the two rarest positions
// of the pattern, so that a candidate seldom needs the full comparison.
int ByteRank(uint8_t b) {
  if (b == 0x00) return 250;  // UTF-16 high bytes, padding
  if (b == 0xE3) return 245;  // UTF-8 kana and punctuation lead
  if (b == ' ' || b == '\n' || b == 'e' || b == 't' || b == 'a' || b == 'o' || b == 'i' || b == 'n' || b == 's' ||
      b == 'r' || b == 'h' || b == 'l')
    return 240;
  if (b == 0x81 || b == 0x82 || b == 0x83) return 235;  // UTF-8 continuations, CP932 kana leads
  if (b == 0xA1 || b == 0xA4 || b == 0xA5) return 230;  // EUC-JP punctuation and kana leads
  if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '\r' || b == '\t') return 200;
  if (b >= 0xE4 && b <= 0xE9) return 190;  // UTF-8 kanji leads
  if (b >= 0x80 && b <= 0xBF) return 180;  // other continuations and trail bytes
  if (b >= 0x20 && b < 0x7F) return 150;   // capitals and punctuation
  return 100;
}

size_t Scalar(const TBytePattern& p, const uint8_t* hay, size_t n, size_t from) {
  const size_t m = p.Size();
  if (n < m) return TBytePattern::npos;
  const uint8_t first = static_cast<uint8_t>(p.Bytes()[0]);
  const bool fold = p.Folds(0);
  for (size_t i = from; i + m <= n; ++i) {
    if (!fold) {
      const void* hit = std::memchr(hay + i, first, n - m + 1 - i);
      if (hit == nullptr) break;
      i = static_cast<const uint8_t*>(hit) - hay;
    } else if ((hay[i] | 0x20) != first) {
      continue;
    }
    if (p.MatchesAt(hay + i)) return i;
  }
  return TBytePattern::npos;
}

#ifdef TRAWLER_X86

// Both kinds compare the pattern's two anchor bytes at every start position
// of a block at once, and fully compare only where both agree.
size_t Sse2(const TBytePattern& p, const uint8_t* hay, size_t n, size_t from) {
  const size_t m = p.Size();
  if (n < m) return TBytePattern::npos;
  const size_t a1 = p.Anchor1(), a2 = p.Anchor2();
  const __m128i or1 = _mm_set1_epi8(p.Folds(a1) ? 0x20 : 0), or2 = _mm_set1_epi8(p.Folds(a2) ? 0x20 : 0);
  const __m128i b1 = _mm_set1_epi8(static_cast<char>(p.Bytes()[a1]));
  const __m128i b2 = _mm_set1_epi8(static_cast<char>(p.Bytes()[a2]));
  const size_t starts = n - m + 1;
  size_t i = from;
  for (; i + 16 <= starts; i += 16) {
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + a1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + a2));
    const __m128i eq =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v1, or1), b1), _mm_cmpeq_epi8(_mm_or_si128(v2, or2), b2));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(eq));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (p.MatchesAt(hay + at)) return at;
      mask &= mask - 1;
    }
  }
  for (; i < starts; ++i) {
    if (p.MatchesAt(hay + i)) return i;
  }
  return TBytePattern::npos;
}

__attribute__((target("avx2"))) size_t Avx2(const TBytePattern& p, const uint8_t* hay, size_t n, size_t from) {
  const size_t m = p.Size();
  if (n < m) return TBytePattern::npos;
  const size_t a1 = p.Anchor1(), a2 = p.Anchor2();
  const __m256i or1 = _mm256_set1_epi8(p.Folds(a1) ? 0x20 : 0), or2 = _mm256_set1_epi8(p.Folds(a2) ? 0x20 : 0);
  const __m256i b1 = _mm256_set1_epi8(static_cast<char>(p.Bytes()[a1]));
  const __m256i b2 = _mm256_set1_epi8(static_cast<char>(p.Bytes()[a2]));
  const size_t starts = n - m + 1;
  size_t i = from;
  for (; i + 32 <= starts; i += 32) {
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + a1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + a2));
    const __m256i eq = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(v1, or1), b1),
                                        _mm256_cmpeq_epi8(_mm256_or_si256(v2, or2), b2));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(eq));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (p.MatchesAt(hay + at)) return at;
      mask &= mask - 1;
    }
  }
  // The last starts, fewer than a block: the SSE2 loop and its scalar tail.
  return i < starts ? Sse2(p, hay, n, i) : TBytePattern::npos;
}

#endif

}  // namespace

TBytePattern::TBytePattern(std::string_view bytes, const std::vector<bool>& fold)
    : FLower(bytes), FOr(bytes.size(), 0) {
  for (size_t i = 0; i < FLower.size(); ++i) {
    const auto b = static_cast<uint8_t>(FLower[i]);
    const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (letter && i < fold.size() && fold[i]) {
      FLower[i] = static_cast<char>(b | 0x20);
      FOr[i] = 0x20;
    }
  }
  // The rarest position first, then the rarest other one (ties: the later,
  // which spreads the two comparisons apart).
  auto rank = [&](size_t i) { return ByteRank(static_cast<uint8_t>(FLower[i])); };
  for (size_t i = 1; i < FLower.size(); ++i) {
    if (rank(i) <= rank(FAnchor1)) FAnchor1 = i;
  }
  FAnchor2 = FAnchor1;
  for (size_t i = 0; i < FLower.size(); ++i) {
    if (i != FAnchor1 && (FAnchor2 == FAnchor1 || rank(i) <= rank(FAnchor2))) FAnchor2 = i;
  }
}

TByteSearchKind TBytePattern::BestKind() {
  static const TByteSearchKind best = [] {
#ifdef TRAWLER_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return TByteSearchKind::Avx2;
    if (__builtin_cpu_supports("sse2")) return TByteSearchKind::Sse2;
#endif
    return TByteSearchKind::Scalar;
  }();
  return best;
}

bool TBytePattern::Supported(TByteSearchKind kind) { return static_cast<int>(kind) <= static_cast<int>(BestKind()); }

size_t TBytePattern::Find(const uint8_t* hay, size_t n, size_t from, TByteSearchKind kind) const {
  if (from > n) return npos;
  switch (kind) {
#ifdef TRAWLER_X86
    case TByteSearchKind::Avx2:
      return Avx2(*this, hay, n, from);
    case TByteSearchKind::Sse2:
      return Sse2(*this, hay, n, from);
#endif
    default:
      return Scalar(*this, hay, n, from);
  }
}

}  // namespace trawler
