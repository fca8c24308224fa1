#pragma once

// A search walked over a real tree the way the program walks it: the
// session behind the one walk binding, without a message pump.

#include <string>

#include "platform/CodePage.h"
#include "search/SearchSession.h"
#include "search/SearchWalk.h"
#include "support/CountingShell.h"
#include "walker/Trawler.h"

namespace trawler::test {

struct TWalkedSearch {
  // root ends with "/".
  explicit TWalkedSearch(const std::string& root) {
    Walker.SetRoot(root);
    Walker.SetProcessMessages(false);
  }
  TCountingShell Shell;
  TSearchSession Session{Shell, "/opt/trawler", CodePage()};
  TTrawler Walker;
  TSearchWalk Walk{Walker, Session};
};

}  // namespace trawler::test
