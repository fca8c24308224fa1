#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trawler {

inline constexpr uint32_t kNoEntry = 0xffffffffu;
inline constexpr uint32_t kNoFolder = 0xffffffffu;
// The ChangeNs and ModifyNs of a folder whose times cannot vouch for its
// listing (it changed while it was listed, or too shortly before for its times
// to tell a later change): it never counts as current.
inline constexpr int64_t kUnvouchedTime = INT64_MIN;

// One entry of an index, laid out as it is on disk (little-endian, 56 bytes):
// an image read from a file points into the mapped file.
struct TIndexEntry {
  uint64_t Size = 0;
  uint64_t WriteTime = 0, AccessTime = 0, CreationTime = 0;  // FILETIME values (0: unknown)
  uint64_t Inode = 0;
  uint32_t NameOffset = 0;  // into TIndexImage::Names (bytes, not terminated)
  uint32_t Folder = 0;      // index in Folders of the folder that lists it
  uint16_t NameLength = 0;
  uint16_t Attr = 0;         // the walk's attribute bits (faDirectory...)
  uint16_t DeviceIndex = 0;  // into TIndexImage::Devices
  // The bits the listing gave before the metadata was read (directory, link,
  // system by type, hidden by name): what a record served from the index
  // carries while its metadata is still to be read.
  uint16_t ListedAttr = 0;
};
static_assert(sizeof(TIndexEntry) == 56);

// One listed folder of an index (56 bytes, as on disk).
struct TIndexFolder {
  uint32_t Entry = kNoEntry;  // its own entry in Entries; kNoEntry for the root
  uint32_t FirstEntry = 0;    // its listing: Entries[FirstEntry, FirstEntry + EntryCount)
  uint32_t EntryCount = 0;
  // One past the last folder of its subtree: its subfolders are the folders
  // from this one + 1 up to there, each followed by its own subtree.
  uint32_t SubtreeEnd = 0;
  int32_t Error = 0;  // errno of a failed listing (0: listed whole)
  uint32_t Reserved = 0;
  uint64_t Device = 0, Inode = 0;      // the folder itself,
  int64_t ChangeNs = 0, ModifyNs = 0;  // and its ctime and mtime when listed: what shows the listing is current
};
static_assert(sizeof(TIndexFolder) == 56);

// An index of one folder: every entry below it as a walk lists it (the walk's
// own exclusions: dot names, pseudo file systems), folders in the order a
// depth-first walk visits them, each folder's entries together in the order
// the file system listed them. Read-only once made; shared by threads. The
// tables are views: into the mapped file for an image that was read, into
// Storage for one made in memory.
struct TIndexImage {
  std::string Root;  // absolute, ending with "/"
  std::span<const TIndexEntry> Entries;
  std::span<const TIndexFolder> Folders;  // Folders[0] is the root
  std::string_view Names;
  std::span<const uint64_t> Devices;
  int64_t BuiltUnixNs = 0;    // when the walk that made it started
  int64_t WrittenUnixNs = 0;  // when its file was written
  // Counts the writes of this root's index file (1 for the first build).
  uint64_t Generation = 0;
  // What the views point into (a mapping or vectors); not for readers.
  std::shared_ptr<const void> Storage;

  // The name of entry j.
  std::string_view EntryName(uint32_t entry) const {
    const TIndexEntry& e = Entries[entry];
    return Names.substr(e.NameOffset, e.NameLength);
  }
  // The path of folder i, ending with "/" (Root for folder 0).
  std::string FolderPath(uint32_t folder) const;
  // The subfolder of folder named name; kNoFolder when the index has none (not
  // a folder, not entered, or not there).
  uint32_t SubFolder(uint32_t folder, std::string_view name) const;
  // The folder at path (absolute, with or without the final "/"), Root or
  // below it; kNoFolder when the index has none there.
  uint32_t FindFolder(std::string_view path) const;
};

