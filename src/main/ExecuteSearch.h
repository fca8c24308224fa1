#pragma once

#include "search/window/SearchHost.h"

namespace trawler {

// The Execute command: runs the search window modally; when the run has
// results, the result window takes them and is shown modally afterwards.
void ExecuteSearch(ISearchHost& host);

}  // namespace trawler
