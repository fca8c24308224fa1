#include "index/IndexAnswer.h"

#include "index/IndexStore.h"
#include "search/EntryCheck.h"

namespace trawler {

TIndexAnswer::TIndexAnswer(IDirEnumerator& live) : FLive(live) {}

TIndexAnswer::~TIndexAnswer() = default;

bool TIndexAnswer::Choose(const std::string& folder, TIndexUse use, unsigned threads, std::string& problem) {
  FIndexed.reset();
  problem.clear();
  if (use == TIndexUse::Never) return true;
  std::shared_ptr<const TIndexImage> image = LoadCoveringIndex(folder, &problem);
  if (!image) {
    if (use != TIndexUse::Only) return true;
    if (problem.empty()) problem = "no index covers this folder";
    return false;
  }
  // A folder made since the index was written: every folder of the walk is
  // new to the index, and the live enumeration lists them best.
  if (image->FindFolder(folder) == kNoFolder) return true;
  const unsigned workers = threads != 0 ? threads - 1 : DefaultIndexWorkers(UsableCores());
  FIndexed = std::make_unique<TIndexEnumerator>(std::move(image), folder, DirectDirEnumerator(), workers);
  FIndexed->Skip = [](const TSearchRec& rec) { return TSearchEntryCheck::LeftAtOnce(rec); };
  return true;
}

}  // namespace trawler
