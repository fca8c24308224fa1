#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index/IndexStore.h"
#include "index/KeeperState.h"
#include "platform/FindFile.h"
#include "walker/WalkPlan.h"

namespace trawler {

// A walk's enumeration answered from an index. A folder whose listing the
// index can vouch for is served from the index: a running keeper's word taken
// at the start of the search vouches for it (Vouched), or its device, inode,
// change and modification times are those recorded (one statx of the folder)
// and the listing was made long enough after its last change. Every
// other folder of the walk (new, changed, replaced, unreadable when indexed,
// outside the index) is listed live by the live enumeration in the same walk.
// A served record is what a live listing gives: the name and the type bits,
// the rest of its metadata pending, read from the file system when the walk
// asks for it. So the walk sees the tree as it is, in the order a live walk
// would, and the walk's own filters, order, limits and bounds apply.
//
// Ahead of the walk, worker threads take the walk's folders of the index in
// walk order, a chunk of folders at a time: each folder's check and, for the
// folders that pass it, the walk's entry check on each of their entries (the
// metadata and content reads the search will want). The walking thread takes
// the chunks as it reaches them: one no worker has begun it prepares itself,
// one being prepared it waits for (running the plan's Waiting). Workers keep
// at most kLeadChunks chunks ahead of the last one the walk reached, so a walk
// that stops early has read little more than it used. A chunk's state goes
// only forward (waiting, being prepared, ready); once ready, only the walking
// thread touches its folders. Workers end, and every chunk is dropped, at
// EndWalk.
class TIndexEnumerator final : public IDirEnumerator {
 public:
  // The folders a worker takes at a time hold about this many entries.
  static constexpr uint32_t kChunkEntries = 2048;
  static constexpr size_t kLeadChunks = 32;

  // image: the index of root or of a folder above it. root: the walk's root
  // (ending with "/"). live: lists what the index cannot vouch for, on the
  // walking thread. workers: threads preparing folders ahead of the walk (0: the walking
  // thread prepares each folder as it reaches it).
  TIndexEnumerator(std::shared_ptr<const TIndexImage> image, std::string root, IDirEnumerator& live, unsigned workers);
  ~TIndexEnumerator() override;
  TIndexEnumerator(const TIndexEnumerator&) = delete;
  TIndexEnumerator& operator=(const TIndexEnumerator&) = delete;

  // Whether the walk's handler leaves an entry of a served folder at once,
  // as the walk's entry check left it: such an entry (never a folder, whose
  // subtree the walk needs) is not handed to the walk at all. Called on the
  // workers; set before the walk. Unset: every entry is handed on.
  std::function<bool(const TSearchRec&)> Skip;
  // The folders a keeper vouches for (KeeperVouchedFolders), served without
  // a look of their own; set before the walk. Unset: every folder is looked at.
  std::shared_ptr<const std::vector<uint8_t>> Vouched;

  std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) override;
  std::unique_ptr<IDirScan> OpenSub(const TDirRef& parent, const std::string& name, const std::string& directory,
                                    int32_t attrMask) override;
  void BeginWalk(const TWalkPlan& plan) override;
  void EndWalk() override;

  // The folders the last walk took from the index, and those it listed live.
  uint64_t ServedFolders() const { return FServed; }
  uint64_t LiveFolders() const { return FLiveCount; }

 private:
  class TWalk;
  std::unique_ptr<IDirScan> Serve(uint32_t folder, const TDirRef& parent, const std::string& name,
                                  const std::string& directory, int32_t attrMask);

  std::shared_ptr<const TIndexImage> FImage;
  std::string FRoot;
  IDirEnumerator& FLive;
  unsigned FWorkers;
  // The walk's root folder in the index (kNoFolder: not in it).
  uint32_t FRootFolder = kNoFolder;
  std::unique_ptr<TWalk> FWalk;
  uint64_t FServed = 0;
  uint64_t FLiveCount = 0;
};

// Fills rec as a listing hands an entry on before its metadata is read: the
// name and the listing's bits, the rest pending on directory (none: nothing
// to read it from).
inline void SetListedRecord(TSearchRec& rec, std::string_view name, int32_t attr, const TDirRef& directory) {
  rec.Name.assign(name);
  rec.Attr = attr;
  rec.Size = 0;
  rec.FindData = TWin32FindData{};
  rec.CheckMark = 0;
  rec.SetDirectory(directory, true);
}

