#include "search/ContentScan.h"

#include <algorithm>
#include <cstring>

#include "platform/ContentFile.h"
#include "search/EncodingBoundary.h"

namespace trawler {

namespace {

// Bytes on either side of a match that must read as its encoding.
constexpr size_t kContext = 256;

// Where a piece starts among the characters of the multi-byte encodings
// whose boundaries are found by counting back: the first offset in it known
// to start a character (0 or 1 in CP932, 0 to 2 in EUC-JP).
struct TPieceStart {
  size_t Cp932 = 0, Euc = 0;
};

// One piece's search: its buffer, the file's kind and where the piece stands.
// A match is judged with the whole context on both sides of it, as in one
// read of the file: one too near the end of a piece that is not the last is
// left to the next piece, which starts far enough before it.
class TPieceScan {
 public:
  TPieceScan(const uint8_t* b, size_t len, uint64_t base, bool last, TFileKind kind, const TJisState& jisAtStart,
             const TPieceStart& start)
      : FBytes(b),
        FLen(len),
        FBase(base),
        FLast(last),
        FKind(kind),
        FJisAtStart(jisAtStart),
        FStart(start),
        FKnownCp932(start.Cp932),
        FKnownEuc(start.Euc) {}

  // Whether a needle lies at a point of its encoding after `carried`, the
  // bytes kept from the last piece (matches looked at last time lie in them
  // with their context after them).
  bool Find(const std::vector<TContentNeedle>& needles, const TContentNeedles::TSet& set, size_t carried) {
    size_t from = FLen;
    for (size_t i : set.Needles) from = std::min(from, FromFor(needles[i], carried));
    uint32_t which = 0;
    for (size_t pos = from; (pos = set.Patterns.Find(FBytes, FLen, pos, which)) != TBytePattern::npos; ++pos) {
      for (; which != 0; which &= which - 1) {
        const TContentNeedle& needle = needles[set.Needles[static_cast<size_t>(__builtin_ctz(which))]];
        if (pos < FromFor(needle, carried) || !Judged(pos, needle)) continue;
        FPos = pos;
        FContextStart = pos > kContext ? pos - kContext : 0;
        FContextEnd = std::min(FLen, pos + needle.Pattern.Size() + kContext);
        FHaveHigh = FHaveUtf8 = FHaveEuc = FHaveJis = false;
        for (TTextEncoding encoding : needle.Encodings) {
          if (EncodingApplies(encoding, FKind) && Accept(encoding, needle)) return true;
        }
      }
    }
    return false;
  }

  // Where the piece that keeps this one's bytes from `at` on starts among
  // the characters.
  TPieceStart StartAt(size_t at) const {
    return TPieceStart{FirstStart(at, FStart.Cp932, Cp932Boundary), FirstStart(at, FStart.Euc, EucBoundary)};
  }

 private:
  // How far after `at` the first character starts, counting back to
  // `known`, this piece's first offset known to start one.
  size_t FirstStart(size_t at, size_t known, bool (*boundary)(const uint8_t*, size_t, size_t&)) const {
    if (at < known) return known - at;
    size_t ahead = 0;
    for (size_t from = known; at + ahead < FLen && !boundary(FBytes, at + ahead, from); from = known) ++ahead;
    return ahead;
  }

  static size_t FromFor(const TContentNeedle& needle, size_t carried) {
    const size_t judged = needle.Pattern.Size() + kContext;
    return carried >= judged ? carried - judged + 1 : 0;
  }
  // Whether the match at pos has its whole context after it in this piece.
  bool Judged(size_t pos, const TContentNeedle& needle) const {
    return FLast || pos + needle.Pattern.Size() + kContext <= FLen;
  }

  bool AtFileStart() const { return FBase == 0 && FContextStart == 0; }

