#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace trawler {

// 100-ns intervals since 1601-01-01 UTC; 0 is the unknown time.
struct FILETIME {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;

  constexpr uint64_t Value() const { return (uint64_t{dwHighDateTime} << 32) | dwLowDateTime; }
  static constexpr FILETIME FromValue(uint64_t v) {
    return FILETIME{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
  }
};

struct TWin32FindData {
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
};

// Attribute word bits.
enum : int32_t {
  faReadOnly = 1,
  faHidden = 2,
  faSysFile = 4,
  faVolumeID = 8,
  faDirectory = 16,
  faArchive = 32,
  faNormal = 128,
  faReparsePoint = 1024,
};

class IDirScan;

// One enumerated entry. Name and the directory, hidden, system and link bits
// of Attr are always set when the scan delivers the record; Size, the three
// times and the rest of Attr may be read from the file system only when first
// needed: call Complete() before reading them. Complete() is valid while the
// entry's enumeration is open (during the entry event).
struct TSearchRec {
  std::string Name;
  int32_t Attr = 0;
  int64_t Size = 0;
  TWin32FindData FindData;

  void Complete();
  bool IsComplete() const { return FSource == nullptr; }

  // For enumerations: marks the record as still lacking its metadata.
  void SetPending(IDirScan* source) { FSource = source; }

 private:
  IDirScan* FSource = nullptr;
};

// An open enumeration of one directory (find first / find next / find close:
// Next() delivers the first entry and then the following ones; destroying the
// scan closes it).
class IDirScan {
 public:
  virtual ~IDirScan() = default;
  // Fills rec with the next entry; false at the end or on any failure.
  virtual bool Next(TSearchRec& rec) = 0;
  // Reads the metadata of rec, an entry this scan delivered.
  virtual void Complete(TSearchRec& rec) = 0;
};

class IDirEnumerator {
 public:
  virtual ~IDirEnumerator() = default;
  // Opens the enumeration of directory (ending with "/") for every name,
  // skipping entries that carry any of the bits hidden, system, volume label
  // or directory that attrMask lacks. nullptr when it cannot be opened.
  virtual std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) = 0;
  // Forgets whatever an enumeration that reads ahead has read: a walk calls it
  // when it starts and when it ends, so it never sees listings older than itself.
  virtual void DropReadAhead() {}
};

// The enumeration over open(O_DIRECTORY) + getdents64 + statx, on the calling
// thread only.
IDirEnumerator& DirectDirEnumerator();
// The same, with the subdirectories a depth-first walk will open next read
// ahead on worker threads (the direct one on a single-core machine). Every
// record it delivers is already complete.
IDirEnumerator& DefaultDirEnumerator();

}  // namespace trawler