// Where the indexes live: $XDG_CACHE_HOME/trawler/index/ (~/.cache/trawler/index/),
// one file per indexed folder, versioned and checksummed, replaced
// atomically. Ends with "/"; made (mode 0700) by the first write, never by a
// reader.
std::string IndexDirectory();
// Makes the index folder (and the cache folder above it) when missing: what
// every writer does first, readers never.
void MakeIndexDirectory();
// The index file of root (an absolute folder, with or without the final "/").
std::string IndexFilePath(const std::string& root);

// Why an index is not usable now, for a window that says it in its own words.
enum class TIndexProblem {
  None,
  FolderGone,      // the folder deleted, renamed or unmounted
  Corrupt,         // the file damaged or cut short
  ForeignVersion,  // written by another version of the program
  OtherMachine,    // made on another machine (moved or copied here)
  Unreadable,      // the file cannot be read
  Missing,         // the folder is listed, but its file is not there
};
struct TIndexedFolder {
  std::string Root;  // ending with "/"
  uint64_t Entries = 0;
  uint64_t BytesOnDisk = 0;
  int64_t UpdatedUnixNs = 0;  // when its index was last written (0: never)
  // Empty, or why the index is not usable now (the folder deleted, renamed or
  // unmounted; a corrupt, foreign-version or other-machine file).
  std::string Problem;
  TIndexProblem ProblemKind = TIndexProblem::None;  // the kind of Problem
};
// Every indexed folder, in the order of their roots.
std::vector<TIndexedFolder> ListIndexedFolders();

// What a build reports while it runs (on the calling thread).
struct TIndexProgress {
  // Called every few thousand entries and when a folder begins: the entries
  // so far and the folder being listed; false stops the build (UpdateIndex
  // then fails and the previous index stays). Unset: nothing is reported.
  std::function<bool(uint64_t entries, const std::string& folder)> OnProgress;
};

// What the keeper saw change below an indexed root (absolute paths). A folder
// named here also has its own entry's metadata read again.
struct TIndexChanges {
  // Folders whose listing changed (ending with "/"): each is listed again; a
  // subfolder it lists that is new, replaced or changed (other times than the
  // index has) is walked whole.
  std::vector<std::string> Folders;
  // Folders to walk again whole (an overflowed queue, a scheduled rescan).
  std::vector<std::string> Subtrees;
  // Files whose metadata changed: read again.
  std::vector<std::string> Files;
};

// Builds or refreshes the index of root (an absolute folder), adding it to
// the indexed folders. A folder whose device, inode, ctime and mtime are those
// recorded keeps its listing without being read again. False with a message
// (the previous index is kept: a full disk, a stop, the root gone);
// errorNumber, when given, gets the errno of a failure that has one (ENOENT
// for the root gone, ENOSPC for a full disk), else 0.
bool UpdateIndex(const std::string& root, const TIndexProgress& progress, std::string& error,
                 int* errorNumber = nullptr);
// Refreshes only the given parts of root's index and replaces its file: the
// keeper's step. False with a message when there is no usable index of root
// (UpdateIndex builds it) or the file cannot be written.
bool RefreshIndex(const std::string& root, const TIndexChanges& changes, std::string& error);
// Removes root's index from the indexed folders, and its file.
bool RemoveIndex(const std::string& root, std::string& error);

// The usable index of exactly root; null when none (problem says why, empty
// when root is not indexed).
std::shared_ptr<const TIndexImage> LoadIndex(const std::string& root, std::string* problem);
// The usable index whose root is folder or the nearest indexed folder above
// it; null when none (a corrupt, foreign-version or other-machine file is
// never returned: problem says why).
std::shared_ptr<const TIndexImage> LoadCoveringIndex(const std::string& folder, std::string* problem);

// Whether a keeper is running now for this user and has watched the image's
// root without a gap since the image was written, by the state it publishes
// (so the index needs no refresh by anyone else). Its state file may lag
// behind the changes it has seen: a search asks the keeper itself
// (TKeeperQuestion) before it skips a look at a folder.
bool KeeperVouches(const TIndexImage& image);

}  // namespace trawler
