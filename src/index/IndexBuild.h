#pragma once

#include <memory>
#include <string>

#include "index/IndexFile.h"
#include "index/IndexStore.h"

namespace trawler {

// Walks root (absolute, ending with "/") with the walker and makes its index.
// With previous (an index of the same root), a folder whose device, inode,
// ctime and mtime are those previous recorded keeps its listing without being
// listed again; its entries' metadata is read again all the same. False with
// a message when the root cannot be listed or progress stopped the walk.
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
