#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "search/ByteSearch.h"
#include "search/FileKind.h"
#include "search/NeedleEncodings.h"

namespace trawler {

enum class TContentResult : uint8_t {
  NoMatch,  // read to the end (or judged binary) without finding the text
  Match,
  Unreadable,  // could not be opened or read: a walk error, with its errno
  Cancelled,   // the cancel flag was seen before the end
};

// One byte form of the text.
struct TContentNeedle {
  TBytePattern Pattern;
  // The encodings whose form of the text is these bytes (ASCII text is the
  // same in UTF-8, CP932, EUC-JP and ISO-2022-JP).
  std::vector<TTextEncoding> Encodings;
  // ISO-2022-JP: the text starts in a two-byte set, not in ASCII.
  bool StartsInKanji = false;
};

// Every form of the text, and the ones that may lie in a file of each kind
// its first block shows (every one in plain text, only its own in UTF-16),
// searched for at once.
struct TContentNeedles {
  struct TSet {
    TBytePatternSet Patterns;
    std::vector<size_t> Needles;  // Needles' index of each pattern
  };
  std::vector<TContentNeedle> Needles;
  std::array<TSet, kFileKinds> Sets;
  size_t Longest = 0;
};

// Reads up to n bytes into buffer; fewer only at the end; -1 on an error.
// A reference to the caller's callable, which outlives the call: no copy
// and no allocation per file.
class TByteSource {
 public:
  template <typename F>
  explicit TByteSource(F& f)
      : FObject(&f),
        FCall([](void* object, char* buffer, size_t n) -> ptrdiff_t { return (*static_cast<F*>(object))(buffer, n); }) {
  }
  ptrdiff_t operator()(char* buffer, size_t n) const { return FCall(FObject, buffer, n); }

 private:
  void* FObject;
  ptrdiff_t (*FCall)(void*, char*, size_t);
};

// The first block, whose NUL bytes make a file binary.
inline constexpr size_t kFirstBlock = 32 * 1024;

// Reads source from start to end in pieces of pieceSize bytes, through a
// buffer of this thread's own, until a needle lies at a point of its encoding
// (Match), the end (NoMatch) or a read error (Unreadable). Between two pieces
// it runs betweenPieces (when set) and then checks *cancel (when set).
TContentResult ScanContent(const TContentNeedles& needles, size_t pieceSize, const TByteSource& source,
                           const std::atomic<bool>* cancel, const std::function<void()>& betweenPieces);

}  // namespace trawler
