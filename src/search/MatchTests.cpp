#include "search/MatchTests.h"

#include <variant>

#include "platform/FindFile.h"
#include "results/Timestamps.h"
#include "search/MaskMatch.h"

namespace trawler {

namespace {

// A malformed mask raises on whatever name it is tried against, so with none
// in the list trying the masks early cannot move an error to another entry.
bool AllMasksWellFormed(const std::vector<std::string>& masks, const CodePage& codePage) {
  for (const std::string& mask : masks) {
    if (!mask.empty() && FindMaskFault(mask, codePage) != 0) return false;
  }
  return true;
}

// The attribute classes in the order their letters are collected.
struct TAttrClass {
  int32_t Bit;
  uint8_t Letter;
  bool TAttrClasses::*Accept;
};
constexpr TAttrClass kAttrClasses[] = {
    {faSysFile, letterS, &TAttrClasses::System},
    {faHidden, letterH, &TAttrClasses::Hidden},
    {faReadOnly, letterR, &TAttrClasses::ReadOnly},
    {faArchive, letterA, &TAttrClasses::Archive},
};

}  // namespace

TNameMaskTest::TNameMaskTest(const std::vector<std::string>& masks, bool invert, const CodePage& codePage)
    : FInvert(invert) {
  FWellFormed = AllMasksWellFormed(masks, codePage);
  FPatterns.reserve(masks.size());
  for (const std::string& mask : masks) FPatterns.push_back(TMaskPattern::Compile(mask, codePage));
  // A mask of nothing but "*" matches every name; with every mask well-formed
  // no mask before it can raise, so the whole test is known.
  for (const std::string& mask : masks) {
    if (!mask.empty() && mask.find_first_not_of('*') == std::string::npos) FMatchesAll = FWellFormed;
  }
}

bool TNameMaskTest::Matches(std::string_view name) const {
  if (FMatchesAll) return !FInvert;
  bool matched = false;
  // A compiled mask answers as the general match does, a malformed one
  // raising its error on every try.
  for (const TMaskPattern& pattern : FPatterns) {
    if (pattern.Matches(name)) {
      matched = true;
      break;
    }
  }
  return matched != FInvert;
}

bool HasExtension(std::string_view name, const CodePage& codePage) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  // No byte of a UTF-8 sequence is below 0x80; a CP932 trail byte can be.
  if (codePage.GetKind() == CodePage::Kind::Utf8) return true;
  for (size_t i = 0; i < name.size(); i += codePage.CharLength(name, i)) {
    if (name[i] == '.') return true;
  }
  return false;
}

bool TSizeTest::Matches(int64_t size) const {
  if (!FBound) return true;
  // The size in kilobytes compared exactly, not rounded down: a maximum of
  // 1 takes 1024 bytes but not 1025.
  const int64_t bound = FBound->Kilobytes * 1024;
  return FBound->Kind == TSizeBound::TKind::Min ? size >= bound : size <= bound;
}

uint8_t TAttributeTest::Letters(int32_t attr, bool& accepted) const {
  uint8_t letters = 0;
  accepted = false;
  for (const TAttrClass& c : kAttrClasses) {
    if (attr & c.Bit) {
      letters |= c.Letter;
      if (FClasses.*c.Accept) accepted = true;
    }
  }
  if (letters == 0 && FClasses.None) accepted = true;
  return letters;
}

bool TDateRangeTest::Matches(TStamp stamp) const {
  const double d = StampDateValue(stamp);
  if (const auto* between = std::get_if<TDateBetween>(&FTest.Mode)) {
    const double first = between->First, last = between->Last;
    return (first <= d && d <= last) || (last <= d && d <= first);
  }
  if (const auto* days = std::get_if<TDateLastDays>(&FTest.Mode)) return d > FClock.Today() - days->Days;
  if (const auto* months = std::get_if<TDateLastMonths>(&FTest.Mode))
    return d >= IncMonth(FClock.Today(), -months->Months);
  return d == 0;  // TDateUnknown
}

}  // namespace trawler
