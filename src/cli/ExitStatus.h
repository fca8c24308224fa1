#pragma once

#include <span>

namespace trawler {

// How a run of trawler-find ended, as its exit status. grep's rule: an error
// is told whether anything was found or not.
enum class TExitStatus : int {
  Found = 0,         // at least one entry was listed
  NothingFound = 1,  // the walk went through and nothing passed the filters
  Error = 2,         // a bad command line, a folder or entry that could not be read, a failed write
};

constexpr int ExitCode(TExitStatus status) { return static_cast<int>(status); }

// Each status with what it means, for the manual pages.
struct TExitStatusText {
  TExitStatus Status;
  const char* Text;
  const char* TextJa;
};
std::span<const TExitStatusText> ExitStatusTexts();

}  // namespace trawler
