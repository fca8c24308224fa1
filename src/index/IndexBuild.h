#pragma once

#include <memory>
#include <string>

#include "index/IndexFile.h"
#include "index/IndexStore.h"

namespace trawler {

// Makes the index of root (absolute, ending with "/"): a walk with the
// walker. With previous (an index of the same root), each of its folders is
// looked at instead (one statx), and only those that are not as it recorded
// them (another folder there, changed, gone) are listed again; the rest is
// copied as previous has it, its entries' metadata with it (answers read
// each hit's metadata from the file system). False with a message when the
// root cannot be listed or progress stopped the build.
bool BuildIndex(const std::string& root, const TIndexImage* previous, const TIndexProgress& progress, TIndexData& data,
                std::string& error);

// Makes previous's successor for the keeper's step: the folders named in
// changes listed again (a subfolder they list that previous lacks, or that is
// another folder now, walked whole), the subtrees walked again, the files'
// metadata read again; everything else kept as previous has it, unread.
bool RefreshIndexData(const TIndexImage& previous, const TIndexChanges& changes, TIndexData& data, std::string& error);

// How long before its listing a folder's last change must lie for its times
// to vouch for the listing (a change in the same tick of the file system's
// clock leaves the times as they were). TRAWLER_INDEX_SETTLE_MS sets it (tests).
int64_t IndexSettleNs();

// How many folders the builds of this process have listed (not served from
// a previous index): for tests and benchmarks.
uint64_t IndexListingsRead();

}  // namespace trawler
