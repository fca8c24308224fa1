#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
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

// What a running keeper answers, at the moment it is asked, of one indexed
// folder: whether it vouches for the folder's index file now, which file that
// is, and the folders whose listings may differ from that file's (what it has
// seen change and not yet written). The keeper reads every change event the
// kernel has queued before it answers, and every change a program made before
// the question was asked was queued then (inside the call that made it), so
// the answer holds for every change made before the question.
struct TKeeperWord {
  std::string Root;  // ending with "/"
  // Watched whole without a gap, read whole since, nothing lost, and the
  // pending folders within the bound: the rest of the word holds.
  bool Vouches = false;
  // The index file the pending changes are relative to (its Generation and
  // WrittenUnixNs): a search trusts the word only for that very file.
  uint64_t Generation = 0;
  int64_t WrittenUnixNs = 0;
  // Folders (ending with "/") whose listing may have changed since that file,
  // and folders made or moved in since, whose whole subtrees may differ.
  std::vector<std::string> Folders;
  std::vector<std::string> Subtrees;
};

struct TKeeperAnswer {
  // The keeper's mount namespace: paths mean the same only within one.
  uint64_t MountNamespace = 0;
  std::vector<TKeeperWord> Roots;
};

// <index folder>/keeper.sock: the keeper listens there; a connection is the
// question, the answer comes back and the keeper closes its end.
std::string KeeperSocketPath();
// The answer's text and back; parsing fails on anything cut short.
std::string FormatKeeperAnswer(const TKeeperAnswer& answer);
bool ParseKeeperAnswer(const std::string& text, TKeeperAnswer& answer);

// A question to the running keeper, asked when the object is made (so that
// the keeper works on it while the asker does something else), its answer
// taken with Word. No keeper, a keeper of another user, a stopped one, or one
// that does not answer by the deadline (busy, or starved of the CPU): no word.
class TKeeperQuestion {
 public:
  TKeeperQuestion();
  ~TKeeperQuestion();
  TKeeperQuestion(const TKeeperQuestion&) = delete;
  TKeeperQuestion& operator=(const TKeeperQuestion&) = delete;

  // How long a question may wait for its answer, from when it was asked.
  static constexpr std::chrono::milliseconds kPatience{20};

  // The keeper's word on root, waiting for the answer until kPatience after
  // the question; none when there is no answer in time, it is of another
  // mount namespace, or the keeper does not vouch for root.
  std::optional<TKeeperWord> Word(const std::string& root);

 private:
  pid_t FKeeper = 0;  // the keeper listening (0: not known)
  int FFd = -1;
  std::chrono::steady_clock::time_point FAsked;
  bool FAnswered = false;
  TKeeperAnswer FAnswer;
};

}  // namespace trawler
