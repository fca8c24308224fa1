#include "platform/ChangeWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string_view>
#include <utility>

namespace trawler {

namespace {

constexpr uint32_t kFolderWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                                      IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                      IN_EXCL_UNLINK;

// Each interface's bits and what they stand for here.
struct TBits {
  uint64_t Kernel;
  uint32_t Change;
};

constexpr TBits kInotifyBits[] = {
    {IN_CREATE, chCreated},
    {IN_DELETE, chDeleted},
    {IN_MOVED_FROM, chMovedFrom},
    {IN_MOVED_TO, chMovedTo},
    {IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE, chMetadata},
    {IN_DELETE_SELF | IN_MOVE_SELF, chFolderGone},
    {IN_IGNORED, chWatchEnded},
    {IN_Q_OVERFLOW, chOverflow},
    {IN_ISDIR, chIsFolder},
    {IN_UNMOUNT, chUnmounted},
};

constexpr TBits kFanotifyBits[] = {
    {FAN_CREATE, chCreated},
    {FAN_DELETE, chDeleted},
    {FAN_MOVED_FROM, chMovedFrom},
    {FAN_MOVED_TO, chMovedTo},
    {FAN_ATTRIB | FAN_MODIFY | FAN_CLOSE_WRITE, chMetadata},
    {FAN_Q_OVERFLOW, chOverflow},
    {FAN_ONDIR, chIsFolder},
};

uint32_t ChangeOf(uint64_t mask, std::span<const TBits> bits) {
  uint32_t out = 0;
  for (const TBits& b : bits)
    if (mask & b.Kernel) out |= b.Change;
  return out;
}

constexpr uint64_t kMarkMask =
    FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_ATTRIB | FAN_MODIFY | FAN_CLOSE_WRITE | FAN_ONDIR;

uint64_t MountIdOf(const std::string& path) {
  struct statx st {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &st) != 0 || !(st.stx_mask & STATX_MNT_ID)) return 0;
  return st.stx_mnt_id;
}

uint64_t PackFsId(const int32_t val[2]) {
  return (uint64_t{static_cast<uint32_t>(val[0])} << 32) | static_cast<uint32_t>(val[1]);
}

}  // namespace

TFolderWatches::TFolderWatches() : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

TFolderWatches::~TFolderWatches() {
  if (FFd >= 0) close(FFd);
}

int TFolderWatches::Add(const std::string& path) {
  if (FFd < 0) {
    errno = EBADF;
    return -1;
  }
  return inotify_add_watch(FFd, path.c_str(), kFolderWatchMask);
}

void TFolderWatches::Remove(int watch) {
  if (FFd >= 0) inotify_rm_watch(FFd, watch);
}

bool TFolderWatches::Read(std::vector<TChangeEvent>& events) {
  alignas(inotify_event) char buffer[64 * 1024];
  // One buffer a call: on a busy file system more keep coming, and the
  // caller's wait gives the rest (nothing that is waiting is lost).
  {
    const ssize_t n = read(FFd, buffer, sizeof buffer);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      TChangeEvent event;
      event.Watch = e->wd;
      event.Mask = ChangeOf(e->mask, kInotifyBits);
      event.Cookie = e->cookie;
      if (e->len) event.Name.assign(e->name, strnlen(e->name, e->len));
      events.push_back(std::move(event));
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return true;
}

// The queue has no limit: a file system's other changes would otherwise
// overflow it while a refresh runs (16,384 events are a second of a build),
// and every overflow costs a whole read. Whoever may mark a file system may
// ask for this; what is queued is what the keeper reads next.
TFileSystemMarks::TFileSystemMarks()
    : FFd(fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_UNLIMITED_QUEUE | FAN_CLOEXEC | FAN_NONBLOCK,
                        O_RDONLY | O_CLOEXEC)) {}

TFileSystemMarks::~TFileSystemMarks() {
  if (FFd >= 0) close(FFd);
}

bool TFileSystemMarks::Mark(const std::string& path) {
  if (FFd < 0) {
    errno = EBADF;
    return false;
  }
  struct statfs st {};
  if (statfs(path.c_str(), &st) != 0) return false;
  int32_t val[2];
  std::memcpy(val, &st.f_fsid, sizeof val);
  const uint64_t fsId = PackFsId(val);
  // Marked again each time: a file system unmounted and another mounted may
  // carry the same id, and marking a marked one changes nothing.
  if (fanotify_mark(FFd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kMarkMask, AT_FDCWD, path.c_str()) != 0) return false;
  // A change's folder is found through one mount of the file system and
  // spelled by that mount's paths: a folder reached through another mount of
  // it that is still there would never be told by its own path.
  const uint64_t mountId = MountIdOf(path);
  for (TMount& mount : FMounts) {
    if (mount.FsId != fsId) continue;
    if (mount.MountId != mountId && mountId != 0 && mount.MountId != 0 && MountIdOf(mount.Path) == mount.MountId) {
      errno = EXDEV;
      return false;
    }
    mount.Path = path;  // the newest place it is mounted at
    mount.MountId = mountId;
    return true;
  }
  FMounts.push_back({fsId, path, mountId});
  return true;
}

