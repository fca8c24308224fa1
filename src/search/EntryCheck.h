#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/FindFile.h"
#include "walker/WalkPlan.h"
#include "search/ContentTest.h"
#include "search/MatchFilter.h"

namespace trawler {

// What a search does when a file it reads for its content is not in the
// page cache: the next files of its folder that the search will read are
// started at once, so that a cold disk has many reads under way rather than
// the reader's one.
class TStartFolderWhenCold final : public IColdFile {
 public:
  // rec: the file being read, listed with its folder's handle.
  TStartFolderWhenCold(const TMatchFilter& filter, const TContentTest& content, const TSearchRec& rec)
      : FFilter(filter), FContent(content), FRec(rec) {}
  void NotCached() const override;

 private:
  const TMatchFilter& FFilter;
  const TContentTest& FContent;
  const TSearchRec& FRec;
};

// The walk's entry check for a search, run on the workers that list ahead of
// the walk: reads the metadata the filter will want, and for a file that
// passes every other test, reads the file for the content test and leaves
// the answer in the record's CheckMark, so that file reading overlaps the
// walk. The handler asks the content test itself for an entry without a mark.
class TSearchEntryCheck final : public IEntryCheck {
 public:
  // What CheckMark holds: the content test's verdict (an unreadable file keeps
  // its errno above the low byte), or kRejected for an entry the match filter
  // turns down, which the handler then leaves at once.
  enum : uint32_t { kUnchecked = 0, kMatch = 1, kNoMatch = 2, kUnreadable = 3, kRejected = 4 };

  TSearchEntryCheck(const TMatchFilter& filter, const TContentTest& content) : FFilter(filter), FContent(content) {}
  // Whether the walk's handler leaves an entry at once after this check: one
  // it turned down, or a dot name, with no failed read of its to tell.
  static bool LeftAtOnce(const TSearchRec& rec) {
    const int error = rec.CompleteError();
    return (rec.CheckMark == kRejected || IsDotName(rec.Name)) && (error == 0 || error == ENOENT);
  }
  void Check(const std::string& directory, TSearchRec& SearchRec) const override;

 private:
  const TMatchFilter& FFilter;
  const TContentTest& FContent;
};

}  // namespace trawler
