#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FindFile.h"
#include "walker/WalkPlan.h"
#include "results/ResultRow.h"
#include "search/FolderExclude.h"
#include "search/MatchTests.h"
#include "search/SearchQuery.h"

namespace trawler {

// What an accepted entry brings to its row.
struct TMatchHit {
  bool IsDirectory = false;
  int64_t Size = 0;     // 0 for a directory
  uint8_t Letters = 0;  // letterS | letterH | letterR | letterA; none for a directory
  TStamp Modified = kUnknownStamp;
  TStamp Created = kUnknownStamp;
  TStamp Accessed = kUnknownStamp;
  int32_t ModifiedOffset = 0;  // from UTC, seconds east
  int32_t CreatedOffset = 0;
  int32_t AccessedOffset = 0;
};

// The match filter of one run: the query's tests over the mask list, the
// code page and the clock, fixed when the run starts. Keeps nothing from one
// entry to the next.
class TMatchFilter {
 public:
  TMatchFilter(const TSearchQuery& query, const std::vector<std::string>& maskList, const CodePage& codePage,
               const IClock& clock);

  // Runs the tests on one entry; true when it is a hit, with the row's values
  // in `hit`. Calls SearchRec.Complete() only when a test that needs the size,
  // the read-only bit or the times is reached. Throws EMaskError when the entry
  // is the first to reach a malformed mask.
  bool Matches(TSearchRec& SearchRec, TMatchHit& hit) const;

  // Whether Matches would read this entry's metadata: it passes the name
  // tests (or they cannot go first) and a test or the row needs the size, the
  // attributes or the times. Never throws; safe on several threads at once.
  bool NeedsMetadata(const TSearchRec& SearchRec) const;
  // Whether a hit's row gets its size, times and attribute letters (true
  // unless set otherwise): a listing of names or paths sorted by name or
  // folder needs none of them, and its hits then cost no metadata read.
  bool RowMetadata() const { return FRowMetadata; }
  void SetRowMetadata(bool value) { FRowMetadata = value; }

  const TSearchQuery& Query() const { return FQuery; }
  // The folders left out by name (neither listed nor entered).
  const TFolderExcludeTest& ExcludedFolders() const { return FExclude; }
  // True when every mask is well-formed, so the mask and no-extension tests
  // may run before the tests that need the entry's metadata.
  bool MasksFirst() const { return FMasks.WellFormed(); }
  bool HasExtension(const std::string& name) const { return trawler::HasExtension(name, FCodePage); }
  // Whether a file of this name may be a hit, by its name alone (true when
  // the masks cannot go first). Never throws.
  bool MayMatchName(std::string_view name) const { return !MasksFirst() || MatchesName(name); }

 private:
  bool MatchesName(std::string_view name) const;
  // Size and attribute tests of a file; fills hit.Letters.
  bool MatchesFile(TSearchRec& SearchRec, TMatchHit& hit) const;

  TSearchQuery FQuery;
  CodePage FCodePage;
  TNameMaskTest FMasks;
  TFolderExcludeTest FExclude;
  TSizeTest FSize;
  TAttributeTest FAttributes;
  std::optional<TDateRangeTest> FDate;
  bool FRowMetadata = true;
};

// The walk's entry check for a search: reads ahead, on the walk's workers,
// the metadata of exactly the entries the filter will want it of.
class TMetadataCheck final : public IEntryCheck {
 public:
  explicit TMetadataCheck(const TMatchFilter& filter) : FFilter(filter) {}
  void Check(const std::string&, TSearchRec& SearchRec) const override {
    if (FFilter.NeedsMetadata(SearchRec)) SearchRec.Complete();
  }

 private:
  const TMatchFilter& FFilter;
};

}  // namespace trawler
