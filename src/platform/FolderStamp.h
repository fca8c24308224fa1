#pragma once

#include <cstdint>
#include <string>

namespace trawler {

// What shows that a folder's listing is the one seen before: which folder it
// is and its change and modification times. Any create, delete or rename in
// it moves both times; the change time cannot be set back by anyone.
struct TFolderStamp {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t ChangeNs = 0;  // since the Unix epoch
  int64_t ModifyNs = 0;
  bool operator==(const TFolderStamp&) const = default;
};

// Reads the stamp of the folder at path (a link is not followed): 0, or the
// errno of the failed read (ENOTDIR: there is something else there now).
int ReadFolderStamp(const std::string& path, TFolderStamp& stamp);

// The current time in nanoseconds since the Unix epoch, on the clock the file
// system stamps times with.
int64_t WallClockNs();

}  // namespace trawler
