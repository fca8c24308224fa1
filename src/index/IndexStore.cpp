/*
 * Keeps one index file per indexed folder, plus a registry file that lists the roots, and looks up
 * folders inside a loaded image. The public calls bring a root to one normal spelling first, since
 * that spelling is both the registry line and what the file name is hashed from. A writer locks
 * the index file, reads the previous image, derives new data from it, numbers it one generation
 * higher and writes it. The registry has its own lock, held only while a root is added or removed.
 * Loading takes no lock here and refuses an image whose root is no longer the same folder on disk.
 */
#include "index/IndexStore.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <time.h>

#include "index/IndexBuild.h"
#include "index/IndexFile.h"
#include "platform/AtomicWrite.h"
#include "platform/StatePaths.h"
#include "platform/TextFile.h"

namespace trawler {

std::string TIndexImage::FolderPath(uint32_t folder) const {
  // Climbs to the root through each folder's own entry, then joins the names.
  std::vector<std::string_view> names;
  // Folder 0 ends the climb, and so does an index outside the table: kNoFolder therefore gives
  // just Root.
  while (folder != 0 && folder < Folders.size()) {
    const uint32_t entry = Folders[folder].Entry;
    if (entry == kNoEntry || entry >= Entries.size()) break;
    names.push_back(EntryName(entry));
    folder = Entries[entry].Folder;
  }
  std::string path = Root;
  // The names were gathered deepest first: with Root "/srv/" and names {"b", "a"} the path becomes
  // "/srv/a/b/".
  for (auto it = names.rbegin(); it != names.rend(); ++it) path.append(*it).push_back('/');
  return path;
}

uint32_t TIndexImage::SubFolder(uint32_t folder, std::string_view name) const {
  if (folder >= Folders.size()) return kNoFolder;
  const uint32_t end = Folders[folder].SubtreeEnd;
  // Hops from sibling to sibling by jumping over each subtree. If folder 0 has children 1
  // (SubtreeEnd 3) and 3 (SubtreeEnd 5), only 1 and 3 are compared; 2 and 4 lie deeper. A
  // SubtreeEnd that does not move forward would keep this loop running for ever, hence the check
  // at its end.
  for (uint32_t child = folder + 1; child < end && child < Folders.size(); child = Folders[child].SubtreeEnd) {
    const uint32_t entry = Folders[child].Entry;
    if (entry < Entries.size() && EntryName(entry) == name) return child;
    if (Folders[child].SubtreeEnd <= child) break;  // a damaged table ends the search
  }
  return kNoFolder;
}

// Compares text only: repeated slashes are skipped, but "." and ".." are looked up as names and
// links are not followed.
uint32_t TIndexImage::FindFolder(std::string_view path) const {
  if (Folders.empty() || Root.empty()) return kNoFolder;
  // Dropping the slash lets "/srv" match the root "/srv/". For the root "/" this leaves an empty
  // prefix, which every path has.
  const std::string_view root(Root.data(), Root.size() - 1);  // without the final "/"
  if (path.size() < root.size() || path.substr(0, root.size()) != root) return kNoFolder;
  std::string_view rest = path.substr(root.size());
  // The prefix must end at a whole name: with the root "/srv/", the path "/srvx" leaves "x" and is
  // refused.
  if (!rest.empty() && rest[0] != '/' && !root.empty()) return kNoFolder;
  uint32_t folder = 0;
  while (!rest.empty()) {
    while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    if (rest.empty()) break;
    const size_t slash = rest.find('/');
    // Without a further slash the count is npos, so the whole rest is the last name.
    folder = SubFolder(folder, rest.substr(0, slash));
    if (folder == kNoFolder) return kNoFolder;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  return folder;
}

std::string IndexDirectory() {
  std::string dir = CacheDirectoryPath();
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir + "index/";
}

namespace {

int64_t NowUnixNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // The seconds are widened before the multiplication, so it is done in 64 bits whatever the width
  // of time_t.
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// root as the store keys it: absolute, "." and empty steps dropped, ".."
// taken back, ending with "/". Empty when root is not absolute.
std::string NormalRoot(const std::string& root) {
  if (root.empty() || root[0] != '/') return {};
  std::vector<std::string_view> steps;
  std::string_view rest(root);
  // "/srv//a/./b/../c" gives the steps srv, a, c and so "/srv/a/c/". A ".." with nothing before it
  // is dropped. This works on the text alone, so a root reached through a link keeps the link's
  // path.
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string normal = "/";
  for (const std::string_view step : steps) normal.append(step).push_back('/');
  return normal;
}

std::string RegistryPath() { return IndexDirectory() + "folders"; }

// One root a line, "\" and line breaks escaped.
std::vector<std::string> ReadRegistry() {
  std::string bytes;
  int error = 0;
  std::vector<std::string> roots;
  // A registry that cannot be read counts as an empty one; the error number goes no further.
  if (!ReadWholeFile(RegistryPath(), bytes, error)) return roots;
  std::string root;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      if (!root.empty()) roots.push_back(root);
      root.clear();
    } else if (c == '\\' && i + 1 < bytes.size()) {
      // Undoes WriteRegistry's escapes: "\n" is a line break, and any other escaped character
      // stands for itself. A lone backslash at the very end of the file is kept as it is.
      const char next = bytes[++i];
      root.push_back(next == 'n' ? '\n' : next);
    } else {
      root.push_back(c);
    }
  }
  // A last line without its line break still counts.
  if (!root.empty()) roots.push_back(root);
  return roots;
}

bool WriteRegistry(const std::vector<std::string>& roots, std::string& error) {
  std::string bytes;
  for (const std::string& root : roots) {
    for (const char c : root) {
      if (c == '\n')
        bytes += "\\n";
      else if (c == '\\')
        bytes += "\\\\";
      else
        bytes.push_back(c);
    }
    bytes.push_back('\n');
  }
  if (WriteFileAtomically(RegistryPath(), bytes)) return true;
  error = RegistryPath() + ": " + std::strerror(errno);
  return false;
}

// Adds (add) or removes root in the registry; false when removing a root that is not there.
bool ChangeRegistry(const std::string& root, bool add, std::string& error) {
  MakeIndexDirectory();
  // Held from the read to the write. Otherwise two processes adding different roots could both
  // start from the same list, and the later write would drop the other's root.
  TIndexLock lock(IndexDirectory() + "folders.lock", error);
  if (!lock.Held()) return false;
  std::vector<std::string> roots = ReadRegistry();
  const auto it = std::find(roots.begin(), roots.end(), root);
  // True when the registry is already as asked: adding a listed root succeeds without a write,
  // while removing an unlisted one is the error.
  if (add == (it != roots.end())) {
    if (!add) error = root + ": not an indexed folder";
    return add;
  }
  if (add) {
    roots.push_back(root);
    std::sort(roots.begin(), roots.end());
  } else {
    roots.erase(it);
  }
  return WriteRegistry(roots, error);
}

// Why the folder at the image's root is not the one indexed, or empty.
std::string RootProblem(const TIndexImage& image) {
  struct stat st {};
  if (::stat(image.Root.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "the folder no longer exists";
    return std::string("the folder cannot be looked at: ") + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return "the folder is no longer a folder";
  // Needs an image with at least one folder, the root. Inode numbers are unique only within a
  // device, so both are compared; an unmounted volume shows up here because the bare mount point
  // is a folder of another device.
  const TIndexFolder& root = image.Folders[0];
  if (static_cast<uint64_t>(st.st_dev) != root.Device || static_cast<uint64_t>(st.st_ino) != root.Inode) {
    return "the folder is another one now (renamed, replaced or its volume unmounted)";
  }
  return {};
}

// root must already be in normal form. On return problem is empty exactly when an image is
// returned.
std::shared_ptr<const TIndexImage> LoadNormalIndex(const std::string& root, std::string& problem) {
  auto image = ReadIndexFile(IndexFilePath(root), root, problem);
  if (!image) {
    // A null image without a message is taken to mean that there is no file.
    if (problem.empty()) problem = "not indexed yet";
    return nullptr;
  }
  problem = RootProblem(*image);
  if (!problem.empty()) return nullptr;
  return image;
}

}  // namespace

void MakeIndexDirectory() {
  CacheDirectory();
  ::mkdir(IndexDirectory().c_str(), 0700);
}

std::string IndexFilePath(const std::string& root) {
  const std::string normal = NormalRoot(root);
  TIndexChecksum sum;
  sum.Add(normal.data(), normal.size());
  // Sixteen hex digits and the terminating zero.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(sum.Value()));
  // A readable tail: the root's last name, in plain characters.
  std::string tail;
  if (normal.size() > 1) {
    // Starts the search before the final slash: "/srv/My Docs/" gives the tail "My_Docs". The tail
    // is for people only; the hash is what tells "/a/src/" from "/b/src/".
    const size_t start = normal.rfind('/', normal.size() - 2) + 1;
    for (size_t i = start; i + 1 < normal.size() && tail.size() < 40; ++i) {
      const unsigned char c = static_cast<unsigned char>(normal[i]);
      tail.push_back(std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' ? static_cast<char>(c) : '_');
    }
  } else {
    tail = "root";
  }
  return IndexDirectory() + hash + "-" + tail + ".idx";
}

std::vector<TIndexedFolder> ListIndexedFolders() {
  std::vector<TIndexedFolder> folders;
  for (const std::string& root : ReadRegistry()) {
    TIndexedFolder& folder = folders.emplace_back();
    folder.Root = root;
    const std::string path = IndexFilePath(root);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) folder.BytesOnDisk = static_cast<uint64_t>(st.st_size);
    auto image = ReadIndexFile(path, root, folder.Problem, &folder.ProblemKind);
    if (!image) {
      if (folder.Problem.empty()) {
        folder.Problem = "not indexed yet";
        folder.ProblemKind = TIndexProblem::Missing;
      }
      // Even a file that cannot be used may still give its entry count and time, so the list can
      // show them beside the problem.
      TIndexFileSummary summary;
      if (ReadIndexFileSummary(path, summary)) {
        folder.Entries = summary.Entries;
        folder.UpdatedUnixNs = summary.WrittenUnixNs;
      }
      continue;
    }
    folder.Entries = image->Entries.size();
    folder.UpdatedUnixNs = image->WrittenUnixNs;
    folder.Problem = RootProblem(*image);
    if (!folder.Problem.empty()) folder.ProblemKind = TIndexProblem::FolderGone;
  }
  return folders;
}

bool UpdateIndex(const std::string& root, const TIndexProgress& progress, std::string& error, int* errorNumber) {
  int unused = 0;
  // Lets the code below set the number whether or not the caller asked for it.
  int& failure = errorNumber ? *errorNumber : unused;
  failure = 0;
  const std::string normal = NormalRoot(root);
  if (normal.empty()) {
    error = root + ": not an absolute folder";
    return false;
  }
  struct stat st {};
  if (::stat(normal.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    const int number = errno;
    const std::string shown = normal.size() > 1 ? normal.substr(0, normal.size() - 1) : normal;
    failure = number == 0 ? ENOTDIR : number;
    if (number == 0) {
      error = shown + ": not a folder";
    } else {
      error = shown + (number == ENOENT ? ": the folder does not exist" : std::string(": ") + std::strerror(number));
    }
    return false;
  }
  MakeIndexDirectory();
  const std::string path = IndexFilePath(normal);
  // Held until the return, so no other holder of this lock can write between reading the previous
  // generation and writing the next. ChangeRegistry takes the registry lock inside this one; code
  // that holds the registry lock must not wait for this one, or the two could block each other.
  TIndexLock lock(path + ".lock", error);
  if (!lock.Held()) return false;
  // A previous index that cannot be used is made again from nothing.
  std::string problem;
  const auto previous = ReadIndexFile(path, normal, problem);
  // A keeper that has watched the whole tree since the index was written
  // keeps it up to date itself: nothing needs a look, as a search from the
  // index takes it too, and the file stays as it is.
  if (previous && RootProblem(*previous).empty() && KeeperVouches(*previous)) {
    // The root is still registered, because an index file can exist without a registry line, as
    // when an earlier registry write failed.
    return ChangeRegistry(normal, true, error);
  }
  TIndexData data;
  // A failed or stopped build returns before anything is written, so the previous file stays.
  if (!BuildIndex(normal, previous.get(), progress, data, error)) return false;
  // A previous generation of 7 gives 8; without a usable previous index the count starts again at
  // 1. Both fields must be set before data is moved into the image.
  data.Generation = previous ? previous->Generation + 1 : 1;
  data.WrittenUnixNs = NowUnixNs();
  const auto image = ImageOfData(std::move(data));
  if (!WriteIndexFile(path, *image, error, &failure)) {
    error = normal + ": the index cannot be written: " + error;
    return false;
  }
  // Registered only once the file is written, so a failed first build leaves no root listed
  // without an index.
  return ChangeRegistry(normal, true, error);
}

bool RefreshIndex(const std::string& root, const TIndexChanges& changes, std::string& error) {
  const std::string normal = NormalRoot(root);
  MakeIndexDirectory();
  const std::string path = IndexFilePath(normal);
  TIndexLock lock(path + ".lock", error);
  if (!lock.Held()) return false;
  std::string problem;
  // Read under the lock: two refreshes starting from the same image would both write the same
  // generation, and the later would undo the other's changes.
  const auto previous = LoadNormalIndex(normal, problem);
  if (!previous) {
    error = normal + ": " + problem;
    return false;
  }
  TIndexData data;
  if (!RefreshIndexData(*previous, changes, data, error)) return false;
  data.Generation = previous->Generation + 1;
  data.WrittenUnixNs = NowUnixNs();
  const auto image = ImageOfData(std::move(data));
  if (!WriteIndexFile(path, *image, error)) {
    error = normal + ": the index cannot be written: " + error;
    return false;
  }
  return true;
}

bool RemoveIndex(const std::string& root, std::string& error) {
  const std::string normal = NormalRoot(root);
  // Unlisted first: an unknown root fails here with its file untouched. The registry lock is
  // released again before the index lock is taken.
  if (!ChangeRegistry(normal, false, error)) return false;
  const std::string path = IndexFilePath(normal);
  // The lock file stays: a writer may hold it, and a new one beside it
  // would let two writers in.
  TIndexLock lock(path + ".lock", error);
  // A file that is already gone is fine, since a listed root may have none.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  ::unlink(VerifiedStampPath(path).c_str());
  return true;
}

std::shared_ptr<const TIndexImage> LoadIndex(const std::string& root, std::string* problem) {
  std::string text;
  // Goes straight to the file named after the root; the registry is not consulted.
  auto image = LoadNormalIndex(NormalRoot(root), text);
  if (problem) *problem = image ? std::string() : text;
  return image;
}

std::shared_ptr<const TIndexImage> LoadCoveringIndex(const std::string& folder, std::string* problem) {
  const std::string normal = NormalRoot(folder);
  std::vector<std::string> roots = ReadRegistry();
  // The nearest indexed folder first.
  std::sort(roots.begin(), roots.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string first;
  for (const std::string& root : roots) {
    // Roots end with "/", so "/srv/a/" does not match "/srv/ab/".
    if (normal.compare(0, root.size(), root) != 0) continue;
    std::string text;
    if (auto image = LoadNormalIndex(root, text)) {
      if (problem) problem->clear();
      return image;
    }
    // An unusable index does not end the search: for "/srv/a/b/", a corrupt "/srv/a/" is passed
    // over for "/srv/". If none works, the nearest root's problem is the one told; it stays empty
    // when no root covers the folder.
    if (first.empty()) first = root + ": " + text;
  }
  if (problem) *problem = first;
  return nullptr;
}

}  // namespace trawler
