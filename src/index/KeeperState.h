#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace trawler {

// What a running keeper publishes beside the indexes, so that a search can
// tell which indexes it vouches for. The keeper holds the lock file (one
// keeper per user and index folder) for as long as it runs, and rewrites the
// state file whenever what it vouches for changes.

// What the keeper knows of one indexed folder.
struct TKeeperRoot {
  std::string Root;  // ending with "/"
  // Every folder of the root is watched (none left to scheduled rescans:
  // no watch budget reached, no network or FUSE file system below it).
  bool Whole = false;
  // Since when the root has been watched without a gap.
  int64_t WatchedSinceNs = 0;
  // The first write of the root's index (its Generation) that the keeper made
  // after its watches were in place and that read the tree whole: from it on
  // the index holds every change, or the keeper has seen it and is applying
  // it. 0: none yet (the keeper has just started, or lost changes and is
  // reading the tree again).
  uint64_t CurrentFrom = 0;
};

struct TKeeperState {
  pid_t Pid = 0;
  int64_t StartedUnixNs = 0;
  std::vector<TKeeperRoot> Roots;
};

// <index folder>/keeper.lock and <index folder>/keeper.state.
std::string KeeperLockPath();
std::string KeeperStatePath();

// Replaces the state file atomically; false with errno.
bool WriteKeeperState(const TKeeperState& state);
// Reads the state file; false when there is none or it is not one.
bool ReadKeeperState(TKeeperState& state);
// The state's text and back (the file's contents).
std::string FormatKeeperState(const TKeeperState& state);
bool ParseKeeperState(const std::string& text, TKeeperState& state);

// Whether state vouches for the index of root at generation: the root is
// watched whole without a gap since an index at or before that generation was
// current.
bool StateVouches(const TKeeperState& state, const std::string& root, uint64_t generation);

}  // namespace trawler
