#include "platform/FileSystems.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <fstream>
#include <sstream>

namespace trawler {

namespace {

// Types from the kernel's magic numbers; a few are not in every header.
constexpr uint64_t kPseudoTypes[] = {
    PROC_SUPER_MAGIC,
    SYSFS_MAGIC,
    CGROUP_SUPER_MAGIC,
    CGROUP2_SUPER_MAGIC,
    DEVPTS_SUPER_MAGIC,
    DEBUGFS_MAGIC,
    TRACEFS_MAGIC,
    SECURITYFS_MAGIC,
    PSTOREFS_MAGIC,
    BPF_FS_MAGIC,
    0x62656570 /* configfs */,
    0x65735543 /* fusectl */,
    0x19800202 /* mqueue */,
    HUGETLBFS_MAGIC,
    BINFMTFS_MAGIC,
    AUTOFS_SUPER_MAGIC,
};

// Network file systems and FUSE; a few are not in every header.
constexpr uint64_t kRemoteTypes[] = {
    NFS_SUPER_MAGIC,
    SMB_SUPER_MAGIC,
    0xFF534D42 /* cifs */,
    0xFE534D42 /* smb2 */,
    0x65735546 /* fuse */,
    0x01021997 /* 9p */,
    0x00C36400 /* ceph */,
    AFS_SUPER_MAGIC,
    CODA_SUPER_MAGIC,
    NCP_SUPER_MAGIC,
    0x6B414653 /* afs (kernel client) */,
    0x0BD00BD0 /* lustre */,
    0x47504653 /* gpfs */,
    0x7461636F /* ocfs2 */,
};

// Whether the file system holding path is of one of types.
bool TypeAmong(const std::string& path, std::span<const uint64_t> types) {
  struct statfs st {};
  if (statfs(path.c_str(), &st) != 0) return false;
  const auto type = static_cast<uint64_t>(static_cast<uint32_t>(st.f_type));
  return std::find(types.begin(), types.end(), type) != types.end();
}

bool Device(const std::string& path, uint64_t& device) {
  struct statx st {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &st) != 0) return false;
  device = (uint64_t{st.stx_dev_major} << 32) | st.stx_dev_minor;
  return true;
}

// A mount point as the mount table writes it: space, tab, newline and
// backslash as three octal digits after a backslash.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

bool FolderDevice(const std::string& path, uint64_t& device) { return Device(path, device); }

uint64_t MountNamespace() {
  struct stat st {};
  return stat("/proc/self/ns/mnt", &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

bool IsRealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string spelled(real);
  std::free(real);
  if (spelled.back() != '/') spelled += '/';
  std::string asked = path;
  if (asked.empty() || asked.back() != '/') asked += '/';
  return spelled == asked;
}

bool IsPseudoFileSystem(const std::string& path) { return TypeAmong(path, kPseudoTypes); }

bool IsRemoteFileSystem(const std::string& path) { return TypeAmong(path, kRemoteTypes); }

bool MountPointsUnder(const std::string& root, std::unordered_set<std::string>& points) {
  points.clear();
  std::ifstream table("/proc/self/mountinfo");
  if (!table) return false;
  // The table names absolute paths; the walk spells them from its root.
  char* real = realpath(root.c_str(), nullptr);
  if (real == nullptr) return true;
  std::string absolute(real);
  std::free(real);
  const std::string under = absolute == "/" ? std::string() : absolute;
  // Line: id parent major:minor root mount-point options ...
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, mountRoot, point;
    if (!(fields >> id >> parent >> device >> mountRoot >> point)) continue;
    point = Unescape(point);
    if (point.size() > under.size() && point.compare(0, under.size(), under) == 0 && point[under.size()] == '/') {
      points.insert(root + point.substr(under.size() + 1));
    }
  }
  return true;
}

TFileSystemBounds::TFileSystemBounds(const std::string& root, bool oneFileSystem)
    : FOneFileSystem(oneFileSystem), FSkipPseudo(!IsPseudoFileSystem(root)) {
  if (!FOneFileSystem && !FSkipPseudo) return;
  if (!Device(root, FRootDevice)) return;
  if (!MountPointsUnder(root, FMountPoints)) {
    FEveryFolder = FActive = true;
    return;
  }
  FActive = !FMountPoints.empty();
}

bool TFileSystemBounds::MayEnter(const std::string& path) const {
  if (!FActive) return true;
  if (!FEveryFolder) {
    const std::string key = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    if (FMountPoints.count(key) == 0) return true;
  }
  uint64_t device = 0;
  if (!Device(path, device)) return true;
  if (device == FRootDevice) return true;
  if (FOneFileSystem) return false;
  return !(FSkipPseudo && IsPseudoFileSystem(path));
}

}  // namespace trawler
