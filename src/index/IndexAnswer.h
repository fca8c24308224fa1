#pragma once

#include <memory>
#include <string>

#include "index/IndexEnumerator.h"
#include "platform/FindFile.h"

namespace trawler {

class TSearchSession;
class TTrawler;

// Whether a search may answer from an index: when one covers its folder
// (Auto), only from one (Only: no index, no search), or never (Never).
enum class TIndexUse { Auto, Only, Never };

// The enumeration a search walks through, chosen afresh for each search: the
// index's (TIndexEnumerator) when a usable index covers the search's folder,
// else the live one. The walker holds this one object for every search.
class TIndexAnswer final : public IDirEnumerator {
 public:
  explicit TIndexAnswer(IDirEnumerator& live);
  ~TIndexAnswer() override;
  TIndexAnswer(const TIndexAnswer&) = delete;
  TIndexAnswer& operator=(const TIndexAnswer&) = delete;

  // Chooses the enumeration of the next walk of folder (ending with "/"),
  // with a running keeper's word on the index when it gives one. threads:
  // the walk's threads in all (0: from the usable cores). False when use is
  // Only and no usable index covers folder: problem then says why.
  bool Choose(const std::string& folder, TIndexUse use, unsigned threads, std::string& problem);
  // The same with this index of folder or of a folder above it, and a
  // running keeper's word on it (null: none).
  void Use(std::shared_ptr<const TIndexImage> image, const std::string& folder, unsigned threads,
           const TKeeperWord* word = nullptr);
  // The folders of the index a keeper's word vouches for in the chosen walk
  // (KeeperVouchedFolders); null when no word was taken.
  const std::vector<uint8_t>* Vouched() const { return FVouched.get(); }
  // The index's enumeration of the chosen walk; null when it walks live
  // (also with an index, where the walk has at most one worker beside it:
  // then only a search of names alone answers from the index).
  const TIndexEnumerator* Indexed() const { return FIndexed.get(); }

  // Runs the chosen walk of walker, whose handlers are bound to session's
  // run (TSearchWalk). A search that tests names alone is answered by a
  // parallel scan of the index's names instead where it can be
  // (TIndexNameScan): the walker's entry handler then gets the entries whose
  // names may pass, in walk order, as its walk would give them, and its stop
  // event is raised at the end. Whether the scan answered: ScannedNames().
  void Execute(TTrawler& walker, TSearchSession& session);
  // Whether the walker's entry handler is the session's own and nothing
  // else (TSearchWalk's, with no row printed or progress shown as entries
  // come): the scan of names then has the session's rows made on its workers
  // (TSearchSession::NameRow) and hands them over folder by folder in walk
  // order, without calling the handler. Set before Execute.
  bool RowsInBulk = false;
  bool ScannedNames() const { return FScannedNames; }

  std::unique_ptr<IDirScan> Open(const std::string& directory, int32_t attrMask) override {
    return Current().Open(directory, attrMask);
  }
  std::unique_ptr<IDirScan> OpenSub(const TDirRef& parent, const std::string& name, const std::string& directory,
                                    int32_t attrMask) override {
    return Current().OpenSub(parent, name, directory, attrMask);
  }
  void BeginWalk(const TWalkPlan& plan) override { Current().BeginWalk(plan); }
  void EndWalk() override { Current().EndWalk(); }

 private:
  IDirEnumerator& Current() { return FIndexed ? *FIndexed : FLive; }

  IDirEnumerator& FLive;
  std::unique_ptr<TIndexEnumerator> FIndexed;
  std::shared_ptr<const TIndexImage> FImage;
  std::shared_ptr<const std::vector<uint8_t>> FVouched;
  std::string FFolder;
  unsigned FWorkers = 0;
  unsigned FMetadataWorkers = 0;
  bool FScannedNames = false;
};

}  // namespace trawler
