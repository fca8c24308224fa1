#include "search/MatchFilter.h"

#include "search/MaskMatch.h"
#include "search/MaskPattern.h"
#include "results/Timestamps.h"

namespace trawler {

namespace {

// The attribute classes in the order their letters are collected.
struct TAttrClass {
  int32_t Bit;
  uint8_t Letter;
  bool TSearchSettings::*Accept;
};
constexpr TAttrClass kAttrClasses[] = {
    {faSysFile, letterS, &TSearchSettings::AttrSystem},
    {faHidden, letterH, &TSearchSettings::AttrHidden},
    {faReadOnly, letterR, &TSearchSettings::AttrReadOnly},
    {faArchive, letterA, &TSearchSettings::AttrArchive},
};

// Letters of a file's attribute word; `accepted` tells whether one of its
// classes (or the no-attribute class when it has none) is checked.
uint8_t CollectLetters(int32_t attr, const TSearchSettings& settings, bool& accepted) {
  uint8_t letters = 0;
  accepted = false;
  for (const TAttrClass& c : kAttrClasses) {
    if (attr & c.Bit) {
      letters |= c.Letter;
      if (settings.*c.Accept) accepted = true;
    }
  }
  if (letters == 0 && settings.AttrAnyFile) accepted = true;
  return letters;
}

// A malformed mask raises on whatever name it is tried against, so with none
// in the list trying the masks early cannot move an error to another entry.
bool AllMasksWellFormed(const std::vector<std::string>& masks, const CodePage& codePage) {
  for (const std::string& mask : masks) {
    if (!mask.empty() && FindMaskFault(mask, codePage) != 0) return false;
  }
  return true;
}

}  // namespace

TMatchFilter::TMatchFilter(const TSearchSettings& settings, std::vector<std::string> maskList,
                           const CodePage& codePage, const IClock& clock)
    : FSettings(settings), FMaskList(std::move(maskList)), FCodePage(codePage), FClock(clock) {
  FMasksFirst = AllMasksWellFormed(FMaskList, FCodePage);
  FPatterns.reserve(FMaskList.size());
  for (const std::string& mask : FMaskList) FPatterns.push_back(TMaskPattern::Compile(mask, FCodePage));
  // A mask of nothing but "*" matches every name; with every mask well-formed
  // no mask before it can raise, so the whole test is known.
  for (const std::string& mask : FMaskList) {
    if (!mask.empty() && mask.find_first_not_of('*') == std::string::npos) FMatchesAll = FMasksFirst;
  }
  FAttrCanReject = !(FSettings.AttrSystem && FSettings.AttrHidden && FSettings.AttrReadOnly &&
                     FSettings.AttrArchive && FSettings.AttrAnyFile);
}

bool TMatchFilter::MatchesMasks(const std::string& name) const {
  if (FMatchesAll) return !FSettings.NegativeFilter;
  bool matched = false;
  // A compiled mask answers as the general match does, a malformed one
  // raising its error on every try.
  for (const TMaskPattern& pattern : FPatterns) {
    if (pattern.Matches(name)) {
      matched = true;
      break;
    }
  }
  return matched != FSettings.NegativeFilter;
}

bool TMatchFilter::HasExtension(const std::string& name) const {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return false;
  // No byte of a UTF-8 sequence is below 0x80; a CP932 trail byte can be.
  if (FCodePage.GetKind() == CodePage::Kind::Utf8) return true;
  for (size_t i = 0; i < name.size(); i += FCodePage.CharLength(name, i)) {
    if (name[i] == '.') return true;
  }
  return false;
}

bool TMatchFilter::MatchesFile(TSearchRec& SearchRec, TMatchHit& hit) const {
  const bool sizeTest = FSettings.UseSizeFilter && (FSettings.SizeFilterType == 0 || FSettings.SizeFilterType == 1);
  if (!sizeTest && !FAttrCanReject) return true;
  SearchRec.Complete();
  if (sizeTest) {
    // The size in kilobytes compared exactly, not rounded down: a maximum of
    // 1 takes 1024 bytes but not 1025.
    const int64_t bound = int64_t{FSettings.SizeFilter} * 1024;
    if (FSettings.SizeFilterType == 0 ? SearchRec.Size < bound : SearchRec.Size > bound) return false;
  }
  bool accepted = false;
  hit.Letters = CollectLetters(SearchRec.Attr, FSettings, accepted);
  return accepted;
}

bool TMatchFilter::MatchesDate(TStamp stamp) const {
  const double d = StampDateValue(stamp);
  if (FSettings.DateToDate) {
    const double p1 = FSettings.Date1, p2 = FSettings.Date2;
    return (p1 - 1 <= d && d <= p2) || (p2 - 1 <= d && d <= p1);
  }
  if (FSettings.Date) return d > FClock.Today() - FSettings.DateCount;
  if (FSettings.Month) return d >= IncMonth(FClock.Today(), -FSettings.MonthCount);
  if (FSettings.CountNoDate) return d == 0;
  return true;
}

bool TMatchFilter::Matches(TSearchRec& SearchRec, TMatchHit& hit) const {
  const std::string& name = SearchRec.Name;
  if (name.empty() || name[0] == '.') return false;
  hit = TMatchHit{};
  hit.IsDirectory = (SearchRec.Attr & faDirectory) != 0;
  if (hit.IsDirectory && !FSettings.AttrDirectory) return false;

  // The tests are a conjunction, so their order only shows through a mask
  // error; with every mask well-formed the cheap name tests go first and a
  // rejected name never costs a stat.
  if (FMasksFirst) {
    if (!MatchesMasks(name)) return false;
    if (FSettings.NoExtention && HasExtension(name)) return false;
    if (!hit.IsDirectory && !MatchesFile(SearchRec, hit)) return false;
  } else {
    if (!hit.IsDirectory && !MatchesFile(SearchRec, hit)) return false;
    if (!MatchesMasks(name)) return false;
    if (FSettings.NoExtention && HasExtension(name)) return false;
  }

  SearchRec.Complete();
  if (!hit.IsDirectory) {
    hit.Size = SearchRec.Size;
    bool accepted = false;
    hit.Letters = CollectLetters(SearchRec.Attr, FSettings, accepted);
  }
  hit.Modified = FileTimeToStamp(SearchRec.FindData.ftLastWriteTime);
  hit.Created = FileTimeToStamp(SearchRec.FindData.ftCreationTime);
  hit.Accessed = FileTimeToStamp(SearchRec.FindData.ftLastAccessTime);

  if (FSettings.UseDateFilter) {
    TStamp stamp = kUnknownStamp;
    switch (FSettings.DateFilterType) {
      case 0: stamp = hit.Modified; break;
      case 1: stamp = hit.Created; break;
      case 2: stamp = hit.Accessed; break;
      default: break;
    }
    if (!MatchesDate(stamp)) return false;
  }
  return true;
}

}  // namespace trawler
