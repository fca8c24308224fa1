#pragma once

// Shared by the result window's tests: rows from a real search of a
// temporary tree.

#include <string>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/ShellInfo.h"
#include "report/Report.h"
#include "search/BuildMaskList.h"
#include "search/SearchRun.h"
#include "search/SearchSettings.h"
#include "search/TypeIconCache.h"
#include "walker/Trawler.h"

namespace trawler::test {

// Runs the engine over root (ending with "/") into the window as the search
// window does: rows between BeginUpdate and EndUpdate, totals, folder sort.
inline void FillFromSearch(TTWReport& report, const std::string& root, TSearchSettings settings = {}) {
  const CodePage codePage = CodePage::FromLocale();
  const TMaskListResult masks = BuildMaskList(settings.FileFilter, {}, codePage);
  settings.FileFilter = masks.Text;
  TTypeIconCache cache(DefaultShellInfo(), report.ImageList1(), "/", codePage);
  cache.SeedIconCache();
  report.Results().FileCount = 0;
  report.Results().TotalBytes = 0;
  TSearchRun run(settings, masks.MaskList, codePage, SystemClock(), &cache, report.Results());
  TTrawler walker;
  walker.SetRoot(root);
  walker.SetProcessMessages(false);
  walker.OnFileFound = [&](TTrawler&, const std::string& directory, TSearchRec& rec, bool& stop) {
    run.FileFound(directory, rec, stop);
  };
  report.BeginUpdate();
  walker.Execute();
  report.ShowTotals();
  report.FitColumns({0, 2, 7});
  report.SortColumn = colFolder;
  report.SortAscending = true;
  report.ApplySort();
  report.EndUpdate();
}

}  // namespace trawler::test
