#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "search/ByteSearch.h"

namespace trawler {

// The encodings a text file may be written in; the content test finds the
// user's text in any of them.
enum class TTextEncoding : uint8_t { Utf8, Cp932, EucJp, Iso2022Jp, Utf16Le, Utf16Be };

const char* EncodingName(TTextEncoding encoding);

enum class TContentResult : uint8_t {
  NoMatch,  // read to the end (or judged binary) without finding the text
  Match,
  Unreadable,  // could not be opened or read: a walk error, with its errno
  Cancelled,   // the cancel flag was seen before the end
};

// Told when a file turns out not to be in the page cache, before its read
// waits for the disk.
class IColdFile {
 public:
  virtual void NotCached() const = 0;

 protected:
  ~IColdFile() = default;
};

// Finds a text in the bytes of files whatever their encoding. The text is
// encoded once in every encoding that can hold it; a file's bytes are
// searched for all of these at once, and a match counts only where it lies on
// character boundaries of its encoding and the bytes around it read as that
// encoding (so a CP932 trail byte that equals an ASCII byte never starts a
// match, and a UTF-8 file never matches the text's CP932 bytes by chance).
// ASCII letters match without regard to case. A file with a NUL byte in its
// first block is binary and never matches, unless that block reads as UTF-16.
//
// Immutable once built: one matcher serves every worker thread; each call
// reads through a buffer of its thread's own.
class TContentMatcher {
 public:
  static constexpr size_t kDefaultPieceSize = size_t{256} << 10;
  // The first block, whose NUL bytes make a file binary.
  static constexpr size_t kFirstBlock = 32 * 1024;

  // text is in the program's code page. pieceSize is how much is read at a
  // time (tests use small pieces to put matches across their seams).
  TContentMatcher(std::string_view text, const CodePage& codePage, size_t pieceSize = kDefaultPieceSize);

  // An empty text: no content test.
  bool IsEmpty() const { return FNeedles.empty(); }
  const std::string& Text() const { return FText; }
  // The encodings the text can be written in.
  std::vector<TTextEncoding> Encodings() const;

  // Reads the regular file at path from start to end (sizeHint: the size the
  // listing gave, or -1). Runs betweenPieces (when set) after each piece and
  // then checks *cancel. Unreadable leaves the errno in error.
  TContentResult MatchFile(const std::string& path, int64_t sizeHint, const std::atomic<bool>* cancel, int& error,
                           const std::function<void()>& betweenPieces = {}) const;
  // The same for name in the directory open as dirFd; knownRegular: the
  // listing says it is a regular file.
  // cold (when set) hears of a file whose start is not in the page cache.
  TContentResult MatchFileAt(int dirFd, const std::string& name, bool knownRegular, int64_t sizeHint,
                             const std::atomic<bool>* cancel, int& error,
                             const std::function<void()>& betweenPieces = {}, const IColdFile* cold = nullptr) const;
  // The same over bytes in memory, read in the same pieces.
  bool MatchBytes(std::string_view bytes) const;

 private:
  struct TNeedle {
    TBytePattern Pattern;
    // The encodings whose form of the text is these bytes (ASCII text is the
    // same in UTF-8, CP932, EUC-JP and ISO-2022-JP).
    std::vector<TTextEncoding> Encodings;
    // ISO-2022-JP: the text starts in a two-byte set, not in ASCII.
    bool StartsInKanji = false;
  };
  class TScan;
  // Reads up to n bytes into buffer; fewer only at the end; -1 on an error.
  // A reference to the caller's callable, which outlives the call: no copy
  // and no allocation per file.
  class TSource {
   public:
    template <typename F>
    explicit TSource(F& f)
        : FObject(&f), FCall([](void* object, char* buffer, size_t n) -> ptrdiff_t {
            return (*static_cast<F*>(object))(buffer, n);
          }) {}
    ptrdiff_t operator()(char* buffer, size_t n) const { return FCall(FObject, buffer, n); }

   private:
    void* FObject;
    ptrdiff_t (*FCall)(void*, char*, size_t);
  };

  TContentResult MatchStream(const TSource& source, const std::atomic<bool>* cancel,
                             const std::function<void()>& betweenPieces) const;
  void AddNeedle(TTextEncoding encoding, std::string bytes, std::vector<bool> fold, bool startsInKanji);

  std::string FText;
  size_t FPieceSize;
  std::vector<TNeedle> FNeedles;
  // The needles that may lie in a file of each kind its first block shows
  // (every one in plain text, only its own in UTF-16), searched for at once.
  struct TNeedleSet {
    TBytePatternSet Patterns;
    std::vector<size_t> Needles;  // FNeedles' index of each pattern
  };
  static constexpr size_t kFileKinds = 5;
  std::array<TNeedleSet, kFileKinds> FSets;
  size_t FLongest = 0;
};

}  // namespace trawler
