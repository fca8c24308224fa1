#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "search/window/SearchHost.h"
#include "walker/Trawler.h"

class QLabel;
class QPushButton;
class QTimer;

namespace trawler {

class TFindAnimation;
class TSearchRun;
class TTypeIconCache;

// The search progress window. Its first display runs one whole search: the
// walk from the host's folder into the result window, the directory being
// walked, the hit count and an animation, Cancel, and the end of the run.
// The window closes itself when the run is over; the frame cannot close it
// meanwhile.
class TTWSearch : public QDialog {
  Q_OBJECT
 public:
  TTWSearch(QWidget* owner, ISearchHost& host);
  ~TTWSearch() override;

  QLabel* lblDirectory;
  QLabel* Label3;
  QLabel* lblCount;
  QLabel* Label2;
  TFindAnimation* Animate1;
  QPushButton* btnCancel;
  QTimer* Timer1;
  TTrawler TW1;

  // True from the start of the run until it has finished or failed.
  bool Running() const { return FRunning; }

  // The per-search lists; empty outside a run.
  const std::vector<std::string>& MaskList() const { return FMaskList; }
  const TTypeIconCache* TypeCache() const { return FTypeCache.get(); }

  // Builds MaskList from the host's filter text and writes the new history
  // and text back to the host.
  void BuildMaskList();
  void SeedIconCache();
  void LookupFileType(const std::string& FullPath, int& ImageIndex, std::string& TypeName);
  void TW1FileFound(TTrawler& Sender, const std::string& Directory, TSearchRec& SearchRec, bool& Stop);
  void TW1Stop(TTrawler& Sender);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FormActivate();
  void FormClose();
  void btnCancelClick();
  void Timer1Timer();
  void PostClose();
  void RunFailed();
  void CentreOnScreen();

  ISearchHost& FHost;
  CodePage FCodePage;
  bool FStartPending = false;  // a run is queued for this display
  bool FRunning = false;
  bool FUpdating = false;      // the result list's redraw is suspended by this run
  std::vector<std::string> FMaskList;
  std::unique_ptr<TTypeIconCache> FTypeCache;  // holds IconKeys and TypeNames
  std::unique_ptr<TSearchRun> FRun;
  std::string FLastDirectory;   // the directory whose label text is shown
  std::string FDirectoryText;   // lblDirectory's text, as bytes
};

// The search window while it exists; empty otherwise.
extern TTWSearch* TWSearch;

}  // namespace trawler