// How many threads prepare an index's folders ahead of a walk on n cores.
unsigned DefaultIndexWorkers(unsigned cores);

// Whether the index can vouch for its listing of folder, at path: the folder
// there now is the one listed, unchanged since, and the listing was made long
// enough after its last change for its times to show a later one. One statx.
bool IndexVouchesFor(const TIndexImage& image, const TIndexFolder& folder, const std::string& path);

// The folders of image that a running keeper's word vouches for, each to be
// served without a look of its own: one byte a folder of the image, 1 for a
// folder below the walk's root (ending with "/") whose listing the word says
// is the index's. All 0 (or empty) when the word is not of this very index
// file, or the walk's root lies where the keeper saw something change.
std::vector<uint8_t> KeeperVouchedFolders(const TIndexImage& image, const std::string& root, const TKeeperWord& word);

// The answer to a search that tests names alone, from an index without a
// walk: the entries below root whose names pass a test, in the order a walk
// would report them. The folders are taken a chunk at a time by workers and
// the calling thread; each folder is checked (IndexVouchesFor) and its
// entries' names tested, and a folder the index cannot vouch for is listed
// live. The scan fails (and finds nothing) when root is not in the index, or
// a folder listed live no longer has the subfolders the index has (the order
// of the index's subtrees would no longer be the walk's) or cannot be read:
// the walk must then answer.
class TIndexNameScan {
 public:
  // Whether an entry may be a hit by its name; folder: it is a folder. Called
  // on several threads at once.
  using TNameTest = std::function<bool(std::string_view name, bool folder)>;
  // Whether the walk enters the folder at path (ending with "/") named name
  // (the walk's enter test); several threads at once.
  using TEnterTest = std::function<bool(const std::string& path, const std::string& name)>;

  // The entries of one chunk of folders that passed, copied out of the
  // index so that the thread that hands them on reads them in one sweep: the
  // chunk's folders that have any, in walk order, their paths and the hits'
  // names in one text.
  struct THit {
    uint32_t NameOffset;  // into Text
    uint16_t NameLength;
    uint16_t Attr;  // the type bits a listing gives
  };
  struct TFolder {
    uint32_t PathOffset, PathLength;  // into Text, the path ending with "/"
    uint32_t FirstHit, EndHit;        // its hits: Hits[FirstHit, EndHit)
  };
  struct TChunk {
    std::string Text;
    std::vector<TFolder> Folders;
    std::vector<THit> Hits;
    std::string_view Path(const TFolder& folder) const {
      return std::string_view(Text).substr(folder.PathOffset, folder.PathLength);
    }
    std::string_view Name(const THit& hit) const {
      return std::string_view(Text).substr(hit.NameOffset, hit.NameLength);
    }
  };

  // What the scan tells of its chunks as it goes: Begin, before any worker
  // starts, how many chunks the folders are cut into; Done, on the thread
  // that scanned it, a chunk's hits once they are all in (in no order from
  // one chunk to the next; not for the chunks a failed scan left); InOrder,
  // on the thread that runs the scan, each chunk after Done in walk order,
  // while the later ones are still being scanned, with the hits of every
  // chunk scanned so far (false: no more are wanted, and the scan ends
  // there). A scan that fails may have given
  // InOrder some chunks before it failed.
  struct TChunkSink {
    std::function<void(size_t chunks)> Begin;
    std::function<void(size_t index, const TChunk& chunk)> Done;
    std::function<bool(size_t index, const TChunk& chunk, size_t scannedHits)> InOrder;
  };

  // False when the walk must answer instead. vouched: the folders a keeper
  // vouches for (KeeperVouchedFolders), looked at no further; null: none.
  bool Run(const TIndexImage& image, const std::string& root, const TNameTest& test, const TEnterTest& enter,
           unsigned workers, const std::vector<uint8_t>* vouched = nullptr, const TChunkSink* sink = nullptr);
  // After Run: how many entries passed, and the hits in walk order, chunk by
  // chunk with each chunk's number (f returns false to end the sweep).
  size_t Count() const { return FCount; }
  template <typename F>
  void ForEachChunk(F&& f) const {
    for (size_t c = 0; c < FChunks.size(); ++c) {
      if (!f(c, FChunks[c])) return;
    }
  }

 private:
  std::vector<TChunk> FChunks;
  size_t FCount = 0;
};

}  // namespace trawler
