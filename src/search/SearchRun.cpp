#include "search/SearchRun.h"

#include <QString>

#include "search/TypeIconCache.h"

namespace trawler {

TSearchRun::TSearchRun(const TSearchQuery& query, std::vector<std::string> maskList, const CodePage& codePage,
                       const IClock& clock, TTypeIconCache* typeCache, TResultList& results, const std::string& root,
                       TTextCacheOnDemand* textCache)
    : FFilter(query, std::move(maskList), codePage, clock),
      FContent(query.Contains, codePage, textCache),
      FGate(root, query.OneFileSystem, FFilter.ExcludedFolders()),
      FTypeCache(typeCache),
      FResults(results) {
  FFolderTypeName = codePage.FromQString(QString::fromUtf8("ﾌｧｲﾙ ﾌｫﾙﾀﾞ"));
}

bool TSearchRun::MatchesContent(const std::string& Directory, const TSearchRec& SearchRec, bool& Stop) {
  int error = 0;
  // The walk's workers may have read the file already.
  const uint32_t mark = SearchRec.CheckMark;
  TContentResult result;
  switch (mark & 0xFF) {
    case TSearchEntryCheck::kMatch:
      result = TContentResult::Match;
      break;
    case TSearchEntryCheck::kNoMatch:
      result = TContentResult::NoMatch;
      break;
    case TSearchEntryCheck::kUnreadable:
      result = TContentResult::Unreadable;
      error = static_cast<int>(mark >> 8);
      break;
    default: {
      const TStartFolderWhenCold cold(FFilter, FContent, SearchRec);
      result = FContent.Check(Directory, SearchRec, error, BetweenPieces, &cold);
      break;
    }
  }
  switch (result) {
    case TContentResult::Match:
      return true;
    case TContentResult::NoMatch:
      return false;
    case TContentResult::Unreadable:
      if (OnUnreadable) OnUnreadable(Directory + SearchRec.Name, error);
      return false;
    case TContentResult::Cancelled:
      Stop = true;
      return false;
  }
  return false;
}

uint32_t TSearchRun::FolderIndex(const std::string& Directory) {
  if (!FHaveFolder || Directory != FLastDirectory) {
    FLastDirectory = Directory;
    // The root "/" gives the empty folder text, so that folder + "/" + name
    // is still the full path.
    const size_t length = Directory.empty() ? 0 : Directory.size() - 1;
    FLastFolder = FResults.AddFolder(Directory.substr(0, length));
    FHaveFolder = true;
  }
  return FLastFolder;
}

namespace {

// The name's extension as it is spelled, from its last ".".
std::string_view ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
}

}  // namespace

uint32_t TSearchRun::TypeIndex(const std::string& typeName) {
  if (!FHaveType || typeName != FLastTypeName) {
    FLastTypeName = typeName;
    FLastType = FResults.AddType(typeName);
    FHaveType = true;
  }
  return FLastType;
}

TResultRow TSearchRun::RowOf(const TSearchRec& SearchRec, const TMatchHit& hit) {
  TResultRow row;
  row.Name = SearchRec.Name;
  row.Size = hit.Size;
  row.Modified = hit.Modified;
  row.Created = hit.Created;
  row.Accessed = hit.Accessed;
  row.ModifiedOffset = hit.ModifiedOffset;
  row.CreatedOffset = hit.CreatedOffset;
  row.AccessedOffset = hit.AccessedOffset;
  row.Letters = hit.Letters;
  row.IsDirectory = hit.IsDirectory;
  row.Identity = {SearchRec.FindData.Device, SearchRec.FindData.Inode};
  return row;
}

void TSearchRun::Append(TResultRow&& row, bool& Stop) {
  const int64_t size = row.Size;
  FResults.AddRow(std::move(row));
  FResults.TotalBytes += size;
  ++FResults.FileCount;
  const std::optional<int64_t>& limit = FFilter.Query().MaxCount;
  if (limit && FResults.FileCount >= *limit) Stop = true;
}

