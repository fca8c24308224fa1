#pragma once

#include <cstdio>

#include "cli/ExitStatus.h"
#include "cli/FindOptions.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"

namespace trawler {

class IShellInfo;

// Runs one search as the command line asked and writes its rows (and, for the
// details form, the totals line) to `out`; messages and progress go to `err`.
TExitStatus RunFind(const TFindOptions& options, const CodePage& codePage, const IClock& clock, IShellInfo& shell,
                    std::FILE* out, std::FILE* err);

}  // namespace trawler
