#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "index/IndexStore.h"

namespace trawler {

// The tables of an index being made, before they are written or shared.
struct TIndexData {
  std::string Root;  // ending with "/"
  std::vector<TIndexEntry> Entries;
  std::vector<TIndexFolder> Folders;
  std::string Names;
  std::vector<uint64_t> Devices;
  int64_t BuiltUnixNs = 0;
  int64_t WrittenUnixNs = 0;
  uint64_t Generation = 0;
};

// An image whose views point into data, which it keeps.
std::shared_ptr<const TIndexImage> ImageOfData(TIndexData&& data);

// The format's version: a file of another one is never read.
inline constexpr uint32_t kIndexFormatVersion = 1;

// A fast checksum of bytes fed in pieces of any size (64 bits, four lanes of
// multiply-rotate rounds over 8-byte words).
class TIndexChecksum {
 public:
  TIndexChecksum();
  void Add(const void* data, size_t size);
  uint64_t Value() const;

 private:
  void Round(const unsigned char* block);

  uint64_t FLanes[4];
  unsigned char FStash[32];
  size_t FStashed = 0;
  uint64_t FTotal = 0;
};

// This machine's identity (/etc/machine-id): an index made on another machine
// is not used. TRAWLER_INDEX_MACHINE_ID replaces it (tests).
std::string IndexMachineId();

// Writes image to path: a temporary file beside it, written, flushed to the
// disk and renamed over path, so a reader sees the old index or the new one
// whole. The caller holds path's lock. False with a message when any step
// fails (path then still holds the previous index); errorNumber gets the errno.
//
// Faults for tests, by TRAWLER_INDEX_FAULT: "write:ERRNO" or "fsync:ERRNO"
// (ENOSPC, EDQUOT, EIO: that step fails so), "exit:N" (the process ends at
// once at step N: 1 the temporary file made, 2 half of it written, 3 all
// written, 4 flushed, 5 renamed, before the folder is flushed).
bool WriteIndexFile(const std::string& path, const TIndexImage& image, std::string& error, int* errorNumber = nullptr);

// Reads the index file at path by mapping it. Null with problem empty when
// there is no file; null with problem set when it is unusable: not an index,
// truncated, damaged (checksum), of another format version, made on another
// machine, or of another root than root (when root is not empty); kind, when
// given, gets the kind of problem (None when there is none or no file).
//
// The whole file's checksum is computed once per file identity (device,
// inode, size, change and modification times): a file that held it is
// remembered in a stamp beside it (VerifiedStampPath), and a later read of
// the same identity checks the header and the bounds only. Anything that
// writes to the file, truncates or replaces it changes its identity, so it is
// read whole again; damage that changes no file time (the medium's own, or
// writes to the device beneath the file system) is not seen after the first
// read.
std::shared_ptr<const TIndexImage> ReadIndexFile(const std::string& path, const std::string& root, std::string& problem,
                                                 TIndexProblem* kind = nullptr);

// Where the stamp of an index file that was checked whole lives.
std::string VerifiedStampPath(const std::string& indexPath);

// What a file's header says, without checking the rest (for listings of
// files that may be unusable).
struct TIndexFileSummary {
  std::string Root;
  uint64_t Entries = 0;
  int64_t WrittenUnixNs = 0;
  uint64_t Generation = 0;
};
bool ReadIndexFileSummary(const std::string& path, TIndexFileSummary& summary);

// An exclusive lock on a lock file (flock), held while the object lives.
class TIndexLock {
 public:
  // Waits for the lock; error set and Held() false when the lock file cannot be made.
  TIndexLock(const std::string& lockPath, std::string& error);
  ~TIndexLock();
  TIndexLock(const TIndexLock&) = delete;
  TIndexLock& operator=(const TIndexLock&) = delete;
  bool Held() const { return FFd >= 0; }

 private:
  int FFd = -1;
};

}  // namespace trawler
