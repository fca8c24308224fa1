#include "cli/TerminalText.h"

namespace trawler {

namespace {

void AppendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

void AppendControl(std::string& out, unsigned char byte) {
  const char* letters = "abtnvfr";  // 0x07 to 0x0D
  if (byte >= 0x07 && byte <= 0x0D) {
    out += '\\';
    out += letters[byte - 0x07];
  } else {
    AppendOctal(out, byte);
  }
}

bool IsCp932Trail(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC); }

}  // namespace

void AppendEscapedForTerminal(std::string& out, std::string_view text, const CodePage& codePage) {
  const bool utf8 = codePage.GetKind() == CodePage::Kind::Utf8;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      AppendControl(out, byte);
      ++i;
      continue;
    }
    if (byte == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    if (utf8) {
      const size_t length = codePage.CharLength(text, i);
      // A stray byte, or U+0080 to U+009F (C2 80 to C2 9F), which some
      // terminals obey as controls.
      const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
      if (length == 1 || c1) {
        for (size_t k = 0; k < length; ++k) AppendOctal(out, static_cast<unsigned char>(text[i + k]));
      } else {
        out.append(text.substr(i, length));
      }
      i += length;
      continue;
    }
    // CP932: a lead byte takes its trail byte only when that is one; a lead
    // byte before a control or at the end stands alone, so the control
    // after it is still seen. 0x80, 0xA0 and 0xFD to 0xFF are no characters.
    if (codePage.IsLeadByte(byte) && i + 1 < text.size() && IsCp932Trail(static_cast<unsigned char>(text[i + 1]))) {
      out.append(text.substr(i, 2));
      i += 2;
    } else if (codePage.IsLeadByte(byte) || byte == 0x80 || byte == 0xA0 || byte >= 0xFD) {
      AppendOctal(out, byte);
      ++i;
    } else {
      out += static_cast<char>(byte);  // single-byte katakana
      ++i;
    }
  }
}

std::string EscapeForTerminal(std::string_view text, const CodePage& codePage) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedForTerminal(out, text, codePage);
  return out;
}

}  // namespace trawler
