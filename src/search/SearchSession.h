#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FindFile.h"
#include "platform/ShellInfo.h"
#include "results/SearchResults.h"
#include "search/SearchRun.h"
#include "search/SearchQuery.h"
#include "search/TypeIconCache.h"

namespace trawler {

// One search from its start to the hand-over of its results: owns the result
// list, the type/icon cache (icon names, never loaded icons) and the run that
// judges every walked entry. Needs no window: the search window drives it
// with its walk, the command line with its own, and whoever shows the
// results takes them by move at the end.

class TSearchSession {
 public:
  // programFolder: the folder of the executable, whose icon stands for
  // folders (no trailing "/" except for "/").
  TSearchSession(IShellInfo& shell, std::string programFolder, const CodePage& codePage);
  ~TSearchSession();
  TSearchSession(const TSearchSession&) = delete;
  TSearchSession& operator=(const TSearchSession&) = delete;

  // Starts a run: empties the results and the icons, seeds the cache and
  // fixes the filter. The clock must outlive the run.
  // root: the walk's root, ending with "/".
  void Start(const TSearchQuery& query, std::vector<std::string> maskList, const IClock& clock,
             const std::string& root = "/");

  // The found-entry handler of the walk (see TSearchRun::FileFound). Throws
  // what the filter throws (EMaskError).
  void FileFound(const std::string& Directory, TSearchRec& SearchRec, bool& Stop) {
    FRun->FileFound(Directory, SearchRec, Stop);
  }

  // See TSearchRun::NameRow and AddNameRows: a row made on any
  // thread for an answer from an index, and such rows appended in walk order.
  bool NameRow(TSearchRec& SearchRec, TResultRow& row) const { return FRun->NameRow(SearchRec, row); }
  void AddNameRows(const std::string& Directory, TResultRow* rows, size_t count, bool& Stop) {
    FRun->AddNameRows(Directory, rows, count, Stop);
  }
  // See TSearchRun::ForgetRows; the walk errors counted go too.
  void ForgetRows() {
    if (FRun) FRun->ForgetRows();
    FWalkErrors = 0;
  }

  // The walk's entry check of the run (metadata and content read ahead of
  // the walk); null between runs.
  const IEntryCheck* EntryCheck() const { return FRun ? &FRun->EntryCheck() : nullptr; }
  // The filter of the run, for the walk's entry check; null between runs.
  const TMatchFilter* Filter() const { return FRun ? &FRun->Filter() : nullptr; }
  // See TMatchFilter::SetRowMetadata; for the run started last.
  void SetRowMetadata(bool value) {
    if (FRun) FRun->SetRowMetadata(value);
  }
  // Whether the walk enters the folder at path (ending with "/") named name:
  // the walk's enter test (folders left out, file-system bounds).
  bool MayEnter(const std::string& path, const std::string& name) const { return FRun->MayEnter(path, name); }
  // Cancel of the walk: also ends a file being read for its content.
  void Cancel() {
    if (FRun) FRun->Cancel();
  }
  // Where the runs started from now on keep documents' text between
  // searches (null: nowhere); must outlive them.
  void SetTextCache(TTextCacheOnDemand* cache) { FTextCache = cache; }
  // Run after every piece the content test reads on the walk's thread.
  void SetBetweenPieces(std::function<void()> pump) { FBetweenPieces = std::move(pump); }
  // Told of every file the content test could not read (counted as a walk
  // error as well).
  std::function<void(const std::string& path, int error)> OnUnreadableFile;

  // A folder the walk could not read.
  void CountWalkError() { ++FWalkErrors; }

  // Room for count more rows, when the walk knows how many hits may come.
  void ReserveRows(size_t count);

  bool Running() const { return FRun != nullptr; }
  const TResultList& Results() const { return FResults.List; }
  int64_t FileCount() const { return FResults.List.FileCount; }

  // Ends the run and hands its results over; the session is left empty.
  TSearchResults TakeResults();
  // Ends the run and drops its results.
  void Discard();

 private:
  // The cache's image list: keeps the answers themselves, so that the
  // window that shows the rows can make icons of them.
  class TIconAnswers : public IImageList {
   public:
    explicit TIconAnswers(std::vector<SHFILEINFO>& answers) : FAnswers(answers) {}
    int AddIcon(const SHFILEINFO& icon) override;
    void Clear() override { FAnswers.clear(); }
    int Count() const override { return static_cast<int>(FAnswers.size()); }

   private:
    std::vector<SHFILEINFO>& FAnswers;
  };

  CodePage FCodePage;
  TSearchResults FResults;
  TIconAnswers FIcons{FResults.Icons};
  TTypeIconCache FTypeCache;
  std::unique_ptr<TSearchRun> FRun;
  int64_t FWalkErrors = 0;
  std::function<void()> FBetweenPieces;
  TTextCacheOnDemand* FTextCache = nullptr;
};

}  // namespace trawler
