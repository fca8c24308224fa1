#include "search/SearchSession.h"

namespace trawler {

int TSearchSession::TIconAnswers::AddIcon(const SHFILEINFO& icon) {
  // An answer without an icon is refused, as an image list refuses it, so
  // that the cache puts the unknown-type answer in its place.
  if (!icon.HasIcon()) return -1;
  FAnswers.push_back(icon);
  return static_cast<int>(FAnswers.size()) - 1;
}

TSearchSession::TSearchSession(IShellInfo& shell, std::string programFolder, const CodePage& codePage)
    : FCodePage(codePage), FTypeCache(shell, FIcons, std::move(programFolder), codePage) {
  FResults.List.SetCodePage(FCodePage);
}

TSearchSession::~TSearchSession() = default;

void TSearchSession::Start(const TSearchQuery& query, std::vector<std::string> maskList, const IClock& clock,
                           const std::string& root) {
  FRun.reset();
  FResults.List.Clear();
  FWalkErrors = 0;
  FTypeCache.SeedIconCache();
  FRun = std::make_unique<TSearchRun>(query, std::move(maskList), FCodePage, clock, &FTypeCache, FResults.List, root,
                                      FTextCache);
  FRun->BetweenPieces = FBetweenPieces;
  FRun->OnUnreadable = [this](const std::string& path, int error) {
    ++FWalkErrors;
    if (OnUnreadableFile) OnUnreadableFile(path, error);
  };
}

TSearchResults TSearchSession::TakeResults() {
  FRun.reset();
  FResults.WalkErrors = FWalkErrors;
  TSearchResults results = std::move(FResults);
  FResults = TSearchResults{};
  FResults.List.SetCodePage(FCodePage);
  FWalkErrors = 0;
  return results;
}

void TSearchSession::ReserveRows(size_t count) {
  // A large buffer of rows asks for huge pages itself (TResultRows): the walk
  // fills it from the front a huge page at a time.
  FResults.List.Rows.reserve(FResults.List.Rows.size() + count);
}

void TSearchSession::Discard() { TakeResults(); }

}  // namespace trawler
