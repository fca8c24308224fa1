#include "platform/FindFile.h"

#include "platform/FindFileReadAhead.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

namespace trawler {

void TSearchRec::Complete() {
  if (FSource == nullptr) return;
  IDirScan* source = FSource;
  FSource = nullptr;
  source->Complete(*this);
}

namespace {

FILETIME StatxTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
  // Seconds from 1601-01-01 to 1970-01-01.
  constexpr int64_t kEpochDelta = 11644473600;
  if (seconds == 0 && nanoseconds == 0) return FILETIME{};
  if (seconds < -kEpochDelta) return FILETIME{};
  const uint64_t ticks = static_cast<uint64_t>(seconds + kEpochDelta) * 10000000u + nanoseconds / 100u;
  return FILETIME::FromValue(ticks);
}

constexpr int32_t kExcludable = faHidden | faSysFile | faVolumeID | faDirectory;
constexpr int32_t kDosBits = faReadOnly | faHidden | faSysFile | faArchive;
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME;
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
    case MSDOS_SUPER_MAGIC: return DosSource::FatIoctl;
    case kNtfs3Magic: return DosSource::NtfsXattr;
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC: return DosSource::CifsXattr;
    default: return DosSource::None;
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
    case DT_DIR: return faDirectory;
    case DT_LNK: return faReparsePoint;
    case DT_CHR:
    case DT_BLK:
    case DT_FIFO:
    case DT_SOCK: return faSysFile;
    default: return 0;
  }
}

int32_t TypeBitsOfMode(uint32_t mode) {
  if (S_ISDIR(mode)) return faDirectory;
  if (S_ISLNK(mode)) return faReparsePoint;
  if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode)) return faSysFile;
  return 0;
}

class PosixDirScan final : public IDirScan {
 public:
  PosixDirScan(int fd, int32_t attrMask)
      : FFd(fd), FAttrMask(attrMask), FBuffer(tBuffers.Take()), FDos(DosSourceOf(fd)) {
    // Hidden and system bits kept by the file system are unknown until the
    // entry is completed, so an exclusion on them has to complete every entry.
    FEager = FDos != DosSource::None && (~attrMask & (faHidden | faSysFile)) != 0;
  }

  ~PosixDirScan() override {
    ::close(FFd);
    tBuffers.Give(std::move(FBuffer));
  }

  bool Next(TSearchRec& rec) override {
    for (;;) {
      if (FPos >= FEnd) {
        if (FAtEnd) return false;
        const long n = ::syscall(SYS_getdents64, FFd, FBuffer.data(), FBuffer.size());
        if (n <= 0) {
          // End of the entries or a failed read: either way the scan is over.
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
      int32_t attr = TypeBitsOfDType(entry->d_type);
      if (rec.Name[0] == '.') attr |= faHidden;
      rec.Attr = attr;
      const bool typeKnown = entry->d_type != DT_UNKNOWN;
      if (!typeKnown || FEager) {
        Fill(rec, typeKnown);
        rec.SetPending(nullptr);
      } else {
        rec.SetPending(this);
      }
      if ((rec.Attr & kExcludable & ~FAttrMask) != 0) continue;
      return true;
    }
  }

  // Only records delivered pending come here, and those had their type.
  void Complete(TSearchRec& rec) override { Fill(rec, true); }

 private:
  // Reads the metadata of rec on the open directory. Keeps the type bits
  // rec already carries unless the entry's type was not known.
  void Fill(TSearchRec& rec, bool typeKnown) {
    struct statx stx {};
    int32_t attr = rec.Attr;
    if (::statx(FFd, rec.Name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, kStatxMask, &stx) == 0) {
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
      if (FDos != DosSource::None && !S_ISLNK(stx.stx_mode)) attr |= DosAttributes(rec.Name);
    }
    if (attr == 0) attr = faNormal;
    rec.Attr = attr;
  }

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
  int32_t FAttrMask;
  std::vector<char> FBuffer;
  DosSource FDos;
  bool FEager = false;
  bool FAtEnd = false;
  size_t FPos = 0;
  size_t FEnd = 0;
};

class PosixDirEnumerator final : public IDirEnumerator {
 public:
  std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) override {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixDirScan>(fd, attrMask);
  }
};

}  // namespace

IDirEnumerator& DirectDirEnumerator() {
  static PosixDirEnumerator enumerator;
  return enumerator;
}

IDirEnumerator& DefaultDirEnumerator() {
  // Never destroyed: a walk may still run on another thread while the process exits.
  static IDirEnumerator* enumerator = [] () -> IDirEnumerator* {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores < 2) return &DirectDirEnumerator();
    return new TReadAheadDirEnumerator(DirectDirEnumerator(), std::min(cores - 1, 4u));
  }();
  return *enumerator;
}

}  // namespace trawler
