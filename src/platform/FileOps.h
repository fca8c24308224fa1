#pragma once

#include <string>

namespace trawler {

// True only for something that is there and is not a directory (a link
// counts as itself, not as its target).
bool FileExists(const std::string& path);
// Unlinks that name; never a directory, never the target of a link.
bool DeleteFile(const std::string& path);

// Hands a file, folder or URL to the desktop's opener (xdg-open, started
// without a shell). Safe to call from any thread; false when the opener could
// not be started or reported failure. params and dir may be empty.
bool ShellOpen(const std::string& path);
bool ShellExecute(const std::string& path, const std::string& params, const std::string& dir);

}  // namespace trawler
