// The content matcher against itself and against plain definitions:
// - the answer is the same whatever the size of the pieces the file is read
//   in (a match across a seam, and the context of one near a seam, must be
//   seen as in one read of the whole file);
// - the word-at-a-time classification of the first block equals a
//   byte-by-byte reading of its definition.
// Input: a flags byte (low bit: CP932 code page), the needle's length (mod
// 16), a byte choosing a piece size, the needle, then the file's bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "search/ContentMatch.h"
#include "search/FileKind.h"

namespace {

using trawler::TFileKind;

TFileKind ClassifyByBytes(const uint8_t* b, size_t n) {
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return TFileKind::Utf16Le;
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return TFileKind::Utf16Be;
  bool nul = false;
  for (size_t i = 0; i < n; ++i) nul = nul || b[i] == 0;
  if (!nul) {
    const bool bom = n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
    return bom ? TFileKind::Utf8Bom : TFileKind::Text;
  }
  // Pairs from the start; an odd last byte belongs to no pair.
  size_t even = 0, odd = 0;
  for (size_t i = 0; i + 1 < n; i += 2) {
    if (b[i] == 0 && b[i + 1] == 0) return TFileKind::Binary;
    if (b[i] == 0) ++even;
    if (b[i + 1] == 0) ++odd;
  }
  if (odd > 8 * even) return TFileKind::Utf16Le;
  if (even > 8 * odd) return TFileKind::Utf16Be;
  return TFileKind::Binary;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const trawler::CodePage codePage((data[0] & 1) != 0 ? trawler::CodePage::Kind::Cp932 : trawler::CodePage::Kind::Utf8);
  const size_t needleLength = std::min<size_t>(data[1] % 16, size - 3);
  const size_t piece = 1 + data[2] % 64;
  const std::string_view needle(reinterpret_cast<const char*>(data + 3), needleLength);
  const std::string_view file(reinterpret_cast<const char*>(data + 3 + needleLength), size - 3 - needleLength);
  const auto* fileBytes = reinterpret_cast<const uint8_t*>(file.data());

  for (size_t n : {file.size(), std::min(file.size(), trawler::kFirstBlock), file.size() / 2, size_t{1}}) {
    if (n > file.size()) continue;
    if (trawler::ClassifyFirstBlock(fileBytes, n) != ClassifyByBytes(fileBytes, n)) __builtin_trap();
  }

  const trawler::TContentMatcher whole(needle, codePage);
  const bool expected = whole.MatchBytes(file);
  const TFileKind kind = trawler::ClassifyFirstBlock(fileBytes, std::min(file.size(), trawler::kFirstBlock));
  for (size_t pieceSize : {piece, piece + 255, size_t{1}, size_t{4096}}) {
    // The first piece is the block that tells the file's kind: a piece
    // smaller than a block (only tests read in such pieces) may tell
    // another kind, and then the answer may differ.
    if (trawler::ClassifyFirstBlock(fileBytes, std::min(file.size(), pieceSize)) != kind) continue;
    const trawler::TContentMatcher pieces(needle, codePage, pieceSize);
    if (pieces.MatchBytes(file) != expected) __builtin_trap();
  }
  return 0;
}
