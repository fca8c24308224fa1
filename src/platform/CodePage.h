#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class QString;

namespace trawler {

// The process's ANSI code page. Names, paths and the system's texts are byte
// strings in it. In CP932 the bytes 0x81-0x9F and 0xE0-0xFC lead a
// double-byte character; in UTF-8 a multi-byte sequence plays that part.
// Either way the bytes of a multi-byte character are never read as ASCII,
// never split and never case-folded.
class CodePage {
 public:
  enum class Kind { Utf8, Cp932 };

  constexpr explicit CodePage(Kind kind = Kind::Utf8) : FKind(kind) {}
  // The code page of the locale's codeset (nl_langinfo(CODESET)); UTF-8 unless
  // it names Shift-JIS / CP932. It reads the locale the program has already
  // set up with setlocale(LC_ALL, "") (the Qt application object does that)
  // and never calls setlocale itself.
  static CodePage FromLocale();

  Kind GetKind() const { return FKind; }

  // True when the byte starts a character of more than one byte.
  bool IsLeadByte(unsigned char byte) const;
  // Bytes taken by the character that starts at s[i]; at least 1 and never
  // past the end of s. In CP932 a lead byte takes the byte after it whatever
  // that is; in UTF-8 only a well-formed sequence counts, a stray byte is 1.
  size_t CharLength(std::string_view s, size_t i) const {
    return static_cast<unsigned char>(s[i]) < 0x80 ? 1 : LengthAtHighByte(s, i);
  }
  // a-z to A-Z outside multi-byte characters; every other byte unchanged.
  std::string UpperAscii(std::string_view s) const;
  // Display columns: CP932 the byte count; UTF-8 two for an East Asian wide
  // or full-width character, one otherwise.
  size_t DisplayWidth(std::string_view s) const;

  // For display only: bytes that do not decode become U+FFFD. Paths never
  // round-trip through QString. FromQString writes "?" for a character CP932
  // cannot hold.
  QString ToQString(std::string_view s) const;
  std::string FromQString(const QString& s) const;

  friend constexpr bool operator==(const CodePage& a, const CodePage& b) { return a.FKind == b.FKind; }

 private:
  // CharLength of a character whose first byte is 0x80 or above.
  size_t LengthAtHighByte(std::string_view s, size_t i) const;

  Kind FKind;
};

// A CP932 byte that leads a double-byte character.
constexpr bool IsCp932Lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// utf8 converted whole into the iconv code set `to`; false when that set
// cannot hold every character of it (nothing is replaced).
bool ConvertUtf8Exactly(const char* to, std::string_view utf8, std::string& out);

// Removes every byte of code 0x20 or lower from both ends. Safe in both code
// pages: no lead byte is 0x20 or lower, and a double-byte space stays.
std::string_view TrimControl(std::string_view s);

}  // namespace trawler
