#include "walker/ReadAhead.h"

namespace trawler {

// A directory the workers did not read: enumerated directly, as it is read,
// with each subdirectory it reports queued for the workers right away.
class TReadAheadDirEnumerator::TStreamingScan final : public IDirScan {
 public:
  TStreamingScan(TReadAheadDirEnumerator& owner, std::unique_ptr<IDirScan> scan, std::shared_ptr<TListing> listing)
      : FOwner(owner), FScan(std::move(scan)), FListing(std::move(listing)), FHandle(FScan->Handle()) {}

  bool Next(TSearchRec& rec) override {
    if (!FScan->Next(rec)) return false;
    // Queued at once: on a cold disk the workers' reads should start as early
    // as they can.
    if (FOwner.WillEnter(FListing->Path, rec)) {
      TListings sub{FOwner.MakeSubdirectory(*FListing, FSubdirectories++, rec.Name, FHandle)};
      FOwner.Enqueue(sub, FListing->Generation);
    }
    return true;
  }
  int Error() const override { return FScan->Error(); }
  TDirRef Handle() const override { return FHandle; }

 private:
  TReadAheadDirEnumerator& FOwner;
  std::unique_ptr<IDirScan> FScan;
  std::shared_ptr<TListing> FListing;  // path, walk position and generation only
  TDirRef FHandle;
  uint32_t FSubdirectories = 0;
};

std::unique_ptr<IDirScan> TReadAheadDirEnumerator::MakeStreamingScan(std::unique_ptr<IDirScan> scan,
                                                                     std::shared_ptr<TListing> listing) {
  return std::make_unique<TStreamingScan>(*this, std::move(scan), std::move(listing));
}

}  // namespace trawler
