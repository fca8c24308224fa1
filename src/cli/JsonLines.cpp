#include "cli/JsonLines.h"

#include "platform/CodePage.h"
#include "results/TableExport.h"

namespace trawler {

namespace {

bool IsUtf8(std::string_view text) {
  const CodePage utf8(CodePage::Kind::Utf8);
  for (size_t i = 0; i < text.size();) {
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
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 2 == bytes.size();
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | (two ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
}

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

}  // namespace

void AppendJsonText(std::string& out, std::string_view text) {
  if (!IsUtf8(text)) {
    out += "{\"bytes\":\"";
    AppendBase64(out, text);
    out += "\"}";
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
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
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[(c >> 4) & 15];
          out += kHex[c & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void AppendJsonRow(std::string& out, const TResultList& list, const TResultRow& row) {
  const CodePage& codePage = list.GetCodePage();
  AppendKey(out.append("{"), "name", true);
  AppendJsonText(out, ToUtf8(row.Name, codePage));
  AppendKey(out, "folder");
  AppendJsonText(out, ToUtf8(list.FolderPath(row), codePage));
  AppendKey(out, "path");
  AppendJsonText(out, ToUtf8(list.FullPath(row), codePage));
  AppendKey(out, "type");
  AppendJsonText(out, ToUtf8(list.TypeText(row), codePage));
  AppendKey(out, "size");
  out += std::to_string(row.Size);
  AppendKey(out, "modified");
  AppendStamp(out, row.Modified, row.ModifiedOffset);
  AppendKey(out, "created");
  AppendStamp(out, row.Created, row.CreatedOffset);
  AppendKey(out, "accessed");
  AppendStamp(out, row.Accessed, row.AccessedOffset);
  AppendKey(out, "attributes");
  std::string letters = LettersText(row.Letters);
  letters.erase(0, letters.find_first_not_of(' '));  // the column aligns them with spaces in front
  out += '"' + letters + "\"}\n";
}

void AppendJsonTotals(std::string& out, const TResultList& list) {
  out += "{\"totals\":{\"files\":" + std::to_string(list.FileCount) + ",\"bytes\":" + std::to_string(list.TotalBytes) +
         "}}\n";
}

}  // namespace trawler
