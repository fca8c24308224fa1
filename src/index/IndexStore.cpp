#include "index/IndexStore.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/StatePaths.h"

namespace trawler {

std::string TIndexImage::FolderPath(uint32_t folder) const {
  // Climbs to the root through each folder's own entry, then joins the names.
  std::vector<std::string_view> names;
  while (folder != 0 && folder < Folders.size()) {
    const uint32_t entry = Folders[folder].Entry;
    if (entry == kNoEntry || entry >= Entries.size()) break;
    names.push_back(EntryName(entry));
    folder = Entries[entry].Folder;
  }
  std::string path = Root;
  for (auto it = names.rbegin(); it != names.rend(); ++it) path.append(*it).push_back('/');
  return path;
}

uint32_t TIndexImage::SubFolder(uint32_t folder, std::string_view name) const {
  if (folder >= Folders.size()) return kNoFolder;
  const uint32_t end = Folders[folder].SubtreeEnd;
  for (uint32_t child = folder + 1; child < end && child < Folders.size(); child = Folders[child].SubtreeEnd) {
    const uint32_t entry = Folders[child].Entry;
    if (entry < Entries.size() && EntryName(entry) == name) return child;
    if (Folders[child].SubtreeEnd <= child) break;  // a damaged table ends the search
  }
  return kNoFolder;
}

uint32_t TIndexImage::FindFolder(std::string_view path) const {
  if (Folders.empty() || Root.empty()) return kNoFolder;
  const std::string_view root(Root.data(), Root.size() - 1);  // without the final "/"
  if (path.size() < root.size() || path.substr(0, root.size()) != root) return kNoFolder;
  std::string_view rest = path.substr(root.size());
  if (!rest.empty() && rest[0] != '/' && !root.empty()) return kNoFolder;
  uint32_t folder = 0;
  while (!rest.empty()) {
    while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    if (rest.empty()) break;
    const size_t slash = rest.find('/');
    folder = SubFolder(folder, rest.substr(0, slash));
    if (folder == kNoFolder) return kNoFolder;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  return folder;
}

std::string IndexDirectory() {
  std::string dir = CacheDirectory();
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  dir += "index/";
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

// The parts below are filled in step by step; until then they answer as if
// nothing were indexed.

std::string IndexFilePath(const std::string& root) {
  return IndexDirectory() + "pending-" + std::to_string(root.size());
}

std::vector<TIndexedFolder> ListIndexedFolders() { return {}; }

bool UpdateIndex(const std::string& root, const TIndexProgress& progress, std::string& error) {
  (void)progress;
  error = root + ": indexing is not available yet";
  return false;
}

bool RefreshIndex(const std::string& root, const TIndexChanges& changes, std::string& error) {
  (void)changes;
  error = root + ": indexing is not available yet";
  return false;
}

bool RemoveIndex(const std::string& root, std::string& error) {
  error = root + ": not an indexed folder";
  return false;
}

std::shared_ptr<const TIndexImage> LoadIndex(const std::string& root, std::string* problem) {
  (void)root;
  if (problem) problem->clear();
  return nullptr;
}

std::shared_ptr<const TIndexImage> LoadCoveringIndex(const std::string& folder, std::string* problem) {
  (void)folder;
  if (problem) problem->clear();
  return nullptr;
}

}  // namespace trawler
