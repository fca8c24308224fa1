/*
 * Splits the trimmed filter text into file masks at its "|" characters and puts that text at the
 * front of the history; blank input becomes "*" first, so both results come from the same
 * non-empty text.
 */
#include "search/BuildMaskList.h"

#include <algorithm>

namespace trawler {

namespace {

constexpr size_t kHistoryLength = 10;

void AppendMask(std::vector<std::string>& masks, std::string_view piece) {
  piece = TrimControl(piece);
  // "*.*" would demand a period; as a mask it means every name.
  masks.emplace_back(piece == "*.*" ? std::string_view("*") : piece);
}

}  // namespace

TMaskListResult BuildMaskList(const std::string& filterText, const std::vector<std::string>& history,
                              const CodePage& codePage) {
  TMaskListResult result;
  std::string_view trimmed = TrimControl(filterText);
  result.Text = trimmed.empty() ? std::string("*") : std::string(trimmed);

  result.History.reserve(std::min(history.size() + 1, kHistoryLength));
  result.History.push_back(result.Text);
  bool removed = false;
  for (const std::string& item : history) {
    if (result.History.size() == kHistoryLength) break;
    // Only the first entry equal to the new text is dropped, which moves that text to the front
    // instead of listing it twice.
    if (!removed && item == result.Text) {
      removed = true;
      continue;
    }
    result.History.push_back(item);
  }

  const std::string_view text = result.Text;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '|') {
      AppendMask(result.MaskList, text.substr(start, i - start));
      start = i + 1;
      ++i;
    } else {
      // A "|" that is the second byte of a double-byte character belongs to it.
      i += codePage.CharLength(text, i);
    }
  }
  // A trailing "|" adds no mask: "*.txt|*.*" gives "*.txt" and "*", while "*.txt|" gives "*.txt"
  // alone.
  if (start < text.size()) AppendMask(result.MaskList, text.substr(start));
  return result;
}

}  // namespace trawler
