#include "platform/ContentFile.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace trawler {

TContentFile::~TContentFile() { Close(); }

void TContentFile::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

bool TContentFile::Open(const std::string& path) { return OpenAt(AT_FDCWD, path.c_str(), false); }

bool TContentFile::OpenAt(int dirFd, const char* name, bool knownRegular) {
  Close();
  FError = 0;
  FOffset = 0;
  // O_NONBLOCK: a FIFO put where a file was listed must not hang the search.
  constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  FFd = ::openat(dirFd, name, flags | O_NOATIME);
  // Only the owner (or a process allowed to change any file's times) may ask
  // for O_NOATIME; anyone else reads the file as any reader would.
  if (FFd < 0 && errno == EPERM) FFd = ::openat(dirFd, name, flags);
  if (FFd < 0) {
    FError = errno;
    return false;
  }
  if (knownRegular) return true;
  struct stat st {};
  if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
    FError = S_ISREG(st.st_mode) ? errno : ENODEV;
    Close();
    return false;
  }
  return true;
}

ssize_t TContentFile::Read(void* buffer, size_t n, int64_t expectedSize) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n && (expectedSize < 0 || FOffset + static_cast<int64_t>(done) < expectedSize || done == 0)) {
    const ssize_t r = ::read(FFd, out + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      FError = errno;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  FOffset += static_cast<int64_t>(done);
  return static_cast<ssize_t>(done);
}

ssize_t TContentFile::ReadIfCached(void* buffer, size_t n, int64_t expectedSize) {
  if (FOffset == 0 && n > 0) {
    struct iovec piece {
      buffer, n
    };
    ssize_t r;
    do {
      r = ::preadv2(FFd, &piece, 1, -1, RWF_NOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0 && errno == EAGAIN) return kNotCached;
    if (r > 0) {
      // Part of the file, or all of it: the rest as Read reads it.
      FOffset = r;
      const bool end = expectedSize >= 0 && r >= expectedSize;
      if (static_cast<size_t>(r) == n || end) return r;
      const ssize_t more = Read(static_cast<char*>(buffer) + r, n - static_cast<size_t>(r), expectedSize);
      return more < 0 ? -1 : r + more;
    }
    // 0: the end at once. A file system without the flag (EOPNOTSUPP and the
    // like) is read the ordinary way.
    if (r == 0) return 0;
  }
  return Read(buffer, n, expectedSize);
}

void TContentFile::AdviseSequential() {
  if (FFd >= 0) ::posix_fadvise(FFd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

char* TReadBuffer::Get(size_t size) {
  if (size <= FSize) return FData;
  Release();
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  FData = static_cast<char*>(data);
  FSize = size;
  return FData;
}

void TReadBuffer::Release() {
  if (FData != nullptr) ::munmap(FData, FSize);
  FData = nullptr;
  FSize = 0;
}

namespace {

// Where this thread's last StartReadingFiles left off.
struct TReadingCursor {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Offset = 0;
  bool Valid = false;
};
thread_local TReadingCursor gCursor;

struct TDirent64 {
  ino64_t Inode;
  off64_t Next;
  unsigned short Length;
  unsigned char Type;
  char Name[1];
};

}  // namespace

void StartReadingFiles(int dirFd, const std::string& name, size_t files, size_t bytes,
                       bool (*want)(const char* name, const void* context), const void* context,
                       const std::atomic<bool>* stop) {
  struct stat st {};
  if (files == 0 || ::fstat(dirFd, &st) != 0) return;
  TReadingCursor& cursor = gCursor;
  const bool same = cursor.Valid && cursor.Device == st.st_dev && cursor.Inode == st.st_ino;
  if (!same) cursor = TReadingCursor{st.st_dev, st.st_ino, 0, true};
  // A descriptor of its own: the listing's position is the walk's.
  const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (cursor.Offset != 0 && ::lseek(fd, cursor.Offset, SEEK_SET) < 0) {
    ::close(fd);
    return;
  }
  alignas(8) char entries[8192];
  size_t started = 0;
  // skipping: up to the file being read, which came after what was read already.
  auto scan = [&](bool skipping) {
    for (;;) {
      const long got = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
      if (got <= 0) return true;  // the end
      for (long at = 0; at < got;) {
        const auto* e = reinterpret_cast<const TDirent64*>(entries + at);
        at += e->Length;
        cursor.Offset = e->Next;
        if (skipping) {
          skipping = name != e->Name;
          continue;
        }
        if (e->Type != DT_REG || e->Name[0] == '.' || (want != nullptr && !want(e->Name, context))) continue;
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
        const int file = ::openat(dirFd, e->Name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
        if (file < 0) continue;
        ::posix_fadvise(file, 0, static_cast<off_t>(bytes), POSIX_FADV_WILLNEED);
        ::close(file);
        if (++started == files) return false;
      }
    }
  };
  // A cursor at the end of the same directory is an earlier walk's: this one
  // starts over after the file being read.
  if (scan(!same) && same && started == 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
    cursor.Offset = 0;
    scan(true);
  }
  ::close(fd);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace trawler
