/*
 * Turns texts and result rows into JSON at the end of a caller's string, which is not cleared, so
 * several rows can gather in one buffer. A row's texts pass through AppendListText, which converts
 * them from the list's code page where needed, to AppendJsonText, which checks the bytes and picks
 * a quoted string or a base64 object. The path of a UTF-8 list takes a shorter way when its parts
 * are valid and is put together in place.
 */
#include "cli/JsonLines.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/CodePage.h"
#include "results/TableExport.h"

namespace trawler {

namespace {

// Relies on CharLength giving 1 for a byte that begins no valid character: that length is right
// only for ASCII, so at a byte of 0x80 or more it marks the text as invalid. Empty text is valid.
bool IsUtf8(std::string_view text) {
  const CodePage utf8(CodePage::Kind::Utf8);
  size_t i = 0;
  // ASCII, the common case, eight bytes at a time.
  for (uint64_t word; i + 8 <= text.size(); i += 8) {
    // memcpy reads the word at any alignment, and the mask tests the top bit of each byte, so byte
    // order does not matter. The break leaves `i` at the start of this block for the loop below to
    // go on from.
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (i < text.size()) {
    const size_t length = utf8.CharLength(text, i);
    if (length == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
    i += length;
  }
  return true;
}

void AppendBase64(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make four digits of six bits: "Man" gives "TWFu". Without the casts a byte of
    // 0x80 or more would be negative and spill into its neighbours' bits.
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 63];
  }
  if (i < bytes.size()) {
    // One or two bytes are left, and "=" fills the group up to four: "M" gives "TQ==" and "Ma"
    // gives "TWE=".
    const bool two = i + 2 == bytes.size();
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | (two ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
}

// `key` is written without escaping, so it must be plain text. `first` leaves out the comma after
// an opening brace.
void AppendKey(std::string& out, const char* key, bool first = false) {
  if (!first) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

void AppendStamp(std::string& out, TStamp stamp, int32_t utcOffset) {
  if (stamp == kUnknownStamp) {
    out += "null";
    return;
  }
  out += '"';
  AppendStampIsoText(out, stamp, utcOffset);
  out += '"';
}

// The characters of a JSON string of valid UTF-8 `text`, without the quotes;
// runs of characters that need no escape go out whole.
void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) continue;
    // Writes the run before this character and starts the next one after it: for a"b, "a" goes out
    // here, then the escape, and "b" after the loop.
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[(c >> 4) & 15];
        out += kHex[c & 15];
    }
  }
  out.append(text.data() + run, text.size() - run);
}

// A text of the list's code page as a JSON value: UTF-8 as it is, another
// code page converted.
void AppendListText(std::string& out, std::string_view text, const CodePage& codePage) {
  // UTF-8 text is passed on untouched, so an invalid name reaches AppendJsonText with its own
  // bytes and can be given as base64.
  if (codePage.GetKind() == CodePage::Kind::Utf8)
    AppendJsonText(out, text);
  else
    AppendJsonText(out, ToUtf8(text, codePage));
}

}  // namespace

void AppendJsonText(std::string& out, std::string_view text) {
  if (!IsUtf8(text)) {
    out += "{\"bytes\":\"";
    AppendBase64(out, text);
    out += "\"}";
    return;
  }
  out += '"';
  AppendEscaped(out, text);
  out += '"';
}

void AppendJsonRow(std::string& out, const TResultList& list, const TResultRow& row) {
  const CodePage& codePage = list.GetCodePage();
  AppendKey(out.append("{"), "name", true);
  AppendListText(out, row.Name, codePage);
  AppendKey(out, "folder");
  AppendListText(out, list.FolderPath(row), codePage);
  AppendKey(out, "path");
  // Both parts are checked before the opening quote goes out, because a bad one needs the object
  // form, which the other branch leaves to AppendJsonText.
  if (codePage.GetKind() == CodePage::Kind::Utf8 && IsUtf8(list.FolderText(row)) && IsUtf8(row.Name)) {
    // Folder, "/" and name, each valid UTF-8, make a valid whole.
    out += '"';
    AppendEscaped(out, list.FolderText(row));
    out += '/';
    AppendEscaped(out, row.Name);
    out += '"';
  } else {
    AppendListText(out, list.FullPath(row), codePage);
  }
  AppendKey(out, "type");
  AppendListText(out, list.TypeText(row), codePage);
  AppendKey(out, "size");
  // A 64-bit number takes at most 20 characters with its sign, so `error` needs no test.
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, row.Size);
  out.append(digits, static_cast<size_t>(end - digits));
  AppendKey(out, "modified");
  AppendStamp(out, row.Modified, row.ModifiedOffset);
  AppendKey(out, "created");
  AppendStamp(out, row.Created, row.CreatedOffset);
  AppendKey(out, "accessed");
  AppendStamp(out, row.Accessed, row.AccessedOffset);
  AppendKey(out, "attributes");
  // The column aligns the letters with spaces in front; here they stand alone.
  out += '"';
  if (row.Letters & letterS) out += 'S';
  if (row.Letters & letterH) out += 'H';
  if (row.Letters & letterR) out += 'R';
  if (row.Letters & letterA) out += 'A';
  out += "\"}\n";
}

void AppendJsonTotals(std::string& out, const TResultList& list) {
  // The sums are those kept in the list; no rows are added up here.
  out += "{\"totals\":{\"files\":" + std::to_string(list.FileCount) + ",\"bytes\":" + std::to_string(list.TotalBytes) +
         "}}\n";
}

}  // namespace trawler
