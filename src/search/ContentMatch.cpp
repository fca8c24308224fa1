#include "search/ContentMatch.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <iconv.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/ContentFile.h"

namespace trawler {

namespace {

// Bytes on either side of a match that must read as its encoding.
constexpr size_t kContext = 256;
constexpr uint8_t kEsc = 0x1B;

bool IsCp932Lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsCp932Trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool IsEucByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }
bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The text converted by iconv; false when the target cannot hold all of it.
bool Convert(const char* to, const QByteArray& utf8, std::string& out) {
  iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(utf8.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(utf8.constData());
  size_t srcLeft = static_cast<size_t>(utf8.size());
  char* dst = out.data();
  size_t dstLeft = out.size();
  bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return false;
  out.resize(out.size() - dstLeft);
  return true;
}

// A thread's buffer for the pieces it reads, mapped with its pages in place:
// touched first by the kernel's copy of a read, each page would fault, and the
// faults of several threads contend for the process's memory map with every
// mapping made meanwhile.
class TReadBuffer {
 public:
  TReadBuffer() = default;
  TReadBuffer(const TReadBuffer&) = delete;
  TReadBuffer& operator=(const TReadBuffer&) = delete;
  ~TReadBuffer() { Release(); }

  // At least size bytes.
  char* Get(size_t size) {
    if (size <= FSize) return FData;
    Release();
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    FData = static_cast<char*>(data);
    FSize = size;
    return FData;
  }

 private:
  void Release() {
    if (FData != nullptr) ::munmap(FData, FSize);
    FData = nullptr;
    FSize = 0;
  }

  char* FData = nullptr;
  size_t FSize = 0;
};

// What a file's first block says about all of it.
enum class TFileKind : uint8_t { Text, Utf8Bom, Utf16Le, Utf16Be, Binary };

TFileKind Classify(const uint8_t* b, size_t n) {
  const bool bomLe = n >= 2 && b[0] == 0xFF && b[1] == 0xFE;
  const bool bomBe = n >= 2 && b[0] == 0xFE && b[1] == 0xFF;
  if (bomLe) return TFileKind::Utf16Le;
  if (bomBe) return TFileKind::Utf16Be;
  if (std::memchr(b, 0, n) == nullptr) {
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return TFileKind::Utf8Bom;
    return TFileKind::Text;
  }
  // UTF-16 without a byte-order mark: the NUL bytes are the high halves of
  // ASCII characters, nearly all on one side of each pair, and no character
  // is NUL itself.
  // Eight bytes at a time: a bit 7 marks each NUL byte of a word (exactly:
  // the carry of the addition never crosses a byte).
  size_t even = 0, odd = 0, i = 0;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kEven = 0x0080008000800080ULL, kOdd = kEven << 8;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, b + i, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const uint64_t nul = ~(((word & kLow7) + kLow7) | word | kLow7);
    if (nul == 0) continue;
    // Bytes 0, 2, 4 and 6 of the (little-endian) word start pairs.
    if (((nul & kEven) << 8) & nul) return TFileKind::Binary;
    // Each byte's flag moved to its bit 0, and the bytes summed in the top one.
    even += static_cast<size_t>((((nul & kEven) >> 7) * 0x0101010101010101ULL) >> 56);
    odd += static_cast<size_t>((((nul & kOdd) >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; i + 1 < n; i += 2) {
    if (b[i] == 0 && b[i + 1] == 0) return TFileKind::Binary;
    even += b[i] == 0;
    odd += b[i + 1] == 0;
  }
  if (odd > 8 * even) return TFileKind::Utf16Le;
  if (even > 8 * odd) return TFileKind::Utf16Be;
  return TFileKind::Binary;
}

bool Applies(TTextEncoding encoding, TFileKind kind) {
  switch (kind) {
    case TFileKind::Text:
      return true;
    case TFileKind::Utf8Bom:
      return encoding == TTextEncoding::Utf8;
    case TFileKind::Utf16Le:
      return encoding == TTextEncoding::Utf16Le;
    case TFileKind::Utf16Be:
      return encoding == TTextEncoding::Utf16Be;
    case TFileKind::Binary:
      return false;
  }
  return false;
}

// The ISO-2022-JP set in use at a point of a file.
enum class TJisMode : uint8_t { Ascii, Kanji, Other };
struct TJisState {
  TJisMode Mode = TJisMode::Ascii;
  uint64_t KanjiStart = 0;  // file offset where the two-byte run began
};

// The state at b[pos], from the last escape before it in b, or `before`
// (the state at b[0]) when there is none. base is b's offset in the file.
TJisState JisStateAt(const uint8_t* b, size_t len, size_t pos, const TJisState& before, uint64_t base) {
  const void* found = pos == 0 ? nullptr : memrchr(b, kEsc, pos);
  if (found == nullptr) return before;
  const size_t e = static_cast<const uint8_t*>(found) - b;
  TJisState state;
  state.Mode = TJisMode::Other;
  if (e + 3 > len || e + 3 > pos) return state;  // an escape cut off, or the point inside it
  const uint8_t b1 = b[e + 1], b2 = b[e + 2];
  if (b1 == '$' && (b2 == '@' || b2 == 'B')) {
    state.Mode = TJisMode::Kanji;
    state.KanjiStart = base + e + 3;
  } else if (b1 == '(' && (b2 == 'B' || b2 == 'J')) {
    state.Mode = TJisMode::Ascii;
  }
  return state;
}

// Well-formed UTF-8 in [s, e), where s may fall inside a character (unless it
// is the start of the file) and e may cut the last one.
bool ValidUtf8(const uint8_t* b, size_t s, size_t e, bool fileStart) {
  for (int k = 0; k < 3 && !fileStart && s < e && IsContinuation(b[s]); ++k) ++s;
  size_t i = s;
  while (i < e) {
    const uint8_t c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    uint8_t min1 = 0x80, max1 = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) min1 = 0xA0;
      if (c == 0xED) max1 = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) min1 = 0x90;
      if (c == 0xF4) max1 = 0x8F;
    } else {
      return false;
    }
    if (i + 1 < e && (b[i + 1] < min1 || b[i + 1] > max1)) return false;
    for (size_t k = 2; k < length && i + k < e; ++k) {
      if (!IsContinuation(b[i + k])) return false;
    }
    i += length;
  }
  return true;
}

// Where forward reading of [s, pos) can start in step with the characters:
// just after the last byte below `sync` (a byte that is never the second half
// of a character), else s.
size_t SyncPoint(const uint8_t* b, size_t s, size_t pos, uint8_t sync) {
  for (size_t i = pos; i > s; --i) {
    if (b[i - 1] < sync) return i;
  }
  return s;
}

// Whether [i, e) reads as EUC-JP from i, a character boundary (a character cut
// by e is taken as whole); kanaRows, when given, tells whether a two-byte
// character of the rows of punctuation and kana (leads A1-A5) is among them.
bool ReadsAsEuc(const uint8_t* b, size_t i, size_t e, bool* kanaRows) {
  while (i < e) {
    const uint8_t c = b[i];
    if (c < 0x80) {
      ++i;
    } else if (IsEucByte(c)) {
      if (i + 1 < e && !IsEucByte(b[i + 1])) return false;
      if (kanaRows != nullptr && c <= 0xA5) *kanaRows = true;
      i += 2;
    } else if (c == 0x8E) {
      if (i + 1 < e && (b[i + 1] < 0xA1 || b[i + 1] > 0xDF)) return false;
      i += 2;
    } else if (c == 0x8F) {
      if ((i + 1 < e && !IsEucByte(b[i + 1])) || (i + 2 < e && !IsEucByte(b[i + 2]))) return false;
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

bool ValidEuc(const uint8_t* b, size_t s, size_t pos, size_t e) {
  return ReadsAsEuc(b, SyncPoint(b, s, pos, 0x80), e, nullptr);
}

// Whether [s, e) reads as EUC-JP text as a whole, from its first character
// boundary on (after its first ASCII byte, or s itself at the start of the
// file), with a character of the rows of punctuation and kana (leads A1-A5)
// among its two-byte ones, as Japanese text nearly always has. Half-width
// katakana in CP932 are single bytes A1-DF, and an even run of them also reads
// as EUC-JP two-byte characters: that alone does not make the bytes EUC-JP.
bool EucText(const uint8_t* b, size_t s, size_t e, bool fileStart) {
  size_t i = s;
  if (!fileStart) {
    while (i < e && b[i] >= 0x80) ++i;
  }
  bool kanaRows = false;
  return ReadsAsEuc(b, i, e, &kanaRows) && kanaRows;
}

bool ValidCp932(const uint8_t* b, size_t s, size_t pos, size_t e) {
  size_t i = SyncPoint(b, s, pos, 0x40);
  while (i < e) {
    const uint8_t c = b[i];
    if (IsCp932Lead(c)) {
      if (i + 1 < e && !IsCp932Trail(b[i + 1])) return false;
      i += 2;
    } else if (c == 0x80 || c == 0xA0 || c >= 0xFD) {
      return false;
    } else {
      ++i;
    }
  }
  return true;
}

// Whether b[pos] starts a character, counting the lead-range bytes right
// before it back to a byte that ends a character or to `known`, a position
// already known to start one. Moves `known` up to pos or past it.
bool Cp932Boundary(const uint8_t* b, size_t pos, size_t& known) {
  size_t q = pos, run = 0;
  while (q > known && IsCp932Lead(b[q - 1])) --q, ++run;
  const bool boundary = run % 2 == 0;
  known = boundary ? pos : pos + 1;
  return boundary;
}

bool EucBoundary(const uint8_t* b, size_t pos, size_t& known) {
  size_t q = pos, run = 0;
  while (q > known && IsEucByte(b[q - 1])) --q, ++run;
  // A single-shift byte before the run takes one (0x8E) or two (0x8F) of it.
  size_t taken = 0;
  if (q > known && b[q - 1] == 0x8E) taken = 1;
  if (q > known && b[q - 1] == 0x8F) taken = 2;
  if (run < taken) return false;
  const bool boundary = (run - taken) % 2 == 0;
  if (boundary)
    known = pos;
  else if (taken == 0)
    known = pos + 1;
  return boundary;
}

}  // namespace

const char* EncodingName(TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::Utf8:
      return "UTF-8";
    case TTextEncoding::Cp932:
      return "CP932";
    case TTextEncoding::EucJp:
      return "EUC-JP";
    case TTextEncoding::Iso2022Jp:
      return "ISO-2022-JP";
    case TTextEncoding::Utf16Le:
      return "UTF-16LE";
    case TTextEncoding::Utf16Be:
      return "UTF-16BE";
  }
  return "";
}

TContentMatcher::TContentMatcher(std::string_view text, const CodePage& codePage, size_t pieceSize)
    : FText(text), FPieceSize(std::max<size_t>(pieceSize, 1)) {
  if (text.empty()) return;
  const QString unicode = codePage.ToQString(text);
  const QByteArray utf8 = unicode.toUtf8();

  auto asciiFold = [](const std::string& bytes) {
    std::vector<bool> fold(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) fold[i] = static_cast<uint8_t>(bytes[i]) < 0x80;
    return fold;
  };

  // UTF-8 and EUC-JP: every byte below 0x80 is an ASCII character.
  const std::string utf8Bytes(utf8.constData(), static_cast<size_t>(utf8.size()));
  AddNeedle(TTextEncoding::Utf8, utf8Bytes, asciiFold(utf8Bytes), false);
  std::string bytes;
  if (Convert("EUC-JP-MS", utf8, bytes) || Convert("EUC-JP", utf8, bytes)) {
    AddNeedle(TTextEncoding::EucJp, bytes, asciiFold(bytes), false);
  }
  // CP932: a trail byte may be a letter's code and must match exactly.
  if (Convert("CP932", utf8, bytes)) {
    std::vector<bool> fold(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (IsCp932Lead(static_cast<uint8_t>(bytes[i]))) {
        ++i;
        continue;
      }
      fold[i] = static_cast<uint8_t>(bytes[i]) < 0x80;
    }
    AddNeedle(TTextEncoding::Cp932, bytes, std::move(fold), false);
  }
  // ISO-2022-JP: letters fold only in the ASCII set. The escape into the
  // two-byte set at the start and the one back at the end are dropped: the
  // file may already be in that set before the text, or stay in it after.
  if (Convert("ISO-2022-JP", utf8, bytes)) {
    bool startsInKanji = false;
    if (bytes.size() >= 3 && bytes[0] == '\x1b' && bytes[1] == '$' && (bytes[2] == 'B' || bytes[2] == '@')) {
      bytes.erase(0, 3);
      startsInKanji = true;
    }
    if (bytes.size() >= 3 && bytes.compare(bytes.size() - 3, 3, "\x1b(B") == 0) bytes.erase(bytes.size() - 3);
    std::vector<bool> fold(bytes.size());
    bool ascii = !startsInKanji;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1b' && i + 2 < bytes.size()) {
        ascii = bytes[i + 1] == '(';
        i += 2;
        continue;
      }
      fold[i] = ascii;
    }
    if (!bytes.empty()) AddNeedle(TTextEncoding::Iso2022Jp, bytes, std::move(fold), startsInKanji);
  }
  // UTF-16: the low half of an ASCII unit folds; its NUL half must be there.
  std::string le, be;
  std::vector<bool> foldLe, foldBe;
  for (QChar c : unicode) {
    const char16_t u = c.unicode();
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    le += lo, le += hi;
    be += hi, be += lo;
    foldLe.push_back(u < 0x80), foldLe.push_back(false);
    foldBe.push_back(false), foldBe.push_back(u < 0x80);
  }
  AddNeedle(TTextEncoding::Utf16Le, le, std::move(foldLe), false);
  AddNeedle(TTextEncoding::Utf16Be, be, std::move(foldBe), false);
  static_assert(static_cast<size_t>(TFileKind::Binary) + 1 == kFileKinds);
  for (size_t k = 0; k < kFileKinds; ++k) {
    std::vector<TBytePattern> patterns;
    for (size_t i = 0; i < FNeedles.size(); ++i) {
      const std::vector<TTextEncoding>& encodings = FNeedles[i].Encodings;
      if (std::none_of(encodings.begin(), encodings.end(),
                       [&](TTextEncoding e) { return Applies(e, static_cast<TFileKind>(k)); }))
        continue;
      patterns.push_back(FNeedles[i].Pattern);
      FSets[k].Needles.push_back(i);
    }
    FSets[k].Patterns = TBytePatternSet(std::move(patterns));
  }
}

