#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/FindFile.h"

namespace trawler {

// A step of the walk run for each listed entry on the worker thread that
// listed it, ahead of the walk: it may read the entry's metadata
// (rec.Complete()) and leave rec.CheckMark for the handler. Called from
// several threads at once. A walk may also take an entry that no check saw
// (one listed on the walking thread), so the handler must get the same
// answer without it; the check only moves work off the walking thread.
class IEntryCheck {
 public:
  virtual ~IEntryCheck() = default;
  // directory ends with "/".
  virtual void Check(const std::string& directory, TSearchRec& rec) const = 0;
};

// What one walk tells the enumeration before it starts.
struct TWalkPlan {
  // The excluded-attribute mask of every Open of the walk.
  int32_t AttrMask = kAllAttrMask;
  // Whether the walk enters subdirectories (else nothing below the root is read ahead).
  bool SubFolders = true;
  // Run on the workers for each listed entry; null: none. Must outlive the walk.
  const IEntryCheck* Check = nullptr;
  // Whether the walk will enter the subdirectory at path (ending with "/")
  // named name; unset: every one. Called from several threads at once, so
  // nothing it keeps out is read ahead.
  std::function<bool(const std::string& path, const std::string& name)> Enter;
  // Called on the walking thread every few milliseconds while it waits for a
  // listing (the message pump); false ends the wait because the walk has
  // stopped, and the scan waited on then reports no further entry.
  std::function<bool()> Waiting;
};

}  // namespace trawler
