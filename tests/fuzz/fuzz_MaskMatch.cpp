// The general mask match against the compiled pattern, in both code pages:
// for every mask and name they must give the same answer, the error and its
// position included, and the error must be the one FindMaskFault names.
// Input: a code-page byte (low bit: CP932), the mask, then names, each
// after a NUL.
#include <cstdint>
#include <string_view>
#include <vector>

#include "search/MaskMatch.h"
#include "search/MaskPattern.h"

namespace {

using trawler::CodePage;

// 0 no, 1 yes, otherwise the error position plus one hundred.
template <typename Match>
int Outcome(Match match) {
  try {
    return match() ? 1 : 0;
  } catch (const trawler::EMaskError& e) {
    return 100 + e.Position();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const CodePage codePage((data[0] & 1) != 0 ? CodePage::Kind::Cp932 : CodePage::Kind::Utf8);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> parts;
  for (size_t nul; (nul = rest.find('\0')) != std::string_view::npos && parts.size() < 16;) {
    parts.push_back(rest.substr(0, nul));
    rest.remove_prefix(nul + 1);
  }
  parts.push_back(rest);
  const std::string_view mask = parts[0];
  if (parts.size() == 1) parts.push_back(std::string_view());

  const int fault = trawler::FindMaskFault(mask, codePage);
  const trawler::TMaskPattern pattern = trawler::TMaskPattern::Compile(mask, codePage);
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string_view name = parts[i];
    const int general = Outcome([&] { return trawler::MatchesMask(name, mask, codePage); });
    const int compiled = Outcome([&] { return pattern.Matches(name); });
    if (general != compiled) __builtin_trap();
    if (fault != 0 ? general != 100 + fault : general >= 100) __builtin_trap();
  }
  return 0;
}
