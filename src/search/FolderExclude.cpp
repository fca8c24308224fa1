/*
 * Compiles a typed mask list once, in the constructor, and afterwards tells from the compiled
 * patterns alone whether a folder's name matches one.
 */
#include "search/FolderExclude.h"

#include "search/BuildMaskList.h"

namespace trawler {

TFolderExcludeTest::TFolderExcludeTest(const std::string& masks, const CodePage& codePage) {
  if (TrimControl(masks).empty()) return;
  for (const std::string& mask : BuildMaskList(masks, {}, codePage).MaskList) {
    if (mask.empty()) continue;
    // Checked before Compile, so one malformed mask fails the whole construction and no partly
    // filled test exists.
    if (const int fault = FindMaskFault(mask, codePage); fault != 0) throw EMaskError(mask, fault, codePage);
    FPatterns.push_back(TMaskPattern::Compile(mask, codePage));
  }
}

bool TFolderExcludeTest::Excludes(const std::string& name) const {
  for (const TMaskPattern& pattern : FPatterns) {
    if (pattern.Matches(name)) return true;
  }
  return false;
}

}  // namespace trawler
