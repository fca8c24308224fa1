#pragma once

#include <string>

#include "platform/DateTime.h"

namespace trawler {

// What the settings panel holds when a search starts; the engine reads this
// value and never a widget. Every field mirrors one control.
struct TSearchSettings {
  std::string FileFilter = "*";      // edtFileFilter's text
  bool NegativeFilter = false;       // chkNegativeFilter
  bool NoExtention = false;          // chkNoExtention
  bool AttrDirectory = false;        // chkAttrDirectory

  bool UseSizeFilter = false;        // chkUseSizeFilter
  int SizeFilterType = 0;            // edtSizeFilterType: 0 minimum, 1 maximum, else none
  int SizeFilter = 1;                // edtSizeFilter, units of 1024 bytes

  bool AttrSystem = true;            // chkAttrSystem
  bool AttrHidden = true;            // chkAttrHidden
  bool AttrReadOnly = true;          // chkAttrReadOnly
  bool AttrArchive = true;           // chkAttrArchive
  bool AttrAnyFile = true;           // chkAttrAnyFile

  bool UseDateFilter = false;        // chkUseDateFilter
  int DateFilterType = 0;            // edtDateFilterType: 0 modified, 1 created, 2 accessed
  bool DateToDate = true;            // chkDateToDate
  bool Date = false;                 // chkDate
  bool Month = false;                // chkMonth
  bool CountNoDate = false;          // chkCountNoDate
  TDateTime Date1 = 0;               // edtDate1 (day plus the pickers' time of day)
  TDateTime Date2 = 0;               // edtDate2
  int DateCount = 1;                 // edtDateCount
  int MonthCount = 1;                // edtMonthCount

  bool UseMaxCount = false;          // chkUseMaxCount
  int MaxCount = 1;                  // edtMaxCount
};

}  // namespace trawler