void TContentMatcher::AddNeedle(TTextEncoding encoding, std::string bytes, std::vector<bool> fold, bool startsInKanji) {
  if (bytes.empty()) return;
  TBytePattern pattern(bytes, fold);
  for (TNeedle& needle : FNeedles) {
    bool same = needle.Pattern.Bytes() == pattern.Bytes();
    for (size_t i = 0; same && i < pattern.Size(); ++i) same = needle.Pattern.Folds(i) == pattern.Folds(i);
    if (same && (encoding != TTextEncoding::Iso2022Jp || !startsInKanji)) {
      needle.Encodings.push_back(encoding);
      return;
    }
  }
  FLongest = std::max(FLongest, pattern.Size());
  FNeedles.push_back(TNeedle{std::move(pattern), {encoding}, startsInKanji});
}

std::vector<TTextEncoding> TContentMatcher::Encodings() const {
  std::vector<TTextEncoding> all;
  for (const TNeedle& needle : FNeedles) all.insert(all.end(), needle.Encodings.begin(), needle.Encodings.end());
  std::sort(all.begin(), all.end());
  return all;
}

// One file's search: its buffer, its kind and where its pieces stand.
class TContentMatcher::TScan {
 public:
  TScan(const uint8_t* b, size_t len, uint64_t base, TFileKind kind, const TJisState& jisAtStart)
      : FB(b), FLen(len), FBase(base), FKind(kind), FJisAtStart(jisAtStart) {}

