/*
 * Derives the set of controls that take input purely from the panel state passed in, keeping
 * nothing between calls.
 */
#include "main/PanelEnabling.h"

namespace trawler {

TPanelEnabling PanelEnabling(const TPanelState& state) {
  TPanelEnabling on;
  on.Execute = state.FolderChosen;
  const bool date = state.UseDateFilter;
  on.DateOptions = date;
  // At most one of these three is true, since DateChoice holds a single value.
  on.DateRange = date && state.DateChoice == TDateChoice::Range;
  on.DayCount = date && state.DateChoice == TDateChoice::LastDays;
  on.MonthCount = date && state.DateChoice == TDateChoice::LastMonths;
  on.UnknownDate = date && !state.DateFieldIsModified;
  on.SizeFilter = state.UseSizeFilter;
  on.MaxCount = state.UseMaxCount;
  on.Contains = state.UseContains;
  on.ExcludeFolders = state.UseExcludeFolders;
  return on;
}

}  // namespace trawler
