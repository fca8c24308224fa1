/*
 * Connects a walker's callbacks to a search session: entries and enter-folder questions go to the
 * session, failures are counted and passed to OnWalkError. The binding lasts from constructor to
 * destructor, with Start called for a run in between.
 */
#include "search/SearchWalk.h"

#include "search/SearchSession.h"
#include "walker/Trawler.h"

namespace trawler {

TSearchWalk::TSearchWalk(TTrawler& walker, TSearchSession& session) : FWalker(walker), FSession(session) {
  FWalker.OnFileFound = [this](TTrawler& sender, const std::string& directory, TSearchRec& rec, bool& stop) {
    FileFound(sender, directory, rec, stop);
  };
  FWalker.OnEnterFolder = [this](const std::string& path, const std::string& name) {
    return FSession.MayEnter(path, name);
  };
  FWalker.OnWalkError = [this](TTrawler&, const std::string& path, int error) {
    // A path ending with "/" counts as a session walk error; other failures are only reported.
    if (!path.empty() && path.back() == '/') FSession.CountWalkError();
    if (OnWalkError) OnWalkError(path, error);
  };
  // The session counts these among its walk errors itself.
  FSession.OnUnreadableFile = [this](const std::string& path, int error) {
    ++FUnreadableFiles;
    if (OnWalkError) OnWalkError(path, error);
  };
}

// The handlers capture this, so they must not outlive the object.
TSearchWalk::~TSearchWalk() {
  FWalker.OnFileFound = nullptr;
  FWalker.OnEnterFolder = nullptr;
  FWalker.OnWalkError = nullptr;
  FWalker.SetEntryCheck(nullptr);
  FSession.OnUnreadableFile = nullptr;
}

void TSearchWalk::FileFound(TTrawler&, const std::string& Directory, TSearchRec& SearchRec, bool& Stop) {
  FSession.FileFound(Directory, SearchRec, Stop);
}

void TSearchWalk::Start(const TSearchQuery& query, std::vector<std::string> maskList, const IClock& clock) {
  FUnreadableFiles = 0;
  // The session's Start destroys the previous run, which owns the entry check, so the walker lets
  // go of it first; it stays unset if Start throws.
  FWalker.SetEntryCheck(nullptr);
  FSession.Start(query, std::move(maskList), clock, FWalker.Root());
  FWalker.SetEntryCheck(FSession.EntryCheck());
}

}  // namespace trawler
