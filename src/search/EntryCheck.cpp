#include "search/EntryCheck.h"

#include "platform/ContentFile.h"

namespace trawler {

namespace {
// How many files of a folder one file not in the page cache starts.
constexpr size_t kFilesStarted = 32;
}  // namespace

void TStartFolderWhenCold::NotCached() const {
  if (!FRec.Directory()) return;
  StartReadingFiles(
      FRec.Directory()->Fd(), FRec.Name, kFilesStarted, TContentMatcher::kDefaultPieceSize,
      [](const char* name, const void* filter) { return static_cast<const TMatchFilter*>(filter)->MayMatchName(name); },
      &FFilter, &FContent.CancelFlag());
}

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
  const TStartFolderWhenCold cold(FFilter, FContent, SearchRec);
  int error = 0;
  switch (FContent.Check(directory, SearchRec, error, {}, &cold)) {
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
