/*
 * Finds the first place in a buffer where one byte pattern, or one of a small set, occurs,
 * optionally ignoring the case of chosen ASCII letters. Construction does the preparation: it
 * lowers the folded letters and picks two anchor offsets whose bytes are expected to be rare. Find
 * then hands the buffer to a scalar, SSE2 or AVX2 loop. The vector loops use the anchors to
 * discard most start positions and confirm the rest with MatchesAt, and each passes its leftover
 * starts to a narrower loop. All of them visit starts in ascending order, so the kind chosen
 * affects speed and not the result.
 */
#include "search/ByteSearch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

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
      // The length counts the start positions left, not the bytes left, so a hit always has room
      // for the whole pattern. The loop condition keeps it at least 1.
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
  // Without this test, n - m + 1 below would wrap to a huge unsigned number and the loads would
  // run past the buffer.
  if (n < m) return TBytePattern::npos;
  const size_t a1 = p.Anchor1(), a2 = p.Anchor2();
  // OR with 0x20 maps "A" and "a" to the same byte, and the pattern already holds the lower-case
  // form. A zero mask leaves the buffer's bytes as they are, so one loop serves both cases.
  const __m128i or1 = _mm_set1_epi8(p.Folds(a1) ? 0x20 : 0), or2 = _mm_set1_epi8(p.Folds(a2) ? 0x20 : 0);
  const __m128i b1 = _mm_set1_epi8(static_cast<char>(p.Bytes()[a1]));
  const __m128i b2 = _mm_set1_epi8(static_cast<char>(p.Bytes()[a2]));
  const size_t starts = n - m + 1;
  size_t i = from;
  // Bounding the block by starts also keeps the loads inside the buffer: the last byte read is at
  // most (starts - 1) + (m - 1) = n - 1. With n = 100 and m = 5 there are 96 starts, which is six
  // full blocks from 0.
  for (; i + 16 <= starts; i += 16) {
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + a1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + a2));
    const __m128i eq =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v1, or1), b1), _mm_cmpeq_epi8(_mm_or_si128(v2, or2), b2));
    // Bit k stands for start i + k. Taking the lowest set bit first, and clearing it when the full
    // comparison fails, returns the earliest match in the block.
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

// The target attribute lets this function use AVX2 instructions even when the rest of the program
// is built for a lesser processor. It may therefore run only where BestKind has found AVX2.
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

// The set's searchers: every pattern's two bytes at the set's two offsets,
// compared against the same two loads.
size_t ScalarSet(const TBytePatternSet& s, const uint8_t* hay, size_t n, size_t from, uint32_t& which) {
  // The bound uses the shortest pattern, so a start near the end may have room for some patterns
  // and not others. MatchesAt checks the length of each one.
  for (size_t i = from; i + s.Shortest() <= n; ++i) {
    if (const uint32_t w = s.MatchesAt(hay, i, n)) {
      which = w;
      return i;
    }
  }
  return TBytePattern::npos;
}

#ifdef TRAWLER_X86

size_t Sse2Set(const TBytePatternSet& s, const uint8_t* hay, size_t n, size_t from, uint32_t& which) {
  const size_t m = s.Shortest();
  if (n < m) return TBytePattern::npos;
  const size_t a1 = s.Anchor1(), a2 = s.Anchor2(), count = s.Count();
  // Only the first count entries are filled and read; the arrays have the maximum size to stay on
  // the stack.
  __m128i b1[TBytePatternSet::kMaxPatterns], b2[TBytePatternSet::kMaxPatterns];
  __m128i or1[TBytePatternSet::kMaxPatterns], or2[TBytePatternSet::kMaxPatterns];
  for (size_t j = 0; j < count; ++j) {
    const TBytePattern& p = s.Pattern(j);
    b1[j] = _mm_set1_epi8(static_cast<char>(p.Bytes()[a1]));
    b2[j] = _mm_set1_epi8(static_cast<char>(p.Bytes()[a2]));
    or1[j] = _mm_set1_epi8(p.Folds(a1) ? 0x20 : 0);
    or2[j] = _mm_set1_epi8(p.Folds(a2) ? 0x20 : 0);
  }
  const size_t starts = n - m + 1;
  size_t i = from;
  for (; i + 16 <= starts; i += 16) {
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + a1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + a2));
    __m128i any = _mm_setzero_si128();
    for (size_t j = 0; j < count; ++j) {
      // A start stays a candidate if both anchor bytes agree for the same pattern. The patterns
      // share the two loads, so another pattern costs only its own comparisons. Which pattern
      // agreed is lost in the OR, and MatchesAt works it out again.
      any = _mm_or_si128(any, _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(v1, or1[j]), b1[j]),
                                            _mm_cmpeq_epi8(_mm_or_si128(v2, or2[j]), b2[j])));
    }
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(any));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (const uint32_t w = s.MatchesAt(hay, at, n)) {
        which = w;
        return at;
      }
      mask &= mask - 1;
    }
  }
  // Fewer than 16 starts remain, and ScalarSet carries on from i with the same end condition.
  return ScalarSet(s, hay, n, i, which);
}

