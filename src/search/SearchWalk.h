#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/FindFile.h"
#include "search/SearchQuery.h"

namespace trawler {

class TSearchSession;
class TTrawler;

// The wiring of a walk to a search session, the same for the search window,
// trawler-find and the tests, so each runs the pipeline the program runs:
// the session judges every entry the walk reports, its run's entry check
// runs on the entries listed ahead of the walk, its enter test decides
// which folders the walk enters, and the folders the walk could not read
// count as the session's walk errors. The walker's other settings (root,
// message pump, stop event) stay its owner's.
class TSearchWalk {
 public:
  using TWalkErrorEvent = std::function<void(const std::string& Path, int Error)>;

  // Sets the walker's entry, enter-folder and walk-error handlers; the
  // walker and the session must outlive the binding. A caller that shows
  // the walk's progress as it goes puts its own entry handler in place of
  // FileFound, calling it.
  TSearchWalk(TTrawler& walker, TSearchSession& session);
  ~TSearchWalk();
  TSearchWalk(const TSearchWalk&) = delete;
  TSearchWalk& operator=(const TSearchWalk&) = delete;

  // Starts a run of the session on the walker's root and gives the walk the
  // run's entry check. Throws EMaskError for a malformed folder mask, before
  // anything is walked.
  void Start(const TSearchQuery& query, std::vector<std::string> maskList, const IClock& clock);

  // The walk's entry handler: the session judges the entry (see
  // TSearchSession::FileFound).
  void FileFound(TTrawler& Sender, const std::string& Directory, TSearchRec& SearchRec, bool& Stop);

  // Told of every failure of the walk (see TTrawler::OnWalkError) and of
  // every file that could not be read for its content, in walk order.
  TWalkErrorEvent OnWalkError;

  // Files of the last run that could not be read for their content.
  int64_t UnreadableFiles() const { return FUnreadableFiles; }

 private:
  TTrawler& FWalker;
  TSearchSession& FSession;
  int64_t FUnreadableFiles = 0;
};

}  // namespace trawler
