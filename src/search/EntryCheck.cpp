#include "search/EntryCheck.h"

namespace trawler {

void TSearchEntryCheck::Check(const std::string& directory, TSearchRec& SearchRec) const {
  if (FFilter.NeedsMetadata(SearchRec)) SearchRec.Complete();
  if (IsDotName(SearchRec.Name)) return;
  TMatchHit hit;
  try {
    // The same answer the handler would get: it need not ask again. Only the
    // files it will ask about are read for their content.
    if (!FFilter.Matches(SearchRec, hit)) {
      SearchRec.CheckMark = kRejected;
      return;
    }
  } catch (...) {
    // A malformed mask: the handler meets it in walk order and ends the search.
    return;
  }
  if (!FContent.Active() || (SearchRec.Attr & faDirectory) != 0) return;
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