// Unrolled for each count of patterns; Fold: some pattern folds a letter at
// an anchor (without it the loop needs no OR).
template <size_t N, bool Fold>
__attribute__((target("avx2"))) size_t Avx2Set(const TBytePatternSet& s, const uint8_t* hay, size_t n, size_t from,
                                               uint32_t& which) {
  const size_t m = s.Shortest();
  if (n < m) return TBytePattern::npos;
  const size_t a1 = s.Anchor1(), a2 = s.Anchor2();
  __m256i b1[N], b2[N], or1[N], or2[N];
#pragma GCC unroll 8
  for (size_t j = 0; j < N; ++j) {
    const TBytePattern& p = s.Pattern(j);
    b1[j] = _mm256_set1_epi8(static_cast<char>(p.Bytes()[a1]));
    b2[j] = _mm256_set1_epi8(static_cast<char>(p.Bytes()[a2]));
    or1[j] = _mm256_set1_epi8(p.Folds(a1) ? 0x20 : 0);
    or2[j] = _mm256_set1_epi8(p.Folds(a2) ? 0x20 : 0);
  }
  const size_t starts = n - m + 1;
  size_t i = from;
  for (; i + 32 <= starts; i += 32) {
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + a1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + a2));
    __m256i any = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (size_t j = 0; j < N; ++j) {
      // With Fold false the OR masks are all zero and would change nothing, so they are left out
      // at compile time. A folded letter away from the anchors does not matter here, since
      // MatchesAt handles it.
      const __m256i x1 = Fold ? _mm256_or_si256(v1, or1[j]) : v1;
      const __m256i x2 = Fold ? _mm256_or_si256(v2, or2[j]) : v2;
      any = _mm256_or_si256(any, _mm256_and_si256(_mm256_cmpeq_epi8(x1, b1[j]), _mm256_cmpeq_epi8(x2, b2[j])));
    }
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(any));
    while (mask != 0) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (const uint32_t w = s.MatchesAt(hay, at, n)) {
        which = w;
        return at;
      }
      mask &= mask - 1;
    }
  }
  return i < starts ? Sse2Set(s, hay, n, i, which) : TBytePattern::npos;
}

using TSetSearch = size_t (*)(const TBytePatternSet&, const uint8_t*, size_t, size_t, uint32_t&);

template <size_t... I>
constexpr std::array<TSetSearch, sizeof...(I)> Avx2SetTable(std::index_sequence<I...>, std::bool_constant<false>) {
  return {&Avx2Set<I + 1, false>...};
}
template <size_t... I>
constexpr std::array<TSetSearch, sizeof...(I)> Avx2SetTable(std::index_sequence<I...>, std::bool_constant<true>) {
  return {&Avx2Set<I + 1, true>...};
}

constexpr auto kAvx2Set = Avx2SetTable(std::make_index_sequence<TBytePatternSet::kMaxPatterns>(), std::false_type());
constexpr auto kAvx2SetFold = Avx2SetTable(std::make_index_sequence<TBytePatternSet::kMaxPatterns>(), std::true_type());

#endif

// How often a byte may be expected, from its rank: each 12 ranks halve it.
double ByteFrequency(uint8_t b) { return std::exp2((ByteRank(b) - 250) / 12.0); }

}  // namespace

TBytePattern::TBytePattern(std::string_view bytes, const std::vector<bool>& fold)
    : FLower(bytes), FCaseBit(bytes.size(), 0) {
  for (size_t i = 0; i < FLower.size(); ++i) {
    const auto b = static_cast<uint8_t>(FLower[i]);
    const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    // Positions past the end of fold count as case-sensitive. A flag on a byte that is not an
    // ASCII letter is ignored, because OR with 0x20 would make unrelated bytes equal, such as "@"
    // and "`".
    if (letter && i < fold.size() && fold[i]) {
      FLower[i] = static_cast<char>(b | 0x20);
      FCaseBit[i] = 0x20;
    }
  }
  // The rarest position first, then the rarest other one (ties: the later,
  // which spreads the two comparisons apart).
  auto rank = [&](size_t i) { return ByteRank(static_cast<uint8_t>(FLower[i])); };
  // The rank is taken after lowering, so a folded capital counts as its more frequent small
  // letter. In "the zoo" the "z" ranks 200 and the other bytes 240, which makes offset 4 the first
  // anchor and, by the tie rule, offset 6 the second.
  for (size_t i = 1; i < FLower.size(); ++i) {
    if (rank(i) <= rank(FAnchor1)) FAnchor1 = i;
  }
  // Equality with the first anchor marks the second as not chosen yet, so the loop accepts the
  // first other position whatever its rank. A one-byte pattern keeps both anchors on the same
  // byte, and the vector loops then test it twice.
  FAnchor2 = FAnchor1;
  for (size_t i = 0; i < FLower.size(); ++i) {
    if (i != FAnchor1 && (FAnchor2 == FAnchor1 || rank(i) <= rank(FAnchor2))) FAnchor2 = i;
  }
}