  // Whether a needle lies at a point of its encoding after `carried`, the
  // bytes kept from the last piece (matches that end inside them were looked
  // at last time).
  bool Find(const std::vector<TNeedle>& needles, const TNeedleSet& set, size_t carried) {
    size_t from = FLen;
    for (size_t i : set.Needles) from = std::min(from, FromFor(needles[i], carried));
    uint32_t which = 0;
    for (size_t pos = from; (pos = set.Patterns.Find(FB, FLen, pos, which)) != TBytePattern::npos; ++pos) {
      for (; which != 0; which &= which - 1) {
        const TNeedle& needle = needles[set.Needles[static_cast<size_t>(__builtin_ctz(which))]];
        if (pos < FromFor(needle, carried)) continue;
        FPos = pos;
        FWs = pos > kContext ? pos - kContext : 0;
        FWe = std::min(FLen, pos + needle.Pattern.Size() + kContext);
        FHaveHigh = FHaveUtf8 = FHaveEuc = FHaveJis = false;
        for (TTextEncoding encoding : needle.Encodings) {
          if (Applies(encoding, FKind) && Accept(encoding, needle)) return true;
        }
      }
    }
    return false;
  }

 private:
  static size_t FromFor(const TNeedle& needle, size_t carried) {
    const size_t m = needle.Pattern.Size();
    return carried >= m ? carried - m + 1 : 0;
  }

