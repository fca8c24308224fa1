#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
  // Which file the entry was: device and inode number, 0 and 0 when not read.
  uint64_t Device = 0;
  uint64_t Inode = 0;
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

// The attribute mask of all six bits (63), with which no entry is left out:
// the walk's default and the search's.
inline constexpr int32_t kAllAttrMask = faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive;

// The classes an enumeration leaves out unless its attribute mask asks for
// them: an entry with any of these bits outside the mask is not reported.
inline constexpr int32_t kExcludableAttr = faHidden | faSysFile | faVolumeID | faDirectory;
inline bool ExcludedByAttrMask(int32_t attr, int32_t attrMask) { return (attr & kExcludableAttr & ~attrMask) != 0; }

// A name beginning with "." is hidden; the search never lists it, and the
// walk never enters a folder so named.
inline bool IsDotName(std::string_view name) { return !name.empty() && name[0] == '.'; }

struct TSearchRec;

// An open directory: the descriptor its subdirectories are opened from, and
// what reads the metadata of its entries. Shared by the scan that lists it and
// by every record listed from it, so the descriptor stays open exactly as long
// as something may still need it. Safe to use from several threads at once.
class IDirectory {
 public:
  virtual ~IDirectory() = default;
  // The descriptor of the directory, for opens relative to it; -1 when there is none.
  virtual int Fd() const { return -1; }
  // Reads the metadata of rec, an entry of this directory, into rec: 0, or the
  // errno of the failed read (ENOENT: the entry is gone).
  virtual int ReadMetadata(TSearchRec& rec) const = 0;
};
using TDirRef = std::shared_ptr<const IDirectory>;

// One enumerated entry. Name and the directory, hidden, system and link bits
// of Attr are always set when the scan delivers the record. A record may be
// handed on pending, still lacking Size, the three times and the rest of Attr:
// call Complete() before reading them. A pending record holds its directory
// open, so it can be completed (and copied) at any time, also after the scan
// that delivered it has closed.
struct TSearchRec {
  std::string Name;
  int32_t Attr = 0;
  int64_t Size = 0;
  TWin32FindData FindData;
  // Left by the walk's entry check on the worker that listed the entry (see
  // IEntryCheck); 0 when no check ran.
  uint32_t CheckMark = 0;

  // Reads the metadata if it is still pending: 0 when the record has it, else
  // the errno of the failed read (kept: the record then stays without it).
  int Complete() {
    if (FPending) CompleteNow();
    return FError;
  }
  bool IsComplete() const { return !FPending; }
  // The errno of a failed metadata read, 0 when none failed.
  int CompleteError() const { return FError; }
  // The directory the record was listed in; null for records made by hand.
  const TDirRef& Directory() const { return FDirectory; }

  // For enumerations: the record's directory and whether its metadata is
  // still to be read from it.
  void SetDirectory(const TDirRef& directory, bool pending) {
    if (FDirectory.get() != directory.get()) FDirectory = directory;
    FPending = pending && directory != nullptr;
    FError = 0;
  }
  // For enumerations: the metadata read failed with error.
  void SetCompleteError(int error) {
    FPending = false;
    FError = error;
  }

 private:
  void CompleteNow();

  TDirRef FDirectory;
  bool FPending = false;
  int FError = 0;
};

// An open enumeration of one directory (find first / find next / find close:
// Next() delivers the first entry and then the following ones; destroying the
// scan closes it).
class IDirScan {
 public:
  virtual ~IDirScan() = default;
  // Fills rec with the next entry; false at the end or on any failure.
  virtual bool Next(TSearchRec& rec) = 0;
  // After Next() returned false: the errno of the failed read, 0 at the end
  // of the entries (or when the walk stopped while waiting for them).
  virtual int Error() const { return 0; }
  // The open directory, for opening its subdirectories; null when it has none.
  virtual TDirRef Handle() const { return nullptr; }
};

// What one walk tells the enumeration before it starts (walker/WalkPlan.h).
struct TWalkPlan;

class IDirEnumerator {
 public:
  virtual ~IDirEnumerator() = default;
  // Opens the enumeration of directory (ending with "/") for every name,
  // skipping entries that carry any of the bits hidden, system, volume label
  // or directory that attrMask lacks. nullptr with errno set when it cannot
  // be opened.
  virtual std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) = 0;
  // The same for directory, the subdirectory name of the directory parent
  // (the handle of its parent's scan; may be null): opened relative to the
  // parent without following a link, so the length of directory is no limit.
  virtual std::unique_ptr<IDirScan> OpenSub(const TDirRef& parent, const std::string& name,
                                            const std::string& directory, int32_t attrMask) {
    (void)parent;
    (void)name;
    return Open(directory, attrMask);
  }
  // A walk calls BeginWalk when it starts and EndWalk when it ends, however it
  // ends; an enumeration that reads ahead forgets everything else then, so no
  // walk sees listings older than itself.
  virtual void BeginWalk(const TWalkPlan& plan) { (void)plan; }
  virtual void EndWalk() {}
};

// The enumeration over openat(O_DIRECTORY) + getdents64 + statx, on the
// calling thread only.
IDirEnumerator& DirectDirEnumerator();
// The cores this process may run on (taskset and cgroup cpusets narrow it,
// which the machine's count does not tell).
unsigned UsableCores();

}  // namespace trawler