TByteSearchKind TBytePattern::BestKind() {
  // The processor is probed once, on the first call; C++ makes the initialisation of a local
  // static safe when several threads arrive together.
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

// This comparison needs the enumerators to rise from Scalar through Sse2 to Avx2, so that each
// kind implies the ones below it.
bool TBytePattern::Supported(TByteSearchKind kind) { return static_cast<int>(kind) <= static_cast<int>(BestKind()); }

// The requested kind is run without a check against the processor, so callers must pass one that
// Supported accepts. Where the vector code is not built, every kind falls through to the scalar
// loop.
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

TBytePatternSet::TBytePatternSet(std::vector<TBytePattern> patterns) : FPatterns(std::move(patterns)) {
  // Patterns beyond the limit are dropped without notice. The fixed arrays, the table of AVX2
  // searchers and the bits of the match mask all rely on this bound.
  if (FPatterns.size() > kMaxPatterns) FPatterns.erase(FPatterns.begin() + kMaxPatterns, FPatterns.end());
  if (FPatterns.empty()) return;
  // Both anchors must lie inside every pattern, so only offsets below the shortest length can be
  // used.
  FShortest = FPatterns[0].Size();
  for (const TBytePattern& p : FPatterns) FShortest = std::min(FShortest, p.Size());
  // The two offsets where the patterns' bytes together are least often met
  // by chance (ties: the pair further apart).
  double best = 0;
  bool have = false;
  for (size_t a = 0; a < FShortest; ++a) {
    for (size_t b = a + 1; b < FShortest; ++b) {
      double cost = 0;
      for (const TBytePattern& p : FPatterns) {
        // The product estimates how often both bytes turn up together by chance, and the sum
        // covers all patterns. A pair of bytes ranked 200 costs about 0.056 * 0.056 = 0.003, a
        // pair ranked 240 about 0.56 * 0.56 = 0.31, so the first pair causes far fewer full
        // comparisons.
        cost += ByteFrequency(static_cast<uint8_t>(p.Bytes()[a])) * ByteFrequency(static_cast<uint8_t>(p.Bytes()[b]));
      }
      // The first pair is taken whatever its cost, since best holds no real cost until then. If
      // the shortest pattern has a single byte there is no pair, and the anchors keep their
      // initial values.
      if (!have || cost < best || (cost == best && b - a > FAnchor2 - FAnchor1)) {
        best = cost, have = true;
        FAnchor1 = a, FAnchor2 = b;
      }
    }
  }
  // One folded letter at an anchor, in whichever pattern, is enough to require the searcher with
  // the OR step.
  for (const TBytePattern& p : FPatterns) FFoldsAtAnchor = FFoldsAtAnchor || p.Folds(FAnchor1) || p.Folds(FAnchor2);
}

uint32_t TBytePatternSet::MatchesAt(const uint8_t* hay, size_t pos, size_t n) const {
  uint32_t which = 0;
  for (size_t j = 0; j < FPatterns.size(); ++j) {
    const TBytePattern& p = FPatterns[j];
    // Bit j reports pattern j, and several can match at one place: "ab" and "abc" at the start of
    // "abcd" give 3. If the buffer ended after "ab", the length test would leave only bit 0,
    // giving 1.
    if (pos + p.Size() <= n && p.MatchesAt(hay + pos)) which |= uint32_t{1} << j;
  }
  return which;
}

size_t TBytePatternSet::Find(const uint8_t* hay, size_t n, size_t from, uint32_t& which, TByteSearchKind kind) const {
  // Cleared first because the searchers write it only on a match; a failed search thus reports no
  // pattern.
  which = 0;
  if (FPatterns.empty() || from > n) return TBytePattern::npos;
  switch (kind) {
#ifdef TRAWLER_X86
    case TByteSearchKind::Avx2:
      // The table starts at one pattern, hence the - 1. The empty set has already returned above,
      // so the index cannot wrap.
      return (FFoldsAtAnchor ? kAvx2SetFold : kAvx2Set)[FPatterns.size() - 1](*this, hay, n, from, which);
    case TByteSearchKind::Sse2:
      return Sse2Set(*this, hay, n, from, which);
#endif
    default:
      return ScalarSet(*this, hay, n, from, which);
  }
}

}  // namespace trawler