  bool Accept(TTextEncoding encoding, const TContentNeedle& needle) {
    switch (encoding) {
      case TTextEncoding::Utf8:
        return Utf8() && !InKanji();
      case TTextEncoding::EucJp:
        return EucBoundary(FBytes, FPos, FKnownEuc) && Euc() && !(High() && Utf8()) && !InKanji();
      case TTextEncoding::Cp932:
        return Cp932Boundary(FBytes, FPos, FKnownCp932) && ValidCp932(FBytes, FContextStart, FPos, FContextEnd) &&
               !(High() && (Utf8() || EucText(FBytes, FContextStart, FContextEnd, AtFileStart()))) && !InKanji();
      case TTextEncoding::Iso2022Jp: {
        if (High()) return false;
        const TJisState& state = Jis();
        if (!needle.StartsInKanji) return state.Mode == TJisMode::Ascii;
        return state.Mode == TJisMode::Kanji && (FBase + FPos - state.Start) % 2 == 0;
      }
      case TTextEncoding::Utf16Le:
      case TTextEncoding::Utf16Be:
        if ((FBase + FPos) % 2 != 0) return false;
        return FKind != TFileKind::Text || (!(High() && Utf8()) && !InKanji());
    }
    return false;
  }

  // The context's facts, each worked out once per match at most.
  bool High() {
    if (!FHaveHigh) {
      FHigh = std::any_of(FBytes + FContextStart, FBytes + FContextEnd, [](uint8_t c) { return c >= 0x80; });
      FHaveHigh = true;
    }
    return FHigh;
  }
  bool Utf8() {
    if (!FHaveUtf8) FUtf8 = ValidUtf8(FBytes, FContextStart, FContextEnd, AtFileStart()), FHaveUtf8 = true;
    return FUtf8;
  }
  bool Euc() {
    if (!FHaveEuc) FEuc = ValidEuc(FBytes, FContextStart, FPos, FContextEnd), FHaveEuc = true;
    return FEuc;
  }
  const TJisState& Jis() {
    if (!FHaveJis) FJis = JisStateAt(FBytes, FLen, FPos, FJisAtStart, FBase), FHaveJis = true;
    return FJis;
  }
  // Inside an ISO-2022-JP two-byte run, where bytes are halves of characters.
  bool InKanji() { return Jis().Mode == TJisMode::Kanji; }

  const uint8_t* FBytes;
  size_t FLen;
  uint64_t FBase;
  bool FLast;
  TFileKind FKind;
  TJisState FJisAtStart;
  TPieceStart FStart;
  // Offsets known to start a character, moved up by each boundary check.
  size_t FKnownCp932, FKnownEuc;
  // The match being looked at, and the context around it that must read as
  // its encoding.
  size_t FPos = 0, FContextStart = 0, FContextEnd = 0;
  bool FHaveHigh = false, FHaveUtf8 = false, FHaveEuc = false, FHaveJis = false;
  bool FHigh = false, FUtf8 = false, FEuc = false;
  TJisState FJis;
};

}  // namespace

TContentResult ScanContent(const TContentNeedles& needles, size_t pieceSize, const TByteSource& source,
                           const std::atomic<bool>* cancel, const std::function<void()>& betweenPieces) {
  // Each piece is read after what the last one left: enough of its end for a
  // match across the seam with its context on both sides.
  const size_t carryMax = needles.Longest - 1 + 2 * kContext;
  thread_local TReadBuffer buffer;
  char* const data = buffer.Get(carryMax + pieceSize);
  const auto* const bytes = reinterpret_cast<const uint8_t*>(data);

  size_t carried = 0;
  uint64_t base = 0;
  TFileKind kind = TFileKind::Text;
  TJisState jis;
  TPieceStart start;
  for (bool first = true;; first = false) {
    if (!first && betweenPieces) betweenPieces();
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return TContentResult::Cancelled;
    const ptrdiff_t got = source(data + carried, pieceSize);
    if (got < 0) return TContentResult::Unreadable;
    const size_t len = carried + static_cast<size_t>(got);
    const bool last = static_cast<size_t>(got) < pieceSize;
    if (first) {
      kind = ClassifyFirstBlock(bytes, std::min(len, kFirstBlock));
      if (kind == TFileKind::Binary) return TContentResult::NoMatch;
    }
    TPieceScan scan(bytes, len, base, last, kind, jis, start);
    if (scan.Find(needles.Needles, needles.Sets[static_cast<size_t>(kind)], carried)) return TContentResult::Match;
    if (last) return TContentResult::NoMatch;
    const size_t keep = std::min(len, carryMax);
    jis = JisStateFromEscapes(bytes, len, len - keep, jis, base);
    start = scan.StartAt(len - keep);
    std::memmove(data, data + len - keep, keep);
    base += len - keep;
    carried = keep;
  }
}

}  // namespace trawler
