#include "platform/FindFile.h"

#include "platform/DateTime.h"
#include "platform/DirectoryClose.h"

#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

namespace trawler {

void TSearchRec::CompleteNow() {
  FPending = false;
  FError = FDirectory->ReadMetadata(*this);
}

namespace {

FILETIME StatxTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
  // A zero time is one the file system does not keep.
  if (seconds == 0 && nanoseconds == 0) return FILETIME{};
  return UnixTimeToFileTime(seconds, nanoseconds);
}

constexpr int32_t kDosBits = faReadOnly | faHidden | faSysFile | faArchive;
constexpr unsigned kStatxMask =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME | STATX_INO;
constexpr size_t kBufferSize = 128 * 1024;
constexpr unsigned long kNtfs3Magic = 0x7366746e;

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// How a directory's file system keeps DOS attributes, if it does.
enum class DosSource { None, FatIoctl, NtfsXattr, CifsXattr };

DosSource DosSourceOf(int dirFd) {
  struct statfs fs {};
  if (::fstatfs(dirFd, &fs) != 0) return DosSource::None;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC:
      return DosSource::FatIoctl;
    case kNtfs3Magic:
      return DosSource::NtfsXattr;
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
      return DosSource::CifsXattr;
    default:
      return DosSource::None;
  }
}

// Read buffers outlive their scans so a walk of many small directories does
// not allocate one per directory.
class BufferPool {
 public:
  std::vector<char> Take() {
    if (FFree.empty()) return std::vector<char>(kBufferSize);
    std::vector<char> buffer = std::move(FFree.back());
    FFree.pop_back();
    return buffer;
  }
  void Give(std::vector<char>&& buffer) {
    if (FFree.size() < 4) FFree.push_back(std::move(buffer));
  }

 private:
  std::vector<std::vector<char>> FFree;
};

thread_local BufferPool tBuffers;

int32_t TypeBitsOfDType(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return faDirectory;
    case DT_LNK:
      return faReparsePoint;
    case DT_CHR:
    case DT_BLK:
    case DT_FIFO:
    case DT_SOCK:
      return faSysFile;
    default:
      return 0;
  }
}

int32_t TypeBitsOfMode(uint32_t mode) {
  if (S_ISDIR(mode)) return faDirectory;
  if (S_ISLNK(mode)) return faReparsePoint;
  if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode)) return faSysFile;
  return 0;
}

