#include "search/ByteSearch.h"

#include <gtest/gtest.h>

#include <random>

namespace trawler {
namespace {

constexpr TByteSearchKind kKinds[] = {TByteSearchKind::Scalar, TByteSearchKind::Sse2, TByteSearchKind::Avx2};

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The plain definition every kind must agree with.
size_t Naive(const TBytePattern& p, const std::string& hay, size_t from) {
  for (size_t i = from; i + p.Size() <= hay.size(); ++i) {
    if (p.MatchesAt(U(hay) + i)) return i;
  }
  return TBytePattern::npos;
}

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
      if (!TBytePattern::Supported(kind)) continue;
      EXPECT_EQ(p.Find(U(c.Hay), c.Hay.size(), c.From, kind), c.Expected)
          << c.Pattern << " in " << c.Hay << " kind " << static_cast<int>(kind);
    }
  }
}

TEST(ByteSearch, EveryKindAgreesWithTheDefinitionOnRandomBuffers) {
  std::mt19937 random(11);
  // A small alphabet with letters in both cases, so that matches are common.
  const std::string alphabet = "aAbB\x82\x00\xe8";
  for (int round = 0; round < 2000; ++round) {
    std::string needle, hay;
    const size_t m = 1 + random() % 5, n = random() % 300;
    std::vector<bool> fold;
    for (size_t i = 0; i < m; ++i) {
      needle += alphabet[random() % alphabet.size()];
      fold.push_back(random() % 2 == 0);
    }
    for (size_t i = 0; i < n; ++i) hay += alphabet[random() % alphabet.size()];
    const TBytePattern p(needle, fold);
    const size_t from = n == 0 ? 0 : random() % n;
    const size_t expected = Naive(p, hay, from);
    for (TByteSearchKind kind : kKinds) {
      if (!TBytePattern::Supported(kind)) continue;
      ASSERT_EQ(p.Find(U(hay), hay.size(), from, kind), expected) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace trawler
