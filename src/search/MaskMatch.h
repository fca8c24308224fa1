#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace trawler {

// A malformed mask: "'<mask>' は不正なマスクです (<n> バイト目)".
class EMaskError : public std::runtime_error {
 public:
  EMaskError(const std::string& mask, int position);
  int Position() const { return FPosition; }

 private:
  int FPosition;
};

// The name-mask match: the whole name against the whole mask, "*", "?",
// "[set]", "[!set]", ASCII-only case folding, multi-byte characters matched
// exactly. Throws EMaskError for a malformed mask.
bool MatchesMask(std::string_view name, std::string_view mask, const CodePage& codePage);

}  // namespace trawler
