#include "search/MatchFilter.h"

#include "results/Timestamps.h"

namespace trawler {

TMatchFilter::TMatchFilter(const TSearchQuery& query, const std::vector<std::string>& maskList,
                           const CodePage& codePage, const IClock& clock)
    : FQuery(query),
      FCodePage(codePage),
      FMasks(maskList, query.Invert, codePage),
      FExclude(query.ExcludeFolders, codePage),
      FSize(query.Size),
      FAttributes(query.Attributes) {
  if (query.Date) FDate.emplace(*query.Date, clock);
}

bool TMatchFilter::MatchesName(std::string_view name) const {
  if (!FMasks.Matches(name)) return false;
  return !(FQuery.NoExtension && trawler::HasExtension(name, FCodePage));
}

bool TMatchFilter::MatchesFile(TSearchRec& SearchRec, TMatchHit& hit) const {
  if (!FSize.Active() && !FAttributes.CanReject()) return true;
  // An entry whose metadata cannot be read is no hit (the walk tells why).
  if (SearchRec.Complete() != 0) return false;
  if (!FSize.Matches(SearchRec.Size)) return false;
  bool accepted = false;
  hit.Letters = FAttributes.Letters(SearchRec.Attr, accepted);
  return accepted;
}

bool TMatchFilter::NeedsMetadata(const TSearchRec& SearchRec) const {
  if (SearchRec.IsComplete()) return false;
  const std::string& name = SearchRec.Name;
  if (name.empty() || IsDotName(name)) return false;
  const bool isDirectory = (SearchRec.Attr & faDirectory) != 0;
  if (isDirectory && !FQuery.Directories) return false;
  const bool fileTests = !isDirectory && (FSize.Active() || FAttributes.CanReject());
  // A malformed mask raises where it is tried, which only the walk may do.
  if (MasksFirst() && !MatchesName(name)) return false;
  return fileTests || FRowMetadata || FDate.has_value();
}

bool TMatchFilter::Matches(TSearchRec& SearchRec, TMatchHit& hit) const {
  const std::string& name = SearchRec.Name;
  if (name.empty() || IsDotName(name)) return false;
  hit = TMatchHit{};
  hit.IsDirectory = (SearchRec.Attr & faDirectory) != 0;
  if (hit.IsDirectory && !FQuery.Directories) return false;
  if (hit.IsDirectory && FExclude.Excludes(name)) return false;

  // The tests are a conjunction, so their order only shows through a mask
  // error; with every mask well-formed the cheap name tests go first and a
  // rejected name never costs a stat.
  if (MasksFirst()) {
    if (!MatchesName(name)) return false;
    if (!hit.IsDirectory && !MatchesFile(SearchRec, hit)) return false;
  } else {
    if (!hit.IsDirectory && !MatchesFile(SearchRec, hit)) return false;
    if (!MatchesName(name)) return false;
  }

  if (!FRowMetadata && !FDate) {
    // The row shows none of it, and the tests that needed it have run.
    if (!hit.IsDirectory && SearchRec.IsComplete()) hit.Size = SearchRec.Size;
    return true;
  }
  if (SearchRec.Complete() != 0) return false;
  if (!hit.IsDirectory) {
    hit.Size = SearchRec.Size;
    bool accepted = false;
    hit.Letters = FAttributes.Letters(SearchRec.Attr, accepted);
  }
  hit.Modified = FileTimeToStamp(SearchRec.FindData.ftLastWriteTime, hit.ModifiedOffset);
  hit.Created = FileTimeToStamp(SearchRec.FindData.ftCreationTime, hit.CreatedOffset);
  hit.Accessed = FileTimeToStamp(SearchRec.FindData.ftLastAccessTime, hit.AccessedOffset);

  if (FDate) {
    TStamp stamp = hit.Modified;
    if (FDate->Field() == TDateField::Created) stamp = hit.Created;
    if (FDate->Field() == TDateField::Accessed) stamp = hit.Accessed;
    if (!FDate->Matches(stamp)) return false;
  }
  return true;
}

}  // namespace trawler
