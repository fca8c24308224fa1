#pragma once

#include <cstdio>

#include "cli/ExitStatus.h"
#include "cli/FindOptions.h"
#include "platform/CodePage.h"

namespace trawler {

// --update-index FOLDER: builds or refreshes the index of FOLDER and adds it
// to the indexed folders; a line on `out` when done, the reason on `err`
// (status 2) when not. Progress goes to `err` when it is a terminal or
// --progress asks for it.
TExitStatus RunUpdateIndex(const TFindOptions& options, const CodePage& codePage, std::FILE* out, std::FILE* err);

// --index-status: a line per indexed folder (its entries, size on disk, age
// and what keeps it from use, if anything), or with --format json an object
// per folder. Status 1 when no folder is indexed.
TExitStatus RunIndexStatus(const TFindOptions& options, const CodePage& codePage, int64_t nowUnixNs, std::FILE* out,
                           std::FILE* err);

}  // namespace trawler
