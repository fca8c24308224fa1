#pragma once

#include <memory>

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <string>
#include <vector>

#include "index/IndexAnswer.h"
#include "platform/CodePage.h"
#include "results/SearchResults.h"
#include "search/SearchSession.h"
#include "search/SearchWalk.h"
#include "search/window/SearchHost.h"
#include "walker/Trawler.h"

class QLabel;
class QPushButton;
class QTimer;

namespace trawler {

class TFindAnimation;

// The search progress window. Its first display runs one whole search: the
// walk from the host's folder into its search session, the directory being
// walked, the hit count and an animation, Cancel, and the end of the run,
// where the results go to OnResults. The window closes itself when the run
// is over; the frame cannot close it meanwhile.
class TTWSearch : public QDialog {
  Q_OBJECT
 public:
  TTWSearch(QWidget* owner, ISearchHost& host);
  ~TTWSearch() override;
  void setVisible(bool visible) override;

  QLabel* lblDirectory;
  QLabel* Label3;
  QLabel* lblCount;
  QLabel* Label2;
  TFindAnimation* Animate1;
  QPushButton* btnCancel;
  QTimer* Timer1;
  // What TW1 walks through: the index that covers the search's folder, when
  // there is one, chosen afresh for each run.
  TIndexAnswer Enumeration{DefaultDirEnumerator()};
  TTrawler TW1{Enumeration};

  // The caption bar over the client area, and the client area (293 x 73)
  // that holds the controls.
  QWidget* CaptionBar() const { return FCaptionBar; }
  QWidget* ClientArea() const { return FClientArea; }

  // True from the start of the run until it has finished or failed.
  bool Running() const { return FRunning; }

  // The count and the folder are told to assistive technology at most this
  // often while the walk runs (at a tick of Timer1), and the end of the run
  // at once.
  int ProgressAnnouncementInterval = 5000;  // milliseconds

  // Takes the results of a run while this window still shows "creating the
  // list": after the walk has ended with hits (finished true), or after a
  // failure (finished false) with the rows found before it. A run without
  // hits hands nothing on.
  std::function<void(TSearchResults&& results, bool finished)> OnResults;

  const TSearchSession& Session() const { return FSession; }

  // Builds MaskList from the host's filter text and writes the new history
  // and text back to the host.
  void BuildMaskList();
  void TW1FileFound(TTrawler& Sender, const std::string& Directory, TSearchRec& SearchRec, bool& Stop);
  void TW1Stop(TTrawler& Sender);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FormActivate();
  void FormClose();
  void btnCancelClick();
  void Timer1Timer();
  void ShowCount();
  QString CountText() const;  // 見つかったファイルの数：1,234個
  void PostClose();
  void RunFailed();
  void CentreOnScreen();

  QWidget* FCaptionBar = nullptr;
  QWidget* FClientArea = nullptr;
  ISearchHost& FHost;
  CodePage FCodePage;
  bool FStartPending = false;  // a run is queued for this display
  bool FRunning = false;
  std::vector<std::string> FMaskList;
  TSearchSession FSession;  // the rows, IconKeys and TypeNames of the run
  TSearchWalk FWalk{TW1, FSession};
  std::string FLastDirectory;        // the directory whose label text is shown
  std::string FDirectoryText;        // lblDirectory's text, as bytes
  QElapsedTimer FSinceAnnouncement;  // since the run started or progress was last told
};

// The search window while it exists; empty otherwise.
extern TTWSearch* TWSearch;

}  // namespace trawler
