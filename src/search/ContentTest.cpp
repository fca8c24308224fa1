#include "search/ContentTest.h"

#include <cerrno>

#include "platform/ContentFile.h"

namespace trawler {

TContentResult TContentTest::Check(const std::string& directory, const TSearchRec& rec, int& error,
                                   const std::function<void()>& betweenPieces) const {
  error = 0;
  if ((rec.Attr & (faDirectory | faReparsePoint)) != 0) return TContentResult::NoMatch;
  const std::string path = directory + rec.Name;
  // The system bit marks devices, FIFOs and sockets, whose opening alone may
  // do something; on file systems with DOS attributes it may also mark a file.
  if ((rec.Attr & faSysFile) != 0 && !IsRegularFile(path)) return TContentResult::NoMatch;
  const int64_t size = rec.IsComplete() ? rec.Size : -1;
  return FMatcher.MatchFile(path, size, &FCancel, error, betweenPieces);
}

}  // namespace trawler
