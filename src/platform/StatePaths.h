#pragma once

#include <string>

namespace trawler {

// Where the two state files live: the folder named by the environment
// variable TRAWLER_STATE_DIR when it is set (tests, portable copies); else
// beside the executable; else, when that folder is not writable or is one of
// the system's program folders (an installed copy, run by root too),
// $XDG_CONFIG_HOME/trawler or ~/.config/trawler, created when needed.
std::string ExecutablePath();
// The executable's folder without its trailing "/" ("/" itself for the root).
std::string ExecutableDirectory();
std::string StateDirectory();
// True for the folders that hold installed programs (/usr and everything
// below it, /bin, /sbin, /opt/...): no program writes its state there, even
// when it may.
bool IsSystemProgramFolder(const std::string& dir);
std::string HistoryFilePath();  // <state dir>/Trawler.rec
std::string IniFilePath();      // <state dir>/<executable name>.ini
// Where caches live: $XDG_CACHE_HOME/trawler or ~/.cache/trawler, created
// (mode 0700) when needed.
std::string CacheDirectory();
// The same folder, not made: for readers, which must leave no folder behind.
std::string CacheDirectoryPath();

}  // namespace trawler
