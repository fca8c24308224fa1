#pragma once

#include "platform/FindFile.h"

namespace trawler {

// The same, with the directories a depth-first walk will open next listed
// ahead on worker threads (the direct one when there is a single worker).
// The workers start with the first walk (BeginWalk); until then every
// folder is opened directly.
IDirEnumerator& DefaultDirEnumerator();
// The threads a walk through the default enumeration uses, its own included
// (so 1 lists on the walking thread alone): set before the enumeration's
// first walk (trawler-find --threads); 0 follows the machine's cores.
void SetReadAheadThreads(unsigned threads);
// Whether the walks through the default enumeration read the files they list
// for their contents (trawler-find --contains): set before its first walk.
void SetReadAheadForContents(bool contents);
// The workers listing ahead for n cores when no thread count is set, and
// how many more join them while a walk waits for the disk.
unsigned DefaultReadAheadWorkers(unsigned cores);
unsigned DiskReadAheadWorkers(unsigned cores);
// The same for a walk that reads the files it lists for their contents.
unsigned DefaultContentReadAheadWorkers(unsigned cores);

}  // namespace trawler
