#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace trawler {

// A malformed mask: "'<mask>' は不正なマスクです (<n> バイト目)", n the 1-based byte
// at which the fault was found. The message is in `codePage`, the mask's bytes
// inserted as they are.
class EMaskError : public std::runtime_error {
 public:
  EMaskError(const std::string& mask, int position, const CodePage& codePage = CodePage());
  int Position() const { return FPosition; }
  const std::string& Mask() const { return FMask; }

 private:
  int FPosition;
  std::string FMask;
};

// The name-mask match: the whole name against the whole mask, "*", "?",
// "[set]", "[!set]", ASCII-only case folding, multi-byte characters matched
// exactly. Throws EMaskError for a malformed mask, whatever the name. An empty
// mask matches nothing. Allocates nothing unless it throws.
//
// The bytes of a multi-byte character of the name are never read as single
// characters: a literal byte or a set of the mask never matches one of them
// (a "[!set]" does, as a byte outside the set), and a multi-byte character of
// the mask matches only a whole character of the name. Only "?" and "*" take
// a part of a character.
bool MatchesMask(std::string_view name, std::string_view mask, const CodePage& codePage);

// 0 when the mask is well formed, else the 1-based byte position of its first
// fault (what EMaskError carries):
// - a "[" never closed: the mask's length plus one;
// - a set that adds no byte ("[]", "[!]", only multi-byte characters, only
//   reversed ranges): the position of its "]";
// - a "-" first in a set: the position of that "-";
// - the 31st run of "*": the position of that run's first "*".
int FindMaskFault(std::string_view mask, const CodePage& codePage);

namespace detail {
// MatchesMask for a mask that FindMaskFault has accepted.
bool MatchWellFormedMask(std::string_view name, std::string_view mask, const CodePage& codePage);
}  // namespace detail

}  // namespace trawler
