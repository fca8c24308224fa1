#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trawler {

// How a pattern is looked for; the fastest the processor has is chosen once.
enum class TByteSearchKind : uint8_t { Scalar, Sse2, Avx2 };

// A byte string to find in a buffer, each byte either exact or an ASCII
// letter that matches in either case. Immutable once built, so one pattern
// serves any number of threads.
class TBytePattern {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // fold[i] true: bytes[i] is an ASCII letter matched without regard to case
  // (ignored for any other byte). bytes must not be empty.
  TBytePattern(std::string_view bytes, const std::vector<bool>& fold);

  size_t Size() const { return FLower.size(); }
  // The bytes with every folding letter in lower case.
  const std::string& Bytes() const { return FLower; }
  bool Folds(size_t i) const { return FCaseBit[i] != 0; }

  // Start of the first match at or after `from`, the whole pattern lying in
  // [hay, hay + n); npos when there is none.
  size_t Find(const uint8_t* hay, size_t n, size_t from) const { return Find(hay, n, from, BestKind()); }
  size_t Find(const uint8_t* hay, size_t n, size_t from, TByteSearchKind kind) const;

  // Whether the pattern lies at hay (Size() bytes readable there).
  bool MatchesAt(const uint8_t* hay) const {
    for (size_t i = 0; i < FLower.size(); ++i) {
      if ((hay[i] | static_cast<uint8_t>(FCaseBit[i])) != static_cast<uint8_t>(FLower[i])) return false;
    }
    return true;
  }

  // The processor's fastest kind, and whether a kind can run here.
  static TByteSearchKind BestKind();
  static bool Supported(TByteSearchKind kind);

  // The two positions the vector search compares first (the rarest bytes in
  // ordinary text), exposed for the benchmark.
  size_t Anchor1() const { return FAnchor1; }
  size_t Anchor2() const { return FAnchor2; }

 private:
  std::string FLower;
  std::string FCaseBit;  // 0x20 where the byte folds, else 0
  size_t FAnchor1 = 0;
  size_t FAnchor2 = 0;
};

// Several patterns looked for in one pass over a buffer: at every start
// position the vector search compares each pattern's bytes at the same two
// offsets (loaded once for all of them), and fully compares only where one
// pattern agrees at both. Immutable once built.
class TBytePatternSet {
 public:
  static constexpr size_t kMaxPatterns = 8;

  // At most kMaxPatterns patterns (any more are dropped); none finds nothing.
  explicit TBytePatternSet(std::vector<TBytePattern> patterns = {});

  size_t Count() const { return FPatterns.size(); }
  const TBytePattern& Pattern(size_t i) const { return FPatterns[i]; }
  size_t Shortest() const { return FShortest; }

  // The first position at or after `from` where at least one pattern lies
  // wholly in [hay, hay + n), with `which` the set of them there (bit i:
  // pattern i); npos when there is none.
  size_t Find(const uint8_t* hay, size_t n, size_t from, uint32_t& which) const {
    return Find(hay, n, from, which, TBytePattern::BestKind());
  }
  size_t Find(const uint8_t* hay, size_t n, size_t from, uint32_t& which, TByteSearchKind kind) const;

  // The two offsets compared first (below the shortest pattern's length).
  size_t Anchor1() const { return FAnchor1; }
  size_t Anchor2() const { return FAnchor2; }

  // The patterns at one position, with their lengths checked against n.
  uint32_t MatchesAt(const uint8_t* hay, size_t pos, size_t n) const;

 private:
  std::vector<TBytePattern> FPatterns;
  size_t FShortest = 0;
  size_t FAnchor1 = 0;
  size_t FAnchor2 = 0;
  bool FFoldsAtAnchor = false;
};

}  // namespace trawler
