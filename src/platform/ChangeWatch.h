#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace trawler {

// What one reported change did, as bits of TChangeEvent::Mask (the same for
// both kernel interfaces below).
enum : uint32_t {
  chCreated = 1,      // Name appeared in the folder
  chDeleted = 2,      // Name went from the folder
  chMovedFrom = 4,    // Name was moved out of the folder (or renamed)
  chMovedTo = 8,      // Name was moved into the folder (or renamed to)
  chMetadata = 16,    // Name's contents or metadata changed (the folder's own with no Name)
  chFolderGone = 32,  // the watched folder itself was deleted or moved
  chWatchEnded = 64,  // the watch no longer exists (the kernel dropped it)
  chOverflow = 128,   // the kernel's queue overflowed: changes were lost
  chIsFolder = 256,   // Name (or the folder itself) is a folder
  chUnmounted = 512,  // the file system under the watch was unmounted
};

// One change the kernel reported.
struct TChangeEvent {
  int Watch = -1;  // the folder's watch (per-folder watches); -1 otherwise
  uint32_t Mask = 0;
  uint32_t Cookie = 0;  // pairs a move's two halves (per-folder watches)
  // File-system marks: the folder the change happened in, ending with "/"
  // (empty when it could not be found: the folder is gone already).
  std::string Folder;
  std::string Name;  // the entry within the folder; empty: the folder itself
};

// Per-folder watches of the calling user (inotify). Each watched folder costs
// one of the user's watches, a resource every program of the user shares.
class TFolderWatches {
 public:
  TFolderWatches();
  ~TFolderWatches();
  TFolderWatches(const TFolderWatches&) = delete;
  TFolderWatches& operator=(const TFolderWatches&) = delete;

  // The descriptor to wait on; -1 when the watches could not be made (errno).
  int Fd() const { return FFd; }
  // Watches the folder at path (not following a link); the watch, or -1 with
  // errno (ENOSPC: the user's watches are used up; ENOTDIR, ENOENT...). The
  // same folder watched again gives its existing watch.
  int Add(const std::string& path);
  void Remove(int watch);
  // Appends what is waiting to events (never blocks); false on a read error.
  bool Read(std::vector<TChangeEvent>& events);

 private:
  int FFd = -1;
};

// File-system marks (fanotify with directory handles and names): every change
// anywhere on a marked file system, at no cost per folder. Needs privilege
// (CAP_SYS_ADMIN).
class TFileSystemMarks {
 public:
  TFileSystemMarks();
  ~TFileSystemMarks();
  TFileSystemMarks(const TFileSystemMarks&) = delete;
  TFileSystemMarks& operator=(const TFileSystemMarks&) = delete;

  // The descriptor to wait on; -1 when marks are not available here (errno).
  int Fd() const { return FFd; }
  // Marks the file system that holds the folder at path; false with errno
  // (EXDEV: the file system is marked already through another of its mounts,
  // such as a bind mount, whose paths its changes are reported by).
  bool Mark(const std::string& path);
  // Appends what is waiting to events, each with its folder's path.
  bool Read(std::vector<TChangeEvent>& events);

 private:
  struct TMount {
    uint64_t FsId;
    std::string Path;  // a folder on the file system, to open handles from
    uint64_t MountId;  // the mount Path is on (0: not known)
    // Open only while one read resolves handles: a descriptor held between
    // reads would keep the volume from being unmounted.
    int Fd = -1;
  };
  // gone: the folder no longer exists (its removal is reported in its parent).
  std::string FolderOfHandle(uint64_t fsId, const void* handle, bool& gone);

  int FFd = -1;
  std::vector<TMount> FMounts;
  // The folders of the handles seen lately (a busy file system reports the
  // same few folders over and over), keyed by the file system and the
  // handle's bytes; forgotten whenever a folder is moved or deleted.
  std::unordered_map<std::string, std::string> FFolderOfHandle;
};

// The user's inotify watch limit (fs.inotify.max_user_watches); 0 when it
// cannot be read.
uint64_t MaxUserWatches();
// The inotify watches that the processes of user uid hold now, counted from
// /proc/*/fdinfo. A process whose descriptors cannot be read is counted as
// holding `unreadable` watches each, so the count errs on the side of too many.
uint64_t WatchesInUse(uid_t uid, uint64_t unreadable);

}  // namespace trawler
