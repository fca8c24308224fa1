#pragma once

#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "search/MaskMatch.h"

namespace trawler {

// A mask read once and tried against many names, with the same answers as
// MatchesMask, error included. The form is chosen once per mask: every name,
// a literal name, a literal prefix or suffix ("*.h"), or the general match.
// A malformed mask compiles without complaint and throws its EMaskError from
// every Matches, so that the error still comes only when a name reaches it.
class TMaskPattern {
 public:
  static TMaskPattern Compile(std::string_view mask, const CodePage& codePage);

  bool Matches(std::string_view name) const;
  const std::string& Mask() const { return FMask; }

 private:
  enum class TForm { Never, Malformed, Any, Literal, Prefix, Suffix, General };

  TMaskPattern(std::string mask, const CodePage& codePage) : FMask(std::move(mask)), FCodePage(codePage) {}
  bool EqualsFolded(std::string_view namePart) const;

  std::string FMask;
  CodePage FCodePage;
  TForm FForm = TForm::General;
  int FFault = 0;
  std::string FLiteral;  // the literal part, a-z upper-cased
  // General form: bytes every name it matches holds in a row (empty: none
  // known), so that most names are turned down by one search for them.
  std::string FRequired;
};

}  // namespace trawler
