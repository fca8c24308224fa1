#pragma once

namespace trawler {

// The option of the date test's radio buttons that is checked.
enum class TDateChoice { Range, LastDays, LastMonths, Unknown };

// What of the settings panel decides which of its controls take input.
struct TPanelState {
  bool FolderChosen = false;  // a folder of the tree, not its top node
  bool UseDateFilter = false;
  TDateChoice DateChoice = TDateChoice::Range;
  bool DateFieldIsModified = true;  // edtDateFilterType's first item
  bool UseSizeFilter = false;
  bool UseMaxCount = false;
  bool UseContains = false;
  bool UseExcludeFolders = false;
};

// Which controls take input.
struct TPanelEnabling {
  bool Execute = false;         // mnuExecute, btnExecute
  bool DateOptions = false;     // edtDateFilterType, chkDateToDate, chkDate, chkMonth
  bool DateRange = false;       // edtDate1, edtDate2
  bool DayCount = false;        // edtDateCount
  bool MonthCount = false;      // edtMonthCount
  bool UnknownDate = false;     // chkCountNoDate: only the modification time is always known
  bool SizeFilter = false;      // edtSizeFilterType, edtSizeFilter
  bool MaxCount = false;        // edtMaxCount
  bool Contains = false;        // edtContains
  bool ExcludeFolders = false;  // edtExcludeFolders
  bool operator==(const TPanelEnabling&) const = default;
};

// The panel's enabling rules, all in one place.
TPanelEnabling PanelEnabling(const TPanelState& state);

}  // namespace trawler
