#include "search/EntryCheck.h"

namespace trawler {

void TSearchEntryCheck::Check(const std::string& directory, TSearchRec& SearchRec) const {
  if (FFilter.NeedsMetadata(SearchRec)) SearchRec.Complete();
  if (!FContent.Active() || (SearchRec.Attr & faDirectory) != 0 || IsDotName(SearchRec.Name)) return;
  TMatchHit hit;
  try {
    // Only the files the handler will ask about are read.
    if (!FFilter.Matches(SearchRec, hit)) return;
  } catch (...) {
    // A malformed mask: the handler meets it in walk order and ends the search.
    return;
  }
  int error = 0;
  switch (FContent.Check(directory, SearchRec, error)) {
    case TContentResult::Match:
      SearchRec.CheckMark = kMatch;
      break;
    case TContentResult::NoMatch:
      SearchRec.CheckMark = kNoMatch;
      break;
    case TContentResult::Unreadable:
      SearchRec.CheckMark = kUnreadable | (static_cast<uint32_t>(error) << 8);
      break;
    case TContentResult::Cancelled:
      break;  // left to the handler, which stops
  }
}

}  // namespace trawler
