#include "report/RowRemoval.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <chrono>

#include "report/ResultModel.h"
#include "report/RowRuns.h"

namespace trawler {

TRowRemoval::TRowRemoval(TResultModel& model, QItemSelectionModel& selection, const TRowRuns& runs)
    : FModel(model),
      FSelection(selection),
      FFirst(runs.Empty() ? 0 : static_cast<size_t>(runs.Front().First)),
      FSelected(runs.Flags(static_cast<size_t>(model.rowCount()))),
      FLeaving(FSelected.size(), false) {}

size_t TRowRemoval::TakeOutLeaving(size_t row) {
  if (!FAnyLeaving) return row;
  const int current = FSelection.currentIndex().row();
  // The item selection would hold persistent indices for every selected
  // row across the layout change: it goes first and comes back as runs.
  FSelection.clearSelection();
  size_t kept = 0;
  size_t keptBeforeCurrent = 0;
  size_t keptBeforeRow = 0;
  for (size_t i = 0; i < FSelected.size(); ++i) {
    if (static_cast<int>(i) == current) keptBeforeCurrent = kept;
    if (i == row) keptBeforeRow = kept;
    if (!FLeaving[i]) FSelected[kept++] = FSelected[i];
  }
  if (row >= FSelected.size()) keptBeforeRow = kept;
  if (current >= static_cast<int>(FSelected.size())) keptBeforeCurrent = kept;
  FModel.RemoveRows(FLeaving);
  FSelected.resize(kept);
  FLeaving.assign(kept, false);
  FAnyLeaving = false;
  const TRowRuns left = TRowRuns::FromFlags(kept, [this](size_t i) { return FSelected[i]; });
  FSelection.select(left.Selection(FModel, kColumnCount), QItemSelectionModel::Select);
  // The row that moved into the place of a current row taken out becomes
  // current, as it would have after a removal.
  if (current >= 0 && !FSelection.currentIndex().isValid() && kept > 0) {
    FSelection.setCurrentIndex(FModel.index(static_cast<int>(std::min(keptBeforeCurrent, kept - 1)), 0),
                               QItemSelectionModel::NoUpdate);
  }
  return keptBeforeRow;
}

void TRowRemoval::Run(const TAct& act, const TFailed& failed, int intervalMs, const std::function<void()>& refreshed) {
  using Clock = std::chrono::steady_clock;
  const Clock::duration interval = std::chrono::milliseconds(intervalMs);
  Clock::time_point nextRefresh = Clock::now() + interval;
  auto refresh = [&](size_t& row) {
    const Clock::time_point start = Clock::now();
    row = TakeOutLeaving(row);
    refreshed();
    // A refresh costs a pass over every row: with many rows it waits long
    // enough that refreshing takes at most a fifth of the time.
    const Clock::time_point end = Clock::now();
    nextRefresh = end + std::max(interval, 4 * (end - start));
  };

  size_t row = FFirst;
  while (row < FSelected.size()) {
    if (!FSelected[row]) {
      ++row;
      continue;
    }
    const TResultRow& item = FModel.Row(static_cast<int>(row));
    const std::string path = FModel.Results().FullPath(item);
    if (act(item, path)) {
      FLeaving[row] = true;
      FAnyLeaving = true;
    } else if (failed) {
      refresh(row);
      failed(FModel.Row(static_cast<int>(row)), path);
    }
    ++row;
    if (Clock::now() >= nextRefresh) refresh(row);
  }
  refresh(row);
}

}  // namespace trawler
