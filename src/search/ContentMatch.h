#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "search/ContentScan.h"
#include "search/NeedleEncodings.h"

namespace trawler {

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

  // text is in the program's code page. pieceSize is how much is read at a
  // time (tests use small pieces to put matches across their seams). The
  // first piece is the block whose NUL bytes make a file binary, up to
  // kFirstBlock bytes of it.
  TContentMatcher(std::string_view text, const CodePage& codePage, size_t pieceSize = kDefaultPieceSize);

  // An empty text: no content test.
  bool IsEmpty() const { return FNeedles.Needles.empty(); }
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
  // Whether the text lies in text that is UTF-8 as a whole (a document's
  // text): only its UTF-8 form is looked for, and it can only lie on
  // character boundaries there.
  bool MatchUtf8Text(std::string_view text) const;

 private:
  void AddNeedle(TEncodedText form);

  std::string FText;
  size_t FPieceSize;
  TContentNeedles FNeedles;
};

}  // namespace trawler
