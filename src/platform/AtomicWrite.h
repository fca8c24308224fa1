#pragma once

#include <string>

namespace trawler {

// Writes bytes to a temporary file beside path and renames it over path, so
// a crash or a full disk never leaves a half-written file. An existing file's
// permission bits are kept. A symbolic link is written through: the file it
// leads to is replaced and the link stays. What is there and is not a
// regular file (a FIFO, a device, a folder), or a file without write
// permission, is left alone and the write fails. Temporaries are named
// ".<name>.tmp.<pid>.XXXXXX"; one left by a process that no longer runs (a
// crash in the middle of a save) is removed by the next write. False with
// errno set when any step fails (path is then unchanged).
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

// The file a path leads to: symbolic links followed, a relative target
// taken from the link's folder; the path itself when it is no link or
// leads nowhere yet. False (errno ELOOP) for a loop of links.
bool ResolveFileLinks(const std::string& path, std::string& target);

}  // namespace trawler
