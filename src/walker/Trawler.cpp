#include "walker/Trawler.h"

#include <vector>

namespace trawler {

TTrawler::TTrawler(IDirEnumerator& enumerator) : FEnumerator(enumerator) {}

TTrawler::~TTrawler() = default;

void TTrawler::Execute() {
  // Whatever the enumeration reads ahead belongs to this walk only, however it ends.
  struct TReadAheadScope {
    IDirEnumerator& Enumerator;
    explicit TReadAheadScope(IDirEnumerator& e) : Enumerator(e) { Enumerator.DropReadAhead(); }
    ~TReadAheadScope() { Enumerator.DropReadAhead(); }
  } readAhead(FEnumerator);
  FStopped = false;
  // A copy: a handler may change Root while the walk runs, and the end test
  // compares against the property's value at that moment.
  const std::string root = FRoot;
  SearchDir(root);
}

void TTrawler::SearchDir(const std::string& Directory) {
  bool Stop = FStopped;
  // Full paths, "/" included, of the subdirectories still to walk.
  std::vector<std::string> subDirs;
  {
    // Closed before any subdirectory is entered, so one enumeration is open
    // at a time whatever the depth; an exception from a handler closes it too.
    std::unique_ptr<IDirScan> scan = FEnumerator.Open(Directory, FFileAttr);
    TSearchRec rec;
    bool found = scan && scan->Next(rec);
    while (found && !FStopped && !Stop) {
      // Listed before the event sees the entry: the handler cannot keep the
      // walk out of it other than by stopping.
      if ((rec.Attr & faDirectory) != 0 && rec.Name[0] != '.') {
        std::string& path = subDirs.emplace_back();
        path.reserve(Directory.size() + rec.Name.size() + 1);
        path.append(Directory).append(rec.Name).push_back('/');
      }
      if (OnFileFound) OnFileFound(*this, Directory, rec, Stop);
      // Also overwrites a StopSearch made inside the handler: a stop from
      // there goes through Stop.
      FStopped = Stop;
      found = scan->Next(rec);
      if (FProcessMessages && MessagePump) MessagePump();
    }
  }
  if (FSubFolders && !FStopped && !Stop) {
    const size_t count = subDirs.size();
    for (size_t i = 0; i < count; ++i) {
      SearchDir(subDirs[i]);
      // A walked path is no longer pending; free it now rather than with the level.
      std::string().swap(subDirs[i]);
    }
  }
  if (Directory == FRoot && OnStop) OnStop(*this);
}

}  // namespace trawler
