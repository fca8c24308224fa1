#include "search/MaskPattern.h"

#include "platform/AsciiText.h"

namespace trawler {

namespace {

bool IsStarRun(std::string_view s) {
  if (s.empty() || s[0] != '*') return false;
  for (char c : s) {
    if (c != '*' && c != '?') return false;
  }
  return true;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

std::string UpperEveryByte(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(Upper(static_cast<unsigned char>(c)));
  return out;
}

// The longest run of the mask's characters that each match only their own
// bytes: no "*" or "?", and no letter, which matches either case. Every name
// the mask matches holds that run somewhere. Empty for a mask with a set.
std::string RequiredRun(std::string_view mask, const CodePage& codePage) {
  std::string best;
  size_t runStart = 0;
  for (size_t i = 0; i <= mask.size();) {
    const size_t length = i < mask.size() ? codePage.CharLength(mask, i) : 1;
    const unsigned char c = i < mask.size() ? static_cast<unsigned char>(mask[i]) : '*';
    if (length == 1 && c == '[') return std::string();
    if (length == 1 && (c == '*' || c == '?' || Upper(c) != c || (c >= 'A' && c <= 'Z'))) {
      if (i - runStart > best.size()) best.assign(mask.substr(runStart, i - runStart));
      runStart = i + 1;
    }
    i += length;
  }
  return best;
}

}  // namespace

TMaskPattern TMaskPattern::Compile(std::string_view mask, const CodePage& codePage) {
  TMaskPattern pattern{std::string(mask), codePage};
  if (mask.empty()) {
    pattern.FForm = TForm::Never;
    return pattern;
  }
  pattern.FFault = FindMaskFault(mask, codePage);
  if (pattern.FFault != 0) {
    pattern.FForm = TForm::Malformed;
    return pattern;
  }
  if (IsStarRun(mask)) {
    pattern.FForm = TForm::Any;
    return pattern;
  }
  // "*" and "?" lie below every trail byte (CP932 0x40, UTF-8 0x80). A trail
  // byte that reads as "[" only sends the mask to the general form.
  const size_t literalStart = mask.find_first_not_of("*?");
  if (mask[0] == '*') {
    // Only "?" right after "*" are dropped; a star run is "*" then any "*?".
    const std::string_view rest = mask.substr(literalStart);
    if (!HasWildcard(rest)) {
      pattern.FForm = TForm::Suffix;
      pattern.FLiteral = UpperEveryByte(rest);
    } else {
      pattern.FRequired = RequiredRun(mask, codePage);
    }
    return pattern;
  }
  const size_t wildcard = mask.find_first_of("*?[");
  if (wildcard == std::string_view::npos) {
    pattern.FForm = TForm::Literal;
    pattern.FLiteral = UpperEveryByte(mask);
  } else if (IsStarRun(mask.substr(wildcard))) {
    pattern.FForm = TForm::Prefix;
    pattern.FLiteral = UpperEveryByte(mask.substr(0, wildcard));
  } else {
    pattern.FRequired = RequiredRun(mask, codePage);
  }
  return pattern;
}

// For a part of the name that is all ASCII: every byte there is a character
// of its own, so the general match comes down to comparing bytes with a-z folded.
bool TMaskPattern::EqualsFolded(std::string_view namePart) const {
  for (size_t i = 0; i < namePart.size(); ++i) {
    if (Upper(static_cast<unsigned char>(namePart[i])) != static_cast<unsigned char>(FLiteral[i])) return false;
  }
  return true;
}

bool TMaskPattern::Matches(std::string_view name) const {
  const size_t length = FLiteral.size();
  switch (FForm) {
    case TForm::Never:
      return false;
    case TForm::Malformed:
      throw EMaskError(FMask, FFault, FCodePage);
    case TForm::Any:
      return true;
    case TForm::Literal:
      // Every element of a literal mask takes exactly its own bytes.
      if (name.size() != length) return false;
      if (IsAscii(name)) return EqualsFolded(name);
      break;
    case TForm::Prefix:
      if (name.size() < length) return false;
      if (IsAscii(name.substr(0, length))) return EqualsFolded(name.substr(0, length));
      break;
    case TForm::Suffix: {
      if (name.size() < length) return false;
      const std::string_view tail = name.substr(name.size() - length);
      // In UTF-8 an ASCII byte always starts a character; in CP932 it may be
      // a trail byte, which only the bytes before it can tell.
      const bool ascii = FCodePage.GetKind() == CodePage::Kind::Utf8 ? IsAscii(tail) : IsAscii(name);
      if (ascii) return EqualsFolded(tail);
      break;
    }
    case TForm::General:
      if (!FRequired.empty() && name.find(FRequired) == std::string_view::npos) return false;
      break;
  }
  return detail::MatchWellFormedMask(name, FMask, FCodePage);
}

}  // namespace trawler
