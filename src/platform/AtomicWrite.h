#pragma once

#include <string>

namespace trawler {

// Writes bytes to a temporary file beside path and renames it over path, so
// a crash or a full disk never leaves a half-written file. An existing file's
// permission bits are kept. False when any step fails (path is then unchanged).
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace trawler
