#pragma once

#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace trawler {

struct TMaskListResult {
  std::vector<std::string> History;   // new items of edtFileFilter, newest first, at most ten
  std::string Text;                   // new text of edtFileFilter
  std::vector<std::string> MaskList;  // the masks, never empty
};

// The filter text and the current history in; the new history, combo text
// and mask list out.
TMaskListResult BuildMaskList(const std::string& filterText, const std::vector<std::string>& history,
                              const CodePage& codePage);

}  // namespace trawler
