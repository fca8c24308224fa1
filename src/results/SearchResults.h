#pragma once

#include <cstdint>
#include <vector>

#include "platform/ShellInfo.h"
#include "results/ResultRow.h"

namespace trawler {

// What a finished search hands on: its rows, the icon of every image index
// the rows use (named, not loaded; image i is Icons[i]), and the number of
// folders the walk could not read.
struct TSearchResults {
  TResultList List;
  std::vector<SHFILEINFO> Icons;
  int64_t WalkErrors = 0;
};

}  // namespace trawler
