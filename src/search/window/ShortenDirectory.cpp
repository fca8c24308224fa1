#include "search/window/ShortenDirectory.h"

namespace trawler {

std::string ShortenDirectory(const std::string& Directory, const CodePage& codePage) {
  // The limit counts display columns, as every width of the program does: a
  // wide character counts two, whatever its bytes (in CP932 columns and
  // bytes are the same count).
  constexpr size_t kWidth = 30;
  const size_t length = Directory.size();
  // The root has no name to show once its "/" is dropped; it shows as itself.
  if (Directory == "/") return Directory;
  if (length == 0) return std::string();
  if (codePage.DisplayWidth(Directory) <= kWidth) return Directory.substr(0, length - 1);

  // The last "/" before the trailing one. Byte 0x2F is never a CP932 trail
  // byte nor part of a UTF-8 sequence, so a plain byte search finds it.
  const size_t last = Directory.rfind('/', length - 2);
  if (last == std::string::npos) return std::string();
  const std::string_view tail = std::string_view(Directory).substr(last, length - 1 - last);  // "/name"
  const size_t tailWidth = codePage.DisplayWidth(tail);

  std::string result;
  if (tailWidth < kWidth) {
    const size_t keep = kWidth - tailWidth;
    size_t cut = 0;
    size_t width = 0;
    while (cut < length) {
      const size_t next = cut + codePage.CharLength(Directory, cut);
      const size_t charWidth = codePage.DisplayWidth(std::string_view(Directory).substr(cut, next - cut));
      if (width + charWidth > keep) break;
      width += charWidth;
      cut = next;
    }
    result.assign(Directory, 0, cut);
  }
  result += "...";
  result.append(tail);
  return result;
}

}  // namespace trawler
