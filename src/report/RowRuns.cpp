/*
 * Merges the view's selection ranges into row runs, and expands the runs back into flags or
 * full-width ranges.
 */
#include "report/RowRuns.h"

#include <QAbstractItemModel>
#include <algorithm>

namespace trawler {

TRowRuns TRowRuns::FromSelection(const QItemSelection& selection) {
  std::vector<TRun> ranges;
  ranges.reserve(static_cast<size_t>(selection.size()));
  for (const QItemSelectionRange& range : selection) ranges.push_back({range.top(), range.bottom()});
  // With ranges ordered by first row, each can only meet the last run made, so one pass merges
  // them.
  std::sort(ranges.begin(), ranges.end(),
            [](const TRun& a, const TRun& b) { return a.First != b.First ? a.First < b.First : a.Last < b.Last; });
  TRowRuns runs;
  for (const TRun& range : ranges) {
    // The + 1 joins neighbours as well: 2-4 and 5-7 become 2-7.
    if (!runs.FRuns.empty() && range.First <= runs.FRuns.back().Last + 1) {
      // A range may end inside the run: 2-9 followed by 3-5 must stay 2-9.
      runs.FRuns.back().Last = std::max(runs.FRuns.back().Last, range.Last);
    } else {
      runs.FRuns.push_back(range);
    }
  }
  return runs;
}

std::vector<bool> TRowRuns::Flags(size_t rows) const {
  std::vector<bool> flags(rows, false);
  // Last is inclusive but the end of a fill is not, hence the + 1.
  for (const TRun& run : FRuns) std::fill(flags.begin() + run.First, flags.begin() + run.Last + 1, true);
  return flags;
}

QItemSelection TRowRuns::Selection(const QAbstractItemModel& model, int columns) const {
  QItemSelection selection;
  for (const TRun& run : FRuns) {
    selection.append(QItemSelectionRange(model.index(run.First, 0), model.index(run.Last, columns - 1)));
  }
  return selection;
}

int TRowRuns::Count() const {
  int count = 0;
  for (const TRun& run : FRuns) count += run.Last - run.First + 1;
  return count;
}

}  // namespace trawler
