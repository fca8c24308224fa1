#include "index/IndexAnswer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "index/IndexStore.h"
#include "index/KeeperState.h"
#include "search/EntryCheck.h"
#include "search/MatchFilter.h"
#include "search/SearchSession.h"
#include "walker/Trawler.h"

namespace trawler {

TIndexAnswer::TIndexAnswer(IDirEnumerator& live) : FLive(live) {}

TIndexAnswer::~TIndexAnswer() = default;

bool TIndexAnswer::Choose(const std::string& folder, TIndexUse use, unsigned threads, std::string& problem) {
  FIndexed.reset();
  FImage.reset();
  problem.clear();
  if (use == TIndexUse::Never) return true;
  // Asked first, so that a running keeper answers while the index is read.
  TKeeperQuestion question;
  std::shared_ptr<const TIndexImage> image = LoadCoveringIndex(folder, &problem);
  if (!image) {
    if (use != TIndexUse::Only) return true;
    if (problem.empty()) problem = "no index covers this folder";
    return false;
  }
  const std::optional<TKeeperWord> word = question.Word(image->Root);
  Use(std::move(image), folder, threads, word ? &*word : nullptr);
  return true;
}

void TIndexAnswer::Use(std::shared_ptr<const TIndexImage> image, const std::string& folder, unsigned threads,
                       const TKeeperWord* word) {
  FIndexed.reset();
  FImage.reset();
  FVouched.reset();
  // A folder made since the index was written: every folder of the walk is
  // new to the index, and the live enumeration lists them best.
  if (!image || image->FindFolder(folder) == kNoFolder) return;
  FWorkers = threads != 0 ? threads - 1 : DefaultIndexWorkers(UsableCores());
  // A scan that reads each candidate's metadata spends its time in short
  // system calls relative to each folder, which keep scaling past the
  // names' few workers: as many as the live walk's read-ahead has.
  FMetadataWorkers = threads != 0 ? threads - 1 : std::max(FWorkers, UsableCores() - 1);
  FImage = image;
  FFolder = folder;
  if (word) {
    auto vouched = std::make_shared<std::vector<uint8_t>>(KeeperVouchedFolders(*image, folder, *word));
    if (!vouched->empty()) FVouched = std::move(vouched);
  }
  // A walk that reads every entry's metadata reads it from the file system
  // either way; with at most one worker beside the walking thread, looking at
  // each folder costs the index more than the listings it saves (on two cores
  // the live walk, which lists ahead beside its own worker, is faster), so
  // such a walk goes live and only the scan of names uses the index.
  if (FWorkers <= 1) return;
  FIndexed = std::make_unique<TIndexEnumerator>(std::move(image), folder, DirectDirEnumerator(), FWorkers);
  FIndexed->Skip = [](const TSearchRec& rec) { return TSearchEntryCheck::LeftAtOnce(rec); };
  FIndexed->Vouched = FVouched;
}

void TIndexAnswer::Execute(TTrawler& walker, TSearchSession& session) {
  FScannedNames = false;
  const TMatchFilter& filter = *session.Filter();
  const TSearchQuery& query = filter.Query();
  // What only a name can decide: nothing the handler does reads an entry's
  // metadata or its content, and no mask can fail where it is tried.
  const bool scannable = FImage && filter.MasksFirst() && query.Contains.empty() && walker.FileAttr() == kAllAttrMask &&
                         walker.SubFolders() && walker.Root() == FFolder && walker.OnFileFound;
  const bool namesAlone = scannable && !filter.RowMetadata() && !query.Size && query.Attributes.All() && !query.Date;
  // A search that reads its hits' metadata is answered by the scan too where
  // the rows can be made on the workers (in bulk, with a worker beside this
  // thread): each entry whose name may pass has its
  // metadata read there, from its folder, and the whole filter applied, as
  // the walk's entry check would. A read that fails other than by the entry
  // being gone, or a folder that cannot be opened, leaves the search to the
  // walk, which reports it.
  const bool withMetadata = !namesAlone && scannable && RowsInBulk && FWorkers > 1;
  if (!namesAlone && !withMetadata) {
    walker.Execute();
    return;
  }
  TIndexNameScan scan;
  const bool folders = query.Directories;
  // In bulk, the workers make each chunk's rows as they finish scanning it:
  // the chunk's rows, and where the rows of each of its folders end.
  struct TChunkRows {
    std::vector<TResultRow> Rows;
    std::vector<size_t> Ends;
  };
  std::vector<TChunkRows> made;
  std::atomic<bool> bulk{RowsInBulk};
  TIndexNameScan::TChunkSink sink;
  sink.Begin = [&](size_t chunks) { made.resize(chunks); };
  sink.Done = [&](size_t index, const TIndexNameScan::TChunk& chunk) {
    if (!bulk.load(std::memory_order_relaxed)) return;
    TChunkRows& out = made[index];
    out.Rows.reserve(chunk.Hits.size());
    out.Ends.reserve(chunk.Folders.size());
    TSearchRec rec;
    try {
      for (const TIndexNameScan::TFolder& folder : chunk.Folders) {
        TDirRef handle;
        if (withMetadata && folder.FirstHit < folder.EndHit) {
          const std::unique_ptr<IDirScan> opened =
              DirectDirEnumerator().Open(std::string(chunk.Path(folder)), kAllAttrMask);
          if (opened) handle = opened->Handle();
          if (!handle) {
            bulk = false;
            return;
          }
        }
        for (uint32_t h = folder.FirstHit; h < folder.EndHit; ++h) {
          const TIndexNameScan::THit& hit = chunk.Hits[h];
          SetListedRecord(rec, chunk.Name(hit), hit.Attr, handle);
          if (withMetadata) {
            if (const int error = rec.Complete(); error == ENOENT) {
              continue;  // gone since: not there
            } else if (error != 0) {
              bulk = false;
              return;
            }
          }
          if (!session.NameRow(rec, out.Rows.emplace_back())) out.Rows.pop_back();
        }
        out.Ends.push_back(out.Rows.size());
      }
    } catch (...) {
      // A mask that fails where it is tried: the entry handler meets it in walk order.
      bulk = false;
    }
  };
  // In bulk, the calling thread hands each chunk's rows to the session as
  // soon as the chunks before it are in, while the workers scan on.
  const std::optional<int64_t>& limit = query.MaxCount;
  const size_t most = limit && *limit > 0 ? static_cast<size_t>(*limit) : SIZE_MAX;
  bool stop = false;
  size_t given = 0;  // hits of the chunks handed over
  std::string directory;
  sink.InOrder = [&](size_t index, const TIndexNameScan::TChunk& chunk, size_t scannedHits) {
    if (!bulk.load(std::memory_order_relaxed)) return true;
    // Room for every hit scanned so far, grown at least twofold.
    const TResultRows& rows = session.Results().Rows;
    const size_t want = std::min(rows.size() + (scannedHits - given), most);
    if (want > rows.capacity()) session.ReserveRows(std::min(std::max(want, 2 * rows.capacity()), most) - rows.size());
    given += chunk.Hits.size();
    TChunkRows& chunkRows = made[index];
    size_t begin = 0;
    for (size_t i = 0; i < chunk.Folders.size() && !stop; ++i) {
      directory.assign(chunk.Path(chunk.Folders[i]));
      session.AddNameRows(directory, chunkRows.Rows.data() + begin, chunkRows.Ends[i] - begin, stop);
      begin = chunkRows.Ends[i];
    }
    // Its rows are in the session's now.
    chunkRows = TChunkRows();
    return !stop;
  };
  const bool scanned = scan.Run(
      *FImage, FFolder,
      [&](std::string_view name, bool folder) { return (folders || !folder) && filter.MayMatchName(name); },
      walker.OnEnterFolder, withMetadata ? FMetadataWorkers : FWorkers, FVouched.get(), RowsInBulk ? &sink : nullptr);
  if (!scanned) {
    // What was handed over so far goes: the walk answers the whole search.
    if (RowsInBulk) session.ForgetRows();
    walker.Execute();
    return;
  }
  if (!bulk && withMetadata) {
    session.ForgetRows();
    walker.Execute();
    return;
  }
  FScannedNames = true;
  if (!bulk) {
    if (RowsInBulk) session.ForgetRows();
    session.ReserveRows(std::min(scan.Count(), most));
    TSearchRec rec;
    // Each entry as the walk hands it on before its metadata is read.
    scan.ForEachChunk([&](size_t, const TIndexNameScan::TChunk& chunk) {
      for (const TIndexNameScan::TFolder& folder : chunk.Folders) {
        directory.assign(chunk.Path(folder));
        for (uint32_t h = folder.FirstHit; h < folder.EndHit; ++h) {
          const TIndexNameScan::THit& hit = chunk.Hits[h];
          SetListedRecord(rec, chunk.Name(hit), hit.Attr, nullptr);
          walker.OnFileFound(walker, directory, rec, stop);
          if (stop) return false;
        }
      }
      return true;
    });
  }
  if (walker.OnStop) walker.OnStop(walker);
}

}  // namespace trawler
