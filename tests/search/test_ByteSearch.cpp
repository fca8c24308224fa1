/*
 * Compares the scalar and vector searches with slow, obvious loops that define the right answer.
 * Hand-made tables pin down matches at block edges, case folding and patterns of unequal length,
 * and random buffers then look for disagreements elsewhere. A single pattern reports the first
 * position at or after the start offset; a pattern set also reports, as a bit mask, which patterns
 * match there. Each case runs through the kinds that the machine supports.
 */
#include "search/ByteSearch.h"

#include <gtest/gtest.h>

#include <random>

namespace trawler {
namespace {

constexpr TByteSearchKind kKinds[] = {TByteSearchKind::Scalar, TByteSearchKind::Sse2, TByteSearchKind::Avx2};

// A view into the string's own bytes, valid only while that string lives and is not changed.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The plain definition every kind must agree with.
size_t Naive(const TBytePattern& p, const std::string& hay, size_t from) {
  // The size is added to i instead of being subtracted from hay.size(), which would wrap to a huge
  // number when the buffer is shorter than the pattern.
  for (size_t i = from; i + p.Size() <= hay.size(); ++i) {
    if (p.MatchesAt(U(hay) + i)) return i;
  }
  return TBytePattern::npos;
}

// One flag per pattern byte: true lets that byte match a letter in either case. An empty vector,
// as the tables pass it, means an exact match.
std::vector<bool> AllFold(size_t n) { return std::vector<bool>(n, true); }

TEST(ByteSearch, CaseTable) {
  struct TCase {
    std::string Pattern;
    bool Fold;
    std::string Hay;
    size_t From;
    size_t Expected;
  } cases[] = {
      {"abc", true, "xxABCxx", 0, 2},
      {"abc", false, "xxABCxxabc", 0, 7},
      {"abc", true, "abc", 0, 0},
      {"abc", true, "ab", 0, TBytePattern::npos},
      {"abc", true, "abcabc", 1, 3},
      {"a", true, std::string(100, 'x') + "A", 0, 100},
      // Only letters fold: "[" is "{" without 0x20, and must not match it.
      {"a[", true, "A{a[", 0, 2},
      // Both anchors near the end of a block, the match straddling blocks.
      {"needle", true, std::string(29, '.') + "NEEDLE" + std::string(40, '.'), 0, 29},
      {"needle", true, std::string(61, '.') + "needle", 0, 61},
      {"\xe8\xa6\x8b\xe7\xa9\x8d", true, std::string(70, 'a') + "\xe8\xa6\x8b\xe7\xa9\x8d", 0, 70},
      {std::string("\x00\x61", 2), true, std::string("\x41\x00\x00\x41", 4), 0, 2},
      {"abc", true, "", 0, TBytePattern::npos},
  };
  for (const TCase& c : cases) {
    const TBytePattern p(c.Pattern, c.Fold ? AllFold(c.Pattern.size()) : std::vector<bool>{});
    for (TByteSearchKind kind : kKinds) {
      // A kind that is not supported is skipped silently, so a pass on such a machine says nothing
      // about it.
      if (!TBytePattern::Supported(kind)) continue;
      EXPECT_EQ(p.Find(U(c.Hay), c.Hay.size(), c.From, kind), c.Expected)
          << c.Pattern << " in " << c.Hay << " kind " << static_cast<int>(kind);
    }
  }
}

TEST(ByteSearch, EveryKindAgreesWithTheDefinitionOnRandomBuffers) {
  // The fixed seed makes the sequence repeatable, so the round number in a failure message is
  // enough to find the same buffers again.
  std::mt19937 random(11);
  // A small alphabet with letters in both cases, so that matches are common.
  const std::string alphabet("aAbB\x82\x00\xe8", 7);
  for (int round = 0; round < 2000; ++round) {
    std::string needle, hay;
    // Lengths from 0 to 299 cover empty buffers, buffers shorter than the pattern, and ones
    // spanning many vector blocks with a partial block at the end.
    const size_t m = 1 + random() % 5, n = random() % 300;
    std::vector<bool> fold;
    for (size_t i = 0; i < m; ++i) {
      needle += alphabet[random() % alphabet.size()];
      fold.push_back(random() % 2 == 0);
    }
    for (size_t i = 0; i < n; ++i) hay += alphabet[random() % alphabet.size()];
    const TBytePattern p(needle, fold);
    // An empty buffer would otherwise mean a remainder by zero.
    const size_t from = n == 0 ? 0 : random() % n;
    const size_t expected = Naive(p, hay, from);
    for (TByteSearchKind kind : kKinds) {
      if (!TBytePattern::Supported(kind)) continue;
      ASSERT_EQ(p.Find(U(hay), hay.size(), from, kind), expected) << "round " << round;
    }
  }
}

// The set's definition: the first position where any pattern lies wholly in
// the buffer, and all the patterns there.
size_t NaiveSet(const std::vector<TBytePattern>& patterns, const std::string& hay, size_t from, uint32_t& which) {
  // Runs to the last byte because the patterns differ in length: a short one may still fit where a
  // long one does not, so the fit is tested for each pattern below.
  for (size_t i = from; i < hay.size(); ++i) {
    which = 0;
    for (size_t j = 0; j < patterns.size(); ++j) {
      // Bit j stands for pattern j, in the order the patterns were given.
      if (i + patterns[j].Size() <= hay.size() && patterns[j].MatchesAt(U(hay) + i)) which |= 1u << j;
    }
    if (which != 0) return i;
  }
  which = 0;
  return TBytePattern::npos;
}

TEST(ByteSearch, PatternSetCases) {
  // Patterns of different lengths: the longer one must not be reported where
  // it runs past the end, even though its anchors (within the shortest
  // length) agree there.
  const std::vector<TBytePattern> patterns = {TBytePattern("abcdef", {}), TBytePattern("xbc", {}),
                                              TBytePattern("ABC", AllFold(3))};
  const TBytePatternSet set(patterns);
  struct TCase {
    std::string Hay;
    size_t From;
    size_t Expected;
    // After 40 dots, "abcde" leaves five bytes: the six-byte pattern 0 does not fit, and only the
    // folding pattern 2 counts, giving 4. One more "f" lets both match, giving 1 | 4.
    uint32_t Which;
  } cases[] = {
      {std::string(40, '.') + "abcde", 0, 40, 4},
      {std::string(40, '.') + "abcdef", 0, 40, 1 | 4},
      {std::string(70, '.') + "xbc" + std::string(10, '.') + "Abc", 0, 70, 2},
      {std::string(70, '.') + "xbc" + std::string(10, '.') + "Abc", 71, 83, 4},
      {"ab", 0, TBytePattern::npos, 0},
      {"", 0, TBytePattern::npos, 0},
  };
  for (const TCase& c : cases) {
    for (TByteSearchKind kind : kKinds) {
      if (!TBytePattern::Supported(kind)) continue;
      // No case expects 99, so a search that finds nothing must itself write 0 to pass.
      uint32_t which = 99;
      EXPECT_EQ(set.Find(U(c.Hay), c.Hay.size(), c.From, which, kind), c.Expected)
          << c.Hay << " kind " << static_cast<int>(kind);
      EXPECT_EQ(which, c.Which) << c.Hay << " kind " << static_cast<int>(kind);
    }
  }
}

TEST(ByteSearch, PatternSetAgreesWithTheDefinitionOnRandomBuffers) {
  std::mt19937 random(12);
  // The explicit length is needed because the alphabet contains a NUL, at which a plain literal
  // would end.
  const std::string alphabet("aAbB\x82\x00\xe8", 7);
  for (int round = 0; round < 3000; ++round) {
    std::vector<TBytePattern> patterns;
    // From one pattern up to the full capacity of a set.
    const size_t count = 1 + random() % TBytePatternSet::kMaxPatterns;
    for (size_t k = 0; k < count; ++k) {
      std::string needle;
      std::vector<bool> fold;
      const size_t m = 1 + random() % 6;
      for (size_t i = 0; i < m; ++i) {
        needle += alphabet[random() % alphabet.size()];
        fold.push_back(random() % 2 == 0);
      }
      patterns.emplace_back(needle, fold);
    }
    std::string hay;
    const size_t n = random() % 300;
    for (size_t i = 0; i < n; ++i) hay += alphabet[random() % alphabet.size()];
    const TBytePatternSet set(patterns);
    const size_t from = n == 0 ? 0 : random() % n;
    uint32_t expectedWhich = 0;
    const size_t expected = NaiveSet(patterns, hay, from, expectedWhich);
    for (TByteSearchKind kind : kKinds) {
      if (!TBytePattern::Supported(kind)) continue;
      uint32_t which = 0;
      // An assertion ends the test at the first mismatch, so one fault does not print thousands of
      // lines.
      ASSERT_EQ(set.Find(U(hay), hay.size(), from, which, kind), expected) << "round " << round;
      ASSERT_EQ(which, expectedWhich) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace trawler
