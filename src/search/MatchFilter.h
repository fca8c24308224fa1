#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FindFile.h"
#include "results/ResultRow.h"
#include "search/MaskPattern.h"
#include "search/SearchSettings.h"

namespace trawler {

// What an accepted entry brings to its row.
struct TMatchHit {
  bool IsDirectory = false;
  int64_t Size = 0;              // 0 for a directory
  uint8_t Letters = 0;           // letterS | letterH | letterR | letterA; none for a directory
  TStamp Modified = kUnknownStamp;
  TStamp Created = kUnknownStamp;
  TStamp Accessed = kUnknownStamp;
};

// The match filter of one run: the settings, the mask list, the code page and
// the clock, fixed when the run starts. Keeps nothing from one entry to the
// next.
class TMatchFilter {
 public:
  TMatchFilter(const TSearchSettings& settings, std::vector<std::string> maskList, const CodePage& codePage,
               const IClock& clock);

  // Runs the tests on one entry; true when it is a hit, with the row's values
  // in `hit`. Calls SearchRec.Complete() only when a test that needs the size,
  // the read-only bit or the times is reached. Throws EMaskError when the entry
  // is the first to reach a malformed mask.
  bool Matches(TSearchRec& SearchRec, TMatchHit& hit) const;

  const TSearchSettings& Settings() const { return FSettings; }
  const std::vector<std::string>& MaskList() const { return FMaskList; }
  // True when every mask is well-formed, so the mask and no-extension tests
  // may run before the tests that need the entry's metadata.
  bool MasksFirst() const { return FMasksFirst; }
  // True when the name holds a "." anywhere (never a byte inside a multi-byte
  // character).
  bool HasExtension(const std::string& name) const;

 private:
  bool MatchesMasks(const std::string& name) const;
  // Size and attribute tests of a file; fills hit.Size and hit.Letters.
  bool MatchesFile(TSearchRec& SearchRec, TMatchHit& hit) const;
  bool MatchesDate(TStamp stamp) const;

  TSearchSettings FSettings;
  std::vector<std::string> FMaskList;
  std::vector<TMaskPattern> FPatterns;
  CodePage FCodePage;
  const IClock& FClock;
  bool FMasksFirst = false;
  bool FMatchesAll = false;
  // The attribute test can reject something (not all five classes accepted).
  bool FAttrCanReject = false;
};

}  // namespace trawler
