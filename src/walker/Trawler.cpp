#include "walker/Trawler.h"

#include <cerrno>

namespace trawler {

TTrawler::TTrawler(IDirEnumerator& enumerator) : FEnumerator(enumerator) {}

TTrawler::~TTrawler() = default;

void TTrawler::Execute() {
  FStopped = false;
  FUnreadableFolders = 0;
  FWalkErrors = 0;
  TWalkPlan plan;
  plan.AttrMask = FFileAttr;
  plan.SubFolders = FSubFolders;
  plan.Check = FEntryCheck;
  plan.Enter = OnEnterFolder;
  // While the walk waits for a listing the windows stay as responsive as
  // between two entries, and a stop made there ends the wait.
  plan.Waiting = [this] {
    if (FProcessMessages && MessagePump) MessagePump();
    return !FStopped;
  };
  // A copy: a handler may change Root while the walk runs, and the end test
  // compares against the property's value at that moment.
  const std::string root = FRoot;
  {
    // Whatever the enumeration reads ahead belongs to this walk only, however it ends.
    struct TWalkScope {
      IDirEnumerator& Enumerator;
      TWalkScope(IDirEnumerator& e, const TWalkPlan& plan) : Enumerator(e) { Enumerator.BeginWalk(plan); }
      ~TWalkScope() { Enumerator.EndWalk(); }
    } walk(FEnumerator, plan);
    SearchDir(root, nullptr, true);
  }
  // Raised only once the enumeration has ended the walk: a worker that was
  // still listing ahead (a folder the walk ended up listing itself) may run
  // the entry check and the enter test until then, and the stop handler
  // frees what they use.
  if (root == FRoot && OnStop) OnStop(*this);
}

void TTrawler::WalkError(const std::string& path, int error, bool folder) {
  ++FWalkErrors;
  if (folder) ++FUnreadableFolders;
  if (OnWalkError) OnWalkError(*this, path, error);
}

// Kept out of SearchDir so that the frames of a deep walk stay small.
__attribute__((noinline)) TDirRef TTrawler::ListDir(const std::string& Directory, TDirRef parent,
                                                    std::vector<std::string>& subDirs, bool& Stop) {
  // Closed before any subdirectory is entered, so one enumeration is open
  // at a time whatever the depth; an exception from a handler closes it too.
  std::unique_ptr<IDirScan> scan;
  errno = 0;
  if (parent) {
    // Opened from the parent's descriptor by its name, so no path is too long.
    const size_t start = Directory.rfind('/', Directory.size() - 2) + 1;
    scan = FEnumerator.OpenSub(parent, Directory.substr(start, Directory.size() - 1 - start), Directory, FFileAttr);
  } else {
    scan = FEnumerator.Open(Directory, FFileAttr);
  }
  const int openError = errno;
  parent.reset();
  if (!scan) {
    // Not a failure worth telling once the walk has stopped and only unwinds.
    if (!Stop && !FStopped) WalkError(Directory, openError != 0 ? openError : EIO, true);
    return nullptr;
  }
  TSearchRec rec;
  bool found = scan->Next(rec);
  while (found && !FStopped && !Stop) {
    // Listed before the event sees the entry: the handler cannot keep the
    // walk out of it other than by stopping; only the enter test can.
    if ((rec.Attr & faDirectory) != 0 && !IsDotName(rec.Name)) {
      std::string& path = subDirs.emplace_back();
      path.reserve(Directory.size() + rec.Name.size() + 1);
      path.append(Directory).append(rec.Name).push_back('/');
      if (OnEnterFolder && !OnEnterFolder(path, rec.Name)) subDirs.pop_back();
    }
    if (OnFileFound) OnFileFound(*this, Directory, rec, Stop);
    // Also overwrites a StopSearch made inside the handler: a stop from
    // there goes through Stop.
    FStopped = Stop;
    // An entry gone since it was listed is no failure: it is just not there.
    if (const int error = rec.CompleteError(); error != 0 && error != ENOENT) {
      WalkError(Directory + rec.Name, error, false);
    }
    found = scan->Next(rec);
    if (FProcessMessages && MessagePump) MessagePump();
  }
  if (!found && scan->Error() != 0 && !FStopped && !Stop) WalkError(Directory, scan->Error(), true);
  return scan->Handle();
}

void TTrawler::SearchDir(const std::string& Directory, TDirRef parent, bool top) {
  bool Stop = FStopped;
  // Full paths, "/" included, of the subdirectories still to walk.
  std::vector<std::string> subDirs;
  TDirRef handle = ListDir(Directory, std::move(parent), subDirs, Stop);
  if (FSubFolders && !FStopped && !Stop) {
    const size_t count = subDirs.size();
    for (size_t i = 0; i < count; ++i) {
      // The last subdirectory takes the handle along, so a chain of single
      // folders keeps only the deepest ones open.
      SearchDir(subDirs[i], i + 1 < count ? handle : std::move(handle));
      // A walked path is no longer pending; free it now rather than with the level.
      std::string().swap(subDirs[i]);
    }
  }
  handle.reset();
  // The walk's own level leaves the stop event to Execute.
  if (!top && Directory == FRoot && OnStop) OnStop(*this);
}

}  // namespace trawler