void TSearchRun::FileFound(const std::string& Directory, TSearchRec& SearchRec, bool& Stop) {
  // Turned down by the filter on the worker that listed it.
  if (SearchRec.CheckMark == TSearchEntryCheck::kRejected) return;
  if (IsDotName(SearchRec.Name)) return;
  TMatchHit hit;
  if (!FFilter.Matches(SearchRec, hit)) return;
  // After every other test: only the files that pass them are read.
  if (FContent.Active() && (hit.IsDirectory || !MatchesContent(Directory, SearchRec, Stop))) return;

  TResultRow row = RowOf(SearchRec, hit);
  row.Folder = FolderIndex(Directory);
  SetImageAndType(Directory, row);
  Append(std::move(row), Stop);
}

void TSearchRun::SetImageAndType(const std::string& Directory, TResultRow& row) {
  if (row.IsDirectory) {
    row.ImageIndex = 0;
    row.Type = TypeIndex(FFolderTypeName);
  } else if (!FFilter.RowMetadata() || !FFilter.HasExtension(row.Name) || FTypeCache == nullptr) {
    // No extension (or no type wanted): the unknown-type image and no cache query.
    row.ImageIndex = 1;
    row.Type = TypeIndex(FNoTypeName);
  } else if (const auto known = FTypeOfExtension.find(FExtension.assign(ExtensionOf(row.Name)));
             known != FTypeOfExtension.end()) {
    // An ordinary extension met before in this run: its image and type stay.
    row.ImageIndex = known->second.first;
    row.Type = known->second.second;
  } else {
    FImageIndex = -1;
    FPath.assign(Directory).append(row.Name);
    FTypeCache->LookupFileType(FPath, FImageIndex, FTypeName);
    row.ImageIndex = FImageIndex == -1 ? 1 : FImageIndex;
    // An image the cache hands out again is an ordinary extension's, whose
    // type name never changes; a per-file type gets a new image every time.
    if (FImageIndex >= 2) {
      const size_t image = static_cast<size_t>(FImageIndex);
      if (image >= FTypeOfImage.size()) FTypeOfImage.resize(image + 1, kNoType);
      if (FTypeOfImage[image] == kNoType) FTypeOfImage[image] = TypeIndex(FTypeName);
      row.Type = FTypeOfImage[image];
    } else {
      row.Type = TypeIndex(FTypeName);
    }
    // The per-file keys are ASCII, upper-cased alike in every code page.
    if (!IsPerFileKey(ExtensionKey(FExtension))) {
      FTypeOfExtension.emplace(FExtension, std::make_pair(row.ImageIndex, row.Type));
    }
  }
}

bool TSearchRun::NameRow(TSearchRec& SearchRec, TResultRow& row) const {
  // FileFound's tests and row for a run that reads no content and shows no
  // metadata, up to the folder and type, which only the list can number.
  if (SearchRec.CheckMark == TSearchEntryCheck::kRejected) return false;
  if (IsDotName(SearchRec.Name)) return false;
  TMatchHit hit;
  if (!FFilter.Matches(SearchRec, hit)) return false;
  row = RowOf(SearchRec, hit);
  row.ImageIndex = hit.IsDirectory ? 0 : 1;
  return true;
}

void TSearchRun::AddNameRows(const std::string& Directory, TResultRow* rows, size_t count, bool& Stop) {
  for (size_t i = 0; i < count && !Stop; ++i) {
    TResultRow& row = rows[i];
    row.Folder = FolderIndex(Directory);
    SetImageAndType(Directory, row);
    Append(std::move(row), Stop);
  }
}

void TSearchRun::ForgetRows() {
  FResults.Clear();
  FHaveFolder = false;
  FHaveType = false;
  FTypeOfImage.clear();
  FTypeOfExtension.clear();
}

}  // namespace trawler
