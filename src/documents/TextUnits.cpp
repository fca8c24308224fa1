/*
 * Builds text in a stack of open units and writes each non-empty one out as a line when it closes,
 * so a nested unit's line precedes that of the unit around it. Appends go through Room, which
 * charges them against the cap. After a refusal new text is dropped, but open units still close
 * normally.
 */
#include "documents/TextUnits.h"

namespace trawler::documents {

bool TTextUnits::Room(std::size_t bytes) {
  if (FFull) return false;
  // The unit's closing line break counts too.
  if (FBytes + bytes + FDepth > FMaxBytes) {
    // With a cap of 10 and one open unit, 9 bytes fit and a tenth is refused; the refusal is
    // final, even for smaller pieces.
    FFull = true;
    return false;
  }
  FBytes += bytes;
  return true;
}

void TTextUnits::Open() {
  if (FDepth == FOpen.size()) FOpen.emplace_back();
  FOpen[FDepth++].clear();
  FAfterSpace = true;
}

void TTextUnits::Append(std::string_view text) {
  if (FDepth == 0 || text.empty() || !Room(text.size())) return;
  std::string& unit = FOpen[FDepth - 1];
  const std::size_t start = unit.size();
  unit.append(text);
  for (std::size_t i = start; i < unit.size(); ++i) {
    if (unit[i] == '\n' || unit[i] == '\r' || unit[i] == '\t') unit[i] = ' ';
  }
  FAfterSpace = false;
}

void TTextUnits::AppendCollapsed(std::string_view text) {
  if (FDepth == 0 || text.empty() || FFull) return;
  std::string& unit = FOpen[FDepth - 1];
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n' && text[j] != '\r') ++j;
    if (j > i) {
      if (!Room(j - i)) return;
      unit.append(text, i, j - i);
      FAfterSpace = false;
    }
    if (j == text.size()) break;
    // FAfterSpace outlives the call, so "a " followed by " b" gives "a b".
    if (!FAfterSpace) {
      if (!Room(1)) return;
      unit.push_back(' ');
      FAfterSpace = true;
    }
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
    i = j;
  }
}

void TTextUnits::AppendSpaces(std::size_t count) {
  if (FDepth == 0 || count == 0 || !Room(count)) return;
  FOpen[FDepth - 1].append(count, ' ');
  FAfterSpace = false;
}

void TTextUnits::Close() {
  if (FDepth == 0) return;
  std::string& unit = FOpen[--FDepth];
  if (!unit.empty()) {
    FOut.append(unit);
    FOut.push_back('\n');
    // Needs no Room call: FDepth already reserved this byte.
    ++FBytes;
  }
  // Text after a nested unit joins its outer unit as if the nested one were not there.
  FAfterSpace = FDepth == 0 || FOpen[FDepth - 1].empty() || FOpen[FDepth - 1].back() == ' ';
}

void TTextUnits::CloseAll() {
  while (FDepth) Close();
}

}  // namespace trawler::documents
