#include "search/window/ShortenDirectory.h"

namespace trawler {

std::string ShortenDirectory(const std::string& Directory, const CodePage& codePage) {
  constexpr size_t kWidth = 30;
  const size_t length = Directory.size();
  // The root has no name to show once its "/" is dropped; it shows as itself.
  if (Directory == "/") return Directory;
  if (length <= kWidth) return length == 0 ? std::string() : Directory.substr(0, length - 1);

  // The last "/" before the trailing one. Byte 0x2F is never a CP932 trail
  // byte nor part of a UTF-8 sequence, so a plain byte search finds it.
  const size_t last = Directory.rfind('/', length - 2);
  if (last == std::string::npos) return std::string();
  const size_t tail = length - 1 - last;  // "/name" without the trailing "/"

  std::string result;
  if (tail < kWidth) {
    const size_t keep = kWidth - tail;
    size_t cut = 0;
    while (cut < keep) {
      const size_t next = cut + codePage.CharLength(Directory, cut);
      if (next > keep) break;
      cut = next;
    }
    result.assign(Directory, 0, cut);
  }
  result += "...";
  result.append(Directory, last, tail);
  return result;
}

}  // namespace trawler