  bool Accept(TTextEncoding encoding, const TNeedle& needle) {
    switch (encoding) {
      case TTextEncoding::Utf8:
        return Utf8() && !InKanji();
      case TTextEncoding::EucJp:
        return EucBoundary(FB, FPos, FKnownEuc) && Euc() && !(High() && Utf8()) && !InKanji();
      case TTextEncoding::Cp932:
        return Cp932Boundary(FB, FPos, FKnownCp932) && ValidCp932(FB, FWs, FPos, FWe) &&
               !(High() && (Utf8() || EucText(FB, FWs, FWe, FBase == 0 && FWs == 0))) && !InKanji();
      case TTextEncoding::Iso2022Jp: {
        if (High()) return false;
        const TJisState& state = Jis();
        if (!needle.StartsInKanji) return state.Mode == TJisMode::Ascii;
        return state.Mode == TJisMode::Kanji && (FBase + FPos - state.KanjiStart) % 2 == 0;
      }
      case TTextEncoding::Utf16Le:
      case TTextEncoding::Utf16Be:
        if ((FBase + FPos) % 2 != 0) return false;
        return FKind != TFileKind::Text || (!(High() && Utf8()) && !InKanji());
    }
    return false;
  }

  bool High() {
    if (!FHaveHigh) {
      FHigh = std::any_of(FB + FWs, FB + FWe, [](uint8_t c) { return c >= 0x80; });
      FHaveHigh = true;
    }
    return FHigh;
  }
  bool Utf8() {
    if (!FHaveUtf8) FUtf8 = ValidUtf8(FB, FWs, FWe, FBase == 0 && FWs == 0), FHaveUtf8 = true;
    return FUtf8;
  }
  bool Euc() {
    if (!FHaveEuc) FEuc = ValidEuc(FB, FWs, FPos, FWe), FHaveEuc = true;
    return FEuc;
  }
  const TJisState& Jis() {
    if (!FHaveJis) FJis = JisStateAt(FB, FLen, FPos, FJisAtStart, FBase), FHaveJis = true;
    return FJis;
  }
  // Inside an ISO-2022-JP two-byte run, where bytes are halves of characters.
  bool InKanji() { return Jis().Mode == TJisMode::Kanji; }