// An open directory of the file system, with how it keeps DOS attributes.
class PosixDirectory final : public IDirectory {
 public:
  // parent: the open directory it was opened from, if any. A directory on its
  // parent's file system keeps attributes as the parent does, which spares
  // asking the file system (statfs sums counters over every CPU) for each
  // one; the parent being open, its device cannot have gone and come back
  // as another meanwhile. onParentsMount: the open is known not to have
  // crossed a mount point, so not even the device needs reading.
  PosixDirectory(int fd, const PosixDirectory* parent, bool onParentsMount) : FFd(fd) {
    if (onParentsMount && parent != nullptr && parent->FKnown) {
      FDevice = parent->FDevice;
      FDos = parent->FDos;
      FKnown = true;
      return;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    FDevice = known ? st.st_dev : 0;
    FDos = known && parent != nullptr && parent->FKnown && parent->FDevice == FDevice ? parent->FDos : DosSourceOf(fd);
    FKnown = known;
  }
  ~PosixDirectory() override { CloseDirectoryFd(FFd); }

  int Fd() const override { return FFd; }
  DosSource Dos() const { return FDos; }

  // Only records delivered pending come here, and those had their type.
  int ReadMetadata(TSearchRec& rec) const override { return Fill(rec, true); }

  // Reads the metadata of rec on the open directory. Keeps the type bits rec
  // already carries unless the entry's type was not known.
  int Fill(TSearchRec& rec, bool typeKnown) const {
    struct statx stx {};
    if (::statx(FFd, rec.Name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, kStatxMask, &stx) != 0) {
      return errno != 0 ? errno : EIO;
    }
    int32_t attr = rec.Attr;
    if (!typeKnown && (stx.stx_mask & STATX_TYPE)) attr |= TypeBitsOfMode(stx.stx_mode);
    if ((stx.stx_mask & STATX_MODE) && !S_ISLNK(stx.stx_mode) && (stx.stx_mode & S_IWUSR) == 0) {
      attr |= faReadOnly;
    }
    if (stx.stx_mask & STATX_SIZE) rec.Size = static_cast<int64_t>(stx.stx_size);
    if (stx.stx_mask & STATX_MTIME) {
      rec.FindData.ftLastWriteTime = StatxTimeToFileTime(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
    }
    if (stx.stx_mask & STATX_ATIME) {
      rec.FindData.ftLastAccessTime = StatxTimeToFileTime(stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec);
    }
    if (stx.stx_mask & STATX_BTIME) {
      rec.FindData.ftCreationTime = StatxTimeToFileTime(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
    }
    if (stx.stx_mask & STATX_INO) {
      rec.FindData.Device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
      rec.FindData.Inode = stx.stx_ino;
    }
    if (FDos != DosSource::None && !S_ISLNK(stx.stx_mode)) attr |= DosAttributes(rec.Name);
    if (attr == 0) attr = faNormal;
    rec.Attr = attr;
    return 0;
  }

 private:
  int32_t DosAttributes(const std::string& name) const {
    uint32_t value = 0;
    if (FDos == DosSource::FatIoctl) {
      const int fd = ::openat(FFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) return 0;
      if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &value) != 0) value = 0;
      ::close(fd);
    } else {
      // The attribute word as a little-endian 32-bit value; the procfs-style
      // path keeps the lookup on the open directory.
      const char* key = FDos == DosSource::NtfsXattr ? "system.ntfs_attrib" : "user.cifs.dosattrib";
      const std::string path = "/proc/self/fd/" + std::to_string(FFd) + "/" + name;
      unsigned char bytes[4] = {};
      if (::lgetxattr(path.c_str(), key, bytes, sizeof bytes) != sizeof bytes) return 0;
      value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24);
    }
    return static_cast<int32_t>(value) & kDosBits;
  }

  int FFd;
  DosSource FDos = DosSource::None;
  dev_t FDevice = 0;
  bool FKnown = false;
};

class PosixDirScan final : public IDirScan {
 public:
  PosixDirScan(int fd, int32_t attrMask, const PosixDirectory* parent = nullptr, bool onParentsMount = false)
      : FDirectory(std::make_shared<PosixDirectory>(fd, parent, onParentsMount)),
        FAttrMask(attrMask),
        FBuffer(tBuffers.Take()) {
    // Hidden and system bits kept by the file system are unknown until the
    // entry is completed, so an exclusion on them has to complete every entry.
    FEager = FDirectory->Dos() != DosSource::None && (~attrMask & (faHidden | faSysFile)) != 0;
    FRef = FDirectory;
  }

  ~PosixDirScan() override { tBuffers.Give(std::move(FBuffer)); }

  bool Next(TSearchRec& rec) override {
    for (;;) {
      if (FPos >= FEnd) {
        if (FAtEnd) return false;
        const long n = ::syscall(SYS_getdents64, FDirectory->Fd(), FBuffer.data(), FBuffer.size());
        if (n <= 0) {
          // End of the entries or a failed read: either way the scan is over.
          FError = n < 0 ? (errno != 0 ? errno : EIO) : 0;
          FAtEnd = true;
          return false;
        }
        FPos = 0;
        FEnd = static_cast<size_t>(n);
      }
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(FBuffer.data() + FPos);
      FPos += entry->d_reclen;

      rec.Name.assign(entry->d_name);
      rec.Size = 0;
      rec.FindData = TWin32FindData{};
      rec.CheckMark = 0;
      int32_t attr = TypeBitsOfDType(entry->d_type);
      if (IsDotName(rec.Name)) attr |= faHidden;
      rec.Attr = attr;
      const bool typeKnown = entry->d_type != DT_UNKNOWN;
      if (!typeKnown || FEager) {
        rec.SetDirectory(FRef, false);
        const int error = FDirectory->Fill(rec, typeKnown);
        if (error == ENOENT) continue;  // gone since it was listed
        if (error != 0) {
          if (rec.Attr == 0) rec.Attr = faNormal;
          rec.SetCompleteError(error);
        }
      } else {
        rec.SetDirectory(FRef, true);
      }
      if (ExcludedByAttrMask(rec.Attr, FAttrMask)) continue;
      return true;
    }
  }

