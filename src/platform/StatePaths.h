#pragma once

#include <string>

namespace trawler {

// Where the two state files live: the folder named by the environment
// variable TRAWLER_STATE_DIR when it is set (tests, portable copies); else
// beside the executable; else, when that folder is not writable,
// $XDG_CONFIG_HOME/trawler or ~/.config/trawler, created when needed.
std::string ExecutablePath();
// The executable's folder without its trailing "/" ("/" itself for the root).
std::string ExecutableDirectory();
std::string StateDirectory();
std::string HistoryFilePath();  // <state dir>/Trawler.rec
std::string IniFilePath();      // <state dir>/<executable name>.ini
// Where caches live: $XDG_CACHE_HOME/trawler or ~/.cache/trawler, created
// (mode 0700) when needed.
std::string CacheDirectory();

}  // namespace trawler
