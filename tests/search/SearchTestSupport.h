#pragma once

// Shared by the search's tests: walked entries made up in memory, and the
// query that lets every one of them through.

#include <string>

#include "platform/FindFile.h"
#include "search/SearchQuery.h"

namespace trawler::test {

// An entry of the given name, attributes and size, all three times `time`.
inline TSearchRec Rec(const std::string& name, int32_t attr = faArchive, int64_t size = 0, FILETIME time = FILETIME{}) {
  TSearchRec rec;
  rec.Name = name;
  rec.Attr = attr;
  rec.Size = size;
  rec.FindData.ftLastWriteTime = rec.FindData.ftCreationTime = rec.FindData.ftLastAccessTime = time;
  return rec;
}

// Every test off, folders listed.
inline TSearchQuery AllHits() {
  TSearchQuery q;
  q.Directories = true;
  return q;
}

}  // namespace trawler::test
