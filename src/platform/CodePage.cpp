/*
 * Measures, upper-cases and converts byte strings that are either UTF-8 or CP932, the choice being
 * held in the CodePage object. Width counting in UTF-8 and upper-casing in both step by whole
 * characters, and a malformed UTF-8 sequence counts as one byte, so a scan moves on through
 * damaged text. QString conversion needs iconv only for CP932 and passes through UTF-8; input that
 * fails there is replaced and the loop resumes behind it. Those converters are kept per thread,
 * whereas the exact conversion opens its own on each call and fails rather than replace anything.
 */
#include "platform/CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/AsciiText.h"
#include "platform/Utf8.h"

namespace trawler {

namespace {

// Length of a well-formed UTF-8 sequence at s[i], or 1 when the bytes there do
// not form one: a stray or truncated byte then stands alone, so that it can
// never swallow the ASCII byte that follows it.
size_t Utf8Length(std::string_view s, size_t i) {
  const TUtf8Lead& lead = kUtf8Leads[static_cast<unsigned char>(s[i])];
  // A sequence cut off by the end of s, such as two bytes left of a three-byte character, ends
  // here, so the reads below stay inside s.
  if (lead.Length <= 1 || s.size() - i < lead.Length) return 1;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lead.Min1 || b1 > lead.Max1) return 1;
  for (size_t k = 2; k < lead.Length; ++k) {
    if (!IsUtf8Continuation(static_cast<unsigned char>(s[i + k]))) return 1;
  }
  return lead.Length;
}

// Checks nothing itself: length must be what Utf8Length gave for the same position.
char32_t DecodeUtf8(std::string_view s, size_t i, size_t length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (length == 1) return b0;
  // The mask strips the length marker from the lead byte. For E3 81 82 it is 0x7F >> 3 = 0x0F,
  // leaving 3; six bits from each later byte then make 0x3042.
  char32_t c = b0 & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

// Both ends are inclusive. The table below must stay sorted and free of overlaps, because IsWide
// searches it by halving.
struct TRange {
  char32_t First, Last;
};

// East_Asian_Width W and F.
constexpr TRange kWideRanges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x2E99},   {0x2E9B, 0x2EF3},   {0x2F00, 0x2FD5},   {0x2FF0, 0x2FFF},   {0x3000, 0x303E},
    {0x3041, 0x3096},   {0x3099, 0x30FF},   {0x3105, 0x312F},   {0x3131, 0x318E},   {0x3190, 0x31E3},
    {0x31EF, 0x321E},   {0x3220, 0x3247},   {0x3250, 0x4DBF},   {0x4E00, 0xA48C},   {0xA490, 0xA4C6},
    {0xA960, 0xA97C},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE52},
    {0xFE54, 0xFE66},   {0xFE68, 0xFE6B},   {0xFF01, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x16FF0, 0x16FF1}, {0x17000, 0x187F7}, {0x18800, 0x18CD5}, {0x18D00, 0x18D08}, {0x1AFF0, 0x1AFF3},
    {0x1AFF5, 0x1AFFB}, {0x1AFFD, 0x1AFFE}, {0x1B000, 0x1B122}, {0x1B132, 0x1B132}, {0x1B150, 0x1B152},
    {0x1B155, 0x1B155}, {0x1B164, 0x1B167}, {0x1B170, 0x1B2FB}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248},
    {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C},
    {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4},
    {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F},
    {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF},
    {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA7C}, {0x1FA80, 0x1FA88}, {0x1FA90, 0x1FABD},
    {0x1FABF, 0x1FAC5}, {0x1FACE, 0x1FADB}, {0x1FAE0, 0x1FAE8}, {0x1FAF0, 0x1FAF8}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

bool IsWide(char32_t c) {
  if (c < kWideRanges[0].First) return false;
  // Finds the first range that starts after c, so only the one before it can hold c. For 0x2330
  // that is 0x2329-0x232A, which ends too early: not wide.
  auto it = std::upper_bound(std::begin(kWideRanges), std::end(kWideRanges), c,
                             [](char32_t value, const TRange& r) { return value < r.First; });
  return it != std::begin(kWideRanges) && c <= std::prev(it)->Last;
}

// One conversion through iconv. A sequence the source code set does not hold
// becomes `replacement` and the converter moves on by one character, so a
// damaged name still shows everything around the damage.
// One converter per direction and thread: rows are converted one by one, and
// opening a converter costs more than converting a name.
class TConverter {
 public:
  TConverter(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
  ~TConverter() {
    if (IsOpen()) iconv_close(FHandle);
  }
  // A copy would close the same handle a second time.
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;
  // iconv_open reports failure as -1, not as a null pointer.
  bool IsOpen() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return FHandle; }

 private:
  iconv_t FHandle;
};

