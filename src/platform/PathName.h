#pragma once

#include <string>

namespace trawler {

// The folder part of a path without its trailing "/" ("/" for a file in the
// root, "." for a bare name).
std::string DirectoryOf(const std::string& path);
// The part after the last "/" (the whole path when there is none).
std::string FileNameOf(const std::string& path);

}  // namespace trawler