  const uint8_t* FB;
  size_t FLen;
  uint64_t FBase;
  TFileKind FKind;
  TJisState FJisAtStart;
  size_t FKnownCp932 = 0, FKnownEuc = 0;
  size_t FPos = 0, FWs = 0, FWe = 0;
  bool FHaveHigh = false, FHaveUtf8 = false, FHaveEuc = false, FHaveJis = false;
  bool FHigh = false, FUtf8 = false, FEuc = false;
  TJisState FJis;
};

TContentResult TContentMatcher::MatchStream(const TSource& source, const std::atomic<bool>* cancel,
                                            const std::function<void()>& betweenPieces) const {
  // Each piece is read after what the last one left: enough of its end for a
  // match across the seam and the context of one near it.
  const size_t carryMax = FLongest - 1 + kContext;
  thread_local TReadBuffer buffer;
  char* const data = buffer.Get(carryMax + FPieceSize);
  const auto* const bytes = reinterpret_cast<const uint8_t*>(data);

  size_t carried = 0;
  uint64_t base = 0;
  TFileKind kind = TFileKind::Text;
  TJisState jis;
  for (bool first = true;; first = false) {
    if (!first && betweenPieces) betweenPieces();
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return TContentResult::Cancelled;
    const ptrdiff_t got = source(data + carried, FPieceSize);
    if (got < 0) return TContentResult::Unreadable;
    const size_t len = carried + static_cast<size_t>(got);
    if (first) {
      kind = Classify(bytes, std::min(len, kFirstBlock));
      if (kind == TFileKind::Binary) return TContentResult::NoMatch;
    }
    TScan scan(bytes, len, base, kind, jis);
    if (scan.Find(FNeedles, FSets[static_cast<size_t>(kind)], carried)) return TContentResult::Match;
    if (static_cast<size_t>(got) < FPieceSize) return TContentResult::NoMatch;
    const size_t keep = std::min(len, carryMax);
    jis = JisStateAt(bytes, len, len - keep, jis, base);
    std::memmove(data, data + len - keep, keep);
    base += len - keep;
    carried = keep;
  }
}

