#include <algorithm>

#include "walker/ReadAhead.h"

namespace trawler {

// Hands out a listing read ahead, piece by piece as its worker publishes them,
// with the excluded-attribute rule of its own mask.
class TReadAheadDirEnumerator::TListingScan final : public IDirScan {
 public:
  // Made under the owner's mutex, once the listing's directory is open. A
  // listing read whole by then is taken whole: the scan needs the mutex no more.
  TListingScan(TReadAheadDirEnumerator& owner, std::shared_ptr<TListing> listing, int32_t attrMask)
      : FOwner(owner), FListing(std::move(listing)), FAttrMask(attrMask), FHandle(FListing->Handle) {
    TListing& whole = *FListing;
    if (whole.Stage != TListing::TStage::Done) return;
    FWhole = true;
    FError = whole.ReadError;
    FChunks.Swap(whole.Chunks);
    FOwner.FBytes -= std::min(FOwner.FBytes, whole.Bytes);
    whole.Bytes = 0;
  }

  bool Next(TSearchRec& rec) override {
    for (;;) {
      while (FNext < FChunk.Entries.size()) {
        const TChunk::TEntry& entry = FChunk.Entries[FNext++];
        if (ExcludedByAttrMask(entry.Attr, FAttrMask)) continue;
        rec.Name.assign(FChunk.Names, entry.NameOffset, entry.NameLength);
        rec.Attr = entry.Attr;
        rec.Size = entry.Size;
        rec.FindData = entry.FindData;
        rec.CheckMark = entry.CheckMark;
        rec.SetDirectory(FHandle, entry.Pending);
        if (entry.Error != 0) rec.SetCompleteError(entry.Error);
        return true;
      }
      if (FEnded || !NextChunk()) {
        FEnded = true;
        return false;
      }
    }
  }
  ~TListingScan() override {
    FOwner.Recycle(std::move(FChunk));
    if (!FWhole) FOwner.LeaveListing(*FListing);
  }

  int Error() const override { return FError; }
  TDirRef Handle() const override { return FHandle; }

 private:
  // The next piece, waiting for it if need be; false at the end.
  bool NextChunk() {
    if (!FWhole) {
      if (!FOwner.TakeChunk(*FListing, FChunk, FError)) return false;
    } else {
      if (FChunks.Empty()) return false;
      FOwner.Recycle(std::move(FChunk));
      FChunk = FChunks.Take();
    }
    FNext = 0;
    return true;
  }

  TReadAheadDirEnumerator& FOwner;
  std::shared_ptr<TListing> FListing;
  int32_t FAttrMask;
  TDirRef FHandle;
  TChunk FChunk;
  size_t FNext = 0;
  bool FEnded = false;
  int FError = 0;
  // Read whole before the scan began: its pieces are all here.
  bool FWhole = false;
  TChunkQueue FChunks;
};

std::unique_ptr<IDirScan> TReadAheadDirEnumerator::MakeListingScanLocked(std::shared_ptr<TListing> listing,
                                                                         int32_t attrMask) {
  return std::make_unique<TListingScan>(*this, std::move(listing), attrMask);
}

}  // namespace trawler
