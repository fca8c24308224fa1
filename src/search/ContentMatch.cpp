/*
 * Turns one search text into byte patterns and runs them over files or memory. Construction
 * encodes the text, merges forms with equal bytes and sorts them into one pattern set per file
 * kind; nothing changes after that. File and memory searches each wrap their input in a read
 * callback and hand it to ScanContent, which picks the set by the first block. Text already known
 * to be UTF-8 skips that scan and uses a single pattern.
 */
#include "search/ContentMatch.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "platform/ContentFile.h"

namespace trawler {

// The piece size is raised to at least 1 because ScanContent takes a read shorter than a piece as
// the end; with 0 no read could be shorter.
TContentMatcher::TContentMatcher(std::string_view text, const CodePage& codePage, size_t pieceSize)
    : FText(text), FPieceSize(std::max<size_t>(pieceSize, 1)) {
  for (TEncodedText& form : EncodeText(text, codePage)) AddNeedle(std::move(form));
  if (FNeedles.Needles.empty()) return;
  static_assert(static_cast<size_t>(TFileKind::Binary) + 1 == kFileKinds);
  for (size_t k = 0; k < kFileKinds; ++k) {
    std::vector<TBytePattern> patterns;
    for (size_t i = 0; i < FNeedles.Needles.size(); ++i) {
      const std::vector<TTextEncoding>& encodings = FNeedles.Needles[i].Encodings;
      if (std::none_of(encodings.begin(), encodings.end(),
                       [&](TTextEncoding e) { return EncodingApplies(e, static_cast<TFileKind>(k)); }))
        continue;
      // Pattern and index are pushed together, so bit n of a set's result leads back to the right
      // needle through Needles[n].
      patterns.push_back(FNeedles.Needles[i].Pattern);
      FNeedles.Sets[k].Needles.push_back(i);
    }
    FNeedles.Sets[k].Patterns = TBytePatternSet(std::move(patterns));
  }
}

void TContentMatcher::AddNeedle(TEncodedText form) {
  if (form.Bytes.empty()) return;
  TBytePattern pattern(form.Bytes, form.Fold);
  for (TContentNeedle& needle : FNeedles.Needles) {
    bool same = needle.Pattern.Bytes() == pattern.Bytes();
    // Bytes() holds folding letters in lower case, so equal bytes can still match differently: an
    // exact 0x61 rejects 'A', a folding one accepts it.
    for (size_t i = 0; same && i < pattern.Size(); ++i) same = needle.Pattern.Folds(i) == pattern.Folds(i);
    // A form starting in kanji gets its own needle, as StartsInKanji is stored per needle and
    // decides which shift state is accepted.
    if (same && (form.Encoding != TTextEncoding::Iso2022Jp || !form.StartsInKanji)) {
      needle.Encodings.push_back(form.Encoding);
      return;
    }
  }
  // Longest sets how much ScanContent carries between pieces: 10 gives 9 + 512 = 521 bytes. The
  // size is read before the pattern is moved away.
  FNeedles.Longest = std::max(FNeedles.Longest, pattern.Size());
  FNeedles.Needles.push_back(TContentNeedle{std::move(pattern), {form.Encoding}, form.StartsInKanji});
}

std::vector<TTextEncoding> TContentMatcher::Encodings() const {
  std::vector<TTextEncoding> all;
  for (const TContentNeedle& needle : FNeedles.Needles)
    all.insert(all.end(), needle.Encodings.begin(), needle.Encodings.end());
  std::sort(all.begin(), all.end());
  return all;
}

TContentResult TContentMatcher::MatchFile(const std::string& path, int64_t sizeHint, const std::atomic<bool>* cancel,
                                          int& error, const std::function<void()>& betweenPieces) const {
  return MatchFileAt(AT_FDCWD, path, false, sizeHint, cancel, error, betweenPieces);
}

TContentResult TContentMatcher::MatchFileAt(int dirFd, const std::string& name, bool knownRegular, int64_t sizeHint,
                                            const std::atomic<bool>* cancel, int& error,
                                            const std::function<void()>& betweenPieces, const IColdFile* cold) const {
  error = 0;
  // An empty text matches before the file is opened, so even an unreadable file counts as a match.
  if (IsEmpty()) return TContentResult::Match;
  TContentFile file;
  if (!file.OpenAt(dirFd, name.c_str(), knownRegular)) {
    error = file.Error();
    return TContentResult::Unreadable;
  }
  // A deeper read-ahead for a file of more than one piece; most files take
  // one read, and the advice would cost as much as that read. Without the
  // size, a file is known to be larger once its first piece came full.
  if (sizeHint >= 0 && static_cast<uint64_t>(sizeHint) > FPieceSize) file.AdviseSequential();
  int pieces = 0;
  auto read = [&](char* buffer, size_t n) -> ptrdiff_t {
    if (++pieces == 2 && sizeHint < 0) file.AdviseSequential();
    // Only the first piece tries the cache; on kNotCached the listener is told before the read
    // below, which may wait for the disk.
    if (pieces == 1 && cold != nullptr) {
      const ptrdiff_t got = file.ReadIfCached(buffer, n, sizeHint);
      if (got != TContentFile::kNotCached) return got;
      cold->NotCached();
    }
    return file.Read(buffer, n, sizeHint);
  };
  const TContentResult result = ScanContent(FNeedles, FPieceSize, TByteSource(read), cancel, betweenPieces);
  if (result == TContentResult::Unreadable) error = file.Error();
  return result;
}

bool TContentMatcher::MatchBytes(std::string_view bytes) const {
  if (IsEmpty()) return true;
  size_t offset = 0;
  auto source = [&](char* buffer, size_t n) -> ptrdiff_t {
    // With 256 KiB pieces, 600 KiB arrives as 256, 256 and 88; exactly 512 KiB needs a third read
    // returning 0 to end the scan.
    const size_t take = std::min(n, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, take);
    offset += take;
    return static_cast<ptrdiff_t>(take);
  };
  return ScanContent(FNeedles, FPieceSize, TByteSource(source), nullptr, {}) == TContentResult::Match;
}

bool TContentMatcher::MatchUtf8Text(std::string_view text) const {
  if (IsEmpty()) return true;
  // The UTF-8 form is always the first.
  const TBytePattern& pattern = FNeedles.Needles.front().Pattern;
  return pattern.Find(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0) != TBytePattern::npos;
}

}  // namespace trawler