TContentResult TContentMatcher::MatchFile(const std::string& path, int64_t sizeHint, const std::atomic<bool>* cancel,
                                          int& error, const std::function<void()>& betweenPieces) const {
  return MatchFileAt(AT_FDCWD, path, false, sizeHint, cancel, error, betweenPieces);
}

TContentResult TContentMatcher::MatchFileAt(int dirFd, const std::string& name, bool knownRegular, int64_t sizeHint,
                                            const std::atomic<bool>* cancel, int& error,
                                            const std::function<void()>& betweenPieces, const IColdFile* cold) const {
  error = 0;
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
    if (pieces == 1 && cold != nullptr) {
      const ptrdiff_t got = file.ReadIfCached(buffer, n, sizeHint);
      if (got != TContentFile::kNotCached) return got;
      cold->NotCached();
    }
    return file.Read(buffer, n, sizeHint);
  };
  const TContentResult result = MatchStream(TSource(read), cancel, betweenPieces);
  if (result == TContentResult::Unreadable) error = file.Error();
  return result;
}

bool TContentMatcher::MatchBytes(std::string_view bytes) const {
  if (IsEmpty()) return true;
  size_t offset = 0;
  auto source = [&](char* buffer, size_t n) -> ptrdiff_t {
    const size_t take = std::min(n, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, take);
    offset += take;
    return static_cast<ptrdiff_t>(take);
  };
  return MatchStream(TSource(source), nullptr, {}) == TContentResult::Match;
}

}  // namespace trawler
