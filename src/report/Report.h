#pragma once

#include <QDialog>

#include "platform/gui/ImageList.h"
#include "search/ResultRow.h"

class QTreeView;
class QStatusBar;

namespace trawler {

// The result list window.
class TTWReport : public QDialog {
  Q_OBJECT
 public:
  explicit TTWReport(QWidget* owner);
  ~TTWReport() override;

  // The rows, written by the search while the window is hidden.
  TResultList& Results();
  TImageList& ImageList1();
  QTreeView* ListView1() const;

  // Totals (the result list's FileCount and TotalBytes).
  int64_t FileCount() const;
  int64_t TotalBytes() const;

  int SortColumn = 0;
  bool SortAscending = false;

  void ShowTotals();
  void ApplySort();
  // Counted suspension of the list's redrawing; rows appended to Results()
  // meanwhile reach the view when the last EndUpdate runs.
  void BeginUpdate();
  void EndUpdate();
  // Fits the given columns to their widest entry.
  void FitColumns(std::initializer_list<int> columns);

  void LoadPlacement();
  void SavePlacement();
};

// The result window while it exists; empty otherwise.
extern TTWReport* TWReport;

}  // namespace trawler
