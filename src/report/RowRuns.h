#pragma once

#include <QItemSelection>
#include <cstddef>
#include <vector>

class QAbstractItemModel;

namespace trawler {

// A set of rows as runs [First, Last], sorted, disjoint and never adjacent:
// the one form the selection takes between the view's item selection
// (ranges in any order, one per column or overlapping) and a flag per row,
// in which sorting and removal carry it across a change of the rows.
class TRowRuns {
 public:
  struct TRun {
    int First;
    int Last;
  };

  TRowRuns() = default;
  // The rows an item selection covers, whatever its ranges' order, columns
  // and overlaps.
  static TRowRuns FromSelection(const QItemSelection& selection);
  // The rows i in [0, rows) whose `flagOf(i)` is true.
  template <typename TFlagOf>
  static TRowRuns FromFlags(size_t rows, TFlagOf flagOf);

  // A flag per row of a list of `rows` rows, set for the rows of the runs
  // (which must lie in it).
  std::vector<bool> Flags(size_t rows) const;
  // One range per run, over columns [0, columns) of `model`.
  QItemSelection Selection(const QAbstractItemModel& model, int columns) const;

  bool Empty() const { return FRuns.empty(); }
  // The number of rows.
  int Count() const;
  const TRun& Front() const { return FRuns.front(); }
  std::vector<TRun>::const_iterator begin() const { return FRuns.begin(); }
  std::vector<TRun>::const_iterator end() const { return FRuns.end(); }

 private:
  std::vector<TRun> FRuns;
};

template <typename TFlagOf>
TRowRuns TRowRuns::FromFlags(size_t rows, TFlagOf flagOf) {
  TRowRuns runs;
  for (size_t first = 0; first < rows;) {
    if (!flagOf(first)) {
      ++first;
      continue;
    }
    size_t last = first;
    while (last + 1 < rows && flagOf(last + 1)) ++last;
    runs.FRuns.push_back({static_cast<int>(first), static_cast<int>(last)});
    first = last + 1;
  }
  return runs;
}

}  // namespace trawler
