#pragma once

#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "search/MaskPattern.h"

namespace trawler {

// Folders left out of a search by their names: the same masks as the name
// filter, "|"-separated. A folder whose name matches one is neither entered
// nor listed. Immutable once built, so the walk's workers may ask it too.
class TFolderExcludeTest {
 public:
  TFolderExcludeTest() = default;
  // masks as typed; blank text leaves nothing out. Throws EMaskError for a
  // malformed mask now, before any folder is walked: a folder the walk has
  // already entered cannot be taken back.
  TFolderExcludeTest(const std::string& masks, const CodePage& codePage);

  bool Active() const { return !FPatterns.empty(); }
  // name: a folder's own name, no path.
  bool Excludes(const std::string& name) const;

 private:
  std::vector<TMaskPattern> FPatterns;
};

}  // namespace trawler