// skip tells how many bytes of in to step over at a failure; it must return at least 1 and not
// pass the end, or the loop would stall or overrun.
std::string Convert(TConverter& converter, std::string_view in, std::string_view replacement,
                    size_t (*skip)(std::string_view, size_t)) {
  if (!converter.IsOpen()) return std::string(in);
  iconv_t cd = converter.Handle();
  // The converter is reused between calls, so it is put back to its initial state before new text.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.reserve(in.size() * 2 + 8);
  char buffer[512];
  size_t pos = 0;
  while (pos < in.size()) {
    char* src = const_cast<char*>(in.data() + pos);
    size_t srcLeft = in.size() - pos;
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // errno is saved at once, before the append below can change it.
    const int error = r == static_cast<size_t>(-1) ? errno : 0;
    out.append(buffer, static_cast<size_t>(dst - buffer));
    pos = in.size() - srcLeft;
    // The buffer is full, not the input bad: what was written is already in out, and the next
    // round goes on from pos.
    if (error == E2BIG) continue;
    if (error == EILSEQ || error == EINVAL) {
      out.append(replacement);
      pos += skip(in, pos);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else if (error != 0) {
      break;
    }
  }
  return out;
}

// A pair that does not decode is skipped whole and gives one replacement, not two; a lead byte
// ending the string is skipped alone.
size_t SkipCp932(std::string_view s, size_t i) {
  return IsCp932Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

size_t SkipUtf8(std::string_view s, size_t i) { return Utf8Length(s, i); }

}  // namespace

bool ConvertUtf8Exactly(const char* to, std::string_view utf8, std::string& out) {
  TConverter converter(to, "UTF-8");
  if (!converter.IsOpen()) return false;
  // utf8 must not point into out, which is overwritten before it is read. Output beyond this room
  // would count as a failure, not be cut short.
  out.assign(utf8.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(utf8.data());
  size_t srcLeft = utf8.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  // The second call, without input, writes the closing shift sequence that a stateful code set
  // such as ISO-2022-JP needs.
  const bool ok = iconv(converter.Handle(), &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) &&
                  iconv(converter.Handle(), nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
  if (!ok) return false;
  out.resize(out.size() - dstLeft);
  return true;
}

CodePage CodePage::FromLocale() {
  // Reads the codeset of the locale the program set up; the program calls
  // setlocale(LC_ALL, "") at start (the Qt application object does so), and
  // this function leaves the process's locale alone.
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr) {
    for (const char* name : {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS932", "IBM-943"}) {
      if (strcasecmp(codeset, name) == 0) return CodePage(Kind::Cp932);
    }
  }
  // Any other codeset, ISO-8859-1 for one, is handled as UTF-8 too.
  return CodePage(Kind::Utf8);
}

bool CodePage::IsLeadByte(unsigned char byte) const {
  if (FKind == Kind::Cp932) return IsCp932Lead(byte);
  // C0 and C1 could only begin overlong forms, and bytes above F4 only values past U+10FFFF. The
  // byte is judged alone, so true does not promise a complete sequence.
  return byte >= 0xC2 && byte <= 0xF4;
}

size_t CodePage::LengthAtHighByte(std::string_view s, size_t i) const {
  // Half-width katakana, 0xA1-0xDF, are not lead bytes and take one byte.
  if (FKind == Kind::Cp932) return IsCp932Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
  return Utf8Length(s, i);
}

std::string CodePage::UpperAscii(std::string_view s) const {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    const size_t length = CharLength(out, i);
    // The second byte of a CP932 pair may look like a letter: in 83 61, changing 61 to 41 would
    // make another character.
    if (length == 1) out[i] = static_cast<char>(Upper(static_cast<unsigned char>(out[i])));
    i += length;
  }
  return out;
}

size_t CodePage::DisplayWidth(std::string_view s) const {
  // Single-byte characters take one column and double-byte ones two, so bytes and columns agree.
  if (FKind == Kind::Cp932) return s.size();
  // Names are mostly ASCII: eight bytes at a time while no byte has its top
  // bit set, each of them one column.
  const size_t size = s.size();
  size_t i = 0;
  for (uint64_t word; i + 8 <= size; i += 8) {
    // Copied because the text need not be aligned for a 64-bit read; byte order does not matter to
    // the test.
    std::memcpy(&word, s.data() + i, 8);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  // Everything before i is ASCII. Eleven ASCII bytes give 8 here and 3 more from the loop.
  size_t width = i;
  while (i < size) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      ++width;
      ++i;
      continue;
    }
    const size_t length = Utf8Length(s, i);
    // Below U+0800 (one or two bytes) nothing is wide.
    width += length > 2 && IsWide(DecodeUtf8(s, i, length)) ? 2 : 1;
    i += length;
  }
  return width;
}

QString CodePage::ToQString(std::string_view s) const {
  if (FKind == Kind::Utf8) return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  thread_local TConverter toUtf8("UTF-8", "CP932");
  // The replacement is U+FFFD in UTF-8. If the converter could not be opened, the raw bytes come
  // back and fromUtf8 replaces what it cannot decode.
  const std::string utf8 = Convert(toUtf8, s, "\xEF\xBF\xBD", SkipCp932);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string CodePage::FromQString(const QString& s) const {
  const QByteArray utf8 = s.toUtf8();
  // The view borrows from utf8, which has to outlive it.
  const std::string_view view(utf8.constData(), static_cast<size_t>(utf8.size()));
  if (FKind == Kind::Utf8) return std::string(view);
  thread_local TConverter toCp932("CP932", "UTF-8");
  return Convert(toCp932, view, "?", SkipUtf8);
}

// The result points into the caller's bytes. The casts matter where char is signed: bytes from
// 0x80 up would be negative and get trimmed.
std::string_view TrimControl(std::string_view s) {
  size_t begin = 0, end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
  return s.substr(begin, end - begin);
}

}  // namespace trawler
