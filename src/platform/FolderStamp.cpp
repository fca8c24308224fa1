#include "platform/FolderStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <ctime>

namespace trawler {

int ReadFolderStamp(const std::string& path, TFolderStamp& stamp) {
  struct statx stx {};
  // Synced as stat would be: on a network file system a cached answer could
  // vouch for a listing the server has already changed.
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_MTIME | STATX_CTIME, &stx) !=
      0) {
    return errno != 0 ? errno : EIO;
  }
  if ((stx.stx_mask & STATX_TYPE) == 0 || !S_ISDIR(stx.stx_mode)) return ENOTDIR;
  // A file system that keeps no such times cannot vouch for anything.
  if ((stx.stx_mask & (STATX_INO | STATX_MTIME | STATX_CTIME)) != (STATX_INO | STATX_MTIME | STATX_CTIME)) {
    return EOPNOTSUPP;
  }
  stamp.Device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  stamp.Inode = stx.stx_ino;
  stamp.ChangeNs = int64_t{stx.stx_ctime.tv_sec} * 1000000000 + stx.stx_ctime.tv_nsec;
  stamp.ModifyNs = int64_t{stx.stx_mtime.tv_sec} * 1000000000 + stx.stx_mtime.tv_nsec;
  return 0;
}

int64_t WallClockNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace trawler
