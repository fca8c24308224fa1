#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "results/ResultRow.h"

class QItemSelectionModel;

namespace trawler {

class TResultModel;
class TRowRuns;

// One pass of a command that takes selected rows off the list (delete,
// trash). It holds the selection and the rows handled so far that leave
// as a flag per row of the list as it stands; the model takes the leaving
// rows out in one pass at every refresh, never one by one, and the item
// selection comes back as runs of what is left.
class TRowRemoval {
 public:
  using TAct = std::function<bool(const TResultRow& row, const std::string& path)>;
  using TFailed = std::function<void(const TResultRow& row, const std::string& path)>;

  // `runs` is the selection of `model`'s rows, which `selection` shows.
  TRowRemoval(TResultModel& model, QItemSelectionModel& selection, const TRowRuns& runs);

  // Runs `act` on every selected row in list order; a row it answers true
  // for leaves the list. A row answered false stays, still selected, and
  // `failed` (when set) tells of it over the list as it stands at that row.
  // The list is brought up to date at least every `intervalMs` and at the
  // end, each time followed by `refreshed` (the window's totals and
  // repaint).
  void Run(const TAct& act, const TFailed& failed, int intervalMs, const std::function<void()>& refreshed);

 private:
  // Takes the leaving rows out of the model; the selection and the current
  // row follow the rows that stay. Returns `row` (the next row to handle)
  // moved past the rows taken out.
  size_t TakeOutLeaving(size_t row);

  TResultModel& FModel;
  QItemSelectionModel& FSelection;
  size_t FFirst;
  std::vector<bool> FSelected;
  std::vector<bool> FLeaving;
  bool FAnyLeaving = false;
};

}  // namespace trawler
