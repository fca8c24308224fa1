#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace trawler {

// A regular file opened to read its bytes from start to end, for a search of
// what files hold. Reading it leaves its access time alone wherever the
// kernel allows that (O_NOATIME: the owner, or a process that may change any
// file's times); it never blocks on a FIFO and never follows a final link.
// One object per thread; the file closes with the object.
class TContentFile {
 public:
  TContentFile() = default;
  TContentFile(const TContentFile&) = delete;
  TContentFile& operator=(const TContentFile&) = delete;
  ~TContentFile();

  // False with Error() set when it cannot be opened, or is not a regular file
  // (ENODEV then).
  bool Open(const std::string& path);
  // name in the directory open as dirFd (no path lookup from the root, no
  // length limit). With knownRegular the listing has already said it is a
  // regular file, and no further look is taken.
  bool OpenAt(int dirFd, const char* name, bool knownRegular);
  // Reads up to n bytes, retrying short reads until n bytes or the end: fewer
  // than n only at the end. -1 with Error() set on a read error. With the
  // size the listing gave (-1 when unknown), reaching it counts as the end, so
  // a small file takes one read() rather than two.
  ssize_t Read(void* buffer, size_t n, int64_t expectedSize = -1);
  // The same, except that when none of the bytes at the start are in the
  // page cache it returns kNotCached at once, having read nothing (the disk
  // then has the read under way); where the file system cannot tell, it
  // reads as Read does.
  static constexpr ssize_t kNotCached = -2;
  ssize_t ReadIfCached(void* buffer, size_t n, int64_t expectedSize = -1);
  // Tells the kernel the file is read straight through (a deeper read-ahead).
  void AdviseSequential();
  void Close();

  int Error() const { return FError; }
  // The open descriptor (-1 when closed), still owned by this object.
  int Fd() const { return FFd; }

 private:
  int FFd = -1;
  int FError = 0;
  int64_t FOffset = 0;
};

// A thread's buffer for the pieces it reads, mapped with its pages in place:
// touched first by the kernel's copy of a read, each page would fault, and the
// faults of several threads contend for the process's memory map with every
// mapping made meanwhile.
class TReadBuffer {
 public:
  TReadBuffer() = default;
  TReadBuffer(const TReadBuffer&) = delete;
  TReadBuffer& operator=(const TReadBuffer&) = delete;
  ~TReadBuffer() { Release(); }

  // At least size bytes; throws std::bad_alloc when they cannot be mapped.
  char* Get(size_t size);

 private:
  void Release();

  char* FData = nullptr;
  size_t FSize = 0;
};

// Starts the reading of up to `files` regular files listed in the directory
// open as dirFd, the first `bytes` of each, without waiting for the disk: a
// thread that found a file of the directory not in the page cache calls it,
// so that the disk has the next files under way at once rather than one
// after the other. Each call goes on after the last file the previous one
// on this thread started, while the directory is the same; a new directory
// starts after `name` (the file being read, the listing's order being the
// same for every reader). want: whether a name is one the search will read.
// Opening a file may wait for the disk itself: stop (when set) ends the
// starting at the next file.
void StartReadingFiles(int dirFd, const std::string& name, size_t files, size_t bytes,
                       bool (*want)(const char* name, const void* context), const void* context,
                       const std::atomic<bool>* stop = nullptr);

// Whether path names a regular file itself (a link is not one).
bool IsRegularFile(const std::string& path);

}  // namespace trawler
