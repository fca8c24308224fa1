#include "walker/DefaultEnumerator.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/ProcessResources.h"
#include "walker/ReadAhead.h"

namespace trawler {

namespace {
std::atomic<unsigned> gReadAheadThreads{0};
std::atomic<bool> gReadAheadForContents{false};
}  // namespace

void SetReadAheadThreads(unsigned threads) { gReadAheadThreads.store(threads); }

void SetReadAheadForContents(bool contents) { gReadAheadForContents.store(contents); }

unsigned DefaultReadAheadWorkers(unsigned cores) {
  // The walking thread takes one core; a cold disk gains little beyond
  // eight. On two cores the one worker shares the listing with the walk,
  // which lists what comes next itself rather than wait for the worker.
  if (cores <= 1) return 0;
  return std::min(cores - 1, 8u);
}

unsigned DiskReadAheadWorkers(unsigned cores) {
  // On a cold disk every core's worth of reads under way still helps.
  if (cores <= 2) return 0;
  return cores - 1 - DefaultReadAheadWorkers(cores);
}

unsigned DefaultContentReadAheadWorkers(unsigned cores) {
  // The workers read and search the files, and the walking thread mostly
  // waits for them: every core gets a worker, two cores included.
  if (cores <= 1) return 0;
  return std::min(cores, 8u);
}

namespace {

// The read-ahead enumeration with its workers started by the first walk: a
// search that walks nothing (an answer from an index, a folder that cannot
// be read) starts no thread. Before that walk every folder is opened by the
// direct enumeration, which lists the same entries.
class TReadAheadOnFirstWalk final : public IDirEnumerator {
 public:
  TReadAheadOnFirstWalk() {
    // The table of descriptors is grown now, while this is the only thread,
    // as the enumeration would grow it: the workers of an answer from an
    // index open folders too, and a table grown while threads share it waits
    // for an RCU grace period at each doubling.
    const TWorkers planned = Planned();
    if (planned.Workers > 0) {
      ReserveDescriptors(TReadAheadDirEnumerator::DescriptorsFor(planned.Workers, planned.DiskWorkers));
    }
  }

  std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) override {
    IDirEnumerator* started = FStarted.load(std::memory_order_acquire);
    return started ? started->Open(directory, attrMask) : DirectDirEnumerator().Open(directory, attrMask);
  }
  std::unique_ptr<IDirScan> OpenSub(const TDirRef& parent, const std::string& name, const std::string& directory,
                                    int32_t attrMask) override {
    IDirEnumerator* started = FStarted.load(std::memory_order_acquire);
    return started ? started->OpenSub(parent, name, directory, attrMask)
                   : DirectDirEnumerator().OpenSub(parent, name, directory, attrMask);
  }
  void BeginWalk(const TWalkPlan& plan) override {
    std::call_once(FStart, [this] { FStarted.store(Start(), std::memory_order_release); });
    FStarted.load(std::memory_order_acquire)->BeginWalk(plan);
  }
  void EndWalk() override {
    if (IDirEnumerator* started = FStarted.load(std::memory_order_acquire)) started->EndWalk();
  }

 private:
  struct TWorkers {
    unsigned Workers = 0, DiskWorkers = 0;
  };
  static TWorkers Planned() {
    const unsigned threads = gReadAheadThreads.load();
    const unsigned cores = UsableCores();
    TWorkers planned;
    planned.Workers = threads != 0                   ? threads - 1
                      : gReadAheadForContents.load() ? DefaultContentReadAheadWorkers(cores)
                                                     : DefaultReadAheadWorkers(cores);
    planned.DiskWorkers = threads == 0 ? DiskReadAheadWorkers(cores) : 0;
    return planned;
  }

  static IDirEnumerator* Start() {
    const TWorkers planned = Planned();
    if (planned.Workers == 0) return &DirectDirEnumerator();
    using TReadAhead = TReadAheadDirEnumerator;
    return new TReadAhead(DirectDirEnumerator(), planned.Workers, TReadAhead::kDefaultMaxAhead,
                          TReadAhead::kDefaultBudgetBytes, TReadAhead::kDefaultChunkEntries, planned.DiskWorkers);
  }

  std::once_flag FStart;
  std::atomic<IDirEnumerator*> FStarted{nullptr};
};

}  // namespace

IDirEnumerator& DefaultDirEnumerator() {
  // Never destroyed: a walk may still run on another thread while the process exits.
  static IDirEnumerator* enumerator = new TReadAheadOnFirstWalk;
  return *enumerator;
}

}  // namespace trawler
