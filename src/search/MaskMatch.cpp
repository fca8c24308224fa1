#include "search/MaskMatch.h"

#include <QString>
#include <cstring>

#include "platform/AsciiText.h"

namespace trawler {

namespace {

// The 30-run limit: more runs of "*" than this make a mask malformed.
constexpr int kMaxStarRuns = 30;

unsigned char ByteAt(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

struct TSetScan {
  size_t End = 0;  // index of the closing "]"
  bool Negate = false;
  int Fault = 0;  // 1-based position, 0 when the set is well formed
};

// Reads the set that opens at mask[open] == '['. Every byte range the set
// adds goes to addRange(lo, hi), letters already upper-cased. A "-" joins the
// characters on either side of it into a range, so "[z-a]" adds nothing at all;
// a "-" right before the "]" has nothing to join and stands for itself; a "-"
// after a range joins that range's end to the next character. A range from or
// to a multi-byte character adds nothing, as such characters do on their own.
template <class AddRange>
TSetScan ScanSet(std::string_view mask, size_t open, const CodePage& codePage, AddRange&& addRange) {
  TSetScan scan;
  const size_t length = mask.size();
  size_t p = open + 1;
  if (p < length && mask[p] == '!') {
    scan.Negate = true;
    ++p;
  }
  // The character at `at`: whether it is a single byte, its upper-cased value,
  // and where the next one starts.
  const auto readChar = [&](size_t at, bool& single, unsigned char& value) {
    const size_t charLength = codePage.CharLength(mask, at);
    single = charLength == 1;
    value = single ? Upper(ByteAt(mask, at)) : 0;
    return at + charLength;
  };
  bool havePrev = false, prevSingle = false;
  unsigned char last = 0;
  bool addsAny = false;
  const auto addRangeOf = [&](bool loSingle, unsigned char lo, bool hiSingle, unsigned char hi) {
    if (loSingle && hiSingle && lo <= hi) {
      addRange(lo, hi);
      addsAny = true;
    }
  };
  for (;;) {
    if (p >= length) {
      scan.Fault = static_cast<int>(length) + 1;
      return scan;
    }
    if (mask[p] == ']') break;
    bool single;
    unsigned char value;
    if (mask[p] == '-') {
      if (!havePrev) {
        scan.Fault = static_cast<int>(p) + 1;
        return scan;
      }
      if (p + 1 >= length) {
        scan.Fault = static_cast<int>(length) + 1;
        return scan;
      }
      if (mask[p + 1] == ']') {
        addRangeOf(true, '-', true, '-');
        ++p;
        continue;
      }
      p = readChar(p + 1, single, value);
      addRangeOf(prevSingle, last, single, value);
    } else {
      size_t next = readChar(p, single, value);
      if (next + 1 < length && mask[next] == '-' && mask[next + 1] != ']') {
        bool endSingle;
        unsigned char endValue;
        p = readChar(next + 1, endSingle, endValue);
        addRangeOf(single, value, endSingle, endValue);
        single = endSingle;
        value = endValue;
      } else {
        addRangeOf(single, value, single, value);
        p = next;
      }
    }
    havePrev = true;
    prevSingle = single;
    last = value;
  }
  scan.End = p;
  if (!addsAny) scan.Fault = static_cast<int>(p) + 1;
  return scan;
}

size_t SkipStarRun(std::string_view mask, size_t m) {
  while (m < mask.size() && (mask[m] == '*' || mask[m] == '?')) ++m;
  return m;
}

// A position in the name that knows the character it is in, so that the
// bytes of a multi-byte character are never taken for characters of their own.
struct TCursor {
  std::string_view Name;
  const CodePage* Page;
  size_t Pos = 0;
  size_t CharEnd = 0;  // end of the character holding Pos
  bool AtCharStart = true;

  TCursor(std::string_view name, const CodePage& page) : Name(name), Page(&page) {
    CharEnd = name.empty() ? 0 : page.CharLength(name, 0);
  }
  bool AtSingleByteChar() const { return AtCharStart && CharEnd == Pos + 1; }
  void NextCharFrom(size_t pos) {
    Pos = pos;
    AtCharStart = true;
    CharEnd = pos < Name.size() ? pos + Page->CharLength(Name, pos) : pos;
  }
  void StepByte() {
    if (Pos + 1 == CharEnd) {
      NextCharFrom(CharEnd);
    } else {
      ++Pos;
      AtCharStart = false;
    }
  }
};

}  // namespace

EMaskError::EMaskError(const std::string& mask, int position, const CodePage& codePage)
    : std::runtime_error("'" + mask + codePage.FromQString(QStringLiteral("' は不正なマスクです (")) +
                         std::to_string(position) + codePage.FromQString(QStringLiteral(" バイト目)"))),
      FPosition(position),
      FMask(mask) {}

int FindMaskFault(std::string_view mask, const CodePage& codePage) {
  int runs = 0;
  for (size_t i = 0; i < mask.size();) {
    const char c = mask[i];
    if (c == '*') {
      if (++runs > kMaxStarRuns) return static_cast<int>(i) + 1;
      i = SkipStarRun(mask, i + 1);
    } else if (c == '[') {
      const TSetScan scan = ScanSet(mask, i, codePage, [](unsigned char, unsigned char) {});
      if (scan.Fault != 0) return scan.Fault;
      i = scan.End + 1;
    } else {
      i += codePage.CharLength(mask, i);
    }
  }
  return 0;
}

namespace detail {

// Leftmost matching of each piece between two runs of "*", going back only to
// the latest run on a mismatch. Every element takes a fixed number of bytes,
// and whether it fits at a position depends on the name alone, so the
// leftmost fit of a piece is always the best one and no deeper backtracking
// is needed.
bool MatchWellFormedMask(std::string_view name, std::string_view mask, const CodePage& codePage) {
  if (mask.empty()) return false;
  const size_t maskLength = mask.size();
  TCursor n(name, codePage);
  size_t m = 0;
  bool haveStar = false;
  size_t afterStar = 0;
  TCursor starCursor = n;

  while (n.Pos < name.size()) {
    if (m < maskLength) {
      const unsigned char c = ByteAt(mask, m);
      if (c == '*') {
        m = afterStar = SkipStarRun(mask, m + 1);
        if (m == maskLength) return true;  // a final run takes the rest, whatever it is
        haveStar = true;
        starCursor = n;
        continue;
      }
      bool fits;
      size_t next;
      if (c == '?') {
        fits = true;
        next = m + 1;
        n.StepByte();
      } else if (c == '[') {
        bool member = false;
        const bool single = n.AtSingleByteChar();
        const unsigned char b = Upper(ByteAt(name, n.Pos));
        const TSetScan scan = ScanSet(mask, m, codePage, [&](unsigned char lo, unsigned char hi) {
          if (single && b >= lo && b <= hi) member = true;
        });
        fits = member != scan.Negate;
        next = scan.End + 1;
        if (fits) n.StepByte();
      } else {
        const size_t charLength = codePage.CharLength(mask, m);
        next = m + charLength;
        if (charLength > 1) {
          fits = n.AtCharStart && n.CharEnd - n.Pos == charLength &&
                 std::memcmp(name.data() + n.Pos, mask.data() + m, charLength) == 0;
          if (fits) n.NextCharFrom(n.CharEnd);
        } else {
          fits = n.AtSingleByteChar() && Upper(ByteAt(name, n.Pos)) == Upper(c);
          if (fits) n.StepByte();
        }
      }
      if (fits) {
        m = next;
        continue;
      }
    }
    if (!haveStar) return false;
    starCursor.StepByte();
    n = starCursor;
    m = afterStar;
  }
  while (m < maskLength && mask[m] == '*') m = SkipStarRun(mask, m + 1);
  return m == maskLength;
}

}  // namespace detail

bool MatchesMask(std::string_view name, std::string_view mask, const CodePage& codePage) {
  if (mask.empty()) return false;
  if (const int fault = FindMaskFault(mask, codePage); fault != 0) {
    throw EMaskError(std::string(mask), fault, codePage);
  }
  return detail::MatchWellFormedMask(name, mask, codePage);
}

}  // namespace trawler