  int Error() const override { return FError; }
  TDirRef Handle() const override { return FRef; }

 private:
  std::shared_ptr<PosixDirectory> FDirectory;
  TDirRef FRef;
  int32_t FAttrMask;
  std::vector<char> FBuffer;
  bool FEager = false;
  bool FAtEnd = false;
  int FError = 0;
  size_t FPos = 0;
  size_t FEnd = 0;
};

// Whether openat2 may be asked not to cross a mount point (Linux 5.6 on);
// cleared once the kernel, or a filter of system calls, says it may not.
std::atomic<bool> gOpenWithinMount{true};

// openat; with sameMount, first as an openat2 that crosses no mount point, so
// that *sameMount tells whether the directory lies on dirFd's mount (false
// also when that could not be told).
int OpenOnce(int dirFd, const char* path, int flags, bool* sameMount) {
  if (sameMount == nullptr) return ::openat(dirFd, path, flags);
  *sameMount = false;
  if (gOpenWithinMount.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_NO_XDEV;
    const long fd = ::syscall(SYS_openat2, dirFd, path, &how, sizeof how);
    if (fd >= 0) {
      *sameMount = true;
      return static_cast<int>(fd);
    }
    const int error = errno;
    // Refused for O_NOATIME alone: openat would refuse it too.
    if (error == EPERM && (flags & O_NOATIME) != 0) return -1;
    const int plain = ::openat(dirFd, path, flags);
    // A mount point (EXDEV) or what openat refuses as well; anything else
    // that openat allows means openat2 is not to be had here.
    if (plain >= 0 && error != EXDEV) gOpenWithinMount.store(false, std::memory_order_relaxed);
    return plain;
  }
  return ::openat(dirFd, path, flags);
}

// A walk deep enough can hold more directories open than the soft limit
// allows: the first time that happens the limit is raised to the hard one.
int OpenDirectoryAt(int dirFd, const char* path, int flags, bool* sameMount = nullptr) {
  static std::atomic<bool> raised{false};
  for (;;) {
    // Listing a directory sets its access time, so a search by access date
    // with folders as hits would find what the last search touched. Only the
    // owner (or a process that may change any file's times) may ask for
    // O_NOATIME; anyone else lists as any reader would, since the walk must.
    int fd = OpenOnce(dirFd, path, flags | O_NOATIME, sameMount);
    if (fd < 0 && errno == EPERM) fd = OpenOnce(dirFd, path, flags, sameMount);
    if (fd >= 0 || errno != EMFILE || raised.exchange(true)) return fd;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return fd;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return fd;
  }
}

class PosixDirEnumerator final : public IDirEnumerator {
 public:
  std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) override {
    const int fd = OpenDirectoryAt(AT_FDCWD, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixDirScan>(fd, attrMask);
  }

  std::unique_ptr<IDirScan> OpenSub(const TDirRef& parent, const std::string& name, const std::string& directory,
                                    int32_t attrMask) override {
    if (!parent || parent->Fd() < 0) return Open(directory, attrMask);
    const auto* posixParent = dynamic_cast<const PosixDirectory*>(parent.get());
    bool sameMount = false;
    const int fd = OpenDirectoryAt(parent->Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC,
                                   posixParent != nullptr ? &sameMount : nullptr);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixDirScan>(fd, attrMask, posixParent, sameMount);
  }
};

}  // namespace

IDirEnumerator& DirectDirEnumerator() {
  static PosixDirEnumerator enumerator;
  return enumerator;
}

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::thread::hardware_concurrency();
}

}  // namespace trawler
