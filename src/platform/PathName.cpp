/*
 * Splits a path at its last slash by text alone: "/a/b" gives "/a" and "b", "a/" gives "a" and "".
 */
#include "platform/PathName.h"

namespace trawler {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace trawler
