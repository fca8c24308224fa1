#include "search/ContentTest.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/ContentFile.h"

namespace trawler {

TContentResult TContentTest::Check(const std::string& directory, const TSearchRec& rec, int& error,
                                   const std::function<void()>& betweenPieces, const IColdFile* cold) const {
  error = 0;
  if ((rec.Attr & (faDirectory | faReparsePoint)) != 0) return TContentResult::NoMatch;
  const int64_t size = rec.IsComplete() ? rec.Size : -1;
  // The system bit marks devices, FIFOs and sockets, whose opening alone may
  // do something; on file systems with DOS attributes it may also mark a file.
  // Without it the listing has said the entry is a regular file.
  const bool maybeSpecial = (rec.Attr & faSysFile) != 0;
  const int dirFd = rec.Directory() ? rec.Directory()->Fd() : -1;
  const documents::TDocumentKind kind = documents::DocumentKindOf(rec.Name);
  if (dirFd >= 0 && !maybeSpecial) {
    if (kind != documents::TDocumentKind::None)
      return FDocuments.Check(dirFd, rec.Name, true, kind, FMatcher, &FCancel, error);
    return FMatcher.MatchFileAt(dirFd, rec.Name, true, size, &FCancel, error, betweenPieces, cold);
  }
  const std::string path = directory + rec.Name;
  if (maybeSpecial && !IsRegularFile(path)) return TContentResult::NoMatch;
  if (kind != documents::TDocumentKind::None)
    return FDocuments.Check(AT_FDCWD, path, false, kind, FMatcher, &FCancel, error);
  return FMatcher.MatchFile(path, size, &FCancel, error, betweenPieces);
}

}  // namespace trawler
