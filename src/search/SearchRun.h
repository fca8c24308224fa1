#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FindFile.h"
#include "search/ContentTest.h"
#include "search/EntryCheck.h"
#include "search/MatchFilter.h"
#include "results/ResultRow.h"
#include "search/SearchQuery.h"

namespace trawler {

class TTypeIconCache;

// The found-entry handler of one run: judges every walked entry, appends a row
// for every hit, grows the totals and applies the hit limit.
class TSearchRun {
 public:
  // typeCache may be null: file rows then get an empty type and image 1.
  // The cache must have been seeded; results is filled, not cleared.
  // root: the walk's root (ending with "/"), whose file system bounds the
  // folders it enters. textCache (may be null) keeps documents' text.
  TSearchRun(const TSearchQuery& query, std::vector<std::string> maskList, const CodePage& codePage,
             const IClock& clock, TTypeIconCache* typeCache, TResultList& results, const std::string& root = "/",
             TTextCacheOnDemand* textCache = nullptr);

  // Directory ends with "/". Names beginning with "." return at once. Sets
  // Stop on the hit that reaches the hit limit. EMaskError passes out.
  void FileFound(const std::string& Directory, TSearchRec& SearchRec, bool& Stop);

  // For a run that reads no content (an answer from an index, whose
  // entries' metadata, where the rows or the tests need it, was read on the
  // thread that makes the row): FileFound in two steps. NameRow
  // makes the row FileFound would append for an entry, but for its folder
  // and type, or tells that the entry is no hit; it changes nothing of the
  // run, so the walk's workers call it at once. AddNameRows then appends, in
  // walk order, count such rows (moved from) of the entries of Directory, as
  // FileFound would have appended them: folder and type, totals, hit limit
  // (Stop set on the row that reaches it, and no row after it).
  bool NameRow(TSearchRec& SearchRec, TResultRow& row) const;
  void AddNameRows(const std::string& Directory, TResultRow* rows, size_t count, bool& Stop);
  // Drops every row appended so far, with the texts and totals, as if the
  // run had just started (an answer from an index that has to be walked
  // after all).
  void ForgetRows();

  const TMatchFilter& Filter() const { return FFilter; }
  // See TMatchFilter::SetRowMetadata. Rows without metadata go without their
  // type too (the type column's text and the icon): nothing that shows only
  // names and paths needs it, and finding it costs a lookup per hit.
  void SetRowMetadata(bool value) { FFilter.SetRowMetadata(value); }
  const TContentTest& Content() const { return FContent; }
  // The walk's entry check of this run (metadata and content ahead of the walk).
  const IEntryCheck& EntryCheck() const { return FEntryCheck; }
  // Whether the walk enters the folder at path (ending with "/") named name.
  bool MayEnter(const std::string& path, const std::string& name) const { return FGate.MayEnter(path, name); }
  // Ends a content check under way (Cancel of the walk); the entry it was
  // reading is then no hit and FileFound sets Stop.
  void Cancel() { FContent.Cancel(); }
  // Run after every piece a content check reads on the walk's thread.
  std::function<void()> BetweenPieces;
  // A file the content test could not read: a walk error.
  std::function<void(const std::string& path, int error)> OnUnreadable;
  TResultList& Results() { return FResults; }

 private:
  // A hit's row but for its folder, type and image.
  static TResultRow RowOf(const TSearchRec& SearchRec, const TMatchHit& hit);
  // Appends a hit's row, counts it and applies the hit limit.
  void Append(TResultRow&& row, bool& Stop);
  uint32_t FolderIndex(const std::string& Directory);
  // The image and type of the row of an entry of Directory (its file type
  // looked up when the rows show metadata).
  void SetImageAndType(const std::string& Directory, TResultRow& row);
  uint32_t TypeIndex(const std::string& typeName);

  bool MatchesContent(const std::string& Directory, const TSearchRec& SearchRec, bool& Stop);

  TMatchFilter FFilter;
  TContentTest FContent;
  TFolderGate FGate;
  TSearchEntryCheck FEntryCheck{FFilter, FContent};
  TTypeIconCache* FTypeCache;
  TResultList& FResults;
  std::string FFolderTypeName;    // "ﾌｧｲﾙ ﾌｫﾙﾀﾞ" in the code page
  const std::string FNoTypeName;  // a file's without one
  // Rows of one folder share its folder text; hits arrive folder by folder.
  std::string FLastDirectory;
  uint32_t FLastFolder = 0;
  bool FHaveFolder = false;
  std::string FLastTypeName;
  uint32_t FLastType = 0;
  bool FHaveType = false;
  // The type index of every image an ordinary extension's lookup returned.
  static constexpr uint32_t kNoType = UINT32_MAX;
  std::vector<uint32_t> FTypeOfImage;
  // Scratch of one lookup, kept to reuse their buffers.
  std::string FPath;
  std::string FTypeName;
  // Image and type of each extension (as spelled) whose type is the same for
  // every file, once the cache has answered for it in this run.
  std::unordered_map<std::string, std::pair<int32_t, uint32_t>> FTypeOfExtension;
  std::string FExtension;
  int FImageIndex = -1;
};

}  // namespace trawler
