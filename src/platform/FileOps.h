#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trawler {

// True only for something that is there and is not a directory (a link
// counts as itself, not as its target).
bool FileExists(const std::string& path);
// Unlinks that name; never a directory, never the target of a link.
bool DeleteFile(const std::string& path);

// Up to `limit` bytes from the start of the regular file at path, read
// without changing its access time, so that looking at a file never changes
// what a search by access date finds. The file is opened with O_NOATIME,
// which the kernel allows only to the file's owner (or a process that may
// change any file's times); where it refuses, nothing is read. Nothing as
// well for anything but a regular file (a FIFO does not block) or when it
// cannot be read.
std::optional<std::string> ReadFileStartKeepingAccessTime(const std::string& path, size_t limit);

// Which file a name stood for when it was listed: device and inode number.
// An inode of 0 means not known.
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool Known() const { return Inode != 0; }
};

enum class TDeleteOutcome {
  Deleted,
  // Nothing to delete: the name or one of its folders is no longer there, or
  // a directory stands at the path.
  Gone,
  // The file stays: it could not be unlinked, or what the path leads to now
  // is not what was listed (a link or a file where one of its folders was, or
  // a file other than the identity recorded).
  Kept,
};

// Deletes listed files without following a link anywhere on the way: the
// parent folder is opened from "/" one component at a time with O_NOFOLLOW,
// and the name is unlinked there, so a folder swapped for a link after the
// listing never leads to a file outside what was listed. The folders of the
// last path stay open: rows of one folder mostly follow each other.
class TListedFileDeleter {
 public:
  TListedFileDeleter() = default;
  ~TListedFileDeleter();
  TListedFileDeleter(const TListedFileDeleter&) = delete;
  TListedFileDeleter& operator=(const TListedFileDeleter&) = delete;

  // path: the folder, "/" and the name. With a known identity, a file that is
  // not that one is kept.
  TDeleteOutcome Delete(const std::string& path, TFileIdentity identity = {});

 private:
  // Opens the folder (a path without its trailing "/"); the descriptor, or -1
  // with FFolderErrno set.
  int OpenFolder(const std::string& folder);
  void CloseFrom(size_t depth);

  // FFds[i] is the folder reached by the first i components of FFolder, "/"
  // (or the working folder for a relative path) at 0; FEnds[i] where
  // component i ends in FFolder.
  std::string FFolder;
  bool FHaveFolder = false;
  std::vector<int> FFds;
  std::vector<size_t> FEnds;
  int FFolderErrno = 0;
};

// Renames the entry `name` of `folder` (no trailing "/" but for the root) to
// `newName` in the same folder, never replacing an entry already called so:
// renameat2 with RENAME_NOREPLACE, or a hard link and an unlink where the
// file system cannot do that. 0, or the errno of the failure (EEXIST when the
// new name is taken).
int RenameNoReplace(const std::string& folder, const std::string& name, const std::string& newName);

// The absolute path of an existing folder with "." and ".." steps and links
// resolved, no trailing "/" but for the root; empty when path names no
// folder. A relative path starts from the current folder.
std::string RealFolderPath(const std::string& path);

// How long a caller waits for the desktop's opener to report a failure.
inline constexpr std::chrono::milliseconds kOpenerPatience{2000};

// Hands a file, folder or URL to the desktop's opener (xdg-open, started
// without a shell). Safe to call from any thread; false when the opener could
// not be started or reported failure. params and dir may be empty. An opener
// still running after `patience` counts as started (see FileOps.cpp).
bool ShellOpen(const std::string& path);
bool ShellExecute(const std::string& path, const std::string& params, const std::string& dir,
                  std::chrono::milliseconds patience = kOpenerPatience);

}  // namespace trawler
