#include "report/Report.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <vector>

#include "report/Busy.h"
#include "report/ReportListView.h"
#include "report/ResultModel.h"
#include "report/RowRuns.h"

// The result window's sort commands: the column and direction marks of the
// menu, the tool bar and the header, and the selection carried across.

namespace trawler {

void TTWReport::ApplySort() {
  TBusy busy(this);
  BeginUpdate();
  FModel->SyncRows();
  ColumnMenuItem(SortColumn)->setChecked(true);
  ColumnButton(SortColumn)->setChecked(true);
  (SortAscending ? mnuSortAcsending : mnuSortDecsending)->setChecked(true);
  (SortAscending ? btnSortAcsending : btnSortDecsending)->setChecked(true);
  FListView1->header()->setSortIndicator(SortColumn, SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);

  // The selection is carried across the sort as a flag per row: the item
  // selection model would otherwise keep one persistent index per selected
  // row, which with a million rows costs more than the sort.
  QItemSelectionModel* selectionModel = FListView1->selectionModel();
  const TRowRuns runs = SelectedRuns();
  std::vector<bool> wasSelected;
  if (!runs.Empty()) {
    wasSelected = runs.Flags(static_cast<size_t>(FModel->rowCount()));
    selectionModel->clearSelection();
  }
  const std::vector<uint32_t> order = FModel->SortRows(SortColumn, SortAscending);
  if (!runs.Empty()) {
    const TRowRuns moved =
        TRowRuns::FromFlags(order.size(), [&](size_t row) { return static_cast<bool>(wasSelected[order[row]]); });
    selectionModel->select(moved.Selection(*FModel, kColumnCount), QItemSelectionModel::Select);
  }
  EndUpdate();
}

void TTWReport::SortByColumn(int column) {
  if (SortColumn == column) return;
  SortColumn = column;
  ApplySort();
}

void TTWReport::mnuSortNameClick() { SortByColumn(colName); }
void TTWReport::mnuSortTypeClick() { SortByColumn(colType); }
void TTWReport::mnuSortSizeClick() { SortByColumn(colSize); }
void TTWReport::mnuSortWriteClick() { SortByColumn(colModified); }
void TTWReport::mnuSortCreateClick() { SortByColumn(colCreated); }
void TTWReport::mnuSortAccessClick() { SortByColumn(colAccessed); }
void TTWReport::mnuSortAttrClick() { SortByColumn(colAttributes); }
void TTWReport::mnuSortDirClick() { SortByColumn(colFolder); }

void TTWReport::mnuSortAcsendingClick() {
  if (SortAscending) return;
  SortAscending = true;
  ApplySort();
}

void TTWReport::mnuSortDecsendingClick() {
  if (!SortAscending) return;
  SortAscending = false;
  ApplySort();
}

void TTWReport::ListView1ColumnClick(int column) {
  if (column < 0 || column >= kColumnCount) return;
  SortAscending = column == SortColumn ? !SortAscending : true;
  SortColumn = column;
  ApplySort();
}

}  // namespace trawler
