#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

namespace trawler {

// Whether the file system holding path is one that holds no user files
// (proc, sysfs, cgroup, devpts, debugfs and the like), by its statfs type.
bool IsPseudoFileSystem(const std::string& path);

// Whether the file system holding path is one whose files can change without
// the kernel here seeing it (network file systems: NFS, SMB, 9p, Ceph, AFS...;
// FUSE, whose server may be such a one), by its statfs type.
bool IsRemoteFileSystem(const std::string& path);

// The device of the folder at path (not following a link); false when it
// cannot be looked at.
bool FolderDevice(const std::string& path, uint64_t& device);

// Which mount namespace this process is in (the same number for every
// process that sees the same mounts); 0 when it cannot be told.
uint64_t MountNamespace();

// Whether path, followed through every link, is spelled path: a folder reached
// through a link has another name in the kernel's reports of changes.
bool IsRealPath(const std::string& path);

// The mount points below root (ending with "/"), spelled from root and
// without their final "/", from the mount table; false when the table cannot
// be read.
bool MountPointsUnder(const std::string& root, std::unordered_set<std::string>& points);

// The folders a walk may enter, by file system: a walk never enters a pseudo
// file system unless its root is inside one, and with oneFileSystem it stays
// on the root's. Only mount points can start another file system, so the
// mount table read when the walk starts says which folders need a look at
// all; every other folder costs nothing. Safe on several threads at once.
class TFileSystemBounds {
 public:
  // root ends with "/".
  TFileSystemBounds(const std::string& root, bool oneFileSystem);

  // Whether the walk may enter the folder at path (ending with "/"). A folder
  // that cannot be looked at is entered, so that the walk reports it.
  bool MayEnter(const std::string& path) const;

  // Whether any folder under the root can be refused (false: MayEnter is
  // always true).
  bool Active() const { return FActive; }

 private:
  bool FOneFileSystem;
  bool FSkipPseudo;
  bool FActive = false;
  uint64_t FRootDevice = 0;
  // The mount points under the root, without their final "/"; when the mount
  // table cannot be read, every folder gets looked at.
  std::unordered_set<std::string> FMountPoints;
  bool FEveryFolder = false;
};

}  // namespace trawler