// The path of the folder a handle names, from a descriptor opened by the
// handle: empty when the folder is gone (deleted, or on no marked file system)
// or cannot be found.
std::string TFileSystemMarks::FolderOfHandle(uint64_t fsId, const void* handle, bool& gone) {
  gone = false;
  TMount* mount = nullptr;
  for (TMount& m : FMounts)
    if (m.FsId == fsId) mount = &m;
  if (!mount) {
    gone = true;
    return {};
  }
  // The handle in the event is not aligned for file_handle: copy it out.
  file_handle header{};
  std::memcpy(&header, handle, sizeof header);
  std::vector<char> copy(sizeof header + header.handle_bytes);
  std::memcpy(copy.data(), handle, copy.size());
  std::string key(reinterpret_cast<const char*>(&fsId), sizeof fsId);
  key.append(copy.data(), copy.size());
  if (const auto known = FFolderOfHandle.find(key); known != FFolderOfHandle.end()) {
    gone = known->second.empty();
    return known->second;
  }
  if (FFolderOfHandle.size() >= 16384) FFolderOfHandle.clear();
  if (mount->Fd < 0) mount->Fd = open(mount->Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (mount->Fd < 0) return {};
  const int fd = open_by_handle_at(mount->Fd, reinterpret_cast<file_handle*>(copy.data()), O_PATH | O_CLOEXEC);
  // A folder that is gone stays gone (a handle is never given to another).
  if (fd < 0) {
    if (errno == ESTALE || errno == ENOENT) {
      gone = true;
      FFolderOfHandle.emplace(std::move(key), std::string());
    }
    return {};
  }
  char link[4096];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(proc.c_str(), link, sizeof link);
  close(fd);
  if (n <= 0 || n == static_cast<ssize_t>(sizeof link) || link[0] != '/') return {};
  std::string path(link, static_cast<size_t>(n));
  if (path.ends_with(" (deleted)")) {
    gone = true;
    return {};
  }
  if (!path.empty() && path.back() != '/') path += '/';
  FFolderOfHandle.emplace(std::move(key), path);
  return path;
}

bool TFileSystemMarks::Read(std::vector<TChangeEvent>& events) {
  char buffer[64 * 1024];
  struct TCloseMounts {
    std::vector<TMount>& Mounts;
    ~TCloseMounts() {
      for (TMount& mount : Mounts)
        if (mount.Fd >= 0) close(std::exchange(mount.Fd, -1));
    }
  } closeMounts{FMounts};
  {  // one buffer a call, as above
    const ssize_t n = read(FFd, buffer, sizeof buffer);
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    // The kernel pads the events that carry names to four bytes only, so each
    // event's metadata is copied out before its 64-bit mask is read.
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(fanotify_event_metadata)) <= n;) {
      fanotify_event_metadata metadata{};
      std::memcpy(&metadata, buffer + at, sizeof metadata);
      if (metadata.event_len < sizeof metadata || metadata.event_len > static_cast<size_t>(n - at)) break;
      const char* start = buffer + at;
      at += metadata.event_len;
      if (metadata.vers != FANOTIFY_METADATA_VERSION) return false;
      if (metadata.fd >= 0) close(metadata.fd);
      TChangeEvent event;
      event.Mask = ChangeOf(metadata.mask, kFanotifyBits);
      if (event.Mask & chOverflow) {
        events.push_back(std::move(event));
        continue;
      }
      const char* info = start + metadata.metadata_len;
      const char* end = start + metadata.event_len;
      bool found = false;
      while (info + sizeof(fanotify_event_info_header) <= end) {
        fanotify_event_info_header header{};
        std::memcpy(&header, info, sizeof header);
        if (header.len == 0) break;
        if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME || header.info_type == FAN_EVENT_INFO_TYPE_DFID) {
          int32_t fsid[2];
          std::memcpy(fsid, info + offsetof(fanotify_event_info_fid, fsid), sizeof fsid);
          const char* handle = info + offsetof(fanotify_event_info_fid, handle);
          file_handle fh{};
          std::memcpy(&fh, handle, sizeof fh);
          bool gone = false;
          event.Folder = FolderOfHandle(PackFsId(fsid), handle, gone);
          // A change in a folder that exists but could not be found is a
          // change lost, as much as one the queue had no room for.
          if (event.Folder.empty() && !gone) event.Mask |= chOverflow;
          if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME) {
            const char* name = handle + sizeof(file_handle) + fh.handle_bytes;
            const std::string_view text(name, strnlen(name, static_cast<size_t>(info + header.len - name)));
            if (text != ".") event.Name = text;
          }
          found = true;
          break;
        }
        info += header.len;
      }
      if (!found) continue;
      // A folder moved or deleted changes the paths of the handles below it.
      if ((event.Mask & chIsFolder) && (event.Mask & (chMovedFrom | chMovedTo | chDeleted))) FFolderOfHandle.clear();
      events.push_back(std::move(event));
    }
  }
  return true;
}

uint64_t MaxUserWatches() {
  std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
  uint64_t value = 0;
  if (!(in >> value)) return 0;
  return value;
}

uint64_t WatchesInUse(uid_t uid, uint64_t unreadable) {
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  uint64_t count = 0;
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string base = std::string("/proc/") + e->d_name;
    struct stat st {};
    if (stat(base.c_str(), &st) != 0 || st.st_uid != uid) continue;
    DIR* fds = opendir((base + "/fd").c_str());
    if (!fds) {
      count += unreadable;
      continue;
    }
    while (const dirent* f = readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      char link[64];
      const ssize_t n = readlinkat(dirfd(fds), f->d_name, link, sizeof link - 1);
      if (n <= 0 || std::string_view(link, static_cast<size_t>(n)) != "anon_inode:inotify") continue;
      std::ifstream info(base + "/fdinfo/" + f->d_name);
      for (std::string line; std::getline(info, line);)
        if (line.starts_with("inotify wd:")) ++count;
    }
    closedir(fds);
  }
  closedir(proc);
  return count;
}

}  // namespace trawler
